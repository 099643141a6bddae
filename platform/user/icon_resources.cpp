// Icon resources held as images per module, the shared handles LoadIconW
// answers and the new ones of LoadImageW.

#include "platform/user/icon_resources.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "platform/user/window_model.h"

// An icon handle points to one of these, so each handle owns its own image copy, whatever happens
// to the registered images later.
struct HICON__ {
    tz::user::IconImage image;
};

namespace {

struct IconResource {
    std::vector<tz::user::IconImage> images;
    // Made on the first LoadIconW and owned here; it goes when the resource is replaced or its
    // module unregistered.
    std::unique_ptr<HICON__> shared;  // LoadIconW's handle
};

std::map<std::pair<HINSTANCE, WORD>, IconResource>& Resources() {
    // Keyed by (module, numeric id); a function-local static so it exists on first use.
    static std::map<std::pair<HINSTANCE, WORD>, IconResource> resources;
    return resources;
}

// LoadImageW's icons not yet destroyed.
std::set<HICON>& Created() {
    // Only these handles are deleted by DestroyIcon; shared ones never enter this set.
    static std::set<HICON> created;
    return created;
}

IconResource* FindIcon(HINSTANCE module, LPCWSTR name) {
    // Only integer ids are registered, so a string name is never found.
    if (!IS_INTRESOURCE(name)) return nullptr;
    auto it = Resources().find({module, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name))});
    return it == Resources().end() ? nullptr : &it->second;
}

// `image` scaled to cx x cy by nearest pixel.
tz::user::IconImage Scaled(const tz::user::IconImage& image, int cx, int cy) {
    // Otherwise the source pixel is row y x height / cy and column x x width / cx: scaling 16 to
    // 32, x = 31 reads column 31 x 16 / 32 = 15.
    if (image.width == cx && image.height == cy) return image;
    tz::user::IconImage out{cx, cy, std::vector<uint32_t>(static_cast<size_t>(cx) * cy)};
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            out.pixels[static_cast<size_t>(y) * cx + x] =
                image.pixels[static_cast<size_t>(y * image.height / cy) * image.width + x * image.width / cx];
    return out;
}

}  // namespace

namespace tz::user {

bool RegisterIconResource(HINSTANCE module, WORD id, std::vector<IconImage> images) {
    // Every image is checked before anything is stored, so an invalid list leaves an existing
    // resource as it was.
    if (images.empty()) return false;
    for (const IconImage& image : images)
        if (image.width <= 0 || image.height <= 0 ||
            image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
            return false;
    IconResource& resource = Resources()[{module, id}];
    resource.images = std::move(images);
    // The next LoadIconW makes a new shared handle from the new images.
    resource.shared.reset();
    return true;
}

void UnregisterIconResources(HINSTANCE module) {
    // Removes every id of the module along with its shared handle; icons from LoadImageW keep
    // their own copies and stay.
    std::erase_if(Resources(), [&](const auto& entry) { return entry.first.first == module; });
}

const IconImage* IconImageOf(HICON icon) {
    if (icon == nullptr) return nullptr;
    // Created handles are looked up directly; shared ones only by scanning every registered
    // resource.
    if (Created().count(icon) != 0) return &icon->image;
    for (const auto& entry : Resources())
        if (entry.second.shared.get() == icon) return &icon->image;
    return nullptr;
}

}  // namespace tz::user

void tz::user::detail::ForgetIconResourcesAll() {
    Resources().clear();
    // LoadImageW icons are deleted here and their handles forgotten.
    for (HICON icon : Created()) delete icon;
    Created().clear();
}

HANDLE tz::user::detail::LoadIconImage(HINSTANCE module, LPCWSTR name, int cx, int cy, UINT fuLoad) {
    IconResource* resource = FindIcon(module, name);
    if (resource == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const IconImage& first = resource->images.front();
    // LR_DEFAULTSIZE replaces both sides with kIconSize; a remaining 0 takes the first image's
    // side.
    if (fuLoad & LR_DEFAULTSIZE) cx = cy = kIconSize;
    if (cx == 0) cx = first.width;
    if (cy == 0) cy = first.height;
    const IconImage* nearest = &first;
    // An exact match wins at once; otherwise the closest width, earlier on ties. With widths 16,
    // 32, 48 and cx 24, 16 and 32 are both 8 away, so 16 is scaled up to 24.
    for (const IconImage& image : resource->images) {
        if (image.width == cx && image.height == cy) {
            nearest = &image;
            break;
        }
        if (std::abs(image.width - cx) < std::abs(nearest->width - cx)) nearest = &image;
    }
    // A new handle on every call, owned by the caller until DestroyIcon.
    HICON icon = new HICON__{Scaled(*nearest, cx, cy)};
    Created().insert(icon);
    return icon;
}

HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
    IconResource* resource = FindIcon(hInstance, lpIconName);
    if (resource == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // Built once; later calls return the same handle.
    if (!resource->shared) {
        const tz::user::IconImage* chosen = &resource->images.front();
        for (const tz::user::IconImage& image : resource->images)
            if (image.width == tz::user::kIconSize && image.height == tz::user::kIconSize) chosen = &image;
        resource->shared = std::make_unique<HICON__>(HICON__{*chosen});
    }
    return resource->shared.get();
}

BOOL DestroyIcon(HICON hIcon) {
    if (Created().erase(hIcon) != 0) {
        delete hIcon;
        return TRUE;
    }
    // A shared icon answers TRUE but is not freed.
    if (tz::user::IconImageOf(hIcon) != nullptr) return TRUE;  // a shared icon stays with its module
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
