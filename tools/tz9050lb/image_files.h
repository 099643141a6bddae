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
// On 24-bit bands the rows of raw 8-bit PPM images are read from the file
// into each band as it is drawn, not into a page image first; the file read
// last stays open for that.
class ImageFilesDocument final : public tz::unidrv::Document {
public:
    ImageFilesDocument(SIZEL size, tz::unidrv::PageBanding banding) : size_(size), banding_(banding) {}
    ~ImageFilesDocument();
    ImageFilesDocument(const ImageFilesDocument&) = delete;
    ImageFilesDocument& operator=(const ImageFilesDocument&) = delete;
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
    // Makes the images of file f the loaded ones (false when unreadable).
    bool LoadFile(size_t f, std::vector<PageImage>& images, std::string& error);
    bool RowsInFile() const { return rgb_ && banding_.banded && banding_.format == BMF_24BPP; }
    // Images are read only as far as they reach the page.
    ImageCrop Crop() const { return {static_cast<uint32_t>(size_.cx), static_cast<uint32_t>(size_.cy)}; }

    SIZEL size_;
    tz::unidrv::PageBanding banding_;
    bool rgb_ = false;
    std::vector<std::string> paths_;
    std::vector<PageOfFile> pages_;
    size_t loadedFile_ = static_cast<size_t>(-1);
    std::vector<PageImage> loaded_;
    int loadedFd_ = -1;  // the loaded file, for images whose rows stay in it
    std::string error_;
};

}  // namespace tz::cli
