#include "tools/tz9050lb/image_files.h"

namespace tz::cli {

bool ImageFilesDocument::Open(const std::vector<std::string>& paths, bool rgb, std::string& error) {
    rgb_ = rgb;
    paths_ = paths;
    pages_.clear();
    loaded_.clear();
    loadedFile_ = static_cast<size_t>(-1);
    for (size_t f = 0; f < paths.size(); ++f) {
        std::vector<PageImage> images;
        if (!LoadPageImages(paths[f], images, error, rgb, Crop())) return false;
        for (size_t i = 0; i < images.size(); ++i) pages_.push_back({f, i});
        // A single file's images are the first to be drawn: they are kept
        // rather than read again.
        if (paths.size() == 1) {
            loaded_ = std::move(images);
            loadedFile_ = f;
        }
    }
    return true;
}

const PageImage* ImageFilesDocument::ImageOf(size_t page) {
    const PageOfFile& p = pages_[page];
    if (p.file != loadedFile_) {
        loaded_.clear();
        loadedFile_ = p.file;
        std::string error;
        if (!LoadPageImages(paths_[p.file], loaded_, error, rgb_, Crop()) && error_.empty()) error_ = error;
    }
    return p.image < loaded_.size() ? &loaded_[p.image] : nullptr;
}

void ImageFilesDocument::Release(size_t page) {
    const PageOfFile& p = pages_[page];
    if (p.file == loadedFile_ && p.image < loaded_.size()) loaded_[p.image] = PageImage();
}

void ImageFilesDocument::DrawPage(size_t page, tz::unidrv::PageSurface& surface) {
    if (const PageImage* image = ImageOf(page)) PlaceOnSurface(*image, surface);
    Release(page);
}

void ImageFilesDocument::DrawBand(size_t page, POINTL origin, tz::unidrv::BandSurface& band) {
    if (page > 0) Release(page - 1);
    if (const PageImage* image = ImageOf(page)) PlaceOnBand(*image, origin, band);
}

}  // namespace tz::cli
