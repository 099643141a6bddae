// Bitmap resources held as packed device-independent bitmaps per module, and
// the sections LoadBitmapW / LoadImageW make of them.

#include <cstring>
#include <map>

#include "platform/user/bitmap_resources.h"
#include "platform/user/window_model.h"

namespace {

// The registered packed bitmaps, keyed by module and resource id. It is a function-local static,
// so it is built on first use.
std::map<std::pair<HINSTANCE, WORD>, std::vector<BYTE>>& Resources() {
    static std::map<std::pair<HINSTANCE, WORD>, std::vector<BYTE>> resources;
    return resources;
}

// The size of the header and palette of a packed bitmap, and of the whole;
// 0 when it is not one that StretchDIBits draws.
size_t PackedSize(const std::vector<BYTE>& dib, size_t* headerAndPalette) {
    // Data shorter than the header is refused before memcpy reads the header out of it.
    if (dib.size() < sizeof(BITMAPINFOHEADER)) return 0;
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof(h));
    const WORD bits = h.biBitCount;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1 ||
        h.biCompression != BI_RGB || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return 0;
    // Only 1, 4 and 8 bits a pixel carry a palette: biClrUsed entries, or 2^bits when it is 0 (256
    // for 8 bits). 24 and 32 bits carry none.
    const uint64_t colours = bits <= 8 ? (h.biClrUsed != 0 ? h.biClrUsed : (uint64_t{1} << bits)) : 0;
    // A negative height marks top-down rows, so the row count is its magnitude.
    const uint64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    // Each row is padded to a multiple of 4 bytes: width 10 at 24 bits gives ((240 + 31) / 32) * 4
    // = 32 bytes. The sizes are worked in 64 bits, so large header fields cannot wrap before the
    // length check.
    const uint64_t stride = ((static_cast<uint64_t>(h.biWidth) * bits + 31) / 32) * 4;
    const uint64_t head = h.biSize + colours * sizeof(RGBQUAD);
    const uint64_t total = head + stride * rows;
    // Only data too short is refused; bytes past the pixels are allowed.
    if (total > dib.size()) return 0;
    *headerAndPalette = static_cast<size_t>(head);
    return static_cast<size_t>(total);
}

// Draws the packed bitmap into a new 24-bit section. Each dimension is taken on its own: cx or cy
// when above 0, else the stored width or height.
HBITMAP MakeSection(const std::vector<BYTE>& dib, int cx, int cy) {
    size_t head = 0;
    if (PackedSize(dib, &head) == 0) return nullptr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof(h));
    const LONG width = h.biWidth;
    const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    BITMAPINFO out{};
    out.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    out.bmiHeader.biWidth = cx > 0 ? cx : width;
    out.bmiHeader.biHeight = cy > 0 ? cy : height;
    out.bmiHeader.biPlanes = 1;
    // The positive height makes the section bottom-up, whatever the stored row order.
    // StretchDIBits reads the source in the order its own header gives.
    out.bmiHeader.biBitCount = 24;
    out.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &out, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section) return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    // The packed data doubles as the source BITMAPINFO (header then palette), and its pixels start
    // `head` bytes in.
    StretchDIBits(dc, 0, 0, out.bmiHeader.biWidth, out.bmiHeader.biHeight, 0, 0, width, height, dib.data() + head,
                  reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS, SRCCOPY);
    SelectObject(dc, old);
    DeleteDC(dc);
    return section;
}

}  // namespace

namespace tz::user {

// The data is checked before it is kept. A second registration under the same module and id
// replaces the first.
bool RegisterBitmapResource(HINSTANCE module, WORD id, std::vector<BYTE> packedDib) {
    size_t head = 0;
    if (PackedSize(packedDib, &head) == 0) return false;
    Resources()[{module, id}] = std::move(packedDib);
    return true;
}

void UnregisterBitmapResources(HINSTANCE module) {
    std::erase_if(Resources(), [&](const auto& entry) { return entry.first.first == module; });
}

}  // namespace tz::user

void tz::user::detail::ForgetBitmapResourcesAll() { Resources().clear(); }

HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
    if ((type != IMAGE_BITMAP && type != IMAGE_ICON) || (fuLoad & LR_LOADFROMFILE) || cx < 0 || cy < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (type == IMAGE_ICON) return tz::user::detail::LoadIconImage(hInst, name, cx, cy, fuLoad);
    // Only integer resource ids are ever registered, so a string name always ends as not found.
    auto it = IS_INTRESOURCE(name) ? Resources().find({hInst, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name))})
                                   : Resources().end();
    if (it == Resources().end()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // LR_DEFAULTSIZE overrides any cx and cy given, giving the stored size.
    if (fuLoad & LR_DEFAULTSIZE) cx = cy = 0;
    return MakeSection(it->second, cx, cy);
}

HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
    return static_cast<HBITMAP>(LoadImageW(hInstance, lpBitmapName, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}
