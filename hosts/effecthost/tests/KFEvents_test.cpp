// Effect events and custom UI through an effect loaded from disk: drawing
// contexts and their IDs, the event records the effect sees, the result
// mapping, the update-UI and user-changed-parameter commands, the idle
// broadcast and the layer hit test.
#include <cstring>
#include <sstream>

#include "BE/Backend.h"
#include "BE/Media.h"
#include "BE/Sequence.h"
#include "MediaDoubles.h"
#include "QDR/ClassFactory.h"
#include "QDR/IdleCountdownTimer.h"
#include "QDR/Listener.h"
#include "QDR/Station.h"
#include "effecthost/Catalogue.h"
#include "effecthost/EffectHost.h"
#include "effecthost/KFVideoFilter.h"
#include "effecthost/VideoFilterFactories.h"
#include "qelui/paintrig/PaintrigSuites.h"
#include "qelui/paintrig/RecordingSurface.h"
#include "tests/TestSupport.h"
#include "tests/ValueParam.h"

namespace {

using namespace fxtest;
using qelmediatypes::TickTime;

class KFEventsTest : public HostTest {
protected:
    void TearDown() override
    {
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
    Zq::KFVideoFilter* KF() const
    {
        return static_cast<Zq::KFVideoFilter*>(QDR::QueryInterfaceRef<Zq::IKFVideoFilter>(mFilter).Get_NoThrow());
    }
    std::vector<LogLine> Events() const
    {
        std::vector<LogLine> out;
        for (const auto& line : Commands())
            if (line.Get("cmd") == "15")
                out.push_back(line);
        return out;
    }
    int Count(const std::string& cmd) const
    {
        int n = 0;
        for (const auto& line : Commands())
            n += line.Get("cmd") == cmd;
        return n;
    }

    BE::IVideoFilterRef mFilter;
    Zq::MultiCompoundAction mActions;
};

// IDs count up from one process-wide counter and are never reused; an
// unknown ID is answered without calling the effect.
TEST_F(KFEventsTest, ContextsGetIDsThatAreNeverReused)
{
    Start();
    const int32_t first = Zq::PeekNextContextID();
    int32_t a = 0, b = 0, c = 0;
    ASSERT_EQ(KF()->NewContext(77, 2, &a, TickTime(0.0), mActions), 0);
    ASSERT_EQ(KF()->NewContext(78, 9, &b, TickTime(0.0), mActions), 0);
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, first + 1);
    auto events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Get("etype"), "0");
    EXPECT_EQ(events[0].Get("wintype"), "2");
    EXPECT_EQ(events[0].Get("winvalue"), "77");
    EXPECT_EQ(events[0].Get("magic"), "05EA771E");
    EXPECT_EQ(events[1].Get("wintype"), "-1"); // an unknown type
    EXPECT_EQ(KF()->ActivateContext(a, TickTime(0.0), mActions), 0);
    EXPECT_EQ(KF()->DeactivateContext(a, TickTime(0.0), mActions), 0);
    EXPECT_EQ(KF()->CloseContext(a, TickTime(0.0), mActions), 0);
    events = Events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[2].Get("etype"), "1");
    EXPECT_EQ(events[3].Get("etype"), "5");
    EXPECT_EQ(events[4].Get("etype"), "6");
    ASSERT_EQ(KF()->NewContext(1, 0, &c, TickTime(0.0), mActions), 0);
    EXPECT_EQ(c, first + 2);

    ClearLog();
    for (auto op :
         {&Zq::KFVideoFilter::CloseContext, &Zq::KFVideoFilter::ActivateContext, &Zq::KFVideoFilter::DeactivateContext})
        EXPECT_EQ((KF()->*op)(a, TickTime(0.0), mActions), Zq::kResultUnknownContext);
    EXPECT_EQ(KF()->DrawContext(a, {}, 0, TickTime(0.0), 0, mActions, nullptr, true), Zq::kResultUnknownContext);
    EXPECT_EQ(Count("15"), 0);
    EXPECT_EQ(KF()->CloseContext(b, TickTime(0.0), mActions), 0);
    EXPECT_EQ(KF()->CloseContext(c, TickTime(0.0), mActions), 0);
}

// A new-context event the effect fails registers nothing.
TEST_F(KFEventsTest, FailedNewContextRegistersNothing)
{
    Start("15 result=516\n");
    const int32_t next = Zq::PeekNextContextID();
    int32_t id = -5;
    EXPECT_EQ(KF()->NewContext(1, 0, &id, TickTime(0.0), mActions), Zq::kResultNotImplemented);
    EXPECT_EQ(id, -5);
    EXPECT_EQ(Zq::PeekNextContextID(), next);
    EXPECT_EQ(Count("15"), 1);
}

// The draw record: update rectangle cut to 16 bits, the area fields, the
// input flag without permission to draw, the private callback reference.
TEST_F(KFEventsTest, DrawRecords)
{
    Start();
    int32_t id = 0;
    ASSERT_EQ(KF()->NewContext(1, 0, &id, TickTime(0.0), mActions), 0);
    const struct {
        Zq::KFRect rect;
        int32_t area, index;
        bool draw;
        const char *data, *winidx, *areaOut, *ctrl, *title, *inflags;
    } cases[] = {
        {{1, 2, 70000, 40}, 0, 5, true, "1,2,4464,40,0", "0", "0", "0,0,0,0", "0,0,0,0", "0"},
        {{1, 2, 3, 4}, 2, 5, false, "1,2,3,4,0", "6", "2", "1,2,3,4", "0,0,0,0", "1"},
        {{-70000, 2, 3, 4}, 1, 0, true, "-4464,2,3,4,0", "1", "1", "0,0,0,0", "-4464,2,3,4", "0"},
        {{1, 2, 3, 4}, 7, 3, true, "1,2,3,4,0", "4", "0", "0,0,0,0", "0,0,0,0", "0"},
    };
    for (const auto& c : cases) {
        ClearLog();
        EXPECT_EQ(KF()->DrawContext(id, c.rect, c.area, TickTime(0.0), c.index, mActions, nullptr, c.draw), 0);
        const auto events = Events();
        ASSERT_EQ(events.size(), 1u);
        const LogLine& e = events[0];
        EXPECT_EQ(e.Get("etype"), "4");
        EXPECT_EQ(e.Get("data"), c.data);
        EXPECT_EQ(e.Get("winidx"), c.winidx);
        EXPECT_EQ(e.Get("area"), c.areaOut);
        EXPECT_EQ(e.Get("ctrl"), c.ctrl);
        EXPECT_EQ(e.Get("title"), c.title);
        EXPECT_EQ(e.Get("inflags"), c.inflags);
        EXPECT_EQ(e.Get("cb6"), "515");
        // The event runs on a private copy of the effect reference.
        std::ostringstream own;
        own << static_cast<void*>(KF()->EffectReference().AsProgPtr());
        EXPECT_NE(e.Get("cbref"), own.str());
        EXPECT_NE(e.Get("cbref"), "(nil)");
    }
    EXPECT_EQ(KF()->CloseContext(id, TickTime(0.0), mActions), 0);
}

TEST(KFEffectResults, MapToHostCodes)
{
    const struct {
        PF_Err in;
        QDR::Result out;
    } cases[] = {
        {0, 0},
        {4, int32_t(0xA00F0006)},
        {512, int32_t(0xA00F0001)},
        {513, int32_t(0xA00F0001)},
        {515, int32_t(0xA00F0001)},
        {516, int32_t(0xA00F0001)},
        {518, int32_t(0xA00F0001)},
        {1024, int32_t(0xA00F0001)},
        {1025, int32_t(0xA00F0001)},
        {1027, int32_t(0xA00F0001)},
        {1028, int32_t(0xA00F0001)},
        {514, int32_t(0xA0070015)},
        {517, int32_t(0xA00F0007)},
        {1026, int32_t(0xA00F0003)},
        {1, 0},
        {-1, 0},
        {519, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Zq::MapEffectResult(c.in), c.out) << c.in;
}

// Command 14 only for an effect with output flag 0x4000000.
TEST_F(KFEventsTest, UpdateParametersUIOnlyWhenAsked)
{
    Start();
    EXPECT_EQ(KF()->UpdateParametersUI(TickTime(0.0), false), 0);
    EXPECT_EQ(Count("14"), 0);
    mFilter = nullptr;
    StopHost();
    WriteScript("1 flags=4000000\n14 result=513\n");
    StartHost();
    Scan();
    auto factory = QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
    factory->CreateVideoFilterOfKind(QDR::ImmutableString("KF.Fixture KF Main"), Zq::kVideoFilterKind_Effect, mFilter);
    ASSERT_TRUE(mFilter);
    ClearLog();
    EXPECT_EQ(KF()->UpdateParametersUI(TickTime(0.0), true), Zq::kResultNotImplemented);
    EXPECT_EQ(Count("14"), 1);
}

// A user change of a supervised parameter sends 13 for it; the result of
// 13 is not passed on.
TEST_F(KFEventsTest, UserChangedParameterNotifiesSupervisedOnes)
{
    Start("4 cb=addslider cb=addsupervised\n13 result=7\n");
    ASSERT_EQ(mFilter->GetParameterCount(), 2);
    mFilter->SetLinkedItems({BE::ObjectRef(new ValueParam(1)), BE::ObjectRef(new ValueParam(2))});
    ClearLog();
    EXPECT_EQ(KF()->UserChangedParameter(TickTime(0.0), 0, mActions), 0);
    EXPECT_EQ(Count("13"), 0);
    EXPECT_EQ(KF()->UserChangedParameter(TickTime(0.0), 1, mActions), 0);
    ASSERT_EQ(Count("13"), 1);
    for (const auto& line : Commands()) {
        if (line.Get("cmd") == "13") {
            EXPECT_EQ(line.Get("changed"), "2");
        }
    }
}

class UpdateListener : public QDR::ObjectImpl<UpdateListener, QDR::ISafeListener> {
public:
    void HandleMessage(const QDR::Message& message) override
    {
        if (auto* update = dynamic_cast<const Zq::VideoFilterUpdateUIMessage*>(&message)) {
            ++received;
            records = update->GetRecords().size();
            filter = update->GetFilter().Get_NoThrow();
        }
    }
    int received = 0;
    size_t records = 99;
    QDR::QDRUnknown* filter = nullptr;
};

// The idle step broadcasts the pending changes, an empty list too.
TEST_F(KFEventsTest, IdleStepBroadcastsEvenWithoutChanges)
{
    Start();
    QDR::InterfaceRef<UpdateListener> listener(new UpdateListener());
    const QDR::StationID station(Zq::EffectHost::kVideoFilterNotifierStation);
    QDR::StationUtils::AddListener(station, static_cast<QDR::ISafeListener*>(listener.Get()));
    KF()->HandleMessage(QDR::IdleCountdownTimerMessage(KF()->GetIdleTimer().GetStationID()));
    QDR::StationUtils::RemoveListener(station, static_cast<QDR::ISafeListener*>(listener.Get()));
    EXPECT_EQ(listener->received, 1);
    EXPECT_EQ(listener->records, 0u);
    EXPECT_EQ(listener->filter, mFilter.Get_NoThrow());
}

// A point on the layer's right or bottom edge is inside.
TEST_F(KFEventsTest, PointsOnTheLayerEdgesAreInside)
{
    fs::create_directories(mHome / "Preferences");
    ASSERT_EQ(BE::Initialize(), QDR::kSuccess);
    {
        Start();
        auto fake = QDR::MakeObject<betest::FakeMediaInfo>(u"/media/source.mov", 2.0);
        BE::Deprecated::IMediaInfoRef info(fake.Get());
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
            u"Hits", qelmediatypes::kFrameRate_VideoNTSC, BE::FrameRect(0, 0, 720, 480),
            qelmediatypes::kPixelAspectRatio_DVNTSC, 0, qelmediatypes::kFrameRate_Audio48000, 1, {}, {}, true);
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
        mFilter->SetClipTrackItem(BE::ObjectRef(items[0]));
        mFilter->SetOwnerItem(BE::ObjectRef(static_cast<QDR::QDRUnknown*>(sequence.Get())));
        const Zq::KFRect view{0, 0, 720, 480};
        const struct {
            int32_t x, y;
            bool inside;
        } cases[] = {{720, 480, true},  {0, 0, true},      {360, 240, true},
                     {721, 240, false}, {360, 481, false}, {-1, 10, false}};
        for (const auto& c : cases)
            EXPECT_EQ(KF()->IsPointInsideLayer({c.x, c.y}, view, view, TickTime(0.0)), c.inside) << c.x << "," << c.y;
        mFilter = nullptr;
    }
    StopHost();
    BE::Shutdown();
}

// The click record as the effect sees it and as it comes back: positions
// sign-extended from 16 bits, only the modifiers 0x100 to 0x1000, flags 0
// or 1; copied back only after a successful send.
TEST_F(KFEventsTest, ClickRecordsBothWays)
{
    Start("15 handled=1 poke=1,99 poke=9,257\n");
    int32_t id = 0;
    ASSERT_EQ(KF()->NewContext(1, 0, &id, TickTime(0.0), mActions), 0);
    ClearLog();
    Zq::KFClickRecord click;
    click.when = 5;
    click.h = 0x1FFFF;
    click.v = 70000;
    click.clickCount = 2;
    click.modifiers = 0xFFFF;
    click.continuation[0] = 11;
    click.continuation[3] = 44;
    click.sendDrag = 5;
    EXPECT_TRUE(KF()->MouseDown(id, {1, 2, 3, 4}, 2, &click, TickTime(0.0), 0, mActions));
    auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Get("etype"), "2");
    EXPECT_EQ(events[0].Get("evu"), "5,-1,4464,2,7936,11,0,0,44,1");
    EXPECT_EQ(events[0].Get("winidx"), "1");
    EXPECT_EQ(events[0].Get("ctrl"), "1,2,3,4");
    EXPECT_EQ(click.h, 99);
    EXPECT_EQ(click.v, 4464);
    EXPECT_EQ(click.modifiers, 0x1F00);
    EXPECT_EQ(click.sendDrag, 1); // byte 1
    EXPECT_EQ(click.lastTime, 1); // byte 1 of the poked word
    // A failed send leaves the caller's record alone.
    WriteScript("15 result=516 poke=1,7\n");
    Zq::KFClickRecord kept;
    kept.h = 3;
    EXPECT_FALSE(KF()->MouseDown(id, {}, 0, &kept, TickTime(0.0), 0, mActions));
    EXPECT_EQ(kept.h, 3);
    // A drag no handle took goes to the effect as type 3; 0 whatever it says.
    ClearLog();
    EXPECT_EQ(KF()->MouseDrag(id, {}, 0, &kept, TickTime(0.0), 0, mActions, false), 0);
    events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Get("etype"), "3");
    // An unknown context: false, nothing sent.
    ClearLog();
    EXPECT_FALSE(KF()->MouseDown(id + 100, {}, 0, &kept, TickTime(0.0), 0, mActions));
    EXPECT_EQ(KF()->MouseDrag(id + 100, {}, 0, &kept, TickTime(0.0), 0, mActions, true), 0);
    EXPECT_EQ(Count("15"), 0);
    WriteScript("");
    EXPECT_EQ(KF()->CloseContext(id, TickTime(0.0), mActions), 0);
}

// Cursor, key and idle events; cursor numbers of 80 or more are 0 both ways.
TEST_F(KFEventsTest, CursorKeyAndIdleRecords)
{
    Start("15 poke=3,90\n");
    int32_t id = 0;
    ASSERT_EQ(KF()->NewContext(1, 0, &id, TickTime(0.0), mActions), 0);
    ClearLog();
    Zq::KFCursorRecord cursor;
    cursor.h = -3;
    cursor.v = 0x10005;
    cursor.modifiers = 0x1234;
    cursor.cursor = 85;
    EXPECT_EQ(KF()->AdjustCursor(id, {}, 0, &cursor, TickTime(0.0), 0, mActions), 0);
    auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Get("etype"), "9");
    EXPECT_EQ(events[0].Get("evu"), "-3,5,4608,0,0,0,0,0,0,0");
    EXPECT_EQ(cursor.cursor, 0); // the effect said 90
    WriteScript("15 poke=3,12\n");
    EXPECT_EQ(KF()->AdjustCursor(id, {}, 0, &cursor, TickTime(0.0), 0, mActions), 0);
    EXPECT_EQ(cursor.cursor, 12);

    WriteScript("");
    ClearLog();
    Zq::KFKeyRecord key;
    key.when = 9;
    key.h = 0x18000;
    key.keyCode = 65;
    key.modifiers = 0x100 | 0x80;
    EXPECT_EQ(KF()->KeyDown(id, &key, TickTime(0.0), mActions), 0);
    EXPECT_EQ(KF()->Idle(id, TickTime(0.0), mActions), 0);
    events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Get("etype"), "10");
    EXPECT_EQ(events[0].Get("evu"), "9,-32768,0,65,256,0,0,0,0,0");
    EXPECT_EQ(events[1].Get("etype"), "7");
    EXPECT_EQ(events[1].Get("evu"), "0,0,0,0,0,0,0,0,0,0");

    const int32_t unknown = id + 100;
    EXPECT_EQ(KF()->Idle(unknown, TickTime(0.0), mActions), Zq::kResultUnknownContext);
    EXPECT_EQ(KF()->KeyDown(unknown, &key, TickTime(0.0), mActions), Zq::kResultUnknownContext);
    EXPECT_EQ(KF()->AdjustCursor(unknown, {}, 0, &cursor, TickTime(0.0), 0, mActions), Zq::kResultUnknownContext);
    EXPECT_EQ(KF()->CloseContext(id, TickTime(0.0), mActions), 0);

    // The hit radius of the host's handles follows the view's zoom.
    KF()->SetHandleScale(2.0f);
    EXPECT_DOUBLE_EQ(KF()->GetHandleRadius(), 6.0);
}

// The host's handles get a click first; window type 2 never offers it to
// the point controls.
struct RecordingHandles : Zq::KFHostHandles {
    bool Offer(Hit hit, Zq::KFVideoFilter&, PF_ContextH, const Zq::KFClickRecord&, const TickTime&,
               Zq::MultiCompoundAction&) override
    {
        offered.push_back(hit);
        return hit == take;
    }
    std::vector<Hit> offered;
    Hit take = Hit::PointControls;
};

TEST_F(KFEventsTest, HostHandlesComeFirst)
{
    Start();
    RecordingHandles handles;
    Zq::SetKFHostHandles(&handles);
    int32_t plain = 0, typeTwo = 0;
    ASSERT_EQ(KF()->NewContext(1, 0, &plain, TickTime(0.0), mActions), 0);
    ASSERT_EQ(KF()->NewContext(1, 2, &typeTwo, TickTime(0.0), mActions), 0);
    using Hit = Zq::KFHostHandles::Hit;
    ClearLog();
    Zq::KFClickRecord click;
    // Taken by the point controls: the click still reaches the effect.
    EXPECT_TRUE(KF()->MouseDown(plain, {}, 0, &click, TickTime(0.0), 0, mActions));
    EXPECT_EQ(handles.offered, (std::vector<Hit>{Hit::Tangent, Hit::PointControls}));
    EXPECT_EQ(Count("15"), 1);
    KF()->ResetInteraction();
    // Window type 2: the point controls are skipped, the effect gets it.
    handles.offered.clear();
    ClearLog();
    EXPECT_FALSE(KF()->MouseDown(typeTwo, {}, 0, &click, TickTime(0.0), 0, mActions));
    EXPECT_EQ(handles.offered,
              (std::vector<Hit>{Hit::Tangent, Hit::Keyframe, Hit::Rotation, Hit::Scale, Hit::Position}));
    EXPECT_EQ(Count("15"), 1);
    // A tangent taken: nothing reaches the effect.
    handles.take = Hit::Tangent;
    ClearLog();
    EXPECT_TRUE(KF()->MouseDown(typeTwo, {}, 0, &click, TickTime(0.0), 0, mActions));
    EXPECT_EQ(Count("15"), 0);
    Zq::SetKFHostHandles(nullptr);
    KF()->ResetInteraction();
    EXPECT_EQ(KF()->CloseContext(plain, TickTime(0.0), mActions), 0);
    EXPECT_EQ(KF()->CloseContext(typeTwo, TickTime(0.0), mActions), 0);
}

// The motion effect chooses its cursor itself and never calls the effect.
TEST_F(KFEventsTest, MotionEffectCursorCallsNothing)
{
    WriteScript("");
    AddFixture("kfeffect_motion.kfx");
    StartHost();
    Scan();
    auto factory = QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
    factory->CreateVideoFilterOfKind(QDR::ImmutableString("KF.KSTV Motion"), Zq::kVideoFilterKind_Effect, mFilter);
    ASSERT_TRUE(mFilter);
    ClearLog();
    Zq::KFCursorRecord cursor;
    cursor.cursor = 7;
    EXPECT_EQ(KF()->AdjustCursor(12345, {}, 0, &cursor, TickTime(0.0), 0, mActions), 0);
    EXPECT_EQ(cursor.cursor, 0);
    EXPECT_EQ(Count("15"), 0);
}

// The safe areas are drawn into the context's drawing layer.
TEST_F(KFEventsTest, SafeAreasReachTheRecordingSurface)
{
    Start();
    ASSERT_EQ(paintrig::RegisterDrawingSuites(), 0);
    paintrig::RecordingSurface* surface = nullptr;
    auto draw = paintrig::MakeRecordingPaintrig(&surface);
    ASSERT_TRUE(surface);
    int32_t id = 0;
    ASSERT_EQ(KF()->NewContext(1, 0, &id, TickTime(0.0), mActions), 0);
    ASSERT_TRUE(Zq::SetContextDrawingReference(id, paintrig::ToDrawRef(draw.Get())));
    EXPECT_FALSE(Zq::SetContextDrawingReference(id + 1000, nullptr));
    KF()->SetLayerRects({0, 0, 720, 480}, {0, 0, 720, 480});
    Zq::AdornSafeAreasParams safe;
    safe.drawPrimary = true;
    safe.primaryWidthPercent = 10.0f;
    safe.primaryHeightPercent = 10.0f;
    EXPECT_EQ(KF()->DrawContext(id, {0, 0, 720, 480}, 0, TickTime(0.0), 0, mActions, nullptr, true), 0);
    EXPECT_TRUE(surface->GetCalls().empty());
    EXPECT_EQ(KF()->DrawContext(id, {0, 0, 720, 480}, 0, TickTime(0.0), 0, mActions, &safe, true), 0);
    EXPECT_FALSE(surface->GetCalls().empty());
    EXPECT_EQ(KF()->CloseContext(id, TickTime(0.0), mActions), 0);
}

} // namespace
