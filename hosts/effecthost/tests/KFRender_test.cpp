// Rendering through a KF effect loaded from disk: the commands the effect
// sees, the pixels it writes on both world paths, the field decision, the
// results of failing steps, expanded outputs, the dialog with its combined
// action, render clones and the effect's sequence data.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "BE/Backend.h"
#include "BE/Media.h"
#include "BE/Sequence.h"
#include "FrameKit/FrameKit.h"
#include "Kvx/MediaTypes.h"
#include "MediaDoubles.h"
#include "QDR/ClassFactory.h"
#include "QDR/CriticalSection.h"
#include "effecthost/Catalogue.h"
#include "effecthost/KFVideoFilter.h"
#include "effecthost/KFWorlds.h"
#include "effecthost/VideoFilterFactories.h"
#include "qelcore/Debug.h"
#include "sdk/KFSuites.h"
#include "sdk/HBBasicSuite.h"
#include "tests/TestSupport.h"
#include "tests/ValueParam.h"

extern std::function<int(PF_InData*)> gKFEffectHook;

namespace {

using namespace fxtest;
using qelmediatypes::TickTime;

uint8_t PatternByte(int32_t x, int32_t y, int32_t c) { return uint8_t((x * 7 + y * 13 + c * 61) & 0xFF); }

FK::VideoFrameRef MakeFrame(int32_t w, int32_t h, bool pattern = true,
                            qelmediatypes::FieldType field = qelmediatypes::kFieldType_Progressive)
{
    FK::VideoFrameRef frame;
    EXPECT_EQ(FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, w, h, qelmediatypes::kPixelAspectRatio_Square,
                                   false, false),
              0);
    if (frame && pattern) {
        auto* p = static_cast<uint8_t*>(frame->GetPixels());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t c = 0; c < 4; ++c)
                    p[y * frame->GetRowBytes() + x * 4 + c] = PatternByte(x, y, c);
    }
    if (frame)
        frame->SetFieldType(field);
    return frame;
}

uint8_t ByteAt(const FK::VideoFrameRef& frame, int32_t x, int32_t y, int32_t c)
{
    return static_cast<const uint8_t*>(frame->GetPixels())[y * frame->GetRowBytes() + x * 4 + c];
}

class KFRenderTest : public HostTest {
protected:
    void TearDown() override
    {
        gKFEffectHook = nullptr;
        FK::SetNewWorldFailsForTest(false);
        mFilter = nullptr;
        HostTest::TearDown();
    }
    void Start(const std::string& script = "")
    {
        WriteScript(script);
        AddFixture("kfeffect_main.kfx");
        StartHost();
        Scan();
        auto factory = QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
        ASSERT_TRUE(factory);
        factory->CreateVideoFilterOfKind(QDR::ImmutableString("KF.Fixture KF Main"), Zq::kVideoFilterKind_Effect,
                                         mFilter);
        ASSERT_TRUE(mFilter);
    }
    Zq::KFVideoFilter* KF(const BE::IVideoFilterRef& filter) const
    {
        auto kf = QDR::QueryInterfaceRef<Zq::IKFVideoFilter>(filter);
        return static_cast<Zq::KFVideoFilter*>(kf.Get_NoThrow());
    }
    Zq::KFVideoFilter* KF() const { return KF(mFilter); }
    Zq::KFVideoFilterModule& Module() const
    {
        Zq::KFVideoFilterModuleRef module = KF()->EffectReference().GetEffectModule();
        return *module.Get_NoThrow(); // the factory keeps it
    }

    struct Request {
        int32_t width = 16, height = 8;
        int32_t fieldType = 0;
        float scale = 1.0f;
        double time = 0.0;
        FK::VideoFrameRef converted;
        BE::IVideoFilter::Items linked;
    };
    QDR::Result Render(const FK::VideoFrameRef& source, BE::VideoFrameRef& out)
    {
        return Render(source, out, Request());
    }
    QDR::Result Render(const FK::VideoFrameRef& source, BE::VideoFrameRef& out, const Request& r,
                       const BE::IVideoFilterRef& filter = {})
    {
        BE::RenderParams params;
        params.right = r.width;
        params.bottom = r.height;
        params.fieldType = r.fieldType;
        params.scale = r.scale;
        params.quality = 1;
        params.pixelAspectRatio = qelmediatypes::kPixelAspectRatio_Square;
        const TickTime t(r.time);
        return (filter ? filter : mFilter)
            ->RenderFrame(t, t, qelmediatypes::kFrameRate_VideoPAL, 0, 25, source, r.converted, {}, &params, r.linked,
                          out);
    }
    std::vector<std::string> CommandList() const
    {
        std::vector<std::string> out;
        for (const auto& line : Commands())
            out.push_back(line.Get("cmd"));
        return out;
    }
    std::vector<LogLine> LinesOf(const std::string& cmd) const
    {
        std::vector<LogLine> out;
        for (const auto& line : Commands())
            if (line.Get("cmd") == cmd)
                out.push_back(line);
        return out;
    }
    int Count(const std::string& cmd) const { return int(LinesOf(cmd).size()); }
    // Commands after global and parameter set-up.
    std::vector<std::string> FilterCommands() const
    {
        std::vector<std::string> out;
        for (const auto& c : CommandList())
            if (c != "1" && c != "4")
                out.push_back(c);
        return out;
    }

    BE::IVideoFilterRef mFilter;
};

using Cmds = std::vector<std::string>;

// The first render sets the sequence up once, then frame set-up, render and
// set-down; later renders repeat the last three on the same clone.
TEST_F(KFRenderTest, FirstRenderSetsUpTheSequenceOnceThenFrameCommands)
{
    Start();
    auto source = MakeFrame(16, 8);
    BE::VideoFrameRef out;
    ASSERT_EQ(Render(source, out), Zq::kResultRenderDone);
    EXPECT_EQ(FilterCommands(), (Cmds{"5", "10", "11", "12"}));
    ClearLog();
    ASSERT_EQ(Render(source, out), Zq::kResultRenderDone);
    EXPECT_EQ(FilterCommands(), (Cmds{"10", "11", "12"}));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetBounds().Width(), 16);
    // The render ran on a clone, kept idle for the next render.
    EXPECT_EQ(KF()->GetIdleRenderCloneCount(), 1u);
    EXPECT_EQ(KF()->GetBusyRenderCloneCount(), 0u);
    const auto renders = LinesOf("11");
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_NE(renders[0].Get("ref"), (std::ostringstream() << static_cast<void*>(
                                          const_cast<Zq::KFEffectReference&>(KF()->GetEffectReference()).AsProgPtr()))
                                         .str());
}

// The effect writes 255 minus every byte of its input: through new ARGB
// worlds for an effect that takes only 8-bit ARGB, through worlds wrapping
// the frames for one that takes BGRA. Both give the same frame.
TEST_F(KFRenderTest, InvertedPixelsOnBothWorldPaths)
{
    Start();
    const int32_t w = 1920, h = 1080;
    auto source = MakeFrame(w, h);
    for (bool bgra : {false, true}) {
        if (bgra)
            Module().AddSupportedPixelFormat(Kvx::kPixelFormat_BGRA_4444_8u);
        ClearLog();
        Request r;
        r.width = w;
        r.height = h;
        BE::VideoFrameRef out;
        ASSERT_EQ(Render(source, out, r), Zq::kResultRenderDone) << bgra;
        ASSERT_TRUE(out);
        ASSERT_EQ(out->GetBounds().Width(), w);
        ASSERT_EQ(out->GetBounds().Height(), h);
        int wrong = 0;
        for (int32_t y = 0; y < h; y += 7)
            for (int32_t x = 0; x < w; x += 5)
                for (int32_t c = 0; c < 4; ++c)
                    wrong += ByteAt(out, x, y, c) != uint8_t(255 - PatternByte(x, y, c));
        EXPECT_EQ(wrong, 0) << bgra;
        // The worlds the effect saw: ARGB copies or the BGRA frames themselves.
        const auto renders = LinesOf("11");
        ASSERT_EQ(renders.size(), 1u);
        const std::string in = renders[0].Get("in");
        EXPECT_EQ(in.substr(0, in.find('/')), "1920x1080") << in;
        EXPECT_EQ(renders[0].Get("in").find(bgra ? "/61726762/" : "/62677261/") == std::string::npos, false)
            << in << " " << bgra;
        // Later renders need a new clone for the new formats.
        KF()->DropRenderClones();
    }
}

// Frames the render path takes again: a destination the caller let go of
// comes back with a new frame's state; an 8-bit effect that writes nothing
// gives transparent black (its reused world is cleared), a BGRA effect
// writing nothing leaves the frame as its last user did (the destination is
// made without clearing); a frame the caller still holds is never taken.
TEST_F(KFRenderTest, ReusedFramesRenderAsNewOnes)
{
    Start();
    auto source = MakeFrame(16, 8);
    for (bool bgra : {false, true}) {
        if (bgra)
            Module().AddSupportedPixelFormat(Kvx::kPixelFormat_BGRA_4444_8u);
        KF()->DropRenderClones();
        WriteScript("");
        BE::VideoFrameRef out;
        ASSERT_EQ(Render(source, out), Zq::kResultRenderDone) << bgra;
        ASSERT_TRUE(out);
        const void* pixels = out->GetPixels();
        // What the caller did to the frame does not come back with it.
        out->SetOrigin(Kvx::FramePoint{3, 5});
        out->SetAlphaChannel(qelmediatypes::kAlphaChannel_Premultiplied);
        out->SetPixelAspectRatio(qelmediatypes::PixelAspectRatio(4, 3));
        out = nullptr;

        WriteScript("11 skip=1\n");
        ASSERT_EQ(Render(source, out), Zq::kResultRenderDone) << bgra;
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetPixels(), pixels) << bgra; // the same memory again
        EXPECT_EQ(out->GetOrigin(), source->GetOrigin()) << bgra;
        EXPECT_EQ(out->GetAlphaChannel(), qelmediatypes::kAlphaChannel_Straight) << bgra;
        EXPECT_EQ(out->GetPixelAspectRatio(), qelmediatypes::kPixelAspectRatio_Square) << bgra;
        EXPECT_EQ(out->GetFieldType(), qelmediatypes::kFieldType_Progressive) << bgra;
        EXPECT_TRUE(out->IsComplete()) << bgra;
        int wrong = 0;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 16; ++x)
                for (int32_t c = 0; c < 4; ++c)
                    wrong += ByteAt(out, x, y, c) != (bgra ? uint8_t(255 - PatternByte(x, y, c)) : 0);
        EXPECT_EQ(wrong, 0) << bgra;

        // Held by the caller: the next render gets other memory and the
        // held frame keeps its pixels.
        WriteScript("");
        BE::VideoFrameRef next;
        std::memset(out->GetPixels(), 0x5A, size_t(out->GetRowBytes()) * 8);
        ASSERT_EQ(Render(source, next), Zq::kResultRenderDone) << bgra;
        ASSERT_TRUE(next);
        EXPECT_NE(next->GetPixels(), out->GetPixels()) << bgra;
        EXPECT_EQ(ByteAt(out, 7, 3, 2), 0x5A) << bgra;
        EXPECT_EQ(ByteAt(next, 7, 3, 2), uint8_t(255 - PatternByte(7, 3, 2))) << bgra;
    }
    // Idle frames go when asked; those still held stay.
    BE::VideoFrameRef held;
    ASSERT_EQ(Render(source, held), Zq::kResultRenderDone);
    ASSERT_TRUE(held);
    Zq::ReleaseIdleRenderFrames();
    EXPECT_EQ(Zq::GetRenderFramePoolBytes(), held->GetBufferSize());
    held = nullptr;
    Zq::ReleaseIdleRenderFrames();
    EXPECT_EQ(Zq::GetRenderFramePoolBytes(), 0u);
}

// Field separation: which renders take two passes, each half a frame apart.
TEST_F(KFRenderTest, FieldDecisions)
{
    Start();
    const struct {
        const char* name;
        int32_t fieldType;
        float scale;
        bool interlacedSource;
        bool varies;  // a linked item varying over time
        int32_t kind; // the linked item's kind
        bool bgra;
        int passes;
        int32_t worldHeight;
    } cases[] = {
        {"field type 0", 0, 1.0f, true, false, 1, true, 1, 8}, {"half scale", 1, 0.5f, true, false, 1, true, 1, 8},
        {"interlaced", 1, 0.75f, true, false, 1, true, 2, 4},  {"progressive", 1, 1.0f, false, false, 1, true, 1, 8},
        {"varying item", 1, 1.0f, false, true, 1, true, 2, 4}, {"kind 13", 1, 1.0f, false, false, 13, true, 2, 4},
        {"eight-bit", 1, 1.0f, true, false, 1, false, 2, 8},
    };
    for (const auto& c : cases) {
        Module().ClearSupportedPixelFormats();
        if (c.bgra)
            Module().AddSupportedPixelFormat(Kvx::kPixelFormat_BGRA_4444_8u);
        KF()->DropRenderClones();
        ClearLog();
        auto source = MakeFrame(16, 8, true,
                                c.interlacedSource ? qelmediatypes::kFieldType_UpperFirst
                                                   : qelmediatypes::kFieldType_Progressive);
        Request r;
        r.fieldType = c.fieldType;
        r.scale = c.scale;
        r.linked.push_back(BE::ObjectRef(new ValueParam(0, c.kind, c.varies)));
        BE::VideoFrameRef out;
        ASSERT_EQ(Render(source, out, r), Zq::kResultRenderDone) << c.name;
        const auto renders = LinesOf("11");
        ASSERT_EQ(int(renders.size()), c.passes) << c.name;
        for (const auto& line : renders) {
            const std::string world = line.Get("out");
            EXPECT_EQ(world.substr(0, world.find('/')), "16x" + std::to_string(c.worldHeight)) << c.name;
        }
        if (c.passes == 2) {
            EXPECT_EQ(renders[0].Get("field"), "1") << c.name;
            EXPECT_EQ(renders[1].Get("field"), "2") << c.name;
            // The second field half a frame later in the effect's time base.
            EXPECT_GT(std::stoi(renders[1].Get("time")), std::stoi(renders[0].Get("time"))) << c.name;
        }
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetFieldType(), c.passes == 2 ? 1 : 0) << c.name;
    }
}

// Results of failing steps: frame set-up, render, world allocation and
// frame creation.
TEST_F(KFRenderTest, FailingStepsGiveTheirResults)
{
    std::string traced;
    zereviz::debug::SetTraceLevel("EffectHost", 1);
    zereviz::debug::SetTraceSink([&](std::string_view text) { traced += text; });
    Start("10 result=7\n");
    auto source = MakeFrame(16, 8);
    BE::VideoFrameRef out;
    EXPECT_EQ(Render(source, out), Zq::kResultRenderDone);
    EXPECT_EQ(Count("10"), 1);
    EXPECT_EQ(Count("11"), 0);
    EXPECT_EQ(Count("12"), 0);
    EXPECT_NE(traced.find("frame set-up failed with 7"), std::string::npos) << traced;
    zereviz::debug::SetTraceSink({});
    zereviz::debug::ClearTraceLevels();

    WriteScript("11 result=3\n");
    ClearLog();
    out = nullptr;
    EXPECT_EQ(Render(source, out), Zq::kResultEffectFailed);
    EXPECT_EQ(Count("12"), 1);
    EXPECT_FALSE(out);

    WriteScript("");
    // Worlds over frames the render pool already holds need no new memory.
    out = nullptr;
    Zq::ReleaseIdleRenderFrames();
    FK::SetNewWorldFailsForTest(true);
    EXPECT_EQ(Render(source, out), Zq::kResultWorldAllocationFailed);
    FK::SetNewWorldFailsForTest(false);

    // A frame FrameKit cannot make passes its code on.
    Request empty;
    empty.width = 0;
    FK::VideoFrameRef none;
    const int32_t expected = FK::CreateVideoFrame(none, Kvx::kPixelFormat_BGRA_4444_8u, 0, 8,
                                                  qelmediatypes::kPixelAspectRatio_Square, false, false);
    ASSERT_LT(expected, 0);
    EXPECT_EQ(Render(source, out, empty), expected);
}

TEST(KFExpandedOutput, LimitsToTheLargestOutput)
{
    const struct {
        int32_t w, h, x, y;
        int32_t ew, eh, ex, ey;
    } cases[] = {
        {20480, 4096, 6000, 100, 10240, 2048, 880, 0},  {20480, 4096, 100, 0, 10240, 2048, 0, 0},
        {10000, 10000, 1000, 1000, 8192, 8192, 96, 96}, {12000, 9000, 0, 0, 10240, 7680, 0, 0},
        {10239, 8191, 5, 6, 10239, 8191, 5, 6},
    };
    for (const auto& c : cases) {
        int32_t w = c.w, h = c.h;
        Kvx::FramePoint origin{c.x, c.y};
        Zq::LimitExpandedOutput(w, h, origin);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
        EXPECT_EQ(origin.x, c.ex) << c.w << "x" << c.h;
        EXPECT_EQ(origin.y, c.ey) << c.w << "x" << c.h;
    }
}

// An effect that expands its output gets a larger frame; what the frame
// held before lies in it at the origin.
TEST_F(KFRenderTest, ExpandedOutputKeepsTheOldContentAtTheOrigin)
{
    Start("1 flags=200\n10 expand=24,12,4,2 fill=90\n11 skip=1\n");
    Module().AddSupportedPixelFormat(Kvx::kPixelFormat_BGRA_4444_8u);
    auto source = MakeFrame(16, 8);
    BE::VideoFrameRef out;
    ASSERT_EQ(Render(source, out), Zq::kResultRenderDone);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetBounds().Width(), 24);
    EXPECT_EQ(out->GetBounds().Height(), 12);
    EXPECT_EQ(out->GetOrigin(), (Kvx::FramePoint{4, 2}));
    EXPECT_EQ(ByteAt(out, 4, 2, 0), 90);
    EXPECT_EQ(ByteAt(out, 19, 9, 3), 90);
    EXPECT_EQ(ByteAt(out, 0, 0, 0), 0);
    EXPECT_EQ(ByteAt(out, 20, 10, 0), 0);
    // The render saw the enlarged world.
    const auto renders = LinesOf("11");
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0].Get("out").substr(0, 5), "24x12");
    // Memory used before (here drawn over whole once let go) starts the
    // next render as transparent black around the old content.
    std::memset(out->GetPixels(), 0x77, size_t(out->GetRowBytes()) * 12);
    out = nullptr;
    ASSERT_EQ(Render(source, out), Zq::kResultRenderDone);
    ASSERT_TRUE(out);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 24; ++x)
            ASSERT_EQ(ByteAt(out, x, y, 1), x >= 4 && x < 20 && y >= 2 && y < 10 ? 90 : 0) << x << "," << y;
}

// A converted source the effect can take reaches it as its alternative
// input (the background world); once taken, it is the result.
TEST_F(KFRenderTest, ConvertedSourceIsTheAlternativeInput)
{
    Start("11 cb=hook\n");
    Module().AddSupportedPixelFormat(Kvx::kPixelFormat_BGRA_4444_8u);
    Module().AddBackgroundTransferMode(0, Kvx::kPixelFormat_BGRA_4444_8u);
    uint32_t seen = 0;
    int fetched = 0;
    gKFEffectHook = [&](PF_InData* in) {
        auto* ref = Zq::KFEffectReference::FromProgPtr(in->effect_ref);
        if (PF_LayerDef* world = ref->FetchBackgroundWorld()) {
            std::memcpy(&seen, world->data, 4);
            ++fetched;
        }
        return 0;
    };
    auto source = MakeFrame(16, 8);
    auto converted = MakeFrame(16, 8, false);
    std::memset(converted->GetPixels(), 0x33, size_t(converted->GetRowBytes()) * 8);
    Request r;
    r.converted = converted;
    BE::VideoFrameRef out;
    ASSERT_EQ(Render(source, out, r), Zq::kResultRenderDone);
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(seen, 0x33333333u);
    EXPECT_EQ(out.Get_NoThrow(), converted.Get_NoThrow());
}

// Sequence set-up asks for the dialog with flag 0x80; the dialog sends 9,
// then 14 for an effect that asks for it; two changed parameters give one
// combined action and 13 only for the one the effect supervises.
TEST_F(KFRenderTest, DialogCombinesChangedParameters)
{
    Start("1 flags=4000000\n4 cb=addslider cb=addslider\n5 flags=80\n9 change=1,50 change=2,60 setflag=2\n");
    ASSERT_EQ(mFilter->GetParameterCount(), 2);
    QDR::InterfaceRef<ValueParam> p1(new ValueParam(10)), p2(new ValueParam(10));
    mFilter->SetLinkedItems({BE::ObjectRef(p1.Get()), BE::ObjectRef(p2.Get())});
    auto source = MakeFrame(16, 8);
    BE::IActionRef action;
    EXPECT_TRUE(mFilter->HasNoDialogRequest());
    ASSERT_EQ(mFilter->ShowOptionsDialog(TickTime(0.0), TickTime(0.0), source, {}, 25, {}, action),
              Zq::kResultRenderDone);
    EXPECT_FALSE(mFilter->HasNoDialogRequest());
    EXPECT_EQ(FilterCommands(), (Cmds{"5", "9", "13", "14"}));
    const auto changed = LinesOf("13");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].Get("changed"), "2");
    ASSERT_TRUE(action);
    ASSERT_EQ(action->Do(), QDR::kSuccess);
    EXPECT_EQ(p1->Value(), 50);
    EXPECT_EQ(p2->Value(), 60);

    // Nothing changed: the caller's action stays.
    WriteScript("9\n");
    ClearLog();
    BE::IActionRef kept = action;
    ASSERT_EQ(mFilter->ShowOptionsDialog(TickTime(0.0), TickTime(0.0), source, {}, 25, {}, kept),
              Zq::kResultRenderDone);
    EXPECT_EQ(FilterCommands(), (Cmds{"9", "14"}));
    EXPECT_EQ(kept.Get_NoThrow(), action.Get_NoThrow());
    // A failing dialog answers -1.
    WriteScript("9 result=2\n");
    EXPECT_EQ(mFilter->ShowOptionsDialog(TickTime(0.0), TickTime(0.0), source, {}, 25, {}, kept),
              Zq::kResultEffectFailed);
}

// Render clones: kept after the render and sequence commands 5, 7, 10, 11
// and 12, dropped after the dialog (9) and a re-set-up (6).
TEST_F(KFRenderTest, ClonesAreDroppedAfterTheCommandsThatChangeTheEffect)
{
    Start("1 flags=10\n5 seqsize=8\n");
    auto source = MakeFrame(16, 8);
    BE::VideoFrameRef out;
    ASSERT_EQ(Render(source, out), Zq::kResultRenderDone);
    EXPECT_EQ(KF()->GetIdleRenderCloneCount(), 1u);
    // The filter itself was never set up: its flatten has nothing to do.
    std::vector<uint8_t> data;
    ASSERT_EQ(mFilter->GetSequenceData(data), 0);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(KF()->GetIdleRenderCloneCount(), 1u);
    ASSERT_EQ(mFilter->SetSequenceData(std::vector<uint8_t>(8, 1)), 0);
    EXPECT_EQ(Count("6"), 1);
    EXPECT_EQ(KF()->GetIdleRenderCloneCount(), 0u);
    ASSERT_EQ(Render(source, out), Zq::kResultRenderDone);
    EXPECT_EQ(KF()->GetIdleRenderCloneCount(), 1u);
    BE::IActionRef action;
    ASSERT_EQ(mFilter->ShowOptionsDialog(TickTime(0.0), TickTime(0.0), source, {}, 25, {}, action),
              Zq::kResultRenderDone);
    EXPECT_EQ(KF()->GetIdleRenderCloneCount(), 0u);
}

// Render clones after the commands that change the effect's state: dropped
// after a parameter change (13), a parameters-UI update (14), an event (15)
// and a set-down (8); kept after a flatten (7), which leaves the effect as
// it was.
TEST_F(KFRenderTest, ClonesAfterChangeEventAndSequenceCommands)
{
    Start("1 flags=4000010\n4 cb=addsupervised\n5 seqsize=4\n");
    Request r;
    r.linked = {BE::ObjectRef(new ValueParam(1))};
    auto source = MakeFrame(16, 8);
    Zq::MultiCompoundAction actions;
    using Run = std::function<void(Zq::KFVideoFilter&)>;
    const struct {
        const char* cmd;
        Run run;
        bool dropped;
    } cases[] = {
        {"7", [](Zq::KFVideoFilter& f) { f.FlattenSequenceData(); }, false},
        {"13", [&](Zq::KFVideoFilter& f) { EXPECT_EQ(f.UserChangedParameter(TickTime(0.0), 0, actions), 0); }, true},
        {"14", [](Zq::KFVideoFilter& f) { EXPECT_EQ(f.UpdateParametersUI(TickTime(0.0), false), 0); }, true},
        {"15",
         [&](Zq::KFVideoFilter& f) {
             int32_t id = 0;
             EXPECT_EQ(f.NewContext(1, 0, &id, TickTime(0.0), actions), 0);
             EXPECT_EQ(f.CloseContext(id, TickTime(0.0), actions), 0);
         },
         true},
        {"8", [](Zq::KFVideoFilter& f) { f.SetDownSequenceData(); }, true},
    };
    auto factory = QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
    ASSERT_TRUE(factory);
    for (const auto& c : cases) {
        BE::IVideoFilterRef filter;
        factory->CreateVideoFilterOfKind(QDR::ImmutableString("KF.Fixture KF Main"), Zq::kVideoFilterKind_Effect,
                                         filter);
        ASSERT_TRUE(filter) << c.cmd;
        filter->SetLinkedItems(r.linked);
        // One idle clone (made while the filter had no data), then live
        // data on the filter itself.
        BE::VideoFrameRef out;
        ASSERT_EQ(Render(source, out, r, filter), Zq::kResultRenderDone) << c.cmd;
        KF(filter)->SetUpSequence(TickTime(0.0), 25);
        ASSERT_FALSE(KF(filter)->IsSequenceDataFlat()) << c.cmd;
        ASSERT_EQ(KF(filter)->GetIdleRenderCloneCount(), 1u) << c.cmd;
        ClearLog();
        c.run(*KF(filter));
        EXPECT_GE(Count(c.cmd), 1) << c.cmd;
        EXPECT_EQ(KF(filter)->GetIdleRenderCloneCount(), c.dropped ? 0u : 1u) << c.cmd;
    }
}

// The dialog of an effect that asks for parameters-UI updates (0x4000000)
// sends 14 after 9; updates the effect makes there are announced later:
// they arm the idle timer, and a 14 without any leaves it stopped.
TEST_F(KFRenderTest, DialogUIUpdatesArmTheIdleTimer)
{
    Start("1 flags=4000000\n4 cb=addslider\n14 cb=hook\n");
    ASSERT_EQ(mFilter->GetParameterCount(), 1);
    mFilter->SetLinkedItems({BE::ObjectRef(new ValueParam(10))});
    auto source = MakeFrame(16, 8);
    for (bool update : {false, true}) {
        int hooked = 0;
        gKFEffectHook = [&](PF_InData* in) {
            ++hooked;
            if (!update)
                return 0;
            // A renamed slider through the Param Utils suite of the call.
            const void* table = nullptr;
            if (in->pica_basicP->AcquireSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion, &table) != 0 || !table)
                return -1;
            PF_ParamDef slider{};
            slider.param_type = PF_Param_SLIDER;
            std::snprintf(slider.name, sizeof(slider.name), "Renamed");
            slider.u.sd.valid_max = slider.u.sd.slider_max = 1000;
            const PF_Err err = reinterpret_cast<const PF_UpdateParamUIFunc*>(table)[0](in->effect_ref, 1, &slider);
            in->pica_basicP->ReleaseSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion);
            return int(err);
        };
        // Stopped before: the case without updates runs first.
        ASSERT_FALSE(KF()->GetIdleTimer().IsRunning()) << update;
        ClearLog();
        BE::IActionRef action;
        ASSERT_EQ(mFilter->ShowOptionsDialog(TickTime(0.0), TickTime(0.0), source, {}, 25, {}, action),
                  Zq::kResultRenderDone)
            << update;
        EXPECT_EQ(hooked, 1) << update;
        const auto cmds = FilterCommands();
        ASSERT_GE(cmds.size(), 2u) << update;
        EXPECT_EQ(std::vector<std::string>(cmds.end() - 2, cmds.end()), (Cmds{"9", "14"})) << update;
        EXPECT_EQ(KF()->GetIdleTimer().IsRunning(), update) << update;
        gKFEffectHook = nullptr;
    }
}

// Renders from several threads at once; the hook runs inside command 11.
void RenderFromThreads(const std::function<QDR::Result()>& render, int threads)
{
    std::vector<std::thread> pool;
    pool.reserve(size_t(threads));
    std::atomic<int> failures{0};
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&] { failures += render() != Zq::kResultRenderDone; });
    for (auto& t : pool)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

// Four threads rendering one filter at once use four clones, which later
// renders reuse.
TEST_F(KFRenderTest, ThreadsRenderOnTheirOwnClones)
{
    Start("11 cb=hook\n");
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    gKFEffectHook = [&](PF_InData*) {
        // Meet the other three inside the effect.
        std::unique_lock lock(m);
        ++arrived;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(30), [&] { return arrived >= 4; });
        return 0;
    };
    auto source = MakeFrame(16, 8);
    RenderFromThreads(
        [&] {
            BE::VideoFrameRef out;
            return Render(source, out);
        },
        4);
    EXPECT_EQ(arrived, 4);
    std::set<std::string> refs;
    for (const auto& line : LinesOf("11"))
        refs.insert(line.Get("ref"));
    EXPECT_EQ(refs.size(), 4u);
    EXPECT_EQ(KF()->GetIdleRenderCloneCount(), 4u);
    gKFEffectHook = nullptr;
    for (int i = 0; i < 3; ++i) {
        BE::VideoFrameRef out;
        ASSERT_EQ(Render(source, out), Zq::kResultRenderDone);
    }
    for (const auto& line : LinesOf("11"))
        refs.insert(line.Get("ref"));
    EXPECT_EQ(refs.size(), 4u);
    EXPECT_EQ(Count("5"), 4);
}

// With bit 15 of the second flags word every render runs on the filter
// itself, one at a time.
TEST_F(KFRenderTest, NoClonesRendersOnTheFilterOneAtATime)
{
    Start("1 flags2=8000\n11 cb=hook\n");
    std::atomic<int> inside{0}, most{0}, calls{0};
    gKFEffectHook = [&](PF_InData*) {
        const int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Let the others reach the filter's lock meanwhile.
        for (int i = 0; i < 100; ++i)
            std::this_thread::yield();
        ++calls;
        --inside;
        return 0;
    };
    auto source = MakeFrame(16, 8);
    RenderFromThreads(
        [&] {
            BE::VideoFrameRef out;
            QDR::Result r = 0;
            for (int i = 0; i < 5 && r >= 0; ++i)
                r = Render(source, out);
            return r;
        },
        4);
    EXPECT_EQ(calls.load(), 20);
    EXPECT_EQ(most.load(), 1);
    std::set<std::string> refs;
    for (const auto& line : LinesOf("11"))
        refs.insert(line.Get("ref"));
    EXPECT_EQ(refs.size(), 1u);
    EXPECT_EQ(KF()->GetIdleRenderCloneCount() + KF()->GetBusyRenderCloneCount(), 0u);
    EXPECT_EQ(Count("5"), 1);
}

// Lock order: renders on the filter itself (bit 15) whose effect reaches
// the Backend lock from inside its call, while other threads send user
// changes (Backend lock, then the filter's lock), never deadlock.
TEST_F(KFRenderTest, RendersHoldingTheFilterLockAndUserChangesDoNotDeadlock)
{
    Start("1 flags2=8000\n11 cb=hook\n");
    std::atomic<int> inside{0};
    gKFEffectHook = [&](PF_InData*) {
        // What an action run from the Param Utils suite does.
        QDR::CriticalSectionLock backend(BE::GetBackendLock());
        ++inside;
        return 0;
    };
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 1200 && !done.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done.load()) {
            std::fprintf(stderr, "renders and user changes deadlocked\n");
            std::abort();
        }
    });
    auto source = MakeFrame(16, 8);
    std::vector<std::thread> threads;
    threads.reserve(3);
    std::atomic<int> failures{0};
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 30; ++i) {
                BE::VideoFrameRef out;
                failures += Render(source, out) != Zq::kResultRenderDone;
            }
        });
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 30; ++i) {
                Zq::MultiCompoundAction actions;
                failures += KF()->UserChangedParameter(TickTime(0.0), 0, actions) != 0;
            }
        });
    for (auto& t : threads)
        t.join();
    done = true;
    watchdog.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(inside.load(), 90);
}

// The sequence data's life cycle, as tables: an effect that keeps its
// data as it stands, and one that flattens it (flag bit 4).
struct SequenceCase {
    const char* name;
    int size;
    bool setUp;
    int gets;
    bool saved;
    int flattensSent;
};

class KFSequenceDataTest : public KFRenderTest {
protected:
    void Run(bool flattens, std::initializer_list<SequenceCase> cases)
    {
        Start(std::string("1 flags=") + (flattens ? "10" : "0") + "\n");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            WriteScript(std::string("1 flags=") + (flattens ? "10" : "0") + "\n5 seqsize=" + std::to_string(c.size) +
                        "\n");
            auto factory = QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
            mFilter = nullptr;
            factory->CreateVideoFilterOfKind(QDR::ImmutableString("KF.Fixture KF Main"), Zq::kVideoFilterKind_Effect,
                                             mFilter);
            ASSERT_TRUE(mFilter);
            ClearLog();
            if (c.setUp)
                KF()->SetUpSequence(TickTime(0.0), 25);
            std::vector<uint8_t> data{9, 9, 9};
            QDR::Result r = 0;
            for (int i = 0; i < c.gets; ++i)
                r = mFilter->GetSequenceData(data);
            EXPECT_EQ(Count("7"), c.flattensSent);
            if (c.saved) {
                EXPECT_EQ(r, 0);
                ASSERT_EQ(int(data.size()), c.size);
                EXPECT_EQ(data[5], 5);
                EXPECT_EQ(data[size_t(c.size) - 1], uint8_t((c.size - 1) & 0xFF));
            } else {
                EXPECT_EQ(data, (std::vector<uint8_t>{9, 9, 9}));
                EXPECT_EQ(r, c.setUp ? Zq::kResultSequenceDataTooLarge : 0);
            }
            if (c.setUp) {
                // The next set-up rebuilds the live data, with 6 only for an
                // effect that flattens.
                KF()->SetUpSequence(TickTime(0.0), 25);
                EXPECT_EQ(Count("6"), flattens ? 1 : 0);
                EXPECT_FALSE(KF()->IsSequenceDataFlat());
            }
        }
    }
};

TEST_F(KFSequenceDataTest, KeptAsTheyStand)
{
    Run(false, {
                   {"never set up", 16, false, 1, false, 0},
                   {"live bytes", 16, true, 1, true, 0},
                   {"99999 bytes", 99999, true, 1, true, 0},
                   {"100000 bytes", 100000, true, 1, false, 0},
               });
}

TEST_F(KFSequenceDataTest, FlattenedByTheEffect)
{
    Run(true, {
                  {"never set up", 16, false, 1, false, 0},
                  {"flattened once for two reads", 16, true, 2, true, 1},
                  {"100000 bytes", 100000, true, 1, false, 1},
              });
}

// Destroying a filter: flat data is freed without 8, live data is set down
// with 8, a filter never set up sends neither.
TEST_F(KFRenderTest, DestructionSetsDownLiveDataOnly)
{
    Start("1 flags=10\n5 seqsize=4\n");
    const struct {
        const char* name;
        bool setUp, flatten;
        int setdowns;
    } cases[] = {{"flat", true, true, 0}, {"live", true, false, 1}, {"never set up", false, false, 0}};
    for (const auto& c : cases) {
        auto factory = QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
        BE::IVideoFilterRef filter;
        factory->CreateVideoFilterOfKind(QDR::ImmutableString("KF.Fixture KF Main"), Zq::kVideoFilterKind_Effect,
                                         filter);
        ASSERT_TRUE(filter);
        if (c.setUp)
            KF(filter)->SetUpSequence(TickTime(0.0), 25);
        if (c.flatten)
            KF(filter)->FlattenSequenceData();
        EXPECT_EQ(KF(filter)->IsSequenceDataFlat(), c.flatten || !c.setUp) << c.name;
        ClearLog();
        filter = nullptr;
        EXPECT_EQ(Count("8"), c.setdowns) << c.name;
    }
}

// Replacing the sequence data lets go of the old: live data is set down
// (8) before the new bytes are set up again (6), flat data is freed by the
// host (the sanitizer build sees a leak otherwise).
TEST_F(KFRenderTest, ReplacingTheSequenceDataReleasesTheOld)
{
    Start("1 flags=10\n5 seqsize=4\n");
    for (bool flat : {false, true}) {
        auto factory = QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
        BE::IVideoFilterRef filter;
        factory->CreateVideoFilterOfKind(QDR::ImmutableString("KF.Fixture KF Main"), Zq::kVideoFilterKind_Effect,
                                         filter);
        ASSERT_TRUE(filter);
        KF(filter)->SetUpSequence(TickTime(0.0), 25);
        if (flat)
            KF(filter)->FlattenSequenceData();
        ClearLog();
        ASSERT_EQ(filter->SetSequenceData(std::vector<uint8_t>(6, 3)), 0);
        EXPECT_EQ(FilterCommands(), flat ? (Cmds{"6"}) : (Cmds{"8", "6"})) << flat;
        std::vector<uint8_t> bytes;
        ASSERT_EQ(filter->GetSequenceData(bytes), 0);
        EXPECT_EQ(bytes, std::vector<uint8_t>(6, 3)) << flat;
    }
}

// A clone starts with the source's data, flattened and rebuilt (6) before
// its first render; data too large to keep leaves the clone without any.
TEST_F(KFRenderTest, CloneCopiesTheSequenceData)
{
    Start("1 flags=10\n5 seqsize=12\n");
    KF()->SetUpSequence(TickTime(0.0), 25);
    ClearLog();
    BE::IVideoFilterRef clone = mFilter->Clone();
    EXPECT_EQ(FilterCommands(), (Cmds{"7", "6"}));
    ASSERT_TRUE(KF(clone)->GetSequenceHandle());
    EXPECT_NE(KF(clone)->GetSequenceHandle(), KF()->GetSequenceHandle());
    EXPECT_FALSE(KF(clone)->IsSequenceDataFlat());
    std::vector<uint8_t> bytes;
    ASSERT_EQ(clone->GetSequenceData(bytes), 0);
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(bytes[11], 11);
}

// The owners: a clip track item set before the owner sets the sequence up
// once, when the owner arrives.
TEST_F(KFRenderTest, SecondOwnerSetsTheSequenceUpOnce)
{
    fs::create_directories(mHome / "Preferences");
    ASSERT_EQ(BE::Initialize(), QDR::kSuccess);
    {
        Start();
        BE::Deprecated::IMediaInfoRef info(new betest::FakeMediaInfo(u"/media/source.mov", 2.0));
        std::vector<BE::IMediaRef> media;
        for (int32_t stream = 0; stream < 2; ++stream) {
            BE::IMediaRef m;
            ASSERT_EQ(BE::Deprecated::MediaFactory::CreateFileMedia(info, {}, {}, qelmediatypes::kFrameRate_VideoNTSC,
                                                                    false, false, -1, stream, m),
                      0);
            media.push_back(m);
        }
        auto master = BE::MasterClipFactory::CreateMasterClip(media, 109);
        auto sequence = BE::SequenceFactory::CreateSequence(
            u"Owners", qelmediatypes::kFrameRate_VideoNTSC, BE::FrameRect(0, 0, 720, 480),
            qelmediatypes::kPixelAspectRatio_Square, 0, qelmediatypes::kFrameRate_Audio48000, 1, {}, {}, true);
        auto editing = QDR::QueryInterfaceRef<BE::ISequenceEditing>(sequence);
        auto selection =
            BE::TrackItemSelectionFactory::CreateSelection(master, sequence->GetVideoFrameRate(), {}, false);
        auto executor = QDR::QueryInterfaceRef<BE::IActionExecutor>(sequence);
        ASSERT_EQ(executor->ExecuteAction(editing->CreateInsertSelectionAction(
                      selection, qelmediatypes::kTime_Zero, {}, {}, false, false, false, BE::kMediaType_Video)),
                  0);
        std::vector<BE::ITrackItemRef> items;
        sequence->GetTrackGroup(BE::kMediaType_Video)->GetTrack(0)->GetTrackItems(BE::kTrackItemList_Clips, items);
        ASSERT_EQ(items.size(), 1u);
        ClearLog();
        mFilter->SetClipTrackItem(BE::ObjectRef(items[0]));
        EXPECT_EQ(Count("5"), 0);
        mFilter->SetOwnerItem(BE::ObjectRef(static_cast<QDR::QDRUnknown*>(sequence.Get())));
        EXPECT_EQ(Count("5"), 1);
        EXPECT_TRUE(KF()->IsSequenceSetUp());
        mFilter->SetOwnerItem(BE::ObjectRef(static_cast<QDR::QDRUnknown*>(sequence.Get())));
        EXPECT_EQ(Count("5"), 1);
        // The set-up took the clip's layer size.
        EXPECT_EQ(KF()->GetRenderState().GetWidth(), 720u);
        mFilter = nullptr;
    }
    StopHost();
    BE::Shutdown();
}

} // namespace
