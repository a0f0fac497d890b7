// The crop effect: its parameters, the render on known frames (transparent
// edges, softened partial pixels, Zoom, fields, the background frame,
// formats) and the composition window's rectangle with its corner handles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "RecordingHost.h"

namespace {

using fxtest::Code;
using fxtest::Fixed;
using fxtest::RecordingHost;
using fxtest::TestWorld;

enum { kLeft = 1, kTop = 2, kRight = 3, kBottom = 4, kZoom = 5 };

// Source pixels: B and G vary with the column and row, R is fixed, alpha 200.
void FillSource(TestWorld& w)
{
    for (int32_t y = 0; y < w.def.height; ++y)
        for (int32_t x = 0; x < w.def.width; ++x) {
            uint8_t* p = w.Pixel(x, y);
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 77;
            p[3] = 200;
        }
}

class EdgeTrimTest : public ::testing::Test {
public:
    void SetUp() override
    {
        host.SetUpEffect();
        params = host.Params();
    }
    void Set(int32_t index, double percent) { params[index]->u.fd.value = Fixed(percent); }
    void Zoom(bool on) { params[kZoom]->u.bd.value = on ? 1 : 0; }
    double Value(int32_t index) const { return params[index]->u.fd.value / 65536.0; }
    bool Changed(int32_t index) const { return (params[index]->id & 1) != 0; }

    RecordingHost host{"EdgeTrim.kfx"};
    PF_ParamDef** params = nullptr;
};

// Four percent sliders, Zoom, the custom interface for the composition
// window, six parameters.
TEST_F(EdgeTrimTest, ParameterSetup)
{
    ASSERT_EQ(host.added.size(), 5u);
    const char* names[] = {"Left", "Top", "Right", "Bottom", "Zoom"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(host.added[size_t(i)].name, names[i]);
        EXPECT_EQ(host.added[size_t(i)].id, i + 1);
    }
    for (int i = 0; i < 4; ++i) {
        const PF_ParamDef& d = host.added[size_t(i)];
        EXPECT_EQ(d.param_type, PF_Param_FIX_SLIDER);
        EXPECT_EQ(d.u.fd.valid_max, 100 << 16);
        EXPECT_EQ(d.u.fd.slider_max, 100 << 16);
        EXPECT_EQ(d.u.fd.dephault, 0);
        EXPECT_EQ(d.u.fd.precision, 1);
        EXPECT_EQ(d.u.fd.display_flags, 1);
    }
    EXPECT_EQ(host.added[4].param_type, PF_Param_CHECKBOX);
    EXPECT_STREQ(host.added[4].u.bd.label, " ");
    ASSERT_EQ(host.registeredUI.size(), 1u);
    EXPECT_EQ(host.registeredUI[0].events, 1);
    EXPECT_EQ(host.registeredUI[0].comp_ui_width, 0);
    EXPECT_EQ(host.out.num_params, 6);
}

struct RenderCase {
    const char* what;
    std::function<void(EdgeTrimTest&, RecordingHost&, PF_ParamDef**)> setUp;
    // Checked for every pixel of the output (source pixel, output pixel).
    std::function<void(int32_t x, int32_t y, const uint8_t* s, const uint8_t* d)> check;
    PF_Err result = PF_Err_NONE;
};

bool Same(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 4) == 0; }
bool Clear(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0; }
// Colour kept, alpha scaled (truncated, within one level of the exact product).
bool Scaled(const uint8_t* s, const uint8_t* d, double f)
{
    return std::memcmp(s, d, 3) == 0 && std::abs(int(d[3]) - int(s[3] * f)) <= 1;
}

TEST_F(EdgeTrimTest, RendersKnownFrames)
{
    const std::vector<RenderCase> cases{
        {"left and right 50 leave nothing",
         [](EdgeTrimTest& t, RecordingHost&, PF_ParamDef**) { t.Set(kLeft, 50), t.Set(kRight, 50); },
         [](int32_t x, int32_t y, const uint8_t*, const uint8_t* d) { EXPECT_TRUE(Clear(d)) << x << "," << y; }},
        {"left 10.5 softens column 75", [](EdgeTrimTest& t, RecordingHost&, PF_ParamDef**) { t.Set(kLeft, 10.5); },
         [](int32_t x, int32_t y, const uint8_t* s, const uint8_t* d) {
             if (x < 75) {
                 EXPECT_TRUE(Clear(d)) << x << "," << y;
             } else if (x == 75) {
                 EXPECT_TRUE(Scaled(s, d, 0.4)) << y << " alpha " << int(d[3]);
             } else {
                 EXPECT_TRUE(Same(s, d)) << x << "," << y;
             }
         }},
        {"bottom 10.5 softens row 429", [](EdgeTrimTest& t, RecordingHost&, PF_ParamDef**) { t.Set(kBottom, 10.5); },
         [](int32_t x, int32_t y, const uint8_t* s, const uint8_t* d) {
             if (y <= 428) {
                 EXPECT_TRUE(Same(s, d)) << x << "," << y;
             } else if (y == 429) {
                 EXPECT_TRUE(Scaled(s, d, 0.6)) << x << " alpha " << int(d[3]);
             } else {
                 EXPECT_TRUE(Clear(d)) << x << "," << y;
             }
         }},
        {"a softened corner multiplies both factors",
         [](EdgeTrimTest& t, RecordingHost&, PF_ParamDef**) { t.Set(kLeft, 10.5), t.Set(kTop, 10.5); },
         [](int32_t x, int32_t y, const uint8_t* s, const uint8_t* d) {
             // y1 = 50.4: row 50 keeps 60 percent.
             if (x == 75 && y == 50) {
                 EXPECT_TRUE(Scaled(s, d, 0.4 * 0.6)) << int(d[3]);
             } else if (x > 75 && y == 50) {
                 EXPECT_TRUE(Scaled(s, d, 0.6)) << x;
             } else if (x > 75 && y > 50) {
                 EXPECT_TRUE(Same(s, d)) << x << "," << y;
             } else if (x < 75 || y < 50) {
                 EXPECT_TRUE(Clear(d)) << x << "," << y;
             }
         }},
        {"zoom with no crop copies the source", [](EdgeTrimTest& t, RecordingHost&, PF_ParamDef**) { t.Zoom(true); },
         [](int32_t x, int32_t y, const uint8_t* s, const uint8_t* d) { EXPECT_TRUE(Same(s, d)) << x << "," << y; }},
        {"zoom stretches the left half over the frame",
         [](EdgeTrimTest& t, RecordingHost&, PF_ParamDef**) { t.Zoom(true), t.Set(kRight, 50); },
         [](int32_t x, int32_t y, const uint8_t* s, const uint8_t* d) {
             // Column x shows source column (x + 0.5) / 2 - 0.5; lines stay.
             if (x >= 2 && x < 500) {
                 EXPECT_NEAR(d[0], (x + 0.5) / 2 - 0.5, 1.01) << x;
             }
             // The first column reaches a quarter pixel past the source,
             // which is transparent black.
             if (x == 0) {
                 EXPECT_EQ(d[3], 150);
             } else {
                 EXPECT_EQ(d[1], s[1]) << y;
                 EXPECT_EQ(d[3], 200) << x;
             }
         }},
        {"zoom stretches the lower three quarters down the frame",
         [](EdgeTrimTest& t, RecordingHost&, PF_ParamDef**) { t.Zoom(true), t.Set(kTop, 25); },
         [](int32_t x, int32_t y, const uint8_t*, const uint8_t* d) {
             // Line y shows source line 120 + (y + 0.5) * 0.75 - 0.5 (while
             // the source's line numbers fit a byte).
             if (y < 170) {
                 EXPECT_NEAR(d[1], uint8_t(120 + (y + 0.5) * 0.75 - 0.5), 1.01) << x << "," << y;
             }
         }},
        {"yuv2 is refused", [](EdgeTrimTest&, RecordingHost&, PF_ParamDef**) {},
         [](int32_t, int32_t, const uint8_t*, const uint8_t* d) { EXPECT_EQ(d[0], 0x33); }, 514},
    };
    // Worlds whose lines run down through memory and, as the host's over
    // bottom-up frames, up through it.
    for (bool upward : {false, true}) {
        for (const RenderCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (upward ? ", lines up through memory" : ""));
            for (int i = kLeft; i <= kBottom; ++i)
                Set(i, 0);
            Zoom(false);
            TestWorld source(720, 480, 0, upward), output(720, 480, 0x33, upward);
            FillSource(source);
            params[0]->u.ld = source.def;
            host.worldFormats.clear();
            if (std::string(c.what) == "yuv2 is refused")
                host.worldFormats[output.def.data] = Code("yuv2");
            c.setUp(*this, host, params);
            ASSERT_EQ(host.Call(PF_Cmd_RENDER, params, &output.def), c.result);
            int failures = 0;
            for (int32_t y = 0; y < 480 && failures == 0; ++y)
                for (int32_t x = 0; x < 720; ++x) {
                    c.check(x, y, source.Pixel(x, y), output.Pixel(x, y));
                    if (::testing::Test::HasFailure() && ++failures)
                        break;
                }
        }
    }
}

// A VUYA output is cleared to VUYA's transparent black; without the
// pixel-format suite the effect takes the output for BGRA.
TEST_F(EdgeTrimTest, FormatsOfTheOutput)
{
    Set(kLeft, 50);
    Set(kRight, 50);
    TestWorld source(720, 480), output(720, 480, 0x33);
    params[0]->u.ld = source.def;
    host.worldFormats[output.def.data] = Code("vuya");
    ASSERT_EQ(host.Call(PF_Cmd_RENDER, params, &output.def), PF_Err_NONE);
    const uint8_t vuyaBlack[4] = {128, 128, 16, 0};
    EXPECT_EQ(std::memcmp(output.Pixel(5, 5), vuyaBlack, 4), 0);
    host.missingSuites.insert("PF Pixel Format Suite");
    ASSERT_EQ(host.Call(PF_Cmd_RENDER, params, &output.def), PF_Err_NONE);
    EXPECT_TRUE(Clear(output.Pixel(5, 5)));
    EXPECT_STREQ(host.out.return_msg, "Not able to acquire KFFX Suite.");
}

// A background frame of mode 2 is drawn over, not cleared, and the output
// the host passed is left alone.
TEST_F(EdgeTrimTest, DrawsOverTheBackgroundFrame)
{
    Set(kLeft, 10);
    TestWorld source(720, 480), output(720, 480, 0x44), background(720, 480, 0x33);
    FillSource(source);
    params[0]->u.ld = source.def;
    host.backgroundWorld = &background.def;
    host.backgroundMode = 2;
    ASSERT_EQ(host.Call(PF_Cmd_RENDER, params, &output.def), PF_Err_NONE);
    EXPECT_EQ(background.Pixel(71, 10)[0], 0x33);
    EXPECT_TRUE(Same(source.Pixel(72, 10), background.Pixel(72, 10)));
    EXPECT_EQ(output.Pixel(100, 10)[0], 0x44);
    // Another mode is not the background.
    host.backgroundMode = 1;
    ASSERT_EQ(host.Call(PF_Cmd_RENDER, params, &output.def), PF_Err_NONE);
    EXPECT_TRUE(Clear(output.Pixel(71, 10)));
}

// Field rendering of the lower field writes only the odd lines of the frame,
// down to the last one.
TEST_F(EdgeTrimTest, LowerFieldWritesOddLinesOnly)
{
    for (bool zoom : {false, true}) {
        SCOPED_TRACE(zoom ? "zoom" : "copy");
        Zoom(zoom);
        TestWorld frame(720, 480), out(720, 480, 0x33);
        FillSource(frame);
        // The host's field worlds: every other line, from line 1.
        PF_LayerDef in = frame.def, o = out.def;
        for (PF_LayerDef* w : {&in, &o}) {
            w->data = static_cast<uint8_t*>(w->data) + w->rowbytes;
            w->rowbytes *= 2;
            w->height = 240;
        }
        params[0]->u.ld = in;
        host.in.field = 2;
        host.in.height = 240;
        ASSERT_EQ(host.Call(PF_Cmd_RENDER, params, &o), PF_Err_NONE);
        for (int32_t y = 0; y < 480; ++y) {
            if (y % 2 == 0)
                ASSERT_EQ(out.Pixel(360, y)[0], 0x33) << y;
            else
                ASSERT_TRUE(Same(frame.Pixel(360, y), out.Pixel(360, y))) << y;
        }
    }
}

// ---- The composition window: layer points map to the window by an offset
// of (100, 50).
constexpr int32_t kOffsetX = 100, kOffsetY = 50;

PF_Err LayerToComp(PF_ProgPtr, intptr_t, int32_t, int32_t, PF_Point* p)
{
    p->h += kOffsetX << 16;
    p->v += kOffsetY << 16;
    return 0;
}
PF_Err CompToLayer(PF_ProgPtr, intptr_t, int32_t, int32_t, PF_Point* p)
{
    p->h -= kOffsetX << 16;
    p->v -= kOffsetY << 16;
    return 0;
}
PF_Err Identity(PF_ProgPtr, intptr_t, PF_Point*) { return 0; }

template <class F>
PF_UtilFunc U(F f)
{
    return reinterpret_cast<PF_UtilFunc>(reinterpret_cast<void (*)()>(f));
}

class EdgeTrimEventTest : public EdgeTrimTest {
protected:
    void SetUp() override
    {
        EdgeTrimTest::SetUp();
        host.in.width = 640;
        host.in.height = 480;
        for (int i = kLeft; i <= kBottom; ++i)
            Set(i, 10);
        context.magic = kPF_ContextMagic;
        context.windowType = 0;
        context.drawingReference = &context;
        contextPtr = &context;
    }
    PF_EventExtra Event(int32_t type, int32_t h, int32_t v)
    {
        PF_EventExtra e;
        std::memset(&e, 0, sizeof e);
        e.contextH = &contextPtr;
        e.e_type = type;
        e.u[1] = h;
        e.u[2] = v;
        e.callback_ref = host.in.effect_ref;
        e.callbacks[0] = U(&LayerToComp);
        e.callbacks[1] = U(&CompToLayer);
        e.callbacks[4] = U(&Identity);
        e.callbacks[5] = U(&Identity);
        return e;
    }
    PF_Err Send(PF_EventExtra& e)
    {
        for (int i = kLeft; i <= kBottom; ++i)
            params[i]->id &= ~1;
        host.drawing.clear();
        return host.Call(PF_Cmd_EVENT, params, nullptr, &e);
    }
    static uint8_t SendDrag(const PF_EventExtra& e) { return reinterpret_cast<const uint8_t*>(&e.u[9])[0]; }

    PF_Context context{};
    PF_Context* contextPtr = nullptr;
};

// Corners are hit within 15 pixels (Manhattan) in the order top-left,
// top-right, bottom-left, bottom-right; inside the rectangle a move starts;
// elsewhere the click is not handled.
TEST_F(EdgeTrimEventTest, ClicksFindCornersAndTheRectangle)
{
    // The rectangle is (64, 48)-(576, 432) on the layer, (164, 98)-(676, 482) in the window.
    struct Case {
        int32_t h, v;
        int32_t handle;
        int32_t lastX, lastY;
    };
    const Case cases[] = {
        {164 + 7, 98 + 8, 2, 164, 98},   // 15 from the top-left corner
        {676 - 7, 98 - 8, 3, 676, 98},   // top-right, from outside
        {164, 482 + 15, 4, 164, 482},    // bottom-left
        {676 + 1, 482 + 1, 5, 676, 482}, // bottom-right
        {400, 300, 1, 400, 300},         // inside: a move
        {164 - 8, 98 - 8, 0, 0, 0},      // 16 from every corner and outside
        {676 + 16, 300, 0, 0, 0},        // beside the right edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.h) + "," + std::to_string(c.v));
        PF_EventExtra e = Event(PF_Event_DO_CLICK, c.h, c.v);
        ASSERT_EQ(Send(e), PF_Err_NONE);
        EXPECT_EQ(e.u[5], c.handle);
        EXPECT_EQ(e.out_flags, c.handle ? 1u : 0u);
        EXPECT_EQ(SendDrag(e), c.handle ? 1 : 0);
        if (c.handle) {
            EXPECT_EQ(e.u[6], c.lastX << 16);
            EXPECT_EQ(e.u[7], c.lastY << 16);
        }
    }
    // A click while a drag runs is a drag.
    PF_EventExtra e = Event(PF_Event_DO_CLICK, 164 + 64, 98);
    e.u[5] = 2;
    ASSERT_EQ(Send(e), PF_Err_NONE);
    EXPECT_NEAR(Value(kLeft), 20, 1e-3);
    // Another window is ignored.
    context.windowType = 1;
    e = Event(PF_Event_DO_CLICK, 400, 300);
    ASSERT_EQ(Send(e), PF_Err_NONE);
    EXPECT_EQ(e.out_flags, 0u);
}

// A move keeps the rectangle's size and stops at the layer's edges; the
// stored point advances only by what was applied.
TEST_F(EdgeTrimEventTest, MoveDragStopsAtTheEdges)
{
    PF_EventExtra e = Event(PF_Event_DRAG, 400 - 32, 300 + 24);
    e.u[5] = 1;
    e.u[6] = 400 << 16;
    e.u[7] = 300 << 16;
    ASSERT_EQ(Send(e), PF_Err_NONE);
    // 32 of 640 pixels is 5 percent, 24 of 480 also (the delta is cut to
    // 1/65536 of the layer first).
    EXPECT_NEAR(Value(kLeft), 5, 2e-3);
    EXPECT_NEAR(Value(kRight), 15, 2e-3);
    EXPECT_NEAR(Value(kTop), 15, 2e-3);
    EXPECT_NEAR(Value(kBottom), 5, 2e-3);
    for (int i = kLeft; i <= kBottom; ++i)
        EXPECT_TRUE(Changed(i)) << i;
    EXPECT_NEAR(e.u[6] / 65536.0, 400 - 32, 0.01);

    // 200 pixels further left: only the 5 percent left to Left are applied.
    const int32_t from = e.u[6] >> 16;
    e = Event(PF_Event_DRAG, from - 200, 324);
    e.u[5] = 1;
    e.u[6] = from << 16;
    e.u[7] = 324 << 16;
    ASSERT_EQ(Send(e), PF_Err_NONE);
    EXPECT_NEAR(Value(kLeft), 0, 2e-3);
    EXPECT_NEAR(Value(kRight), 20, 2e-3);
    EXPECT_NEAR(Value(kTop), 15, 2e-3);
    EXPECT_NEAR(e.u[6] / 65536.0, from - 32, 0.01);
}

// Corner drags set the corner's two edges; with Shift the layer's 4:3 is
// kept until the free edge would pass 0.
TEST_F(EdgeTrimEventTest, CornerDragsAndShift)
{
    struct Case {
        const char* what;
        int32_t handle;
        int32_t modifiers;
        double top;   // before the drag
        int32_t x, y; // layer point
        double left, topAfter, right, bottom;
    };
    const Case cases[] = {
        {"top-left", 2, 0, 10, 32, 24, 5, 5, 10, 10},
        {"bottom-right", 5, 0, 10, 480, 300, 10, 10, 25, 37.5},
        {"shift keeps 4:3", 5, 0x200, 0, 480, 100, 0, 0, 25, 25},
        {"shift with a top edge", 5, 0x200, 10, 500, 100, 0, 10, 21.875, 11.875},
        {"shift stops at the bottom edge", 5, 0x200, 10, 600, 100, 0, 10, 10, 0},
        {"past the layer's edge", 5, 0x200, 0, 700, 100, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = kLeft; i <= kBottom; ++i)
            Set(i, 10);
        if (c.modifiers) {
            Set(kLeft, 0);
            Set(kRight, 0);
            Set(kBottom, 0);
        }
        Set(kTop, c.top);
        PF_EventExtra e = Event(PF_Event_DRAG, c.x + kOffsetX, c.y + kOffsetY);
        e.u[4] = c.modifiers;
        e.u[5] = c.handle;
        ASSERT_EQ(Send(e), PF_Err_NONE);
        EXPECT_NEAR(Value(kLeft), c.left, 1e-3);
        EXPECT_NEAR(Value(kTop), c.topAfter, 1e-3);
        EXPECT_NEAR(Value(kRight), c.right, 1e-3);
        EXPECT_NEAR(Value(kBottom), c.bottom, 1e-3);
        if (c.modifiers) {
            const double w = 640 * (1 - (Value(kLeft) + Value(kRight)) / 100);
            const double h = 480 * (1 - (Value(kTop) + Value(kBottom)) / 100);
            EXPECT_NEAR(w / h, 4.0 / 3.0, 1e-3);
        }
        EXPECT_EQ(e.u[6], (c.x + kOffsetX) << 16);
    }
}

std::vector<std::string> RectangleCalls()
{
    return {"save",
            "pen 1,1,1,1 1",
            "move 164,98",
            "line 676,98",
            "line 676,482",
            "line 164,482",
            "line 164,98",
            "stroke",
            "fill 161,95,6x6 white",
            "fill 673,95,6x6 white",
            "fill 161,479,6x6 white",
            "fill 673,479,6x6 white",
            "release",
            "release",
            "restore"};
}

// The draw event strokes the rectangle through the corners and fills a
// 6 x 6 square at each; without any one of the four suites nothing is drawn.
TEST_F(EdgeTrimEventTest, DrawsTheRectangle)
{
    PF_EventExtra e = Event(PF_Event_DRAW, 0, 0);
    ASSERT_EQ(Send(e), PF_Err_NONE);
    EXPECT_EQ(host.drawing, RectangleCalls());
    EXPECT_EQ(e.out_flags, 1u);
    EXPECT_EQ(host.acquired, host.released);
    for (const char* suite :
         {"PAINTRIG Draw Suite", "PAINTRIG Supplier Suite", "PAINTRIG Surface Suite", "PAINTRIG Path Suite"}) {
        host.missingSuites = {suite};
        e = Event(PF_Event_DRAW, 0, 0);
        ASSERT_EQ(Send(e), PF_Err_NONE);
        EXPECT_TRUE(host.drawing.empty()) << suite;
    }
    EXPECT_EQ(host.acquired, host.released);
}

// A drag draws before and after the change unless the window says not to;
// the last drag event ends the drag and draws once more.
TEST_F(EdgeTrimEventTest, DragDrawingAndTheLastEvent)
{
    struct Case {
        uint32_t inFlags;
        bool last;
        size_t drawings;
    };
    for (const Case& c : {Case{0, false, 2}, Case{1, false, 0}, Case{0, true, 3}, Case{1, true, 1}}) {
        SCOPED_TRACE(std::to_string(c.inFlags) + (c.last ? " last" : ""));
        for (int i = kLeft; i <= kBottom; ++i)
            Set(i, 10);
        PF_EventExtra e = Event(PF_Event_DRAG, 164, 98);
        e.u[5] = 2;
        e.in_flags = c.inFlags;
        reinterpret_cast<uint8_t*>(&e.u[9])[0] = 1;
        reinterpret_cast<uint8_t*>(&e.u[9])[1] = c.last ? 1 : 0;
        ASSERT_EQ(Send(e), PF_Err_NONE);
        size_t strokes = 0;
        for (const auto& line : host.drawing)
            strokes += line == "stroke";
        EXPECT_EQ(strokes, c.drawings);
        EXPECT_EQ(e.u[5], c.last ? 0 : 2);
        EXPECT_EQ(SendDrag(e), c.last ? 0 : 1);
    }
}

} // namespace
