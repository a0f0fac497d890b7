#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>

#include "PreviewFixture.h"
#include "TuneDeckTest.h"
#include "qelui/paintrig/PangoText.h"
#include "qelui/ui/TextMetrics.h"
#include "tunedeck/PreviewWindow.h"

namespace {

using paintrig::DrawCall;
using QVTUI::QVTPreviewWindow;
using qelui::testing::UIDriver;
using qelui::ui::Rect;

class PreviewWindowTest : public tdtest::TuneDeckTest {
protected:
    // A preview filling a 1000 x 600 window.
    QVTPreviewWindow& Make(Rect frame = {0, 0, 1000, 600})
    {
        auto* preview = new QVTPreviewWindow(nullptr, {});
        return mWindow.Add(preview, frame);
    }
    tdtest::Window mWindow;
};

std::vector<uint8_t> Row(uint8_t value, size_t bytes) { return std::vector<uint8_t>(bytes, value); }

bool HasIndicator(const tdtest::CapturingSurface& s)
{
    for (const DrawCall& c : s.GetCalls())
        if (c.kind == DrawCall::Kind::DrawString && c.text == u"Rendering...")
            return true;
    return false;
}

// The state a new window starts with: a zeroed 720 x 480 x 24-bit buffer
// with rows rounded to four bytes, 10:11, fit.
TEST_F(PreviewWindowTest, InitialState)
{
    QVTPreviewWindow preview(nullptr, {});
    EXPECT_EQ(preview.GetFrameWidth(), 720);
    EXPECT_EQ(preview.GetFrameHeight(), 480);
    EXPECT_EQ(preview.GetBitsPerPixel(), 24u);
    EXPECT_EQ(preview.GetRowBytes(), 2160u);
    ASSERT_EQ(preview.GetFrameBufferSize(), 2160u * 480);
    const uint8_t* b = preview.GetFrameBuffer();
    EXPECT_TRUE(std::all_of(b, b + preview.GetFrameBufferSize(), [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(preview.GetPixelAspectNumerator(), 10u);
    EXPECT_EQ(preview.GetPixelAspectDenominator(), 11u);
    EXPECT_TRUE(preview.IsFit());
    EXPECT_EQ(preview.GetZoom(), 10000.0);
    EXPECT_EQ(preview.GetAspectMode(), -254);
    EXPECT_EQ(preview.GetImageFormatCode(), 1u);
    EXPECT_EQ(preview.GetPendingTimer(), -1);
    EXPECT_FALSE(preview.IsFrameOverdue());
    EXPECT_EQ(preview.GetContentView()->UI_GetClassName(), std::string("UI_TransformSubView"));
    EXPECT_EQ(preview.GetStyle(), 2u);
    // Rows of a width that is no multiple of four bytes are rounded up.
    preview.SetFrameSize(5, 3);
    EXPECT_EQ(preview.GetRowBytes(), 16u);
    EXPECT_EQ(preview.GetFrameBufferSize(), 48u);
    preview.SetBitsPerPixel(0);
    EXPECT_EQ(preview.GetFrameBufferSize(), 0u);
    EXPECT_EQ(preview.GetFrameBuffer(), nullptr);
}

// The zoom table: levels 1 to 9 set their zoom with fit off; 0 fits;
// levels past the table keep fit off and the earlier zoom.
TEST_F(PreviewWindowTest, ZoomLevels)
{
    QVTPreviewWindow& preview = Make();
    const double zooms[] = {0, 80000, 40000, 20000, 15000, 10000, 7500, 5000, 2500, 1000};
    for (uint32_t level = 1; level <= 9; ++level) {
        EXPECT_EQ(preview.SetZoomLevel(level), 1);
        EXPECT_FALSE(preview.IsFit()) << level;
        EXPECT_EQ(preview.GetZoom(), zooms[level]) << level;
        EXPECT_EQ(preview.GetZoomLevel(), level);
    }
    preview.SetZoomLevel(0);
    EXPECT_TRUE(preview.IsFit());
    preview.SetZoomLevel(7);
    preview.SetZoomLevel(12);
    EXPECT_FALSE(preview.IsFit());
    EXPECT_EQ(preview.GetZoom(), 5000.0);
    EXPECT_EQ(preview.GetZoomLevel(), 12u);
    preview.SetZoomLevel(0);
    preview.SetZoomLevel(10);
    EXPECT_FALSE(preview.IsFit());
    EXPECT_EQ(preview.GetZoom(), 5000.0);
}

// The layout examples: fit by height at 10:11, 100 % with and without the
// ratio, and a zero numerator that leaves everything as it was.
TEST_F(PreviewWindowTest, LayoutExamples)
{
    QVTPreviewWindow& preview = Make();
    preview.LayoutFrame();
    EXPECT_EQ(preview.GetDisplayRect(), (Rect{25, 25, 750, 550}));
    EXPECT_EQ(preview.GetContentRectF(), (Rect{0, 0, 1000, 600}));

    preview.SetZoomLevel(5);
    EXPECT_NEAR(preview.GetDisplayRect().width, 654.545, 0.001);
    EXPECT_EQ(preview.GetDisplayRect().height, 480);
    EXPECT_EQ(preview.GetDisplayRect().left, 0);
    preview.SetAspectMode(QVTUI::kAspectModeSquarePixels);
    EXPECT_EQ(preview.GetDisplayRect(), (Rect{0, 0, 720, 480}));
    // 800 %: the content grows past the window by 40.
    preview.SetZoomLevel(1);
    EXPECT_EQ(preview.GetContentRectF(), (Rect{0, 0, 5760 + 40, 3840 + 40}));

    preview.SetAspectMode(QVTUI::kAspectModeCorrected);
    preview.SetZoomLevel(0);
    const Rect before = preview.GetDisplayRect();
    preview.SetPixelAspectRatio(0, 11);
    EXPECT_EQ(preview.GetDisplayRect(), before);
    preview.SetPixelAspectRatio(10, 0);
    EXPECT_EQ(preview.GetDisplayRect(), before);
}

// A new pixel aspect ratio lays the frame out again but asks for no repaint.
TEST_F(PreviewWindowTest, PixelAspectRatioRelaysWithoutRepaint)
{
    QVTPreviewWindow& preview = Make();
    preview.LayoutFrame();
    // What a layout alone invalidates (the scroll view's own update).
    auto* w = mWindow.window.get();
    size_t before = w->GetInvalidateCount();
    preview.LayoutFrame();
    const size_t layoutOnly = w->GetInvalidateCount() - before;
    before = w->GetInvalidateCount();
    preview.SetPixelAspectRatio(1, 1);
    EXPECT_EQ(preview.GetDisplayRect(), (Rect{25, 25, 825, 550}));
    EXPECT_EQ(w->GetInvalidateCount() - before, layoutOnly);
    // A change of the aspect mode repaints on top of its layout.
    before = w->GetInvalidateCount();
    preview.SetAspectMode(QVTUI::kAspectModeCorrected);
    EXPECT_EQ(w->GetInvalidateCount() - before, layoutOnly + 1);
}

// A viewable area of 40 x 40 has no room inside the margins: the grey
// background and no frame.
TEST_F(PreviewWindowTest, TinyViewShowsOnlyBackground)
{
    QVTPreviewWindow& preview = Make({0, 0, 40, 40});
    preview.LayoutFrame();
    EXPECT_EQ(preview.GetDisplayRect(), Rect{});
    auto s = tdtest::DrawInto(preview);
    ASSERT_FALSE(s->GetCalls().empty());
    const DrawCall& first = s->GetCalls().front();
    EXPECT_EQ(first.kind, DrawCall::Kind::PaintRect);
    EXPECT_EQ(first.rect, (Rect{0, 0, 40, 40}));
    EXPECT_EQ(first.color, (paintrig::Color{75.0f / 255, 75.0f / 255, 75.0f / 255, 1}));
    EXPECT_TRUE(s->images.empty());
}

// Taking frames: the rows copied in order, the bottom-up flag from the
// stride's sign, and the picture drawn with the buffer's first row at the
// bottom for a positive stride and at the top for a negative one.
TEST_F(PreviewWindowTest, FramesByStride)
{
    QVTPreviewWindow& preview = Make();
    preview.SetFrameSize(4, 3);
    preview.SetBitsPerPixel(32);
    preview.LayoutFrame();
    ASSERT_EQ(preview.GetRowBytes(), 16u);
    // Source rows 1, 2, 3, each filled with its number.
    std::vector<uint8_t> memory;
    for (uint8_t r : {1, 2, 3})
        for (uint8_t b : Row(r, 16))
            memory.push_back(b);

    struct Case {
        bool negative;
        bool bottomUp;
        uint8_t topRowShown;
    };
    for (Case c : {Case{false, true, 3}, Case{true, false, 1}}) {
        SCOPED_TRACE(c.negative);
        std::vector<uint8_t> source = memory;
        const void* first = source.data();
        int32_t stride = 16;
        if (c.negative) {
            // Given from the top line, walking backwards: row 1 is last in memory.
            std::reverse(source.begin(), source.end());
            first = source.data() + 32;
            stride = -16;
        }
        ASSERT_EQ(preview.SetFrameData(first, stride, 48, Kvx::kPixelFormat_BGRA_4444_8u), 1);
        for (uint8_t r = 0; r < 3; ++r)
            EXPECT_EQ(preview.GetFrameBuffer()[r * 16], r + 1);
        EXPECT_EQ(preview.IsBottomUp(), c.bottomUp);
        auto s = tdtest::DrawInto(preview);
        ASSERT_EQ(s->images.size(), 1u);
        const tdtest::DrawnImage& image = s->images[0];
        EXPECT_EQ(image.width, 4);
        EXPECT_EQ(image.height, 3);
        EXPECT_EQ(image.rowBytes, c.bottomUp ? -16 : 16);
        EXPECT_EQ(image.layout, 3);
        EXPECT_EQ(image.alpha, 1.0f);
        ASSERT_EQ(image.rows.size(), 3u);
        EXPECT_EQ(image.rows[0], Row(c.topRowShown, 16));
        EXPECT_EQ(image.rows[2], Row(uint8_t(4 - c.topRowShown), 16));
    }
}

// Rows and bytes are bounded by the byte count, the stride and the row
// bytes; rows not given keep their bytes; refusals change nothing; the
// format picks the image layout.
TEST_F(PreviewWindowTest, FrameBoundsRefusalsAndFormats)
{
    QVTPreviewWindow& preview = Make();
    preview.SetFrameSize(4, 3);
    preview.SetBitsPerPixel(32);
    std::vector<uint8_t> nines(48, 9);
    ASSERT_EQ(preview.SetFrameData(nines.data(), 16, 48, Kvx::kPixelFormat_ARGB_4444_8u), 1);
    EXPECT_EQ(preview.GetImageFormatCode(), 2u);

    // Two rows of a 20-byte stride: 16 bytes each, the third row kept.
    std::vector<uint8_t> fives(40, 5);
    ASSERT_EQ(preview.SetFrameData(fives.data(), 20, 40, Kvx::kPixelFormat_BGRA_4444_8u), 1);
    EXPECT_EQ(preview.GetImageFormatCode(), 3u);
    const uint8_t* b = preview.GetFrameBuffer();
    EXPECT_TRUE(std::all_of(b, b + 32, [](uint8_t v) { return v == 5; }));
    EXPECT_TRUE(std::all_of(b + 32, b + 48, [](uint8_t v) { return v == 9; }));

    // A stride shorter than the row copies only its bytes.
    std::vector<uint8_t> sevens(24, 7);
    ASSERT_EQ(preview.SetFrameData(sevens.data(), 8, 24, Kvx::kPixelFormat_VUYA_4444_8u), 1);
    EXPECT_EQ(preview.GetImageFormatCode(), 3u);
    EXPECT_EQ(b[0], 7);
    EXPECT_EQ(b[8], 5);

    const std::vector<uint8_t> before(b, b + 48);
    EXPECT_EQ(preview.SetFrameData(nullptr, 16, 48, Kvx::kPixelFormat_BGRA_4444_8u), 0);
    EXPECT_EQ(preview.SetFrameData(nines.data(), 0, 48, Kvx::kPixelFormat_BGRA_4444_8u), 0);
    EXPECT_EQ(preview.SetFrameData(nines.data(), 16, 0, Kvx::kPixelFormat_ARGB_4444_8u), 0);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 48), before);
    EXPECT_EQ(preview.GetImageFormatCode(), 3u);
    preview.SetBitsPerPixel(0);
    EXPECT_EQ(preview.SetFrameData(nines.data(), 16, 48, Kvx::kPixelFormat_BGRA_4444_8u), 0);
}

// The same frame size keeps the buffer and its picture; another gives a
// zeroed buffer.
TEST_F(PreviewWindowTest, FrameSizeChangesClearTheBuffer)
{
    QVTPreviewWindow& preview = Make();
    preview.SetBitsPerPixel(32);
    std::vector<uint8_t> frame(size_t(720) * 480 * 4, 6);
    ASSERT_EQ(preview.SetFrameData(frame.data(), 2880, frame.size(), Kvx::kPixelFormat_BGRA_4444_8u), 1);
    const uint8_t* buffer = preview.GetFrameBuffer();
    preview.SetFrameSize(720, 480);
    EXPECT_EQ(preview.GetFrameBuffer(), buffer);
    EXPECT_EQ(preview.GetFrameBuffer()[1000], 6);
    preview.SetFrameSize(640, 480);
    ASSERT_EQ(preview.GetFrameBufferSize(), 640u * 4 * 480);
    const uint8_t* b = preview.GetFrameBuffer();
    EXPECT_TRUE(std::all_of(b, b + preview.GetFrameBufferSize(), [](uint8_t v) { return v == 0; }));
}

// The pending frame on the virtual clock.
TEST_F(PreviewWindowTest, PendingFrameIndicator)
{
    using qelmediatypes::TickTime;
    const TickTime t1 = TickTime::TicksToTime(1000), t2 = TickTime::TicksToTime(2000);
    QVTPreviewWindow& preview = Make();

    // Answered within the second: never shown.
    preview.BeginFrameRequest(t1);
    const int32_t timer = preview.GetPendingTimer();
    EXPECT_NE(timer, -1);
    UIDriver::AdvanceClock(0.99);
    EXPECT_FALSE(preview.IsFrameOverdue());
    preview.EndFrameRequest(t1);
    UIDriver::AdvanceClock(0.02);
    EXPECT_EQ(preview.GetPendingTimer(), -1);
    EXPECT_FALSE(preview.IsFrameOverdue());
    EXPECT_FALSE(HasIndicator(*tdtest::DrawInto(preview)));

    // Late: shown from the timer until the same time is answered; a second
    // request replaces the time without a second timer.
    preview.BeginFrameRequest(t1);
    const int32_t second = preview.GetPendingTimer();
    preview.BeginFrameRequest(t2);
    EXPECT_EQ(preview.GetPendingTimer(), second);
    EXPECT_EQ(preview.GetPendingTime(), t2);
    UIDriver::AdvanceClock(1.0);
    EXPECT_EQ(preview.GetPendingTimer(), -1);
    EXPECT_TRUE(preview.IsFrameOverdue());
    EXPECT_TRUE(HasIndicator(*tdtest::DrawInto(preview)));
    preview.EndFrameRequest(t1);
    EXPECT_TRUE(preview.IsFrameOverdue());
    preview.EndFrameRequest(t2);
    EXPECT_FALSE(preview.IsFrameOverdue());
    EXPECT_FALSE(HasIndicator(*tdtest::DrawInto(preview)));

    // Outside an OS window: no timer, overdue at once.
    QVTPreviewWindow loose(nullptr, {});
    loose.BeginFrameRequest(t1);
    EXPECT_EQ(loose.GetPendingTimer(), -1);
    EXPECT_TRUE(loose.IsFrameOverdue());
}

// The indicator's box from the measurer's numbers: centred, text width and
// height rounded up, 12 and 2 wider, a black box of radius 6, white text at 20.
TEST_F(PreviewWindowTest, IndicatorBoxFromTheMeasurer)
{
    qelui::ui::ScopedTextMetrics metrics;
    metrics.SetWidth(u"Rendering...", 100.2f).SetExtents(15.5f, 4.2f);
    QVTPreviewWindow loose(nullptr, {});
    loose.UI_SetLocalRectF({0, 0, 1000, 600});
    loose.BeginFrameRequest(qelmediatypes::kTime_Zero);
    auto s = tdtest::DrawInto(loose);
    const float bw = 101 + 12, bh = 20 + 2;
    const Rect box{std::ceil(500 - bw / 2), std::ceil(300 - bh / 2), bw, bh};
    bool boxSeen = false, textSeen = false;
    for (const DrawCall& c : s->GetCalls()) {
        if (c.kind == DrawCall::Kind::FillPath && c.path.size() == 1 &&
            c.path[0].kind == paintrig::PathElement::Kind::AddRoundedRect) {
            EXPECT_EQ(c.path[0].rect, box);
            EXPECT_EQ(c.path[0].radius, 6);
            EXPECT_EQ(c.color, (paintrig::Color{0, 0, 0, 1}));
            boxSeen = true;
        }
        if (c.kind == DrawCall::Kind::DrawString && c.text == u"Rendering...") {
            EXPECT_EQ(c.fontSize, 20);
            EXPECT_EQ(c.color, (paintrig::Color{1, 1, 1, 1}));
            EXPECT_EQ(c.origin.x, box.left + box.width / 2);
            EXPECT_EQ(c.alignment, 1);
            textSeen = true;
        }
    }
    EXPECT_TRUE(boxSeen);
    EXPECT_TRUE(textSeen);
}

// Drawing in fit mode: the frame scaled to its displayed size and centred in
// the content view, at the window's opacity; a hidden window draws nothing.
TEST_F(PreviewWindowTest, DrawsTheFrameCentred)
{
    QVTPreviewWindow& preview = Make();
    preview.SetBitsPerPixel(32);
    preview.LayoutFrame();
    preview.SetFrameOpacity(0.5f);
    auto s = tdtest::DrawInto(preview);
    const DrawCall* transform = nullptr;
    for (const DrawCall& c : s->GetCalls())
        if (c.kind == DrawCall::Kind::Transform && transform == nullptr)
            transform = &c;
    ASSERT_NE(transform, nullptr);
    EXPECT_FLOAT_EQ(transform->matrix.a, 750.0f / 720);
    EXPECT_FLOAT_EQ(transform->matrix.d, 550.0f / 480);
    EXPECT_FLOAT_EQ(transform->matrix.tx, (1000 - 750) / 2.0f);
    EXPECT_FLOAT_EQ(transform->matrix.ty, (600 - 550) / 2.0f);
    ASSERT_EQ(s->images.size(), 1u);
    EXPECT_EQ(s->images[0].alpha, 0.5f);
    // The frame fills its own rectangle in frame pixels.
    const DrawCall* image = nullptr;
    for (const DrawCall& c : s->GetCalls())
        if (c.kind == DrawCall::Kind::DrawImageInRect)
            image = &c;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->rect, (Rect{0, 0, 720, 480}));
    EXPECT_GT(image, transform);
    preview.UI_Hide();
    EXPECT_TRUE(tdtest::DrawInto(preview)->GetCalls().empty());
}

// Through the Cairo rendering: a 4 x 3 frame fitted at 1:1 pixels (550
// high, centred) shows each pixel at its square's centre and the corner
// pixels right up to the picture's corners, the buffer's first row at the
// bottom for a positive stride and at the top for a negative one, at the
// window's opacity over the grey; around the picture only the grey.
TEST_F(PreviewWindowTest, RenderedFrameFillsItsPlace)
{
    QVTPreviewWindow& preview = Make();
    preview.SetFrameSize(4, 3);
    preview.SetBitsPerPixel(32);
    preview.SetPixelAspectRatio(1, 1);
    preview.LayoutFrame();
    // Source row r (as walked from the first pointer), pixel i.
    auto colour = [](int i, int r) { return tdtest::RGB{220 - 50 * i, 30 + 70 * r, 10 + 60 * i}; };
    std::vector<uint8_t> rows;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 4; ++i) {
            const tdtest::RGB c = colour(i, r);
            rows.insert(rows.end(), {uint8_t(c.b), uint8_t(c.g), uint8_t(c.r), 255});
        }
    // A buffer that holds the same rows last to first, walked backwards.
    std::vector<uint8_t> reversed;
    for (int r = 2; r >= 0; --r)
        reversed.insert(reversed.end(), rows.begin() + r * 16, rows.begin() + r * 16 + 16);

    const float side = 550.0f / 3, left = (1000 - 4 * side) / 2, top = 25;
    const int l = int(std::ceil(left)), t = int(top), r = int(left + 4 * side) - 1, b = int(top + 550) - 1;
    struct Case {
        bool negative;
        float opacity;
    };
    for (Case c : {Case{false, 1}, Case{true, 1}, Case{false, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << "negative " << c.negative << ", opacity " << c.opacity);
        const void* first = c.negative ? reversed.data() + 32 : rows.data();
        ASSERT_EQ(preview.SetFrameData(first, c.negative ? -16 : 16, 48, Kvx::kPixelFormat_BGRA_4444_8u), 1);
        preview.SetFrameOpacity(c.opacity);
        const qelui::render::RenderedImage image = qelui::render::RenderToImage(preview);
        ASSERT_EQ(image.width, 1000);
        ASSERT_EQ(image.height, 600);
        auto expect = [&](int x, int y, int i, int row) {
            const tdtest::RGB want = tdtest::Over(colour(i, row), c.opacity, tdtest::kPreviewGrey);
            const tdtest::RGB got = tdtest::PixelAt(image, x, y);
            EXPECT_TRUE(tdtest::Near(got, want))
                << "pixel " << i << ", " << row << " at " << x << ", " << y << ": " << got << " for " << want;
        };
        // The source row shown at the top and the one at the bottom.
        const int topRow = c.negative ? 0 : 2, bottomRow = 2 - topRow;
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < 4; ++i) {
                const int shown = c.negative ? row : 2 - row;
                expect(int(left + (i + 0.5f) * side), int(top + (shown + 0.5f) * side), i, row);
            }
        expect(l, t, 0, topRow);
        expect(r, t, 3, topRow);
        expect(l, b, 0, bottomRow);
        expect(r, b, 3, bottomRow);
        for (auto [x, y] : {std::pair{l - 2, t}, std::pair{r + 2, b}, std::pair{l, t - 2}, std::pair{r, b + 2},
                            std::pair{500, 20}, std::pair{500, 580}, std::pair{0, 0}, std::pair{999, 599}})
            EXPECT_TRUE(tdtest::Near(tdtest::PixelAt(image, x, y), tdtest::kPreviewGrey))
                << x << ", " << y << ": " << tdtest::PixelAt(image, x, y);
    }
}

// Through the Cairo rendering with the real font's metrics: the black box
// at its rectangle, the white text inside it and nothing white around it.
TEST_F(PreviewWindowTest, RenderedIndicatorBoxHoldsItsText)
{
    paintrig::ScopedPangoTextMetrics metrics;
    QVTPreviewWindow loose(nullptr, {});
    loose.UI_SetLocalRectF({0, 0, 1000, 600});
    loose.BeginFrameRequest(qelmediatypes::kTime_Zero);
    const paintrig::FontP font = paintrig::Make<paintrig::Supplier>()->NewDefaultFont(20);
    const float bw = std::ceil(font->GetTextWidth(u"Rendering...")) + 12;
    const float bh = std::ceil(font->GetAscent() + font->GetDescent()) + 2;
    const int left = int(std::ceil(500 - bw / 2)), top = int(std::ceil(300 - bh / 2));
    const int right = left + int(bw), bottom = top + int(bh);
    const qelui::render::RenderedImage image = qelui::render::RenderToImage(loose);

    const tdtest::RGB black{0, 0, 0};
    const int mid = (top + bottom) / 2;
    for (auto [x, y] : {std::pair{left + 1, mid}, std::pair{left + 3, mid}, std::pair{right - 2, mid},
                        std::pair{right - 4, mid}, std::pair{left + 8, top}, std::pair{right - 8, bottom - 1}})
        EXPECT_TRUE(tdtest::Near(tdtest::PixelAt(image, x, y), black)) << x << ", " << y;
    for (auto [x, y] :
         {std::pair{left - 2, mid}, std::pair{right + 1, mid}, std::pair{500, top - 2}, std::pair{500, bottom + 1}})
        EXPECT_TRUE(tdtest::Near(tdtest::PixelAt(image, x, y), tdtest::kPreviewGrey)) << x << ", " << y;
    // Text pixels: bright ones inside the box, none in a band around it.
    int inside = 0, outside = 0;
    for (int y = top - 10; y < bottom + 10; ++y)
        for (int x = left - 40; x < right + 40; ++x) {
            const bool bright = tdtest::PixelAt(image, x, y).g > 200;
            const bool inBox = x >= left && x < right && y >= top && y < bottom;
            (inBox ? inside : outside) += bright;
        }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
}

// A press of the first button takes the keyboard focus and is consumed.
TEST_F(PreviewWindowTest, PressTakesTheFocus)
{
    QVTPreviewWindow& preview = Make();
    UIDriver::ClickAt(preview, {500, 300});
    EXPECT_TRUE(preview.UI_HasKeyboardFocus());
}

} // namespace
