// The timeline suite object and the timeline callbacks of piSuites.
#include "BE/Backend.h"
#include "plugloader/CallbackInstanceID.h"
#include "plugloader/PlugLoader.h"
#include "plugloader/SDKConversions.h"
#include "plugloader/TimelineSuiteObject.h"
#include "tests/TestSupport.h"

namespace {

using namespace plugtest;
using namespace qelmediatypes;

// Runs each test with the loader started and calls the timeline callbacks through the suite
// record, as a plug-in would, passing integer IDs instead of objects.
class TimelineTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // The home must exist before the loader starts, and TearDown undoes the two in reverse
        // order.
        TempHomeTest::SetUp();
        Zq::PlugLoader::Initialize();
        auto* t = Zq::GetPluginSuitePtr()->timelineFuncs;
        // The table holds its slots under one general type, so each must be cast back to its real
        // signature before it is called.
        mWorkArea = reinterpret_cast<piTimelineGetWorkAreaProc>(t->slot[kTimelineSlot_GetWorkArea]);
        mTimebase = reinterpret_cast<piTimelineGetTimebaseProc>(t->slot[kTimelineSlot_GetTimebase]);
        mEditLine = reinterpret_cast<piTimelineGetEditLineProc>(t->slot[kTimelineSlot_GetEditLine]);
    }
    void TearDown() override
    {
        Zq::PlugLoader::Shutdown();
        TempHomeTest::TearDown();
    }
    static BE::ISequenceRef Sequence(FrameRate rate)
    {
        return BE::SequenceFactory::CreateSequence(u"Seq", rate, BE::FrameRect{0, 0, 720, 480}, PixelAspectRatio(),
                                                   kFieldType_Progressive, kFrameRate_Audio48000,
                                                   Kvx::kAudioChannelType_Stereo, nullptr, nullptr, false);
    }
    static void SetTime(const BE::ISequenceRef& sequence, const BE::Key& key, TickTime time)
    {
        // The edit line and work points are properties of the sequence, reached through its
        // property map and stored as a 64-bit tick count.
        auto map = QDR::QueryInterfaceRef<BE::IPropertyMap>(sequence);
        map->SetValue(key, BE::SerializeableValue<int64_t>(time.GetTicks()), false);
    }
    // A registered timeline object for the sequence.
    int Register(const QDR::InterfaceRef<Zq::TimelineSuiteObject>& object)
    {
        // The ID does not keep the object alive; the caller must hold its own reference for as
        // long as the ID is to answer.
        return Zq::CreateUniqueCallbackInstanceID(QDR::QueryInterfaceRef<QDR::QDRUnknown>(object.Get()));
    }

    piTimelineGetWorkAreaProc mWorkArea = nullptr;
    piTimelineGetTimebaseProc mTimebase = nullptr;
    piTimelineGetEditLineProc mEditLine = nullptr;
};

TEST_F(TimelineTest, NewObject)
{
    auto object = QDR::MakeObject<Zq::TimelineSuiteObject>();
    EXPECT_EQ(object->GetCallingContext(), 0);
    EXPECT_EQ(object->GetImporterTrackIndex(), 0xFFFFFFFFu);
    EXPECT_FALSE(object->GetSequence());
}

// The edit line at frame 10: 10010 units at NTSC (30000/1001), 10 at 25 fps.
TEST_F(TimelineTest, EditLineInLegacyUnits)
{
    // An NTSC frame lasts 1001 units of 1/30000 second, so ten frames make 10 * 1001 = 10010. At
    // 25 fps a frame is one unit, so ten stay 10.
    for (auto [rate, expected] : {std::pair{kFrameRate_VideoNTSC, 10010}, std::pair{kFrameRate_VideoPAL, 10}}) {
        auto sequence = Sequence(rate);
        SetTime(sequence, BE::kSequenceEditLine, TickTime(10, rate));
        auto object = QDR::MakeObject<Zq::TimelineSuiteObject>();
        object->SetSequence(sequence);
        const int id = Register(object);
        EXPECT_EQ(mEditLine(id), expected);
        // Neither output can properly be -1, so a callback that wrote nothing would fail the
        // comparisons below.
        int32_t scale = -1, size = -1;
        mTimebase(id, &scale, &size);
        const TDB_TimeRecord record = Zq::ConvertFrameRateToTDB(rate);
        EXPECT_EQ(scale, int32_t(record.scale));
        EXPECT_EQ(size, record.sampleSize);
    }
}

// An in point without an out point writes the in point and 0.
TEST_F(TimelineTest, WorkAreaWithoutOutPoint)
{
    auto sequence = Sequence(kFrameRate_VideoPAL);
    SetTime(sequence, BE::kSequenceWorkInPoint, TickTime(4, kFrameRate_VideoPAL));
    auto object = QDR::MakeObject<Zq::TimelineSuiteObject>();
    object->SetSequence(sequence);
    const int id = Register(object);
    // Starting from -1 proves that the 0 in out is written by the callback and not left over.
    int32_t in = -1, out = -1;
    EXPECT_EQ(mWorkArea(id, &in, &out), 0);
    EXPECT_EQ(in, 4);
    EXPECT_EQ(out, 0);
    // A live timeline without an edit line answers 0, which keeps it apart from the -1 of an
    // absent one.
    EXPECT_EQ(mEditLine(id), 0); // no edit line set
}

// Released objects and ID 0 answer as absent.
TEST_F(TimelineTest, AbsentTimelines)
{
    auto sequence = Sequence(kFrameRate_VideoPAL);
    auto object = QDR::MakeObject<Zq::TimelineSuiteObject>();
    object->SetSequence(sequence);
    const int id = Register(object);
    // This drops the only reference to the object while the sequence stays alive, so the failures
    // below come from the object alone.
    object = nullptr;
    int32_t in = 7, out = 7;
    EXPECT_EQ(mWorkArea(id, &in, &out), -1);
    // A failed work area call leaves the caller's values as they were.
    EXPECT_EQ(in, 7);
    EXPECT_EQ(mEditLine(id), -1);
    int32_t scale = 7, size = 7;
    // This callback returns nothing, so it reports an absent timeline by writing zeros, unlike the
    // work area call.
    mTimebase(0, &scale, &size);
    EXPECT_EQ(scale, 0);
    EXPECT_EQ(size, 0);

    // An empty sequence keeps the rate; a dead sequence answers as none.
    auto kept = QDR::MakeObject<Zq::TimelineSuiteObject>();
    kept->SetSequence(sequence);
    kept->SetSequence(nullptr);
    // The rate is remembered from the earlier SetSequence call, so it outlasts the sequence being
    // cleared.
    EXPECT_EQ(kept->GetFrameRate(), kFrameRate_VideoPAL);
    // The sequence is set again so that the next step tests its release and not the null set
    // above.
    kept->SetSequence(sequence);
    // The object holds the sequence only weakly: once this last reference goes, GetSequence must
    // come back empty.
    sequence = nullptr;
    EXPECT_FALSE(kept->GetSequence());
}

} // namespace
