// The KF video filter: made from an effect file loaded from disk through the
// video filter factory, its interface table, its queries from the effect's
// declarations, instance numbers and callback IDs of filters and clones,
// the idle-timer listener and the owners it records.
#include "BE/Backend.h"
#include "BE/Media.h"
#include "BE/Sequence.h"
#include "Kvx/MediaTypes.h"
#include "MediaDoubles.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/Station.h"
#include "effecthost/Catalogue.h"
#include "effecthost/KFVideoFilter.h"
#include "effecthost/VideoFilterFactories.h"
#include "plugloader/CallbackInstanceID.h"
#include "tests/TestSupport.h"

namespace {

using namespace fxtest;

// A message type of the test's own, sent to a filter's station to show that the listener counts
// idle-timer messages and not whatever arrives there.
class OtherMessage : public QDR::MessageImpl<OtherMessage> {};

// Sets up a host that has scanned one effect file and hands out filters made from it. A test calls
// Start first, since MakeFilter and Module both look the effect up by its match name, and that
// name is known only after the scan.
class KFVideoFilterTest : public HostTest {
protected:
    // The script and the effect file are put in place before the host starts and scans, so the
    // scan finds the effect. An empty script writes no script file, and the effect then runs with
    // its defaults.
    void Start(const std::string& script = "")
    {
        if (!script.empty())
            WriteScript(script);
        AddFixture("kfeffect_main.kfx");
        StartHost();
        Scan();
    }
    // Each call asks the factory for a new filter of the same effect. Only the returned reference
    // tells whether one was made, so a test that depends on the filter asserts it first.
    BE::IVideoFilterRef MakeFilter()
    {
        auto factory = QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
        EXPECT_TRUE(factory);
        BE::IVideoFilterRef filter;
        factory->CreateVideoFilterOfKind(QDR::ImmutableString("KF.Fixture KF Main"), Zq::kVideoFilterKind_Effect,
                                         filter);
        return filter;
    }
    // Gives the concrete class behind the interface. The queried reference ends with this
    // function, so the pointer is borrowed: it stays valid only while the caller holds the filter.
    // A null interface pointer stays null through the cast.
    static Zq::KFVideoFilter* KF(const BE::IVideoFilterRef& filter)
    {
        auto kf = QDR::QueryInterfaceRef<Zq::IKFVideoFilter>(filter);
        return static_cast<Zq::KFVideoFilter*>(kf.Get_NoThrow());
    }
    // Finds the module by match name and queries it for its concrete class, which has the calls
    // that change its pixel formats and give its ID.
    Zq::KFVideoFilterModuleRef Module()
    {
        Zq::IVideoFilterModuleRef module = FindKFModule("KF.Fixture KF Main");
        return QDR::QueryInterfaceRef<Zq::KFVideoFilterModule>(module);
    }
    // Counts the logged effect commands whose "cmd" field equals the given text. The comparison is
    // on strings, so the number is passed as "1", and each match adds one through the bool.
    int CountCommand(const std::string& cmd) const
    {
        int n = 0;
        for (const auto& line : Commands())
            n += line.Get("cmd") == cmd;
        return n;
    }
};

// The whole road: a scanned effect file, the factory, the module's set-up
// and a filter that answers from the effect's own records.
TEST_F(KFVideoFilterTest, FactoryMakesAFilterOfTheEffectFileThatSetsItUpOnce)
{
    Start();
    auto filter = MakeFilter();
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->GetFilterKind(), 2);
    EXPECT_EQ(filter->GetMatchName(), QDR::ImmutableString("KF.Fixture KF Main"));
    EXPECT_EQ(N(filter->GetTitle()), "Fixture KF Effect");
    EXPECT_EQ(filter->GetParameterCount(), 0);
    EXPECT_EQ(CountCommand("1"), 1); // global set-up
    auto second = MakeFilter();
    ASSERT_TRUE(second);
    // The total is still 1 after the second filter, so both filters share the set-up the module
    // did for the first.
    EXPECT_EQ(CountCommand("1"), 1);

    // The effect reference names the module by its own ID.
    auto module = Module();
    ASSERT_TRUE(module);
    EXPECT_EQ(KF(filter)->GetEffectReference().GetModuleID(), module->GetModuleID());
    EXPECT_EQ(KF(second)->GetEffectReference().GetModuleID(), module->GetModuleID());
    // The input record points at the filter's own effect reference.
    EXPECT_EQ(KF(filter)->GetInData().GetInData()->effect_ref,
              const_cast<Zq::KFEffectReference&>(KF(filter)->GetEffectReference()).AsProgPtr());
}

TEST_F(KFVideoFilterTest, InterfaceTableGivesEachSubObject)
{
    Start();
    auto filter = MakeFilter();
    Zq::KFVideoFilter* kf = KF(filter);
    ASSERT_TRUE(kf);
    // The class has several base classes, so one object has a different address for each face.
    // Each row pairs an ID with the address a static_cast to that base gives; an answer with the
    // wrong base would succeed but fail the comparison. The QDRUnknown row fixes which face stands
    // for the object's identity.
    const struct {
        QDR::IID iid;
        void* face;
    } cases[] = {
        {BE::IVideoFilter::kIID, static_cast<Zq::VideoFilter*>(kf)},
        {Zq::kIID_IKFVideoFilter, static_cast<Zq::IKFVideoFilter*>(kf)},
        {Zq::kIID_HostVideoFilter, static_cast<Zq::VideoFilter*>(kf)},
        {QDR::IWeakReferenceCapable::kIID, static_cast<QDR::IWeakReferenceCapable*>(kf)},
        {QDR::ISafeListener::kIID, static_cast<QDR::ISafeListener*>(kf)},
        {BE::IPluginDependencyRegistry::kIID, static_cast<BE::IPluginDependencyRegistry*>(kf)},
        {BE::Deprecated::IPluginDependency::kIID, static_cast<BE::Deprecated::IPluginDependency*>(kf)},
        {BE::kIID_PluginDependencyRegistry, static_cast<BE::IPluginDependencyRegistry*>(kf)},
        {QDR::QDRUnknown::kIID, static_cast<Zq::VideoFilter*>(kf)},
    };
    for (const auto& c : cases) {
        void* out = nullptr;
        EXPECT_EQ(filter->QueryInterface(c.iid, &out), QDR::kSuccess);
        EXPECT_EQ(out, c.face);
        // A successful query adds a reference, which has to be given back here or the weak
        // reference below would never expire. The release goes through the filter's own pointer
        // because out is untyped, and it balances since all the faces share one count.
        if (out)
            static_cast<QDR::QDRUnknown*>(filter.Get_NoThrow())->Release();
    }
    // Starts as a non-null value so that the check below can tell that a failed query clears the
    // output and doesn't merely leave it alone.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(filter->QueryInterface(Kvx::detail::MakeGuid("01234567-89AB-CDEF-0123-456789ABCDEF"), &out),
              int32_t(0xA00A0001));
    EXPECT_EQ(out, nullptr);
    // Every face counts on the one record: a weak reference dies with the filter.
    QDR::WeakReference weak = kf->GetWeakReference();
    EXPECT_TRUE(weak.Upgrade());
    // Drops the last strong reference; the one from the Upgrade above ended with its statement.
    // From here on kf points to nothing and only the weak reference may be used.
    filter = nullptr;
    EXPECT_TRUE(weak.Expired());
    EXPECT_FALSE(weak.Upgrade());
}

TEST_F(KFVideoFilterTest, PixelFormatsOfAnEightBitArgbOnlyEffectBecomeBgra)
{
    Start();
    auto filter = MakeFilter();
    auto module = Module();
    ASSERT_TRUE(filter && module);
    using F = qelmediatypes::PixelFormat;
    // An empty declaration counts as 8-bit ARGB only and is offered as BGRA. As soon as a 32-bit
    // float format is declared, alone or beside the 8-bit one, the list is offered unchanged and
    // in its order.
    const struct {
        std::vector<F> declared, offered;
        bool eightBitOnly;
    } cases[] = {
        {{}, {Kvx::kPixelFormat_BGRA_4444_8u}, true},
        {{Kvx::kPixelFormat_ARGB_4444_8u}, {Kvx::kPixelFormat_BGRA_4444_8u}, true},
        {{Kvx::kPixelFormat_ARGB_4444_8u, Kvx::kPixelFormat_ARGB_4444_32f},
         {Kvx::kPixelFormat_ARGB_4444_8u, Kvx::kPixelFormat_ARGB_4444_32f},
         false},
        {{Kvx::kPixelFormat_ARGB_4444_32f}, {Kvx::kPixelFormat_ARGB_4444_32f}, false},
    };
    for (const auto& c : cases) {
        // The formats belong to the module, not the filter, so they outlive a loop turn. Without
        // this the second case would add to the formats of the first.
        module->ClearSupportedPixelFormats();
        for (F f : c.declared)
            module->AddSupportedPixelFormat(f);
        std::vector<F> out;
        filter->GetPixelFormats(out);
        EXPECT_EQ(out, c.offered) << c.declared.size();
        EXPECT_EQ(KF(filter)->IsModuleEightBitOnly(), c.eightBitOnly);
        // The filter still reports the list as declared, even where GetPixelFormats has replaced
        // ARGB with BGRA.
        EXPECT_EQ(KF(filter)->GetModulePixelFormats(), c.declared);
    }
    module->ClearSupportedPixelFormats();
}

// Each flag of the effect's global set-up answers one query.
TEST_F(KFVideoFilterTest, DeclaredFlagsAnswerTheQueries)
{
    // The script line begins with the command it applies to, here 1, the global set-up. It has to
    // be passed to Start because the flags are taken in when the module is set up, before the
    // filter is asked anything.
    Start("1 flags=8024 flags2=8000\n");
    auto filter = MakeFilter();
    ASSERT_TRUE(filter);
    EXPECT_TRUE(filter->VariesOverTime());
    EXPECT_TRUE(filter->HasOptionsDialog());
    EXPECT_TRUE(filter->ForbidsRenderClones());
    // Custom UI needs the registered UI record beside the flag.
    EXPECT_FALSE(KF(filter)->HasCustomUI());
    EXPECT_FALSE(filter->IsVelmarFilter());
    EXPECT_TRUE(filter->HasNoDialogRequest());
}

// The counterpart without a script: the same queries turn false, so the answers above come from
// the flags and aren't constants.
TEST_F(KFVideoFilterTest, NoFlagsAnswerFalse)
{
    Start();
    auto filter = MakeFilter();
    ASSERT_TRUE(filter);
    EXPECT_FALSE(filter->VariesOverTime());
    EXPECT_FALSE(filter->HasOptionsDialog());
    EXPECT_FALSE(filter->ForbidsRenderClones());
    EXPECT_FALSE(KF(filter)->HasCustomUI());
}

TEST_F(KFVideoFilterTest, ClonesTakeTheNextNumberAndKeepTheSourcesCallbackID)
{
    Start();
    auto first = MakeFilter();
    auto second = MakeFilter();
    ASSERT_TRUE(first && second);
    // Numbers run on from one filter to the next: if the first is n, the second is n + 1 and the
    // clone below n + 2.
    EXPECT_EQ(second->GetInstanceNumber(), first->GetInstanceNumber() + 1);
    EXPECT_EQ(KF(first)->GetEffectReference().GetInstanceSerial(), first->GetInstanceNumber());

    // Set before cloning so that the clone has something to carry over. The second rectangle is
    // the render rectangle, whose left edge of 5 is looked for in the clone.
    KF(first)->SetLayerRects({1, 2, 3, 4}, {5, 6, 7, 8});
    auto clone = first->Clone();
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetInstanceNumber(), second->GetInstanceNumber() + 1);
    const auto& ref = KF(clone)->GetEffectReference();
    // The clone has its own instance number, n + 2, but its effect reference keeps the serial n of
    // the source. The two numbers must not be taken for one another.
    EXPECT_EQ(ref.GetInstanceSerial(), first->GetInstanceNumber());
    // Copied by value, because the ID is still needed after the clone and the source, with their
    // effect references, are gone.
    const int32_t id = KF(first)->GetEffectReference().GetPluginID();
    EXPECT_NE(id, 0);
    EXPECT_EQ(ref.GetPluginID(), id);
    EXPECT_EQ(ref.GetRenderRect().left, 5);
    EXPECT_EQ(clone->GetMatchName(), first->GetMatchName());
    // A clone's input record has to point at the clone's own effect reference. A pointer copied
    // over from the source would lead to the wrong filter, and to freed memory once the source is
    // gone.
    EXPECT_EQ(KF(clone)->GetInData().GetInData()->effect_ref, const_cast<Zq::KFEffectReference&>(ref).AsProgPtr());

    // The ID resolves to the source; a clone going leaves it in the map.
    auto resolved = Zq::GetRefFromCallbackInstanceID(id);
    EXPECT_TRUE(QDR::IsSameObject(resolved.Get_NoThrow(), first.Get_NoThrow()));
    // The resolved reference is a strong one. If it were kept, setting first to null would not end
    // the source and the ID would still resolve at the end.
    resolved = nullptr;
    clone = nullptr;
    EXPECT_TRUE(Zq::GetRefFromCallbackInstanceID(id));
    first = nullptr;
    EXPECT_FALSE(Zq::GetRefFromCallbackInstanceID(id));
}

TEST_F(KFVideoFilterTest, IdleTimerMessageReachesTheFilterAndOthersDoNot)
{
    Start();
    auto filter = MakeFilter();
    Zq::KFVideoFilter* kf = KF(filter);
    ASSERT_TRUE(kf);
    EXPECT_EQ(kf->GetIdleTimer().GetDuration(), 10u);
    const QDR::StationID station = kf->GetIdleTimer().GetStationID();
    QDR::StationUtils::BroadcastMessage(station, OtherMessage());
    EXPECT_EQ(kf->GetIdleCount(), 0);
    QDR::StationUtils::BroadcastMessage(station, QDR::IdleCountdownTimerMessage(station));
    EXPECT_EQ(kf->GetIdleCount(), 1);
    // A clone listens on its own timer.
    auto clone = filter->Clone();
    // The message names the first filter's station but is broadcast on the clone's. Only the clone
    // counts it, so the station it's sent on decides who hears it. The clone's count of 1 also
    // shows that it didn't inherit the source's count.
    QDR::StationUtils::BroadcastMessage(KF(clone)->GetIdleTimer().GetStationID(),
                                        QDR::IdleCountdownTimerMessage(station));
    EXPECT_EQ(kf->GetIdleCount(), 1);
    EXPECT_EQ(KF(clone)->GetIdleCount(), 1);
}

TEST_F(KFVideoFilterTest, StationIsRegisteredOnFirstUse)
{
    Start();
    auto filter = MakeFilter();
    // The name is asked for before the registry is checked, since asking for it is the first use
    // that registers the station.
    QDR::StationID name = KF(filter)->GetStationName();
    EXPECT_EQ(name, QDR::StationID("Zq.KFFilterStation"));
    EXPECT_TRUE(QDR::StationRegistry::IsRegistered(name));
}

TEST_F(KFVideoFilterTest, ClassFactoryMakesAFilterWithoutModule)
{
    Start();
    // Made straight from its class ID, the filter has no module behind it. Queries that need the
    // module throw, while those with a fixed answer or a default still work.
    auto made = QDR::CreateClassInstanceRef<BE::IVideoFilter>(Zq::kKFVideoFilterClassID);
    ASSERT_TRUE(made);
    EXPECT_THROW(made->GetMatchName(), QDR::NullInterfaceException);
    EXPECT_THROW(made->VariesOverTime(), QDR::NullInterfaceException);
    // Parameter queries answer their defaults without a list.
    EXPECT_EQ(made->GetParameterCount(), 0);
    EXPECT_FALSE(made->GetParameterObject(0));
    EXPECT_EQ(made->GetFilterKind(), 2);
    EXPECT_TRUE(made->Reserved41());
    EXPECT_FALSE(made->WantsSquarePixels());
}

// Adds a running backend and a real sequence with one clip, for the tests in which a filter
// records its owners.
class KFVideoFilterOwnerTest : public KFVideoFilterTest {
protected:
    void SetUp() override
    {
        KFVideoFilterTest::SetUp();
        // The directory is made after the base set-up and before the backend is initialised, so it
        // exists by the time the backend starts.
        fs::create_directories(mHome / "Preferences");
        ASSERT_EQ(BE::Initialize(), QDR::kSuccess);
    }
    void TearDown() override
    {
        // The references are dropped before the shutdown so that no backend object held here
        // outlives the backend. The base class is torn down last, in the reverse order of SetUp.
        mItem = nullptr;
        mSequence = nullptr;
        mMaster = nullptr;
        BE::Shutdown();
        KFVideoFilterTest::TearDown();
    }
    // Builds the chain a clip needs: media from a fake info record, a master clip over it, a
    // sequence, and an insert that puts the clip on a video track. The results go into members
    // because ASSERT macros need a function that returns void; a failure ends this helper, not the
    // test that called it.
    void MakeClipItem()
    {
        BE::Deprecated::IMediaInfoRef info(new betest::FakeMediaInfo(u"/media/source.mov", 2.0));
        std::vector<BE::IMediaRef> media;
        BE::IMediaRef m;
        ASSERT_EQ(BE::Deprecated::MediaFactory::CreateFileMedia(info, {}, {}, qelmediatypes::kFrameRate_VideoNTSC,
                                                                false, false, -1, 0, m),
                  0);
        media.push_back(m);
        mMaster = BE::MasterClipFactory::CreateMasterClip(media, 109);
        mSequence = BE::SequenceFactory::CreateSequence(
            u"Owners", qelmediatypes::kFrameRate_VideoNTSC, BE::FrameRect(0, 0, 640, 480),
            qelmediatypes::kPixelAspectRatio_Square, 0, qelmediatypes::kFrameRate_Audio48000, 1, {}, {}, true);
        auto editing = QDR::QueryInterfaceRef<BE::ISequenceEditing>(mSequence);
        auto selection =
            BE::TrackItemSelectionFactory::CreateSelection(mMaster, mSequence->GetVideoFrameRate(), {}, false);
        // Edits are made in two steps on two interfaces of the same sequence: one creates the
        // insert action, the other executes it. The track has no clip until the action is
        // executed.
        auto executor = QDR::QueryInterfaceRef<BE::IActionExecutor>(mSequence);
        ASSERT_EQ(executor->ExecuteAction(editing->CreateInsertSelectionAction(
                      selection, qelmediatypes::kTime_Zero, {}, {}, false, false, false, BE::kMediaType_Video)),
                  0);
        std::vector<BE::ITrackItemRef> items;
        mSequence->GetTrackGroup(BE::kMediaType_Video)->GetTrack(0)->GetTrackItems(BE::kTrackItemList_Clips, items);
        ASSERT_FALSE(items.empty());
        mItem = QDR::QueryInterfaceRef<BE::IClipTrackItem>(items[0]);
        ASSERT_TRUE(mItem);
    }
    // These are strong references, which keep the objects alive while the filter holds them only
    // weakly.
    BE::IMasterClipRef mMaster;
    BE::ISequenceRef mSequence;
    BE::IClipTrackItemRef mItem;
};

TEST_F(KFVideoFilterOwnerTest, ClipTrackItemBeforeOwnerRecordsBothWeakly)
{
    Start();
    MakeClipItem();
    auto filter = MakeFilter();
    ASSERT_TRUE(filter);
    EXPECT_FALSE(filter->GetOwnerItem());
    EXPECT_FALSE(filter->GetClipTrackItem());
    // Without a clip track item a rerender request does nothing.
    EXPECT_NO_THROW(KF(filter)->RequestRerender(qelmediatypes::kTime_Zero));
    filter->SetClipTrackItem(BE::ObjectRef(mItem));
    EXPECT_NO_THROW(KF(filter)->RequestRerender(qelmediatypes::kTime_Zero));
    // Setting the clip track item leaves the owner empty; the two are recorded by separate calls.
    EXPECT_FALSE(filter->GetOwnerItem());
    filter->SetOwnerItem(BE::ObjectRef(mSequence));
    EXPECT_TRUE(QDR::IsSameObject(filter->GetOwnerItem().Get_NoThrow(), mSequence.Get_NoThrow()));
    EXPECT_TRUE(QDR::IsSameObject(filter->GetClipTrackItem().Get_NoThrow(), mItem.Get_NoThrow()));
    // Held weakly: the sequence going leaves no owner.
    auto clone = filter->Clone();
    EXPECT_TRUE(clone->GetOwnerItem());
    // All three references have to go, since any of them could keep the sequence alive. The clone
    // was made while the owner was set, so it shows that a copied owner is held weakly too.
    mItem = nullptr;
    mSequence = nullptr;
    mMaster = nullptr;
    EXPECT_FALSE(filter->GetOwnerItem());
    EXPECT_FALSE(clone->GetOwnerItem());
}

} // namespace
