// Controls that keep a picture: WM_DRAWITEM reaches the owner with its
// record and a context that draws into the control's picture, whenever the
// control must be painted; GetDC draws into the same picture; bitmap
// resources load as sections and show in bitmap statics.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/text/text.h"
#include "platform/user/icon_resources.h"
#include "platform/user/painting.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using namespace tz::test;

// Template id for the dialog that SetUp registers and opens before every test in this suite;
// template 211 below is a separate page registered inside one test.
constexpr WORD kPaintTemplate = 210;
// The owner-drawn static is declared hidden (the trailing true), so on the first turn only the
// button gets WM_DRAWITEM; the bitmap static is not owner-drawn and never reaches PaintProc with
// WM_DRAWITEM.
constexpr int kButtonPicture = 301, kStaticPicture = 302, kBitmapStatic = 303;

// One WM_DRAWITEM as PaintProc received it: a copy of the record, and the item's client rectangle
// taken at that moment, so a test can compare rcItem against the client area after the message has
// returned.
struct Drawn {
    DRAWITEMSTRUCT dis;
    RECT clientOfItem;
};
// Points at the fixture's vector only between SetUp and TearDown; while it is null PaintProc
// ignores WM_DRAWITEM, so a dialog that outlives a test records nothing.
std::vector<Drawn>* g_drawn = nullptr;
// Colour PaintProc fills with; SetUp resets it to RGB(10, 20, 30), which pictures read back in
// 0x00RRGGBB order as 0x0A141E.
COLORREF g_fill = RGB(10, 20, 30);

// Fills the item with g_fill and frames it in black, as an owner draws a
// preview.
INT_PTR PaintProc(HWND, UINT msg, WPARAM, LPARAM lParam) {
    // Every message other than WM_INITDIALOG and WM_DRAWITEM returns FALSE and is left to default
    // processing.
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg != WM_DRAWITEM || !g_drawn) return FALSE;
    const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    // The record is copied by value so the test can read it after the message has returned.
    Drawn d{*dis, {}};
    GetClientRect(dis->hwndItem, &d.clientOfItem);
    g_drawn->push_back(d);
    // The brush is created and deleted within the handler, so the live GDI object count is back
    // where it started once painting ends; the first test checks this.
    HBRUSH fill = CreateSolidBrush(g_fill);
    FillRect(dis->hDC, &dis->rcItem, fill);
    DeleteObject(fill);
    // FrameRect draws a one-pixel border along rcItem's edges, so in a 75 x 65 item the corners
    // (0, 0) and (74, 64) are black and (1, 1) already shows the fill.
    FrameRect(dis->hDC, &dis->rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return TRUE;
}

class PaintTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        using tz::user::DialogItem;
        tz::user::RegisterDialogTemplate(
            TestModule(), {kPaintTemplate, WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT, u"预览", 0, 0, 200, 100,
                           u"MS Shell Dlg", 8,
                           {
                               DialogItem{kButtonPicture, u"Button", BS_OWNERDRAW, u"", 10, 10, 50, 40},
                               DialogItem{kStaticPicture, u"Static", SS_OWNERDRAW, u"", 70, 10, 20, 16, true},
                               DialogItem{kBitmapStatic, u"Static", SS_BITMAP, u"", 100, 10, 30, 30},
                           }});
        // Set before the dialog is created, so a WM_DRAWITEM sent during creation would also be
        // recorded; the first test expects none until the loop turns.
        g_drawn = &drawn;
        g_fill = RGB(10, 20, 30);
        // WS_VISIBLE in the template shows the dialog without a ShowWindow call; it has no owner,
        // and its procedure is PaintProc.
        dlg = CreateDialogParamW(TestModule(), MAKEINTRESOURCEW(kPaintTemplate), nullptr, PaintProc, 0);
        ASSERT_NE(dlg, nullptr);
        button = GetDlgItem(dlg, kButtonPicture);
    }
    void TearDown() override {
        // Cleared before the base fixture tears down, so any WM_DRAWITEM arriving from then on is
        // ignored instead of written to a vector that is about to be destroyed.
        g_drawn = nullptr;
        UserTest::TearDown();
    }
    // One turn of a message loop with nothing posted: what is marked is painted.
    static void Turn() {
        MSG msg;
        // Nothing is posted, so the message itself does not matter and the return value is
        // ignored; the tests rely on this single call painting every window marked for painting.
        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    }
    static uint32_t Pixel(const tz::user::Picture& p, LONG x, LONG y) {
        // Row-major with no bounds check, so callers keep x below width and y below height; in a
        // 75-wide picture, (40, 30) is index 30 * 75 + 40 = 2290.
        return p.pixels[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)];
    }
    std::vector<Drawn> drawn;
    HWND dlg = nullptr;
    HWND button = nullptr;
};

TEST_F(PaintTest, FirstShowSendsDrawItemWithTheRecordAndDrawsIntoThePicture) {
    EXPECT_TRUE(drawn.empty()) << "painting waits for the loop";
    // Taken before the paint, so the brush PaintProc makes and the context handed to it must both
    // be gone once the turn ends.
    const int liveBefore = tz::gdi::LiveObjectCount();
    Turn();
    ASSERT_EQ(drawn.size(), 1u) << "the hidden owner-drawn static is not painted";
    const DRAWITEMSTRUCT& dis = drawn[0].dis;
    EXPECT_EQ(dis.CtlType, ODT_BUTTON);
    EXPECT_EQ(dis.CtlID, static_cast<UINT>(kButtonPicture));
    EXPECT_EQ(dis.itemAction, ODA_DRAWENTIRE);
    // Zero means no state bits: the button is enabled, neither selected nor focused.
    EXPECT_EQ(dis.itemState, 0u);
    EXPECT_EQ(dis.hwndItem, button);
    // 50 x 40 dialog units at 6 x 13 pixel base units: 75 x 65 pixels.
    EXPECT_EQ(dis.rcItem.left, 0);
    EXPECT_EQ(dis.rcItem.top, 0);
    // 50 units * 6 / 4 = 75 pixels across and 40 units * 13 / 8 = 65 pixels down; the rectangle is
    // in the item's own client coordinates, starting at 0.
    EXPECT_EQ(dis.rcItem.right, 75);
    EXPECT_EQ(dis.rcItem.bottom, 65);
    // Byte-for-byte comparison: the item rectangle equals the client rectangle GetClientRect gave
    // inside the handler.
    EXPECT_EQ(std::memcmp(&dis.rcItem, &drawn[0].clientOfItem, sizeof(RECT)), 0);

    // The button's picture is the same size as its item rectangle, so every pixel the handler drew
    // lands in it.
    tz::user::Picture p = tz::user::PictureOf(button);
    ASSERT_EQ(p.width, 75);
    ASSERT_EQ(p.height, 65);
    EXPECT_EQ(Pixel(p, 0, 0), 0x000000u) << "frame";
    EXPECT_EQ(Pixel(p, 74, 64), 0x000000u) << "frame";
    // The 0x00RRGGBB layout is the reverse of COLORREF's 0x00BBGGRR, so RGB(10, 20, 30) reads
    // 0x0A141E.
    EXPECT_EQ(Pixel(p, 1, 1), 0x0A141Eu) << "fill, 0x00RRGGBB";
    EXPECT_EQ(Pixel(p, 40, 30), 0x0A141Eu);
    EXPECT_EQ(tz::gdi::LiveObjectCount(), liveBefore) << "the context is released";

    // A second turn with nothing invalidated must not paint again: the first paint cleared the
    // mark.
    Turn();
    EXPECT_EQ(drawn.size(), 1u) << "nothing marked, nothing drawn";
}

TEST_F(PaintTest, EveryWayOfMarkingPaintsAgain) {
    // Consumes the first paint so that each case begins with nothing marked and drawn starts
    // empty.
    Turn();
    struct Case {
        const char* what;
        std::function<void()> mark;
        // True when the marking call itself sends WM_DRAWITEM (UpdateWindow, RDW_UPDATENOW)
        // instead of leaving the paint to the next turn.
        bool paintsAtOnce;
    };
    const std::vector<Case> cases = {
        {"InvalidateRect on the control", [&] { InvalidateRect(button, nullptr, TRUE); }, false},
        {"InvalidateRect on the dialog", [&] { InvalidateRect(dlg, nullptr, TRUE); }, false},
        {"InvalidateRect then UpdateWindow",
         [&] {
             InvalidateRect(dlg, nullptr, FALSE);
             UpdateWindow(dlg);
         },
         true},
        {"RedrawWindow now", [&] { RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }, true},
        {"hidden and shown",
         [&] {
             ShowWindow(button, SW_HIDE);
             ShowWindow(button, SW_SHOW);
         },
         false},
    };
    // Steps of 40 give 40, 80, 120, 160 and 200 for the five cases, so the uint8_t never wraps.
    uint8_t shade = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drawn.clear();
        // A new shade for each case proves the repaint really drew, instead of old pixels
        // surviving.
        g_fill = RGB(shade, shade, shade);
        c.mark();
        EXPECT_EQ(drawn.size(), c.paintsAtOnce ? 1u : 0u);
        Turn();
        // For cases that paint at once, the following turn must add nothing, so the count stays 1:
        // the immediate paint also cleared the mark.
        ASSERT_EQ(drawn.size(), 1u);
        // Multiplying by 0x010101 copies the byte into red, green and blue; a shade of 40 gives
        // 0x282828.
        const uint32_t grey = 0x010101u * shade;
        // (10, 10) lies inside the black frame, so it shows the fill.
        EXPECT_EQ(Pixel(tz::user::PictureOf(button), 10, 10), grey);
        shade = static_cast<uint8_t>(shade + 40);
    }

    // A disabled control is drawn again with its state; RDW_VALIDATE takes a mark back.
    drawn.clear();
    // Disabling the button marks it, and the next turn draws it with its new state.
    EnableWindow(button, FALSE);
    Turn();
    ASSERT_EQ(drawn.size(), 1u);
    // Exactly ODS_DISABLED, with no focus or selection bits set.
    EXPECT_EQ(drawn[0].dis.itemState, static_cast<UINT>(ODS_DISABLED));
    InvalidateRect(button, nullptr, TRUE);
    // RDW_VALIDATE removes the mark InvalidateRect just set before the loop sees it, so the count
    // stays at the one paint caused by disabling.
    RedrawWindow(button, nullptr, nullptr, RDW_VALIDATE);
    Turn();
    EXPECT_EQ(drawn.size(), 1u);

    // An owner-drawn static is painted once shown, as ODT_STATIC.
    drawn.clear();
    // Showing the hidden static marks it; until then the turns above never painted it.
    ShowWindow(GetDlgItem(dlg, kStaticPicture), SW_SHOW);
    Turn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].dis.CtlType, ODT_STATIC);
    EXPECT_EQ(drawn[0].dis.CtlID, static_cast<UINT>(kStaticPicture));
}

TEST_F(PaintTest, GetDcDrawsIntoTheSamePicture) {
    // The first paint fills the button with g_fill, so the pixels around the red spot have a known
    // colour.
    Turn();
    HDC dc = GetDC(button);
    ASSERT_NE(dc, nullptr);
    // FillRect leaves out the right and bottom edges, so x 5..6 and y 6..7 turn red and (7, 8)
    // keeps the fill.
    RECT spot{5, 6, 7, 8};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &spot, red);
    DeleteObject(red);
    EXPECT_EQ(ReleaseDC(button, dc), 1);
    // A context counts as released once: the second ReleaseDC on the same handle returns 0.
    EXPECT_EQ(ReleaseDC(button, dc), 0) << "released twice";
    HDC memory = CreateCompatibleDC(nullptr);
    // A memory context did not come from GetDC, so ReleaseDC refuses it and leaves it to be
    // deleted with DeleteDC.
    EXPECT_EQ(ReleaseDC(button, memory), 0) << "not a window's context";
    EXPECT_TRUE(DeleteDC(memory)) << "and still there to be deleted";
    tz::user::Picture p = tz::user::PictureOf(button);
    EXPECT_EQ(Pixel(p, 5, 6), 0xFF0000u);
    EXPECT_EQ(Pixel(p, 6, 7), 0xFF0000u);
    EXPECT_EQ(Pixel(p, 7, 8), 0x0A141Eu) << "outside the filled area";

    // A window without a picture: a context that draws nothing at the display's resolution.
    HDC dialogDc = GetDC(dlg);
    ASSERT_NE(dialogDc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dialogDc, LOGPIXELSY), 96);
    // FillRect reports success even though nothing is kept, as the empty pixels below confirm.
    EXPECT_EQ(FillRect(dialogDc, &spot, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 1);
    EXPECT_EQ(ReleaseDC(dlg, dialogDc), 1);
    EXPECT_TRUE(tz::user::PictureOf(dlg).pixels.empty());
}

// A 2 x 2 bitmap of 8 bits, bottom-up: palette red, blue, green, white; the
// top row red, blue, the bottom row green, white.
std::vector<BYTE> TwoByTwo() {
    // Zero initialisation leaves biCompression at 0 (BI_RGB) and biSizeImage at 0.
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(h);
    h.biWidth = 2;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biClrUsed = 4;
    // The resource is the header, then the palette, then the pixel rows, packed together with no
    // file header in front.
    std::vector<BYTE> dib(sizeof(h));
    std::memcpy(dib.data(), &h, sizeof(h));
    // Four palette entries of four bytes each, in blue, green, red, reserved order: entry 0 is
    // red, 1 blue, 2 green, 3 white.
    const BYTE palette[] = {0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0};
    dib.insert(dib.end(), std::begin(palette), std::end(palette));
    // Each row is two index bytes padded to four. The rows are bottom-up, so the first one stored
    // (2, 3: green, white) is the bottom row and the second (0, 1: red, blue) is the top row; 40 +
    // 16 + 8 = 64 bytes in all.
    const BYTE rows[] = {2, 3, 0, 0, 0, 1, 0, 0};
    dib.insert(dib.end(), std::begin(rows), std::end(rows));
    return dib;
}

TEST_F(PaintTest, BitmapResourcesLoadAsSectionsAndShowInABitmapStatic) {
    ASSERT_TRUE(tz::user::RegisterBitmapResource(TestModule(), 77, TwoByTwo()));
    std::vector<BYTE> cut = TwoByTwo();
    // Dropping the final padding byte leaves one byte fewer than the two padded rows need, so
    // registering the data fails.
    cut.pop_back();
    EXPECT_FALSE(tz::user::RegisterBitmapResource(TestModule(), 78, cut)) << "shorter than its pixels";

    SetLastError(0);
    // Id 78 was refused above, so it names no resource.
    EXPECT_EQ(LoadBitmapW(TestModule(), MAKEINTRESOURCEW(78)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    // Resources are looked up in the module they were registered for; a null module does not find
    // this one.
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(77)), nullptr) << "another module's";

    HBITMAP bitmap = LoadBitmapW(TestModule(), MAKEINTRESOURCEW(77));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    // On success GetObjectW returns the number of bytes it wrote, here the whole BITMAP.
    ASSERT_EQ(GetObjectW(bitmap, sizeof(info), &info), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(info.bmWidth, 2);
    EXPECT_EQ(info.bmHeight, 2);
    // Loading turns the 8-bit paletted data into a 24-bit section.
    EXPECT_EQ(info.bmBitsPixel, 24);

    HWND pictureStatic = GetDlgItem(dlg, kBitmapStatic);
    // STM_SETIMAGE returns the previous image, which is 0 because this static had none.
    EXPECT_EQ(SendMessageW(pictureStatic, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
    EXPECT_EQ(SendMessageW(pictureStatic, STM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bitmap));
    Turn();
    tz::user::Picture p = tz::user::PictureOf(pictureStatic);
    ASSERT_EQ(p.width, 2) << "the static takes the bitmap's size";
    ASSERT_EQ(p.height, 2);
    // The picture is top-down, so (0, 0) is the top-left of the top row stored second: red, then
    // blue; the bottom row is green, then white.
    EXPECT_EQ(Pixel(p, 0, 0), 0xFF0000u);
    EXPECT_EQ(Pixel(p, 1, 0), 0x0000FFu);
    EXPECT_EQ(Pixel(p, 0, 1), 0x00FF00u);
    EXPECT_EQ(Pixel(p, 1, 1), 0xFFFFFFu);

    // Given a size, LoadImageW stretches the 2 x 2 bitmap to 4 x 6.
    HANDLE stretched = LoadImageW(TestModule(), MAKEINTRESOURCEW(77), IMAGE_BITMAP, 4, 6, 0);
    ASSERT_NE(stretched, nullptr);
    ASSERT_TRUE(GetObjectW(stretched, sizeof(info), &info));
    EXPECT_EQ(info.bmWidth, 4);
    EXPECT_EQ(info.bmHeight, 6);
    DeleteObject(stretched);
    EXPECT_EQ(LoadImageW(nullptr, u"C:\\a.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);

    // The dialog, and with it the static, goes first; the bitmap given through STM_SETIMAGE
    // survives and the caller deletes it.
    DestroyWindow(dlg);
    EXPECT_TRUE(DeleteObject(bitmap)) << "the image stays the caller's";
}

// A bitmap static that names its bitmap in the template ("#77") shows it from
// the start and deletes it with itself; a bitmap put in its place later is
// the caller's, and so is the one it answers then.
TEST_F(PaintTest, ABitmapStaticNamedInItsTemplateLoadsItsOwnBitmap) {
    ASSERT_TRUE(tz::user::RegisterBitmapResource(TestModule(), 77, TwoByTwo()));
    // Counted after registration, so each case must free whatever its static loaded.
    const int liveBefore = tz::gdi::LiveObjectCount();
    struct Case {
        const char16_t* text;
        LONG width;  // 0: nothing loaded, the template's size (10 units, 15 pixels)
    };
    // Only "#77" pairs a '#' and digits with a registered id; "#78" was never registered, "77" has
    // no '#', "#7x" has a non-digit, "#" has no digits, and 99999 is larger than any WORD id.
    const Case cases[] = {{u"#77", 2}, {u"#78", 0}, {u"77", 0}, {u"#7x", 0}, {u"#", 0}, {u"#99999", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(tz::text::Utf16ToUtf8(c.text));
        // Re-registering template 211 in each pass gives the same static the text of this case.
        tz::user::RegisterDialogTemplate(
            TestModule(), {211, WS_POPUP | WS_VISIBLE, u"背景", 0, 0, 100, 60, u"MS Shell Dlg", 8,
                           {tz::user::DialogItem{kBitmapStatic, u"Static", SS_BITMAP, c.text, 0, 0, 10, 10}}});
        HWND page = CreateDialogParamW(TestModule(), MAKEINTRESOURCEW(211), nullptr, PaintProc, 0);
        ASSERT_NE(page, nullptr);
        HWND picture = GetDlgItem(page, kBitmapStatic);
        Turn();
        const tz::user::Picture p = tz::user::PictureOf(picture);
        // With nothing loaded the static keeps the template's 10 units: 10 * 6 / 4 = 15 pixels.
        EXPECT_EQ(p.width, c.width ? c.width : 15);
        if (c.width) {
            // (1, 0) is the top-right pixel, blue, which proves the bitmap was loaded and painted.
            EXPECT_EQ(Pixel(p, 1, 0), 0x0000FFu);
            EXPECT_NE(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
        } else {
            EXPECT_EQ(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
        }
        DestroyWindow(page);
        // Compared after each DestroyWindow: the static deletes a bitmap it loaded itself.
        EXPECT_EQ(tz::gdi::LiveObjectCount(), liveBefore) << "the static deleted what it loaded";
    }

    tz::user::RegisterDialogTemplate(
        TestModule(), {211, WS_POPUP | WS_VISIBLE, u"背景", 0, 0, 100, 60, u"MS Shell Dlg", 8,
                       {tz::user::DialogItem{kBitmapStatic, u"Static", SS_BITMAP, u"#77", 0, 0, 10, 10}}});
    HWND page = CreateDialogParamW(TestModule(), MAKEINTRESOURCEW(211), nullptr, PaintProc, 0);
    HWND picture = GetDlgItem(page, kBitmapStatic);
    // A second load gives a separate bitmap object, since both this one and the template's are
    // deleted on their own below.
    HBITMAP mine = LoadBitmapW(TestModule(), MAKEINTRESOURCEW(77));
    const auto own = reinterpret_cast<HBITMAP>(
        SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(mine)));
    ASSERT_NE(own, nullptr);
    DestroyWindow(page);
    EXPECT_TRUE(DeleteObject(own)) << "handed over with the answer";
    EXPECT_TRUE(DeleteObject(mine)) << "the caller's, never deleted by the static";
    // Every object is back to the count before the loop, so nothing the statics made is left
    // alive.
    EXPECT_EQ(tz::gdi::LiveObjectCount(), liveBefore);
}

// An icon of a 2 x 2 and a 1 x 1 image: LoadIconW shares the first (no
// 32 x 32 one), LoadImageW makes the size asked from the nearest image.
TEST_F(PaintTest, IconResourcesLoadByTheirSize) {
    // 0xAARRGGBB pixels; the last one is fully transparent.
    const tz::user::IconImage two{2, 2, {0xFF000001, 0xFF000002, 0xFF000003, 0x00000000}};
    const tz::user::IconImage one{1, 1, {0xFF00FF00}};
    ASSERT_TRUE(tz::user::RegisterIconResource(TestModule(), 90, {two, one}));
    // Three pixels do not fill a 2 x 2 image and an empty list has no image, so both registrations
    // are refused and id 91 stays unregistered.
    EXPECT_FALSE(tz::user::RegisterIconResource(TestModule(), 91, {tz::user::IconImage{2, 2, {1, 2, 3}}}));
    EXPECT_FALSE(tz::user::RegisterIconResource(TestModule(), 91, {}));

    SetLastError(0);
    EXPECT_EQ(LoadIconW(TestModule(), MAKEINTRESOURCEW(91)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(90), IMAGE_ICON, 0, 0, 0), nullptr) << "another module's";

    HICON shared = LoadIconW(TestModule(), MAKEINTRESOURCEW(90));
    ASSERT_NE(shared, nullptr);
    // LoadIconW hands out one shared handle for each resource, so a second call returns the same
    // icon.
    EXPECT_EQ(LoadIconW(TestModule(), MAKEINTRESOURCEW(90)), shared);
    EXPECT_EQ(tz::user::IconImageOf(shared)->pixels, two.pixels);
    // DestroyIcon on a shared icon returns TRUE yet keeps it alive, as the next check shows.
    EXPECT_TRUE(DestroyIcon(shared));
    EXPECT_EQ(tz::user::IconImageOf(shared)->width, 2) << "a shared icon stays";

    struct Case {
        int cx, cy;
        UINT load;
        int width;
        std::vector<uint32_t> pixels;
    };
    // (1, 1) matches the 1 x 1 image exactly; (0, 0) keeps the first image at its own size; (4, 4)
    // scales the 2 x 2 image by doubling each pixel into a 2 x 2 block, rows 1 1 2 2, 1 1 2 2, 3 3
    // 0 0, 3 3 0 0.
    const Case cases[] = {
        {1, 1, 0, 1, {0xFF00FF00}},
        {0, 0, 0, 2, two.pixels},
        {4, 4, 0, 4, {0xFF000001, 0xFF000001, 0xFF000002, 0xFF000002, 0xFF000001, 0xFF000001, 0xFF000002, 0xFF000002,
                      0xFF000003, 0xFF000003, 0, 0, 0xFF000003, 0xFF000003, 0, 0}},
    };
    for (const Case& c : cases) {
        // cx differs between the cases, so it is enough to tell them apart in a failure.
        SCOPED_TRACE(c.cx);
        auto icon = static_cast<HICON>(LoadImageW(TestModule(), MAKEINTRESOURCEW(90), IMAGE_ICON, c.cx, c.cy, c.load));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(tz::user::IconImageOf(icon)->width, c.width);
        EXPECT_EQ(tz::user::IconImageOf(icon)->pixels, c.pixels);
        EXPECT_TRUE(DestroyIcon(icon));
        // An icon made by LoadImageW is not shared: once destroyed it has no image, and a second
        // DestroyIcon fails.
        EXPECT_EQ(tz::user::IconImageOf(icon), nullptr);
        EXPECT_FALSE(DestroyIcon(icon)) << "destroyed once";
    }
    // LR_DEFAULTSIZE with 0 x 0 asks for the 32-pixel default size, made from the nearest image.
    auto large = static_cast<HICON>(LoadImageW(TestModule(), MAKEINTRESOURCEW(90), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(tz::user::IconImageOf(large)->width, 32);
    DestroyIcon(large);
}

}  // namespace
