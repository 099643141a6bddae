#include "render/banded_page.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/debug_trace.h"
#include "platform/machine/files.h"
#include "render/band_capture.h"
#include "render/jbig_file.h"
#include "render/job_state.h"
#include "render/oempdev.h"
#include "render/page_raster.h"
#include "render/rotate_toner.h"
#include "render/side_by_side.h"
#include "render/watermark.h"
#include "render/zoom_poster.h"

namespace {

// What the watermark does to this page's black plane.
struct WatermarkPlan {
    bool applies = false;                      // printed on this page
    bool visible = false;                      // from the bitmap
    std::string bitmapPath;                    // empty: no bitmap for the print quality
    const HiddenStripLayout* strip = nullptr;  // the hidden strip, when one is drawn
};

WatermarkPlan PlanWatermark(const OEMDEV* dm, const DEVMODEW* pdm, BandedPage kind) {
    WatermarkPlan plan;
    const OEMMARK& wm = dm->wm;
    plan.applies = wm.printing != 0 && (sPageNum == 0 || wm.firstonly != 1);
    if (!plan.applies) return plan;
    if (wm.placement == 0) {
        plan.visible = true;
        plan.bitmapPath = WatermarkBitmapPath(dm->PrintQuality, pdm != nullptr ? pdm->dmPaperSize : 0);
    } else if (wm.placement == 1) {
        if (kind == BandedPage::Monochrome || dm->PrintQuality == 1200) plan.strip = &kStrip1200;
        else if (dm->PrintQuality == 600) plan.strip = &kStrip600;
    }
    return plan;
}

// The handles a page needs, closed when it is done.
struct OpenFiles {
    HANDLE black = INVALID_HANDLE_VALUE;
    HANDLE color = INVALID_HANDLE_VALUE;
    HANDLE bitmap = INVALID_HANDLE_VALUE;
    OpenFiles() = default;
    OpenFiles(const OpenFiles&) = delete;
    OpenFiles& operator=(const OpenFiles&) = delete;
    ~OpenFiles() {
        Close(black);
        Close(color);
        Close(bitmap);
    }
    static void Close(HANDLE& h) {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
};

// Reads a plane file's header and S x H bytes into the zeroed plane; what
// the file does not hold stays white.
void ReadPlane(HANDLE file, BYTE* plane, size_t bytes) {
    BYTE header[PLANE_HEADER_BYTES];
    DWORD read = 0;
    if (!ReadFile(file, header, static_cast<DWORD>(sizeof header), &read, nullptr) || read != sizeof header) return;
    read = 0;
    ReadFile(file, plane, static_cast<DWORD>(bytes), &read, nullptr);
}

// Every row of the plane end for end, in place, runs of rows side by side.
// False when a scratch row could not be had.
bool MirrorPlane(BYTE* plane, const BandedGeometry& g) {
    const LONG runs = std::min<LONG>(static_cast<LONG>(WorkerCount(8)), std::max<LONG>(g.height / 256, 1));
    std::vector<Block> scratch;
    for (LONG k = 0; k < runs; ++k) {
        scratch.push_back(AllocBytes(static_cast<size_t>(g.stride), 0));
        if (!scratch.back()) return false;
    }
    std::vector<std::function<void()>> tasks;
    for (LONG k = 0; k < runs; ++k) {
        const LONG first = g.height * k / runs;
        const LONG end = g.height * (k + 1) / runs;
        BYTE* row = scratch[static_cast<size_t>(k)].get();
        tasks.emplace_back([=, &g] {
            for (LONG r = first; r < end; ++r)
                ReverseRowPixels(plane + static_cast<size_t>(r) * static_cast<size_t>(g.stride), g.width, row);
        });
    }
    RunSideBySide(tasks);
    return true;
}

// The zoom step: the zoomed plane, or the plane itself when zoom is off.
// Null when the zoom target could not be had.
Block ZoomPlane(Block plane, const OEMDEV* dm, const BandedGeometry& g) {
    const BandedZoomPlan zoom = BandedZoomPlanOf(dm, g.width, g.height);
    if (!zoom.on) return plane;
    Block target = AllocBytes(g.PlaneBytes(), 0);
    if (!target) return target;
    // Only the rows from skipRows to the end exist in the source.
    Zooming_Page(ZoomMember::Banded, plane.get() + static_cast<size_t>(zoom.skipRows) * static_cast<size_t>(g.stride),
                 g.width, g.height - zoom.skipRows, g.stride, target.get(), zoom.zw, zoom.zh, g.stride, g.width,
                 g.height, g.stride, zoom.ratio, zoom.ratio, zoom.moveCenter, 1);
    return target;
}

// The plane as a JBIG image: encoded to its file and read back.
std::vector<BYTE> EncodePlane(JbigFileRole role, const BYTE* plane, const BandedGeometry& g) {
    char path[260];
    BandedJbigFileName(role, path);
    // The plane's size is the page geometry, which sized the buffers.
    const auto header = PlaneFileHeader(g.width, g.height);
    BITMAPFILEHEADER fileHeader{};
    BITMAPINFOHEADER infoHeader{};
    std::memcpy(&fileHeader, header.data(), sizeof fileHeader);
    std::memcpy(&infoHeader, header.data() + sizeof fileHeader, sizeof infoHeader);
    const bool encoded = EncodeJbigFile(path, plane, &fileHeader, &infoHeader) != 0;
    const DWORD error = GetLastError();
    std::vector<BYTE> jbig = ReadBackJbigFile(path);
    // An empty image is a plane that could not be encoded; the reason stays.
    if (!encoded || jbig.empty()) SetLastError(encoded || error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error);
    return jbig;
}

void DeletePlaneFiles(BandedPage kind) {
    DeleteFileW(PlaneFileName(PlaneFile::Black).c_str());
    if (kind == BandedPage::Color) DeleteFileW(PlaneFileName(PlaneFile::Color).c_str());
}

// A page that cannot be made is left out whole.
int LeaveOut(PDEVOBJ pdevobj, BandedPage kind, OpenFiles& files) {
    const DWORD error = GetLastError();  // why, for the caller
    OpenFiles::Close(files.black);
    OpenFiles::Close(files.color);
    OpenFiles::Close(files.bitmap);
    DeletePlaneFiles(kind);
    ReleaseTextSnapshot(RecordOf(pdevobj));
    SetLastError(error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error);
    return 0;
}

// The black plane: read, in its final order, watermarked, zoomed.
Block MakeBlackPlane(BandedPage kind, const OEMDEV* dm, const WatermarkPlan& wmPlan, OpenFiles& files,
                     const BandedGeometry& g, bool& stripDrawn) {
    Block plane = AllocBytes(g.PlaneBytes(), 0);
    if (!plane) return plane;
    ReadPlane(files.black, plane.get(), g.PlaneBytes());
    OpenFiles::Close(files.black);
    if (kind == BandedPage::Color) {
        // SaveColorBmp stored the rows end for end.
        if (!MirrorPlane(plane.get(), g)) return {};
        VERBOSE(DLLTEXT("water flag = %d %d %d\r\n"), dm->wm.printing, dm->wm.placement, dm->wm.firstonly);
    }
    if (wmPlan.applies) {
        VERBOSE(DLLTEXT("poempdev->sPageNum=%d\r\n"), sPageNum);
        if (wmPlan.visible) {
            VERBOSE(DLLTEXT("(Save_Bitmap2)wm.printing == 1\r\n"));
            if (kind == BandedPage::Color && dm->PrintQuality == 600)
                VERBOSE(DLLTEXT("(Save_Bitmap2)wm.printing == 1 600dpi \r\n"));
            else if (kind == BandedPage::Color && dm->PrintQuality == 1200)
                VERBOSE(DLLTEXT("(Save_Bitmap2)wm.printing == 1 1200dpi \r\n"));
            if (files.bitmap != INVALID_HANDLE_VALUE) OverlayBandedBitmap(files.bitmap, plane.get(), g.stride, g.height);
            OpenFiles::Close(files.bitmap);
        } else if (wmPlan.strip != nullptr) {
            const int length = DrawBandedHiddenWatermark(plane.get(), g.stride, g.height, dm->wm.text,
                                                         sizeof dm->wm.text / sizeof dm->wm.text[0], *wmPlan.strip);
            stripDrawn = true;
            if (kind == BandedPage::Color)
                VERBOSE(DLLTEXT("()pOemDM->wm.text = %s;lStringLength = %d \r\n"), dm->wm.text, length);
        }
    }
    return ZoomPlane(std::move(plane), dm, g);
}

// The colour plane: read, in its final order, clear under the hidden strip,
// zoomed.
Block MakeColorPlane(const OEMDEV* dm, OpenFiles& files, const BandedGeometry& g, bool stripDrawn) {
    Block plane = AllocBytes(g.PlaneBytes(), 0);
    if (!plane) return plane;
    ReadPlane(files.color, plane.get(), g.PlaneBytes());
    OpenFiles::Close(files.color);
    if (!MirrorPlane(plane.get(), g)) return {};
    // No colour under the hidden strip.
    if (stripDrawn) ClearHiddenStripRows(plane.get(), g.stride, g.height);
    return ZoomPlane(std::move(plane), dm, g);
}

}  // namespace

BandedZoomPlan BandedZoomPlanOf(const OEMDEV* dm, LONG width, LONG height) {
    BandedZoomPlan plan;
    if (dm == nullptr || dm->ZoomOptions == 0) return plan;
    plan.on = true;
    plan.ratio = std::clamp<LONG>(dm->ZoomRatio, 50, 200);
    plan.moveCenter = dm->ZoomTo == 0 && dm->ZoomLocation != 0 ? 1 : 0;
    plan.zw = std::min<LONG>(width * plan.ratio / 100, width);
    plan.zh = (height * plan.ratio / 100 + 7) / 8 * 8;
    if (plan.zh > height) {
        plan.skipRows = height - height * 100 / plan.ratio;
        plan.zh = height;
    }
    return plan;
}

int ImageManage(SURFOBJ* pso, BandedPage kind) {
    PDEVOBJ pdevobj = DevObjOf(pso);
    FinishPlaneAppends(RecordOf(pdevobj));  // every band in its plane files
    const OEMDEV* dm = PrivateDevmode(pdevobj);
    OpenFiles files;
    if (pso == nullptr || dm == nullptr) return LeaveOut(pdevobj, kind, files);
    const BandedGeometry g = BandedPageGeometry(pdevobj, pso->sizlBitmap.cx, pso->sizlBitmap.cy);
    if (g.width <= 0 || g.height <= 0) {
        VERBOSE(ERRORTEXT("(ImageManage) a band of %d x %d makes no page \r\n"), pso->sizlBitmap.cx, pso->sizlBitmap.cy);
        return LeaveOut(pdevobj, kind, files);
    }
    const WatermarkPlan wmPlan = PlanWatermark(dm, PublicDevmode(pdevobj), kind);

    // Everything the page needs is opened before its first statement, so a
    // page is either written whole or not at all.
    files.black = OpenPlaneFile(PlaneFile::Black);
    bool opened = files.black != INVALID_HANDLE_VALUE;
    if (opened && kind == BandedPage::Color) {
        files.color = OpenPlaneFile(PlaneFile::Color);
        opened = files.color != INVALID_HANDLE_VALUE;
    }
    if (opened && wmPlan.visible && !wmPlan.bitmapPath.empty()) {
        files.bitmap = CreateFileA(wmPlan.bitmapPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        opened = files.bitmap != INVALID_HANDLE_VALUE;
    }
    if (!opened) {
        VERBOSE(DLLTEXT("(ImageManage) CreatFile Error \r\n"));
        return LeaveOut(pdevobj, kind, files);
    }

    bool stripDrawn = false;
    const Block black = MakeBlackPlane(kind, dm, wmPlan, files, g, stripDrawn);
    if (!black) {
        VERBOSE(ERRORTEXT("(ImageManage) no memory for the black plane \r\n"));
        return LeaveOut(pdevobj, kind, files);
    }
    // The black plane is encoded while the colour plane is read and encoded
    // beside it; each keeps the reason it could not be encoded.
    std::vector<BYTE> blackJbig;
    std::vector<BYTE> colorJbig;
    DWORD blackError = ERROR_SUCCESS;
    DWORD colorError = ERROR_SUCCESS;
    bool colorMade = true;
    std::vector<std::function<void()>> tasks;
    tasks.emplace_back([&] {
        blackJbig = EncodePlane(kind == BandedPage::Color ? JbigFileRole::ColorBlack : JbigFileRole::MonoBlack,
                                black.get(), g);
        if (blackJbig.empty()) blackError = GetLastError();
    });
    if (kind == BandedPage::Color) {
        tasks.emplace_back([&] {
            const Block color = MakeColorPlane(dm, files, g, stripDrawn);
            colorMade = static_cast<bool>(color);
            if (!colorMade) return;
            colorJbig = EncodePlane(JbigFileRole::ColorRed, color.get(), g);
            if (colorJbig.empty()) colorError = GetLastError();
        });
    }
    RunSideBySide(tasks);
    DeleteFileW(PlaneFileName(PlaneFile::Black).c_str());
    if (!colorMade) {
        VERBOSE(ERRORTEXT("(ImageManage) no memory for the colour plane \r\n"));
        return LeaveOut(pdevobj, kind, files);
    }
    if (kind == BandedPage::Color) DeleteFileW(PlaneFileName(PlaneFile::Color).c_str());
    const DWORD planeError = blackError != ERROR_SUCCESS ? blackError : colorError;

    SendBandedPageBlock(pdevobj, kind, g.width, g.height, blackJbig, colorJbig);
    ReleaseTextSnapshot(RecordOf(pdevobj));
    if (planeError != ERROR_SUCCESS) {
        SetLastError(planeError);
        return 0;
    }
    return 1;
}
