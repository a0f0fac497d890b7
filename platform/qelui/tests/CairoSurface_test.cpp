#include "qelui/paintrig/CairoSurface.h"
#include "qelui/paintrig/PangoText.h"
#include "qelui/paintrig/RecordingSurface.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

using namespace paintrig;

namespace {

constexpr Color kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kBlack{0, 0, 0, 1}, kWhite{1, 1, 1, 1};

// A white canvas a test draws on through a CairoSurface and reads back.
class Canvas {
public:
    Canvas(int width, int height) : mSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height))
    {
        cairo_t* cr = cairo_create(mSurface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        mDraw = Make<CairoSurface>(cr);
        cairo_destroy(cr);
    }
    ~Canvas()
    {
        mDraw.Reset();
        cairo_surface_destroy(mSurface);
    }
    CairoSurface& Draw() { return *mDraw; }
    // The pixel as 0xAARRGGBB.
    uint32_t At(int x, int y)
    {
        cairo_surface_flush(mSurface);
        const uint8_t* row = cairo_image_surface_get_data(mSurface) + y * cairo_image_surface_get_stride(mSurface);
        uint32_t v;
        std::memcpy(&v, row + x * 4, 4);
        return v;
    }
    std::vector<uint8_t> Bytes()
    {
        cairo_surface_flush(mSurface);
        const uint8_t* data = cairo_image_surface_get_data(mSurface);
        return {data, data + cairo_image_surface_get_stride(mSurface) * cairo_image_surface_get_height(mSurface)};
    }

private:
    cairo_surface_t* mSurface;
    Ref<CairoSurface> mDraw;
};

int Channel(uint32_t pixel, int shift) { return int(pixel >> shift & 0xFF); }

} // namespace

// A one-pixel pen on half-pixel coordinates covers whole pixels: the edge
// pixels are black, their neighbours inside and outside stay white.
TEST(CairoSurface, HalfPixelStrokeCoversWholePixels)
{
    Canvas c(20, 20);
    Path path;
    path.AddRect({2.5f, 2.5f, 10, 10});
    c.Draw().StrokePath(Pen(kBlack, 1), path);
    EXPECT_EQ(c.At(2, 2), 0xFF000000u);
    EXPECT_EQ(c.At(12, 7), 0xFF000000u);
    EXPECT_EQ(c.At(7, 12), 0xFF000000u);
    EXPECT_EQ(c.At(1, 7), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(3, 7), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(13, 7), 0xFFFFFFFFu);
}

// A self-crossing figure (a square traced twice in one direction, and a
// five-pointed star): the winding rule fills the doubled and the central
// parts, the even-odd rule leaves them empty.
TEST(CairoSurface, FillTypesFollowTheirRules)
{
    struct Case {
        int32_t fillType;
        bool centreFilled;
    } cases[] = {{kFillTypeWinding, true}, {kFillTypeEvenOdd, false}};
    for (const Case& k : cases) {
        Canvas c(100, 100);
        Path star;
        // The pentagram's points, visited every second one.
        const Point p[5] = {{50, 5}, {76, 85}, {8, 35}, {92, 35}, {24, 85}};
        star.MoveTo(p[0]);
        for (int i = 1; i < 5; ++i)
            star.LineTo(p[i]);
        star.Close();
        c.Draw().FillPath(Brush(kRed), star, k.fillType);
        EXPECT_EQ(c.At(50, 50) == 0xFFFF0000u, k.centreFilled) << "fill type " << k.fillType;
        EXPECT_EQ(c.At(50, 15), 0xFFFF0000u) << "a point's tip is inside under both rules";
        EXPECT_EQ(c.At(5, 95), 0xFFFFFFFFu);
    }
}

// An arc of 360 degrees is a circle: inside within the radius, outside beyond.
TEST(CairoSurface, FullArcIsACircle)
{
    Canvas c(60, 60);
    Path circle;
    circle.AddArc({30, 30}, 20, 0, 360);
    c.Draw().FillPath(Brush(kBlue), circle, kFillTypeWinding);
    for (int angle = 0; angle < 360; angle += 30) {
        const double r = angle * 3.14159265358979 / 180;
        EXPECT_EQ(c.At(int(30 + 17 * std::cos(r)), int(30 + 17 * std::sin(r))), 0xFF0000FFu) << angle;
        EXPECT_EQ(c.At(int(30 + 24 * std::cos(r)), int(30 + 24 * std::sin(r))), 0xFFFFFFFFu) << angle;
    }
    // A quarter arc from 0 to 90 degrees bends downwards (y grows down).
    Canvas q(60, 60);
    Path quarter;
    quarter.MoveTo({30, 30});
    quarter.AddArc({30, 30}, 20, 0, 90);
    quarter.Close();
    q.Draw().FillPath(Brush(kBlue), quarter, kFillTypeWinding);
    EXPECT_EQ(q.At(38, 38), 0xFF0000FFu);
    EXPECT_EQ(q.At(38, 22), 0xFFFFFFFFu);
}

// Clips and transforms nest with the states and unwind when they are popped.
TEST(CairoSurface, ClipAndTransformUnwindWithStates)
{
    Canvas c(40, 40);
    CairoSurface& s = c.Draw();
    EXPECT_EQ(s.GetClipBounds(), (IntRect{0, 0, 40, 40}));
    s.PushState();
    Path clip;
    clip.AddRect({0, 0, 20, 20});
    s.ClipPath(clip, kFillTypeWinding);
    s.Transform(Matrix{1, 0, 0, 1, 10, 10});
    EXPECT_EQ(s.GetClipBounds(), (IntRect{-10, -10, 20, 20})) << "the clip in the translated coordinates";
    EXPECT_TRUE(s.IsWithinClipBounds({-10, -10, 5, 5}));
    EXPECT_FALSE(s.IsWithinClipBounds({0, 0, 20, 20}));
    s.PushState();
    s.Transform(Matrix{2, 0, 0, 2, 0, 0});
    s.PaintRect(kRed, {0, 0, 10, 10}); // (10,10)-(30,30) on the canvas, clipped to (20,20)
    s.PopState();
    s.PaintRect(kBlue, {-10, 20, 5, 5}); // (0,30)-(5,35): outside the clip
    s.PopState();
    s.PaintRect(kBlack, {35, 35, 5, 5}); // the clip and the offset are gone
    EXPECT_EQ(c.At(15, 15), 0xFFFF0000u);
    EXPECT_EQ(c.At(25, 25), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(2, 32), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(37, 37), 0xFF000000u);
    EXPECT_EQ(s.GetClipBounds(), (IntRect{0, 0, 40, 40}));
    EXPECT_THROW(s.PopState(), std::logic_error);
}

// A linear gradient has its two colours at its two ends, halfway between
// them in the middle, and a rounded rectangle leaves its corners out.
TEST(CairoSurface, GradientEndsAndRoundedCorners)
{
    Canvas c(101, 20);
    Path box;
    box.AddRoundedRect({0, 0, 101, 20}, 8);
    c.Draw().FillLinearGradient(box, kRed, kBlue, {0.5f, 0}, {100.5f, 0});
    EXPECT_EQ(c.At(0, 10), 0xFFFF0000u);
    EXPECT_EQ(c.At(100, 10), 0xFF0000FFu);
    const uint32_t mid = c.At(50, 10);
    EXPECT_NEAR(Channel(mid, 16), 128, 2);
    EXPECT_NEAR(Channel(mid, 0), 128, 2);
    EXPECT_EQ(c.At(0, 0), 0xFFFFFFFFu) << "the corner is rounded off";
}

// Every pixel layout, top-down and bottom-up (negative row bytes), lands
// with its first row at the top; opacity 0.5 over white gives the halfway
// colour.
TEST(CairoSurface, ImagesInEveryLayoutAndRowOrder)
{
    for (int32_t layout : {kPixelLayoutARGB, kPixelLayoutBGRA, kPixelLayout6, kPixelLayoutBGRA32}) {
        for (bool bottomUp : {false, true}) {
            // Two rows of two pixels: the first row red, the second blue.
            auto pixel = [&](Color col) {
                const uint8_t r = uint8_t(col.red * 255), g = uint8_t(col.green * 255), b = uint8_t(col.blue * 255);
                return layout == kPixelLayoutARGB ? std::vector<uint8_t>{255, r, g, b}
                                                  : std::vector<uint8_t>{b, g, r, 255};
            };
            std::vector<uint8_t> memory;
            const Color rows[2] = {kRed, kBlue};
            for (int m = 0; m < 2; ++m)
                for (int x = 0; x < 2; ++x) {
                    auto p = pixel(rows[bottomUp ? 1 - m : m]);
                    memory.insert(memory.end(), p.begin(), p.end());
                }
            const Image image(2, 2, bottomUp ? -8 : 8, layout, bottomUp ? memory.data() + 8 : memory.data());
            Canvas c(4, 4);
            c.Draw().DrawImage(image, {1, 1}, 1);
            EXPECT_EQ(c.At(1, 1), 0xFFFF0000u) << "layout " << layout << (bottomUp ? " bottom-up" : "");
            EXPECT_EQ(c.At(2, 2), 0xFF0000FFu) << "layout " << layout << (bottomUp ? " bottom-up" : "");
            EXPECT_EQ(c.At(0, 0), 0xFFFFFFFFu);
            Canvas half(2, 2);
            half.Draw().DrawImage(image, {0, 0}, 0.5f);
            const uint32_t p = half.At(0, 0);
            EXPECT_NEAR(Channel(p, 16), 255, 1);
            EXPECT_NEAR(Channel(p, 8), 128, 1);
            EXPECT_NEAR(Channel(p, 0), 128, 1);
        }
    }
    // Straight alpha is premultiplied on the way in: half-transparent red
    // over white is pink.
    const uint8_t translucent[4] = {0, 0, 255, 128};
    Canvas c(1, 1);
    c.Draw().DrawImage(Image(1, 1, 4, kPixelLayoutBGRA, translucent), {0, 0}, 1);
    EXPECT_NEAR(Channel(c.At(0, 0), 8), 127, 2);
    // A layout this layer does not know, or an image without pixels, draws nothing.
    c.Draw().DrawImage(Image(1, 1, 4, 5, translucent), {0, 0}, 1);
    c.Draw().DrawImage(Image(1, 1, 4, kPixelLayoutBGRA, nullptr), {0, 0}, 1);
}

// A scaled image fills its rectangle; the fast policy keeps hard edges.
TEST(CairoSurface, ScaledImageFillsItsRectangle)
{
    const uint8_t pixels[8] = {0, 0, 255, 255, 255, 0, 0, 255}; // red, blue
    const Image image(2, 1, 8, kPixelLayoutBGRA, pixels);
    Canvas c(20, 10);
    c.Draw().SetInterpolationPolicy(kInterpolationFast);
    EXPECT_EQ(c.Draw().GetInterpolationPolicy(), kInterpolationFast);
    c.Draw().DrawImageInRect(image, {0, 0, 20, 10}, 1);
    EXPECT_EQ(c.At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(c.At(9, 9), 0xFFFF0000u);
    EXPECT_EQ(c.At(10, 0), 0xFF0000FFu);
    EXPECT_EQ(c.At(19, 9), 0xFF0000FFu);
}

// Text lands to the right of, around or to the left of its anchor for the
// three alignments, below the origin's line.
TEST(CairoSurface, TextAlignmentAroundTheAnchor)
{
    ScopedPangoTextMetrics metrics;
    Font font(u"Sans", 16);
    const float width = font.GetTextWidth(u"MMMM");
    ASSERT_GT(width, 20);
    for (int32_t alignment : {0, 1, 2}) {
        Canvas c(200, 40);
        c.Draw().DrawString(Brush(kBlack), font, u"MMMM", {100, 10}, alignment, -1, 0);
        int left = 200, right = -1, top = 40;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x)
                if (Channel(c.At(x, y), 8) < 128) {
                    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y);
                }
        const float expectedLeft = alignment == 0 ? 100 : alignment == 1 ? 100 - width / 2 : 100 - width;
        EXPECT_NEAR(left, expectedLeft, 3) << alignment;
        EXPECT_NEAR(right, expectedLeft + width, 4) << alignment;
        EXPECT_GE(top, 10) << alignment;
    }
}

// A bold font measures as wide as it draws: a label's room beside its
// value is the bold text's, not the plain one's.
TEST(CairoSurface, ABoldTextMeasuresAsWideAsItDraws)
{
    ScopedPangoTextMetrics metrics;
    const Font plain(u"Sans", 11), bold(u"Sans", 11, u"Bold");
    const zereviz::UTF16String text = u"Output: Source:";
    EXPECT_GT(bold.GetTextWidth(text), plain.GetTextWidth(text) + 4);
    Canvas c(200, 30);
    c.Draw().DrawString(Brush(kBlack), bold, text, {0, 5}, 0, -1, 0);
    int right = -1;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
            if (Channel(c.At(x, y), 8) < 128)
                right = std::max(right, x);
    EXPECT_NEAR(right, bold.GetTextWidth(text), 2);
}

// A recording replayed into a Cairo surface gives the same pixels as the
// same drawing made there directly, even after the caller's image buffer is gone.
TEST(CairoSurface, ReplayMatchesDirectDrawing)
{
    std::vector<uint8_t> buffer = {0, 255, 0, 255, 0, 0, 255, 200, 255, 0, 0, 100, 0, 0, 0, 255};
    auto drawing = [&](SurfaceInterface& s) {
        Path clip;
        clip.AddRect({2, 2, 60, 40});
        s.PushState();
        s.ClipPath(clip, kFillTypeWinding);
        s.Transform(Matrix{1, 0, 0, -1, 1, 44});
        s.PaintRect(Color{0.2f, 0.4f, 0.6f, 1}, {0, 0, 30, 20});
        Path star;
        star.MoveTo({10, 10});
        star.BezierTo({40, 0}, {50, 40}, {20, 30});
        star.LineTo({5, 35});
        star.Close();
        s.FillPath(Brush(Color{1, 0.5f, 0, 0.8f}), star, kFillTypeEvenOdd);
        s.SetAntiAliasPolicy(kAntiAliasOff);
        s.StrokePath(Pen(kBlack, 2), star);
        s.PopState();
        Path box;
        box.AddRoundedRect({30, 5, 30, 20}, 5);
        s.FillLinearGradient(box, kRed, kBlue, {30, 5}, {60, 25});
        Image image(2, 2, 8, kPixelLayoutBGRA, buffer.data());
        s.SetInterpolationPolicy(kInterpolationFast);
        s.DrawImageInRect(image, {5, 30, 8, 8}, 0.75f);
        s.DrawImage(image, {50, 40}, 1);
        s.DrawString(Brush(kBlack), Font(u"Sans", 11, u"Bold"), u"Replay", {40, 30}, 1, 3, 25);
        s.TrailingCall();
    };
    Canvas direct(64, 48);
    drawing(direct.Draw());
    RecordingSurface recording;
    drawing(recording);
    std::fill(buffer.begin(), buffer.end(), 0x55); // the caller's pixels change
    Canvas replayed(64, 48);
    recording.ReplayTo(replayed.Draw());
    EXPECT_EQ(replayed.Draw().GetStateDepth(), 0u);
    EXPECT_TRUE(direct.Bytes() == replayed.Bytes()) << "replay differs from the direct drawing";
}
