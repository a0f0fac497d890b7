#include <gtest/gtest.h>

#include <cmath>

#include "PreviewFixture.h"
#include "TuneDeckTest.h"
#include "qelui/ui/NodeManager.h"
#include "qelui/ui/TextMetrics.h"
#include "tunedeck/PreviewInputCapture.h"
#include "tunedeck/SourcePreviewWindow.h"
#include "tunedeck/TuneDeck.h"

namespace {

using paintrig::DrawCall;
using qelui::testing::UIDriver;
using qelui::ui::MouseAction;
using qelui::ui::MouseEvent;
using qelui::ui::Rect;
using QVTUI::CropRect;
using QVTUI::QVTSourcePreviewWindow;

const QVTUI::CropProportions kNone = QVTUI::kNoCropProportions;

CropRect Constrain(CropRect o, CropRect n, QVTUI::CropProportions p, uint32_t num = 1, uint32_t den = 1)
{
    return QVTSourcePreviewWindow::ConstrainCropRect(o, n, 720, 480, num, den, p);
}

// The rule's examples, the minimum size, clamping at each border, one
// proposal per corner zone with the corner it keeps, and the rounding of a
// derived side that comes out whole.
TEST(ConstrainCropRectTest, Table)
{
    const CropRect whole{0, 0, 720, 480}, r{100, 50, 400, 300};
    struct Case {
        const char* what;
        CropRect old, proposed;
        QVTUI::CropProportions p;
        uint32_t num, den;
        CropRect result;
    };
    const Case cases[] = {
        {"16:9 square pixels", whole, whole, {16, 9}, 1, 1, {0, 0, 720, 406}},
        {"4:3 at 10:11", whole, whole, {4, 3}, 10, 11, {0, 0, 705, 480}},
        {"left edge to within 40 of the right", r, {490, 50, 10, 300}, kNone, 1, 1, {460, 50, 40, 300}},
        {"right edge to within 40 of the left", r, {100, 50, 10, 300}, kNone, 1, 1, {100, 50, 40, 300}},
        {"top edge to within 40 of the bottom", r, {100, 345, 400, 5}, kNone, 1, 1, {100, 310, 400, 40}},
        {"both edges moved, too narrow", r, {300, 50, 10, 300}, kNone, 1, 1, r},
        {"clamped left", r, {-10, 50, 400, 300}, kNone, 1, 1, {0, 50, 390, 300}},
        {"clamped top", r, {100, -5, 400, 300}, kNone, 1, 1, {100, 0, 400, 295}},
        {"clamped right", r, {400, 50, 400, 300}, kNone, 1, 1, {400, 50, 320, 300}},
        {"clamped bottom", r, {100, 300, 400, 300}, kNone, 1, 1, {100, 300, 400, 180}},
        {"bottom-left keeps top-right", r, {80, 50, 420, 320}, {3, 2}, 1, 1, {80, 50, 420, 281}},
        {"top-right keeps bottom-left", r, {100, 30, 420, 320}, {3, 2}, 1, 1, {100, 70, 420, 280}},
        {"bottom-right keeps top-left", r, {100, 50, 420, 320}, {3, 2}, 1, 1, {100, 50, 420, 281}},
        {"top-left keeps bottom-right", r, {80, 30, 420, 320}, {3, 2}, 1, 1, {80, 70, 420, 280}},
        {"limited by the frame", r, {100, 50, 700, 320}, {3, 2}, 1, 1, {100, 50, 620, 414}},
        {"height alone derives the width", r, {100, 50, 400, 200}, {3, 2}, 1, 1, {100, 50, 301, 200}},
        {"fractions round half up", {0, 0, 720, 480}, {10.5f, 20.25f, 300.2f, 200.5f}, kNone, 1, 1, {11, 20, 300, 201}},
    };
    for (const Case& c : cases) {
        const CropRect got = Constrain(c.old, c.proposed, c.p, c.num, c.den);
        EXPECT_EQ(got, c.result) << c.what << ": " << got.x << ", " << got.y << ", " << got.width << ", " << got.height;
    }
}

// A zero pixel aspect has no finite ratio: the proportion step is left out
// and the rectangle of the other steps comes back, finite.
TEST(ConstrainCropRectTest, ZeroPixelAspectLeavesProportionsOut)
{
    const CropRect r{100, 50, 400, 300};
    for (auto [num, den] : {std::pair{0u, 1u}, std::pair{1u, 0u}}) {
        SCOPED_TRACE(num);
        const CropRect got = Constrain(r, {100, 50, 420, 300}, {16, 9}, num, den);
        EXPECT_EQ(got, (CropRect{100, 50, 420, 300}));
        EXPECT_TRUE(std::isfinite(got.width) && std::isfinite(got.height));
        EXPECT_EQ(Constrain({0, 0, 720, 480}, {-20, 0, 760, 480}, {16, 9}, num, den), (CropRect{0, 0, 720, 480}));
    }
}

class CropEditingTest : public tdtest::TuneDeckTest {
protected:
    void SetUp() override
    {
        tdtest::TuneDeckTest::SetUp();
        QVTUI::AcquireModuleResources();
        mPreview = &mWindow.Add(new QVTSourcePreviewWindow(nullptr, {}), Rect{0, 0, 1000, 600});
        // 100 % with square pixels: frame pixel (x, y) is view (x + 140, y + 60).
        mPreview->SetAspectMode(QVTUI::kAspectModeSquarePixels);
        mPreview->SetZoomLevel(5);
        mPreview->SetCropEnabled(true);
        mPreview->SetCropRect({100, 50, 400, 300});
        mPreview->SetCropChangingCallback([](const CropRect*, void* c) { ++static_cast<Counts*>(c)->changing; },
                                          &mCounts);
        mPreview->SetCropChangedCallback([](const CropRect*, void* c) { ++static_cast<Counts*>(c)->changed; },
                                         &mCounts);
    }
    void TearDown() override
    {
        QVTUI::ReleaseModuleResources();
        tdtest::TuneDeckTest::TearDown();
    }
    int32_t Zone(float x, float y)
    {
        qelui::ui::Matrix m;
        return mPreview->HitTestCrop({x, y}, m);
    }
    void Send(MouseAction action, float x, float y)
    {
        UIDriver::SendMouse(*mWindow.window, MouseEvent(action, {x, y}));
    }

    struct Counts {
        int changing = 0, changed = 0;
    };
    tdtest::Window mWindow;
    QVTSourcePreviewWindow* mPreview = nullptr;
    Counts mCounts;
};

// Zones at 100 %: the move zone 7 inside, grips 8 outside, corner squares
// of 16, in the zone order.
TEST_F(CropEditingTest, HitTestAtFullSize)
{
    // The rectangle is view (240, 110) to (640, 410).
    struct Case {
        float x, y;
        int32_t zone;
    };
    const Case cases[] = {
        {247, 260, 1}, {246, 260, 2},    {232, 260, 2},    {231.5f, 260, 0}, {440, 117, 1},    {440, 116, 3},
        {440, 102, 3}, {440, 101.5f, 0}, {632, 260, 1},    {633, 260, 4},    {647.5f, 260, 4}, {648, 260, 0},
        {440, 402, 1}, {440, 403, 5},    {440, 417.5f, 5}, {440, 418, 0},    {246, 116, 6},    {634, 116, 7},
        {246, 404, 8}, {634, 404, 9},    {248, 102, 3},    {10, 10, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Zone(c.x, c.y), c.zone) << c.x << ", " << c.y;
    // The matrix handed out maps the view back to frame pixels.
    qelui::ui::Matrix m;
    ASSERT_EQ(mPreview->HitTestCrop({440, 260}, m), 1);
    EXPECT_EQ(paintrig::Apply(m, {440, 260}), (qelui::ui::Point{300, 200}));
}

// At 25 % a 40 x 40 rectangle is 10 view pixels: no move zone, so a press
// in it picks a corner or an edge; a zero displayed size gives zone 0.
TEST_F(CropEditingTest, HitTestWhenSmallOrHidden)
{
    mPreview->SetZoomLevel(8);
    mPreview->SetCropRect({100, 100, 40, 40});
    // Frame (100, 100) is view (435, 265).
    for (int32_t x = 435; x < 445; ++x)
        for (int32_t y = 265; y < 275; ++y) {
            const int32_t zone = Zone(float(x), float(y));
            EXPECT_GE(zone, 2) << x << ", " << y;
        }
    EXPECT_EQ(Zone(440, 270), 6);

    mPreview->UI_SetLocalRectF({0, 0, 40, 40});
    EXPECT_EQ(mPreview->GetDisplayRect(), Rect{});
    EXPECT_EQ(Zone(20, 20), 0);
}

// The cursor of every zone, pressed and not, and the manager that showed it.
TEST_F(CropEditingTest, CursorsByZone)
{
    auto* nodes = qelui::ui::UI_NodeManager::Get(false);
    const auto* toolkit = nodes->GetResourceManager();
    const auto* library = QVTUI::GetModuleResourceManager();
    struct Case {
        int32_t zone;
        int32_t released, pressed;
        bool fromLibrary;
    };
    const Case cases[] = {{0, 0, 0, false},        {1, 13, 14, false},      {2, 22001, 22001, true},
                          {3, 22000, 22000, true}, {4, 22001, 22001, true}, {5, 22000, 22000, true},
                          {6, 22002, 22002, true}, {7, 22003, 22003, true}, {8, 22003, 22003, true},
                          {9, 22002, 22002, true}, {12, 0, 0, false}};
    for (const Case& c : cases) {
        for (bool pressed : {false, true}) {
            mPreview->SetCropCursor(c.zone, pressed);
            EXPECT_EQ(nodes->GetCurrentCursor(), pressed ? c.pressed : c.released) << c.zone;
            EXPECT_EQ(nodes->GetCursorSource(), c.fromLibrary ? library : toolkit) << c.zone;
        }
    }
    // Moving over the window shows the zone's cursor and the size label.
    Send(MouseAction::Move, 240, 260);
    EXPECT_EQ(nodes->GetCurrentCursor(), 22001);
    EXPECT_TRUE(mPreview->GetShowCropSize());
    Send(MouseAction::Move, 10, 10);
    EXPECT_EQ(nodes->GetCurrentCursor(), 0);
    EXPECT_FALSE(mPreview->GetShowCropSize());
    Send(MouseAction::Move, 440, 260);
    EXPECT_EQ(nodes->GetCurrentCursor(), 13);
    EXPECT_TRUE(mPreview->GetShowCropSize());
    // Leaving the window clears the label.
    Send(MouseAction::Move, 1200, 700);
    EXPECT_FALSE(mPreview->GetShowCropSize());
}

// With cropping off the window behaves as the plain preview: no cursor of
// its own, no label, no drag; the frame at full opacity.
TEST_F(CropEditingTest, CroppingOffIsThePlainPreview)
{
    mPreview->SetCropEnabled(false);
    EXPECT_EQ(mPreview->GetFrameOpacity(), 1.0f);
    auto* nodes = qelui::ui::UI_NodeManager::Get(false);
    nodes->GetResourceManager()->DisplayCursor(qelui::ui::kCursorIBeam);
    Send(MouseAction::Move, 240, 260);
    EXPECT_EQ(nodes->GetCurrentCursor(), qelui::ui::kCursorIBeam);
    EXPECT_FALSE(mPreview->GetShowCropSize());
    Send(MouseAction::Press, 643, 260);
    EXPECT_EQ(nodes->GetInputCapture(), nullptr);
    EXPECT_TRUE(mPreview->UI_HasKeyboardFocus());
    Send(MouseAction::Release, 643, 260);
    mPreview->SetCropEnabled(true);
    EXPECT_FLOAT_EQ(mPreview->GetFrameOpacity(), 0.3725f);
}

// The size text, halves up, and the label pushed up and left near the
// bottom-right corner.
TEST_F(CropEditingTest, SizeLabelStaysInside)
{
    mPreview->SetCropRect({0, 0, 400.5f, 299.4f});
    EXPECT_EQ(mPreview->GetCropSizeText(), u"401 x 299 pixels");
    qelui::ui::ScopedTextMetrics metrics;
    metrics.SetWidth(u"401 x 299 pixels", 80.4f).SetExtents(9, 2);
    mPreview->SetCropMousePosition({995, 595});
    mPreview->SetShowCropSize(true);
    auto s = tdtest::DrawInto(*mPreview);
    const float bw = 81 + 13, bh = 9 + 6 + 2;
    bool seen = false;
    for (const DrawCall& c : s->GetCalls())
        if (c.kind == DrawCall::Kind::FillPath && c.path.size() == 1 &&
            c.path[0].kind == paintrig::PathElement::Kind::AddRoundedRect && c.path[0].radius == 3) {
            EXPECT_EQ(c.path[0].rect, (Rect{1000 - bw, 600 - bh, bw, bh}));
            EXPECT_EQ(c.color, (paintrig::Color{1, 1, 1, 1}));
            seen = true;
        }
    EXPECT_TRUE(seen);
    bool text = false;
    for (const DrawCall& c : s->GetCalls())
        if (c.kind == DrawCall::Kind::DrawString && c.text == u"401 x 299 pixels") {
            EXPECT_EQ(c.origin, (qelui::ui::Point{1000 - bw + 8, 600 - bh + 3}));
            EXPECT_EQ(c.color, (paintrig::Color{0.5f, 0.5f, 0.5f, 1}));
            text = true;
        }
    EXPECT_TRUE(text);
}

// The overlay: the dimmed frame, the four 6-pixel handles, the full-opacity
// inside clipped to the rectangle, the white outline at +0.5.
TEST_F(CropEditingTest, DrawsTheOverlay)
{
    mPreview->SetBitsPerPixel(32);
    auto s = tdtest::DrawInto(*mPreview);
    ASSERT_EQ(s->images.size(), 2u);
    EXPECT_FLOAT_EQ(s->images[0].alpha, 0.3725f);
    EXPECT_EQ(s->images[1].alpha, 1.0f);
    std::vector<Rect> handles;
    bool clipped = false, outline = false;
    for (const DrawCall& c : s->GetCalls()) {
        if (c.kind == DrawCall::Kind::FillPath && c.path.size() == 1 &&
            c.path[0].kind == paintrig::PathElement::Kind::AddRect)
            handles.push_back(c.path[0].rect);
        if (c.kind == DrawCall::Kind::ClipPath && c.path.size() == 1 && c.path[0].rect == (Rect{100, 50, 400, 300}))
            clipped = true;
        if (c.kind == DrawCall::Kind::StrokePath) {
            EXPECT_EQ(c.path[0].rect, (Rect{240.5f, 110.5f, 399, 299}));
            EXPECT_EQ(c.penWidth, 1);
            EXPECT_EQ(c.color, (paintrig::Color{1, 1, 1, 1}));
            outline = true;
        }
    }
    EXPECT_EQ(handles, (std::vector<Rect>{{97, 47, 6, 6}, {497, 47, 6, 6}, {97, 347, 6, 6}, {497, 347, 6, 6}}));
    EXPECT_TRUE(clipped);
    EXPECT_TRUE(outline);
}

// Through the Cairo rendering, at 100 % (frame pixel (x, y) at view
// (x + 140, y + 60)): the frame dimmed over the grey outside the crop, at
// full opacity inside it (over the handles' inner quarters), the white
// outline on the rectangle's border pixels and the handles at the corners.
TEST_F(CropEditingTest, RenderedOverlayAtItsRectangles)
{
    mPreview->SetBitsPerPixel(32);
    // Each pixel tells where it is shown.
    auto shown = [](int x, int y) { return tdtest::RGB{40 + x % 200, 30 + y % 200, 150}; };
    std::vector<uint8_t> frame(size_t(720) * 480 * 4);
    for (int r = 0; r < 480; ++r)
        for (int x = 0; x < 720; ++x) {
            // A positive stride: the buffer's first row is the bottom line.
            const tdtest::RGB c = shown(x, 479 - r);
            uint8_t* p = frame.data() + (size_t(r) * 720 + size_t(x)) * 4;
            p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r), p[3] = 255;
        }
    ASSERT_EQ(mPreview->SetFrameData(frame.data(), 2880, frame.size(), Kvx::kPixelFormat_BGRA_4444_8u), 1);
    const qelui::render::RenderedImage image = qelui::render::RenderToImage(*mPreview);

    enum Look { Grey, Dimmed, Full, White };
    struct Case {
        const char* what;
        int x, y;
        Look look;
    };
    const Case cases[] = {
        {"left of the frame", 139, 300, Grey},
        {"above the frame", 300, 59, Grey},
        {"right of the frame", 860, 300, Grey},
        {"below the frame", 300, 540, Grey},
        {"frame's top-left", 140, 60, Dimmed},
        {"frame's bottom-right", 859, 539, Dimmed},
        {"above the crop", 440, 100, Dimmed},
        {"left of the crop", 200, 300, Dimmed},
        {"outside the left edge", 239, 260, Dimmed},
        {"outside the right edge", 640, 260, Dimmed},
        {"outside the top edge", 440, 109, Dimmed},
        {"outside the bottom edge", 440, 410, Dimmed},
        {"outline left", 240, 260, White},
        {"outline right", 639, 260, White},
        {"outline top", 440, 110, White},
        {"outline bottom", 440, 409, White},
        {"inside the left edge", 241, 260, Full},
        {"inside the right edge", 638, 260, Full},
        {"inside the top edge", 440, 111, Full},
        {"inside the bottom edge", 440, 408, Full},
        {"centre", 440, 260, Full},
        {"handle's inner quarter", 242, 112, Full},
        {"top-left handle", 238, 108, White},
        {"top-right handle", 642, 108, White},
        {"bottom-left handle", 238, 412, White},
        {"bottom-right handle", 642, 412, White},
        {"past a handle", 236, 106, Dimmed},
    };
    for (const Case& c : cases) {
        const tdtest::RGB pixel = shown(c.x - 140, c.y - 60);
        tdtest::RGB want = tdtest::kPreviewGrey;
        if (c.look == Dimmed)
            want = tdtest::Over(pixel, 0.3725f, tdtest::kPreviewGrey);
        else if (c.look == Full)
            want = pixel;
        else if (c.look == White)
            want = tdtest::kWhitePixel;
        const tdtest::RGB got = tdtest::PixelAt(image, c.x, c.y);
        EXPECT_TRUE(tdtest::Near(got, want, 2))
            << c.what << " at " << c.x << ", " << c.y << ": " << got << " for " << want;
    }
}

// Drags through the toolkit's window: the right edge to a view point that
// maps to 612.5 gives width 513; a drag past the frame stops at its
// border; a drag that changes no whole pixel calls nothing; the release
// calls the changed callback once and ends the capture.
TEST_F(CropEditingTest, EdgeDrags)
{
    auto* nodes = qelui::ui::UI_NodeManager::Get(false);
    Send(MouseAction::Press, 643, 260);
    auto* capture = dynamic_cast<QVTUI::PreviewInputCapture*>(nodes->GetInputCapture());
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->GetZone(), 4);
    EXPECT_EQ(capture->GetStartPoint(), (qelui::ui::Point{503, 200}));
    EXPECT_EQ(nodes->GetCurrentCursor(), 22001);

    Send(MouseAction::Drag, 640.2f, 260);
    EXPECT_EQ(mPreview->GetCropRect(), (CropRect{100, 50, 400, 300}));
    EXPECT_EQ(mCounts.changing, 0);
    EXPECT_TRUE(mPreview->GetShowCropSize());

    Send(MouseAction::Drag, 752.5f, 260);
    EXPECT_EQ(mPreview->GetCropRect(), (CropRect{100, 50, 513, 300}));
    EXPECT_EQ(mCounts.changing, 1);
    EXPECT_EQ(mPreview->GetCropSizeText(), u"513 x 300 pixels");
    Send(MouseAction::Drag, 2000, 260);
    EXPECT_EQ(mPreview->GetCropRect(), (CropRect{100, 50, 620, 300}));
    EXPECT_EQ(mCounts.changed, 0);

    Send(MouseAction::Release, 2000, 260);
    EXPECT_EQ(mCounts.changed, 1);
    EXPECT_EQ(nodes->GetInputCapture(), nullptr);
    EXPECT_FALSE(nodes->LastCaptureCancelled());
    EXPECT_FALSE(mPreview->GetShowCropSize());

    // The left edge dragged out of the frame stops at 0.
    Send(MouseAction::Press, 235, 260);
    Send(MouseAction::Drag, 0, 260);
    Send(MouseAction::Release, 0, 260);
    EXPECT_EQ(mPreview->GetCropRect(), (CropRect{0, 50, 720, 300}));
    EXPECT_EQ(mCounts.changed, 2);
}

// A move blocked at the frame's edge keeps the distance the mouse went
// beyond it: the rectangle comes back only once the mouse is back where
// the block began.
TEST_F(CropEditingTest, MoveStopsAtTheEdgeAndWaits)
{
    mPreview->SetCropRect({500, 0, 200, 100});
    Send(MouseAction::Press, 740, 110);
    Send(MouseAction::Drag, 790, 110);
    EXPECT_EQ(mPreview->GetCropRect(), (CropRect{520, 0, 200, 100}));
    Send(MouseAction::Drag, 820, 110);
    Send(MouseAction::Drag, 800, 110);
    Send(MouseAction::Drag, 790, 110);
    EXPECT_EQ(mPreview->GetCropRect(), (CropRect{520, 0, 200, 100}));
    EXPECT_EQ(mCounts.changing, 1);
    Send(MouseAction::Drag, 789, 110);
    EXPECT_EQ(mPreview->GetCropRect(), (CropRect{519, 0, 200, 100}));
    Send(MouseAction::Release, 789, 110);
    EXPECT_EQ(mCounts.changed, 1);
}

// Corner drags go through the proportions.
TEST_F(CropEditingTest, CornerDragKeepsTheProportions)
{
    // Square pixels, so 3:2 on screen is 3:2 in frame pixels.
    mPreview->SetPixelAspectRatio(1, 1);
    mPreview->SetCropProportions({3, 2});
    // Keeps the height and the top-left corner; the derived width 450
    // gains its pixel.
    EXPECT_EQ(mPreview->GetCropRect(), (CropRect{100, 50, 451, 300}));
    // The bottom-right corner's grip centres on view (691 + 8, 410 + 8).
    Send(MouseAction::Press, 697, 416);
    Send(MouseAction::Drag, 660, 416);
    EXPECT_EQ(mPreview->GetCropRect(), (CropRect{100, 50, 420, 281}));
    Send(MouseAction::Release, 660, 416);
    EXPECT_EQ(mCounts.changing, 1);
    EXPECT_EQ(mCounts.changed, 1);
}

} // namespace
