/*
 * Implements ImageFilesDocument, which maps each page to an image within one of its files and
 * keeps in memory only the images of the file read last. Open reads every file once to number the
 * pages. ImageOf reads a page's file again when it is not the loaded one. DrawPage and DrawBand
 * draw from that file and release images as their pages end. Images whose rows stay in the file
 * are drawn band by band from loadedFd_, which LoadFile opens for the file it read last.
 */
#include "tools/tz9050lb/image_files.h"

#include <fcntl.h>
#include <unistd.h>

namespace tz::cli {

ImageFilesDocument::~ImageFilesDocument() {
    if (loadedFd_ >= 0) ::close(loadedFd_);
}

bool ImageFilesDocument::LoadFile(size_t f, std::vector<PageImage>& images, std::string& error) {
    // Closing the previous descriptor first keeps at most one file open. A new one is opened only
    // when an image keeps its rows in the file.
    if (loadedFd_ >= 0) ::close(loadedFd_);
    loadedFd_ = -1;
    if (!LoadPageImages(paths_[f], images, error, rgb_, Crop(), RowsInFile())) return false;
    for (const PageImage& image : images) {
        if (!image.inFile) continue;
        loadedFd_ = ::open(paths_[f].c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (loadedFd_ < 0) {
            error = "cannot read " + paths_[f];
            return false;
        }
        break;
    }
    return true;
}

bool ImageFilesDocument::Open(const std::vector<std::string>& paths, bool rgb, std::string& error) {
    rgb_ = rgb;
    paths_ = paths;
    pages_.clear();
    loaded_.clear();
    // The largest size_t matches no file index, so the first ImageOf reads its file.
    loadedFile_ = static_cast<size_t>(-1);
    for (size_t f = 0; f < paths.size(); ++f) {
        std::vector<PageImage> images;
        if (!LoadFile(f, images, error)) return false;
        // Pages follow file order, then image order: files with 2 and 3 images give pages (0,0),
        // (0,1), (1,0), (1,1), (1,2).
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
        // After a failed read loaded_ is empty, so the page gets null and stays white. loadedFile_
        // still names the file, so later pages of it are not retried. Only the first error is
        // kept.
        if (!LoadFile(p.file, loaded_, error) && error_.empty()) error_ = error;
    }
    return p.image < loaded_.size() ? &loaded_[p.image] : nullptr;
}

void ImageFilesDocument::Release(size_t page) {
    const PageOfFile& p = pages_[page];
    // The image is replaced by an empty one rather than erased, so the indices of the file's other
    // images stay valid.
    if (p.file == loadedFile_ && p.image < loaded_.size()) loaded_[p.image] = PageImage();
}

void ImageFilesDocument::DrawPage(size_t page, tz::unidrv::PageSurface& surface) {
    const PageImage* image = ImageOf(page);
    if (image != nullptr && !image->inFile) PlaceOnSurface(*image, surface);
    Release(page);
}

void ImageFilesDocument::DrawBand(size_t page, POINTL origin, tz::unidrv::BandSurface& band) {
    // A banded page asks for its image once per band, so the image is kept until the next page's
    // first band releases the previous page; page 0 has none before it.
    if (page > 0) Release(page - 1);
    const PageImage* image = ImageOf(page);
    if (image == nullptr) return;
    if (!image->inFile) {
        PlaceOnBand(*image, origin, band);
    } else if (!PlaceFileRowsOnBand(*image, loadedFd_, origin, band) && error_.empty()) {
        error_ = paths_[pages_[page].file] + ": the file shrank while it was read";
    }
}

}  // namespace tz::cli
