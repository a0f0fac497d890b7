// Marker callbacks over a real sequence with markers and DVD markers, the
// timeline object's marker owner and its cutlist provider.
#include <cstring>

#include "BE/Sequence.h"
#include "QDR/Exceptions.h"
#include "plugloader/MarkerCallbackHandler.h"
#include "plugloader/TimelineSuiteObject.h"
#include "tests/TestSupport.h"
#include "zq/MarkerHelpers.h"

namespace {

using namespace qelmediatypes;
using Zq::MarkerCallbackHandler;
using Zq::MarkerCallbackHandlerRef;
using zereviz::UTF16String;

BE::ISequenceRef MakeSequence(FrameRate rate = kFrameRate_VideoPAL)
{
    return BE::SequenceFactory::CreateSequence(u"Seq", rate, BE::FrameRect{0, 0, 720, 576}, PixelAspectRatio(),
                                               kFieldType_Progressive, kFrameRate_Audio48000,
                                               Kvx::kAudioChannelType_Stereo, nullptr, nullptr, false);
}

// The ASSERT macros need a void function, and a failure leaves only this helper: the calling test
// runs on.
void Do(const BE::IActionRef& action)
{
    ASSERT_TRUE(action);
    ASSERT_EQ(action->Do(), QDR::kSuccess);
}

BE::IMarkersRef MarkersOf(const BE::ISequenceRef& sequence)
{
    return QDR::QueryInterfaceRef<BE::IMarkerOwner>(sequence)->GetMarkers();
}

// Markers enter the sequence through an action that is run at once. The returned reference lets a
// test edit or remove the marker later.
BE::IMarkerRef AddMarker(const BE::ISequenceRef& sequence, const UTF16String& name, TickTime start, TickTime duration,
                         const UTF16String& comment)
{
    BE::IMarkerRef marker = BE::MarkerFactory::CreateMarker(name, start, duration, 1.0, kTime_Zero, comment);
    Do(MarkersOf(sequence)->CreateAddMarkerAction(marker));
    return marker;
}

BE::IDVDMarkerRef AddDVDMarker(const BE::ISequenceRef& sequence, const UTF16String& name, TickTime time, int32_t type)
{
    BE::IDVDMarkerRef marker = BE::MarkerFactory::CreateDVDMarker(name, time, type);
    Do(QDR::QueryInterfaceRef<BE::ISequenceDVDMarkers>(sequence)->GetDVDMarkers()->CreateAddDVDMarkerAction(marker));
    return marker;
}

// An empty value still sets the property, which is what makes the fixture's first marker a
// chapter.
void SetText(const BE::IMarkerRef& marker, const char* key, const UTF16String& value)
{
    Do(QDR::QueryInterfaceRef<BE::IMarkerPropertyActions>(marker)->CreateSetValueAction(
        BE::Key(key), BE::SerializeableValue<UTF16String>(value)));
}

// One answer read from an output of 8 bytes that start as 0xAA.
struct Output {
    // Eight bytes hold the widest answers, a 64-bit tick count or a text pointer. The 0xAA fill
    // tells a written zero from an output that was never touched.
    unsigned char bytes[8];
    Output() { std::memset(bytes, 0xAA, sizeof bytes); }
    const char* Text() const
    {
        // Copied out because a byte array promises no alignment for a pointer. The text itself is
        // not owned by Output.
        const char* p;
        std::memcpy(&p, bytes, sizeof p);
        return p;
    }
    int32_t Int() const
    {
        int32_t v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    // The low word comes first: words 5 and 1 make 4294967296 + 5 = 4294967301.
    int64_t Ticks() const
    {
        uint32_t w[2];
        std::memcpy(w, bytes, sizeof w);
        return int64_t(uint64_t(w[0]) | uint64_t(w[1]) << 32);
    }
    // Looks at the first and last byte of the upper half, which a 64-bit write of zero would have
    // cleared.
    bool UpperUntouched() const { return bytes[4] == 0xAA && bytes[7] == 0xAA; }
};

Output Ask(MarkerCallbackHandler& handler, void* marker, int code)
{
    Output out;
    handler.GetMarkerDataCallback(marker, code, out.bytes);
    return out;
}

// Gives each test one sequence with a chapter marker at 1 s, a plain marker at 2 s and a DVD
// marker at 3 s, and a handler on it. The handler builds its list at the first walk, so a test may
// still add markers before that.
class MarkerCallbacks : public plugtest::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        mSequence = MakeSequence();
        // An old-style chapter marker (any chapter text counts), no own name.
        mChapter = AddMarker(mSequence, u"", TickTime(1.0), TickTime(0.5), u"");
        SetText(mChapter, "Zq.SequenceMarker.Chapter", u"");
        SetText(mChapter, "Zq.Marker.TextName", u"Intro");
        SetText(mChapter, "Zq.SequenceMarker.URL", u"http://example.test/a");
        SetText(mChapter, "Zq.SequenceMarker.Target", u"main");
        mPlain = AddMarker(mSequence, u"Beat", TickTime(2.0), kTime_Zero, u"a note");
        // The stop point is the type that is answered as 2; the other two types are set later in
        // DataOfEachCode.
        mDVD = AddDVDMarker(mSequence, u"", TickTime(3.0), BE::DVDMarkerTypes::kDVDMarkerType_StopPoint);
        mHandler = QDR::MakeObject<MarkerCallbackHandler>();
        mHandler->Init(QDR::QueryInterfaceRef<BE::IMarkerOwner>(mSequence));
    }

    BE::ISequenceRef mSequence;
    BE::IMarkerRef mChapter, mPlain;
    BE::IDVDMarkerRef mDVD;
    MarkerCallbackHandlerRef mHandler;
};

// Markers in the owner's order, then DVD markers, then the no-marker handle.
TEST_F(MarkerCallbacks, WalkListsMarkersThenDVDMarkers)
{
    void* first = mHandler->GetFirstMarker();
    ASSERT_NE(first, MarkerCallbackHandler::NoMarker());
    void* second = mHandler->GetNextMarker(first);
    void* third = mHandler->GetNextMarker(second);
    ASSERT_NE(third, MarkerCallbackHandler::NoMarker());
    EXPECT_EQ(mHandler->GetNextMarker(third), MarkerCallbackHandler::NoMarker());
    // The walk keeps no position in the handler: asking for the first marker again gives the same
    // handle, and each step depends only on the handle passed in.
    EXPECT_EQ(mHandler->GetFirstMarker(), first);

    EXPECT_EQ(Ask(*mHandler, first, Zq::kMarkerData_Type).Int(), 1); // chapter with empty text
    EXPECT_EQ(Ask(*mHandler, second, Zq::kMarkerData_Type).Int(), 0);
    EXPECT_EQ(Ask(*mHandler, third, Zq::kMarkerData_Type).Int(), 1); // DVD marker

    // The end handle is a value of its own and not null. Both are accepted as input and end the
    // walk.
    for (void* bad : {static_cast<void*>(nullptr), MarkerCallbackHandler::NoMarker()})
        EXPECT_EQ(mHandler->GetNextMarker(bad), MarkerCallbackHandler::NoMarker());

    // A handle of another handler is not an entry of this one.
    auto other = QDR::MakeObject<MarkerCallbackHandler>();
    // Both handlers list the same markers of the same owner, yet each accepts only the handles it
    // gave out itself.
    other->Init(QDR::QueryInterfaceRef<BE::IMarkerOwner>(mSequence));
    void* foreign = other->GetFirstMarker();
    EXPECT_EQ(mHandler->GetNextMarker(foreign), MarkerCallbackHandler::NoMarker());
    Output untouched = Ask(*mHandler, foreign, Zq::kMarkerData_Time);
    // A foreign handle leaves the output unwritten, unlike a removed marker's handle, which is
    // answered with 0.
    EXPECT_EQ(untouched.Int(), int32_t(0xAAAAAAAA));
}

TEST_F(MarkerCallbacks, DataOfEachCode)
{
    void* chapter = mHandler->GetFirstMarker();
    void* plain = mHandler->GetNextMarker(chapter);
    void* dvd = mHandler->GetNextMarker(plain);

    struct TextCase {
        void* marker;
        int code;
        const char* expected; // null: the output stays 0
    };
    // Empty text of an ordinary marker is answered as a null pointer, as with the chapter's
    // comment, while the DVD marker's empty name comes back as an empty string. The Name row of
    // the chapter shows the fallback to its text name.
    const TextCase texts[] = {
        {chapter, Zq::kMarkerData_Comment, nullptr},
        {chapter, Zq::kMarkerData_Chapter, "Intro"},
        {chapter, Zq::kMarkerData_URL, "http://example.test/a"},
        {chapter, Zq::kMarkerData_Target, "main"},
        {chapter, Zq::kMarkerData_Name, "Intro"}, // empty own name: the text name
        {plain, Zq::kMarkerData_Comment, "a note"},
        {plain, Zq::kMarkerData_Chapter, nullptr},
        {plain, Zq::kMarkerData_URL, nullptr},
        {plain, Zq::kMarkerData_Name, "Beat"},
        {dvd, Zq::kMarkerData_Name, ""}, // a DVD name is answered even when empty
        {dvd, Zq::kMarkerData_Comment, nullptr},
    };
    for (const TextCase& c : texts) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " entry " << c.marker);
        Output out = Ask(*mHandler, c.marker, c.code);
        // The output started as 0xAA bytes, so a null pointer here proves that the callback
        // cleared it.
        if (!c.expected)
            EXPECT_EQ(out.Text(), nullptr);
        else {
            ASSERT_NE(out.Text(), nullptr);
            EXPECT_STREQ(out.Text(), c.expected);
        }
    }

    struct TickCase {
        void* marker;
        int code;
        int64_t expected;
    };
    // The expected values go through the same TickTime conversion as the fixture's markers, so
    // exact equality holds without a tolerance.
    const TickCase ticks[] = {
        {chapter, Zq::kMarkerData_Time, TickTime(1.0).GetTicks()},
        {chapter, Zq::kMarkerData_Duration, TickTime(0.5).GetTicks()},
        {plain, Zq::kMarkerData_Time, TickTime(2.0).GetTicks()},
        {dvd, Zq::kMarkerData_Time, TickTime(3.0).GetTicks()},
        {dvd, Zq::kMarkerData_Duration, 0}, // no duration: the whole 64 bits cleared
    };
    for (const TickCase& c : ticks)
        EXPECT_EQ(Ask(*mHandler, c.marker, c.code).Ticks(), c.expected) << "code " << c.code;

    // 32-bit answers write 32 bits and no more.
    struct IntCase {
        void* marker;
        int code;
        int32_t expected;
    };
    // An ordinary marker answers 0 for the DVD type, the same number as a main menu, so a caller
    // must look elsewhere to tell them apart. An unknown code such as 99 also clears 32 bits and
    // does not leave the output alone.
    const IntCase ints[] = {
        {dvd, Zq::kMarkerData_DVDType, 2},
        {chapter, Zq::kMarkerData_DVDType, 0},
        {plain, 99, 0},
    };
    for (const IntCase& c : ints) {
        Output out = Ask(*mHandler, c.marker, c.code);
        EXPECT_EQ(out.Int(), c.expected) << "code " << c.code;
        EXPECT_TRUE(out.UpperUntouched()) << "code " << c.code;
    }

    // The DVD types map to 0, 1 and 2.
    for (auto [type, expected] : {std::pair{BE::DVDMarkerTypes::kDVDMarkerType_MainMenu, 0},
                                  std::pair{BE::DVDMarkerTypes::kDVDMarkerType_Scene, 1}}) {
        // The type is changed on the live marker while the handle stays the same, so the answer
        // must come from the marker at the time of the call and not from a copy made with the
        // list.
        Do(mDVD->CreateSetDVDMarkerTypeAction(type));
        EXPECT_EQ(Ask(*mHandler, dvd, Zq::kMarkerData_DVDType).Int(), expected);
    }

    // A null output is ignored.
    mHandler->GetMarkerDataCallback(chapter, Zq::kMarkerData_Name, nullptr);
}

// The list is built once: later markers are not seen; removed ones answer 0.
TEST_F(MarkerCallbacks, ListIsBuiltOnce)
{
    // The first call builds the list; the three handles are kept to be used after the sequence has
    // changed.
    void* chapter = mHandler->GetFirstMarker();
    void* plain = mHandler->GetNextMarker(chapter);
    void* dvd = mHandler->GetNextMarker(plain);
    // At 0.2 s this marker starts before all the others, but neither the start nor the end of the
    // walk changes.
    AddMarker(mSequence, u"Late", TickTime(0.2), kTime_Zero, u"");
    EXPECT_EQ(mHandler->GetFirstMarker(), chapter);
    EXPECT_EQ(mHandler->GetNextMarker(dvd), MarkerCallbackHandler::NoMarker());

    Do(MarkersOf(mSequence)->CreateRemoveMarkerAction(mPlain));
    Do(QDR::QueryInterfaceRef<BE::ISequenceDVDMarkers>(mSequence)->GetDVDMarkers()->CreateRemoveDVDMarkerAction(mDVD));
    // The test's own references go too, so that nothing here keeps the removed markers alive and
    // the handler has to answer for entries without a marker.
    mPlain = nullptr;
    mDVD = nullptr;
    EXPECT_EQ(Ask(*mHandler, plain, Zq::kMarkerData_Time).Ticks(), 0);
    EXPECT_EQ(Ask(*mHandler, plain, Zq::kMarkerData_Name).Text(), nullptr);
    // Null here means the marker is gone; while it lived, its empty name was answered as an empty
    // string.
    EXPECT_EQ(Ask(*mHandler, dvd, Zq::kMarkerData_Name).Text(), nullptr);
    // The type still tells the two kinds apart after removal, so it does not depend on a live
    // marker: 1 for the DVD entry, 0 for the plain one.
    EXPECT_EQ(Ask(*mHandler, dvd, Zq::kMarkerData_Type).Int(), 1);
    EXPECT_EQ(Ask(*mHandler, plain, Zq::kMarkerData_Type).Int(), 0);
}

TEST_F(MarkerCallbacks, FrameIsOnMarkerForItsOwnFrameOnly)
{
    auto sequence = MakeSequence(kFrameRate_VideoPAL);
    // PAL has 25 frames a second, so 2 s from frame 10 covers 50 frames. Only frame 10 counts,
    // since the duration plays no part.
    AddMarker(sequence, u"Long", TickTime(10, kFrameRate_VideoPAL), TickTime(2.0), u"");
    auto handler = QDR::MakeObject<MarkerCallbackHandler>();
    handler->Init(QDR::QueryInterfaceRef<BE::IMarkerOwner>(sequence));
    EXPECT_FALSE(handler->FrameIsOnMarker(9));
    EXPECT_TRUE(handler->FrameIsOnMarker(10));
    EXPECT_FALSE(handler->FrameIsOnMarker(11)); // still inside the marker's span
}

// An owner without weak references, for Init's refusal.
class StrongOwner final : public QDR::ObjectImpl<StrongOwner, BE::IMarkerOwner> {
public:
    BE::IMarkersRef GetMarkers() override { return mMarkers; }
    BE::IMarkersRef mMarkers = BE::MarkerFactory::CreateMarkers();
};

TEST_F(MarkerCallbacks, AbsentOwner)
{
    auto empty = QDR::MakeObject<MarkerCallbackHandler>();
    // A null owner is accepted and leaves the handler without one; its calls then answer with the
    // end handle or false and do not throw.
    empty->Init(nullptr);
    EXPECT_FALSE(empty->GetMarkerOwner());
    EXPECT_EQ(empty->GetFirstMarker(), MarkerCallbackHandler::NoMarker());
    EXPECT_FALSE(empty->FrameIsOnMarker(0));

    QDR::InterfaceRef<StrongOwner> strong(new StrongOwner());
    // The handler refers to its owner weakly, so an owner that cannot give a weak reference is
    // refused with an exception and not held strongly.
    EXPECT_THROW(empty->Init(strong), QDR::NullInterfaceException);

    // A sequence without markers leaves the list empty: the next call looks again.
    auto bare = MakeSequence();
    auto handler = QDR::MakeObject<MarkerCallbackHandler>();
    handler->Init(QDR::QueryInterfaceRef<BE::IMarkerOwner>(bare));
    EXPECT_TRUE(handler->GetMarkerOwner());
    EXPECT_EQ(handler->GetFirstMarker(), MarkerCallbackHandler::NoMarker());
    // Starts at frame 0, the frame asked about again below once the sequence is gone.
    AddMarker(bare, u"Now", kTime_Zero, kTime_Zero, u"");
    EXPECT_NE(handler->GetFirstMarker(), MarkerCallbackHandler::NoMarker());

    // This was the last strong reference. The list had already been built with one marker, yet the
    // walk and the frame test must both answer as if there were none.
    bare = nullptr;
    EXPECT_FALSE(handler->GetMarkerOwner());
    EXPECT_EQ(handler->GetFirstMarker(), MarkerCallbackHandler::NoMarker());
    EXPECT_FALSE(handler->FrameIsOnMarker(0));
}

TEST_F(MarkerCallbacks, QueryInterfaceAnswersItsOwnIDs)
{
    // A successful query adds a reference, which each Release gives back. The count of 1 at the
    // end shows that the refused query added none.
    void* out = nullptr;
    EXPECT_EQ(mHandler->QueryInterface(Zq::kIID_MarkerCallbackHandler, &out), QDR::kSuccess);
    static_cast<QDR::QDRUnknown*>(out)->Release();
    EXPECT_EQ(mHandler->QueryInterface(QDR::QDRUnknown::kIID, &out), QDR::kSuccess);
    static_cast<QDR::QDRUnknown*>(out)->Release();
    EXPECT_EQ(mHandler->QueryInterface(QDR::IWeakReferenceCapable::kIID, &out), int32_t(0xA00A0001));
    EXPECT_EQ(mHandler->GetRefCount(), 1u);
}

// ---- the timeline object's marker owner and cutlist provider

TEST_F(MarkerCallbacks, TimelineObjectMakesHandlerForItsSequence)
{
    auto object = QDR::MakeObject<Zq::TimelineSuiteObject>();
    // With neither a sequence nor an owner there is nothing to make a handler for, and the result
    // is empty.
    EXPECT_FALSE(object->GetMarkerCallbackHandler());

    object->SetSequence(mSequence);
    MarkerCallbackHandlerRef handler = object->GetMarkerCallbackHandler();
    ASSERT_TRUE(handler);
    EXPECT_TRUE(handler->GetMarkerOwner() == QDR::QueryInterfaceRef<BE::IMarkerOwner>(mSequence));
    // The handler is made at the first request and kept, so marker handles from an earlier call
    // stay usable with it.
    EXPECT_TRUE(object->GetMarkerCallbackHandler() == handler);

    // Each owner given makes a new handler; an empty one gives a handler
    // without owner.
    auto other = MakeSequence();
    object->SetMarkerOwner(QDR::QueryInterfaceRef<BE::IMarkerOwner>(other));
    MarkerCallbackHandlerRef replaced = object->GetMarkerCallbackHandler();
    EXPECT_FALSE(replaced == handler);
    EXPECT_TRUE(replaced->GetMarkerOwner() == QDR::QueryInterfaceRef<BE::IMarkerOwner>(other));
    // The object still has its sequence, but the ownerless handler is stored and counts as
    // present, so no new one is made from the sequence.
    object->SetMarkerOwner(nullptr);
    ASSERT_TRUE(object->GetMarkerCallbackHandler());
    EXPECT_FALSE(object->GetMarkerCallbackHandler()->GetMarkerOwner());
    EXPECT_EQ(object->GetMarkerCallbackHandler()->GetFirstMarker(), MarkerCallbackHandler::NoMarker());
}

// Has no behaviour of its own; the test only compares its identity.
class Provider final : public QDR::ObjectImpl<Provider, Kvx::IRenderableCutlistProvider> {};

// A video track group that is also a cutlist provider.
class ProvidingGroup final : public QDR::ObjectImpl<ProvidingGroup, BE::ITrackGroup, Kvx::IRenderableCutlistProvider> {
public:
    BE::MediaType GetMediaType() override { return BE::kMediaType_Video; }
    uint32_t GetTrackCount() override { return 0; }
    BE::ITrackRef GetTrack(uint32_t) override { return {}; }
    void GetTracks(std::vector<BE::ITrackRef>& out) override { out.clear(); }
    TickTime GetDuration() override { return kTime_Zero; }
};

// A sequence whose video renderable provides a cutlist; it records the
// media types asked for.
class ProvidingSequence final : public QDR::ObjectImpl<ProvidingSequence, BE::ISequence, QDR::IWeakReferenceCapable> {
public:
    UTF16String GetName() override { return u"S"; }
    BE::IActionRef CreateSetNameAction(const UTF16String&) override { return {}; }
    QDR::GUID GetID() override { return {}; }
    BE::ITrackGroupRef GetTrackGroup(BE::MediaType type) override
    {
        // Recorded so that the test can tell both that the fallback ran and that a stored provider
        // kept it from running.
        asked.push_back(type);
        return type == BE::kMediaType_Video ? BE::ITrackGroupRef(group.Get()) : BE::ITrackGroupRef();
    }
    // Differs from the NTSC rate given with the stored provider later, so the test can see which
    // of the two is in force.
    FrameRate GetVideoFrameRate() override { return kFrameRate_VideoPAL; }
    BE::FrameRect GetFrameRect() override { return {}; }
    PixelAspectRatio GetPixelAspectRatio() override { return {}; }
    FieldType GetFieldType() override { return kFieldType_Progressive; }
    FrameRate GetAudioFrameRate() override { return kFrameRate_Audio48000; }
    Kvx::AudioChannelType GetAudioChannelType() override { return Kvx::kAudioChannelType_Stereo; }
    int32_t GetTimeDisplay() override { return 0; }
    TickTime GetStartTime() override { return kTime_Zero; }
    TickTime GetEndTime() override { return kTime_Zero; }
    QDR::Result Reserved17() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved18() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved19() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved20() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved21() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved22() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved23() override { return QDR::kResultNotSupported; }
    BE::ISequenceRef Clone() override { return {}; }

    // Kept as a member so that every request returns the same group and its identity can be
    // compared.
    QDR::InterfaceRef<ProvidingGroup> group = QDR::MakeObject<ProvidingGroup>();
    std::vector<BE::MediaType> asked;
};

TEST_F(MarkerCallbacks, CutlistProviderFallsBackToTheVideoRenderable)
{
    auto object = QDR::MakeObject<Zq::TimelineSuiteObject>();
    EXPECT_FALSE(object->GetCutlistProvider());

    // The model's own video track group is no cutlist provider.
    object->SetSequence(mSequence);
    EXPECT_FALSE(object->GetCutlistProvider());

    // This local must outlive the calls below, because the timeline object holds the sequence only
    // weakly. That is also why the class offers weak references.
    auto sequence = QDR::MakeObject<ProvidingSequence>();
    object->SetSequence(sequence);
    auto provider = object->GetCutlistProvider();
    ASSERT_TRUE(provider);
    EXPECT_TRUE(provider == QDR::QueryInterfaceRef<Kvx::IRenderableCutlistProvider>(sequence->group));
    // One request, for video alone: the fallback does not try other media types.
    ASSERT_EQ(sequence->asked.size(), 1u);
    EXPECT_EQ(sequence->asked[0], BE::kMediaType_Video);

    // A stored provider comes first, and sets the rate.
    QDR::InterfaceRef<Provider> stored(new Provider());
    object->SetCutlistProvider(stored, kFrameRate_VideoNTSC);
    EXPECT_TRUE(object->GetCutlistProvider() == stored);
    // The NTSC rate has replaced the PAL rate that SetSequence took from the sequence.
    EXPECT_EQ(object->GetFrameRate(), kFrameRate_VideoNTSC);
    // Still one request, so the stored provider was returned without asking the sequence.
    EXPECT_EQ(sequence->asked.size(), 1u);
}

} // namespace
