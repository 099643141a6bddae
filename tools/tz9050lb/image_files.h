// The document of tz9050lb print: the page images of a list of files, read
// when their pages are drawn, so that a job of many pages costs what the
// images of one file cost.
#pragma once

#include <string>
#include <vector>

#include "platform/unidrv/host.h"
#include "tools/tz9050lb/page_images.h"

namespace tz::cli {

// All pages have one size and banding. Open reads every file once to count
// its images and keeps none, except the images of a job of one file, which
// are drawn next; drawing a page reads its file again when it is not the
// file read last, and each image is released once its page has been drawn.
class ImageFilesDocument final : public tz::unidrv::Document {
public:
    ImageFilesDocument(SIZEL size, tz::unidrv::PageBanding banding) : size_(size), banding_(banding) {}
    // False with a message when a file cannot be read as page images.
    bool Open(const std::vector<std::string>& paths, bool rgb, std::string& error);
    // A file that could not be read again while printing (its page stays
    // white); empty when none.
    const std::string& Error() const { return error_; }

    size_t PageCount() const override { return pages_.size(); }
    SIZEL PageSize(size_t) const override { return size_; }
    tz::unidrv::PageBanding Banding(size_t) const override { return banding_; }
    void DrawPage(size_t page, tz::unidrv::PageSurface& surface) override;
    void DrawBand(size_t page, POINTL origin, tz::unidrv::BandSurface& band) override;

private:
    struct PageOfFile {
        size_t file;
        size_t image;
    };
    // The page's image, its file read when needed; null when unreadable.
    const PageImage* ImageOf(size_t page);
    void Release(size_t page);
    // Images are read only as far as they reach the page.
    ImageCrop Crop() const { return {static_cast<uint32_t>(size_.cx), static_cast<uint32_t>(size_.cy)}; }

    SIZEL size_;
    tz::unidrv::PageBanding banding_;
    bool rgb_ = false;
    std::vector<std::string> paths_;
    std::vector<PageOfFile> pages_;
    size_t loadedFile_ = static_cast<size_t>(-1);
    std::vector<PageImage> loaded_;
    std::string error_;
};

}  // namespace tz::cli
