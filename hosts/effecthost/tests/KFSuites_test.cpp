// The suites KF effects acquire: the registered tables (stubs, empty slots,
// the two utility versions), the once-only registration that stops at a
// refusal, the legacy utility slots and the service suites' answers.
#include <cstdio>
#include <cstring>

#include "BE/Backend.h"
#include "BE/Media.h"
#include "BE/Project.h"
#include "BE/Sequence.h"
#include "plugloader/CallbackInstanceID.h"
#include "FrameKit/FrameKit.h"
#include "HoneybellSupport/HoneybellSupport.h"
#include "Kvx/MediaTypes.h"
#include "Memory/Memory.h"
#include "MediaDoubles.h"
#include "QDR/ClassFactory.h"
#include "effecthost/Catalogue.h"
#include "effecthost/KFParameterList.h"
#include "effecthost/KFSuites.h"
#include "effecthost/KFEffectReference.h"
#include "effecthost/KFVideoFilter.h"
#include "effecthost/KFVideoFilterFactory.h"
#include "zq/EffectType.h"
#include "effecthost/VideoFilterFactories.h"
#include "plugloader/PlugLoader.h"
#include "qelui/ui/SystemColors.h"
#include "sdk/KFSuites.h"
#include "sdk/PiSuites.h"
#include "tests/TestSupport.h"

namespace {

using namespace fxtest;
using Slot = void (*)();
using Stub = PF_Err (*)(void*, void*, void*, void*);

// Gives null when the suite is refused, so callers assert on the result before indexing it. The
// suite is released before the table is returned, so the tests rely on the table keeping its
// address and contents after the release.
const Slot* Acquire(const char* name, int version)
{
    const void* table = nullptr;
    HBBasicSuite* basic = Zq::HoneybellSupport::SDKCallback_GetSPBasicSuite();
    if (basic->AcquireSuite(name, version, &table) != 0)
        return nullptr;
    basic->ReleaseSuite(name, version);
    return static_cast<const Slot*>(table);
}

// Neither the slot's range nor its signature is checked: F must match the function that really
// sits there, and an empty slot comes back as a null function pointer that must not be called.
template <class F>
F As(const Slot* table, int slot)
{
    return reinterpret_cast<F>(table[slot]);
}

class KFSuitesTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        StartHost();
    }
    void TearDown() override
    {
        // The refusal counter and the system colours are set through free functions, not through
        // the fixture, so they would carry over into the next test unless put back here.
        Zq::HoneybellSupport::RefuseRegistrationForTest(0);
        qelui::ResetSystemColorsForTest();
        HostTest::TearDown();
    }
};

// Every registered suite by name and version: stubs answer 515 (or 0) to
// null arguments, empty slots are null.
TEST_F(KFSuitesTest, RegisteredTablesHaveTheirStubsAndEmptySlots)
{
    // The lists hold slot indices. For version 6 of the application suite, slots 3 and 5 to 10
    // must answer PF_Err_NOT_IMPLEMENTED and slots 1 and 4 PF_Err_NONE; its working slots 0 and 2
    // are left out here and called in ServiceSuiteAnswers.
    const struct {
        const char* name;
        int version;
        std::vector<int> notImplemented, zero, empty;
    } cases[] = {
        {kPFAppSuite, 6, {3, 5, 6, 7, 8, 9, 10}, {1, 4}, {}},
        {kPFPathQuerySuite, 1, {0, 1, 2, 3}, {}, {}},
        {kPFPathDataSuite, 1, {0, 5, 10}, {}, {}},
        {kPFParamUtilsSuite, 2, {1, 2, 9}, {}, {}},
        {kPFAdvAppSuite, 1, {0, 1, 2, 3, 4, 7}, {5, 6}, {8, 9}},
        {kPFAdvItemSuite, 1, {0, 4}, {}, {}},
        {kPFAdvTimeSuite, 1, {0, 3}, {}, {}},
        {kKFGPMemorySuite, 1, {0, 7}, {}, {}},
        {kKFGPStreamSuite, 4, {0, 19}, {}, {}},
        {kKFGPKeyframeSuite, 1, {0, 15}, {}, {}},
        {kKFGPEffectSuite, 1, {0, 15}, {}, {}},
        {kKFGPUtilitySuite, 3, {0, 8}, {}, {}},
        {kKFGPPFInterfaceSuite, 1, {0, 4}, {}, {}},
        {kKFGPPersistentDataSuite, 3, {0, 16}, {}, {17}},
        {kKFGPProjSuite, 8, {2, 5, 7, 13}, {}, {}},
        {kPFPixelFormatSuite, 1, {2, 3}, {}, {}},
    };
    for (const auto& c : cases) {
        const Slot* table = Acquire(c.name, c.version);
        ASSERT_TRUE(table) << c.name;
        // Each slot is called with four null pointers whatever its real parameters are, so a slot
        // may be listed here only if it answers without reading through them.
        for (int slot : c.notImplemented)
            EXPECT_EQ(As<Stub>(table, slot)(nullptr, nullptr, nullptr, nullptr), PF_Err_NOT_IMPLEMENTED)
                << c.name << " " << slot;
        for (int slot : c.zero)
            EXPECT_EQ(As<Stub>(table, slot)(nullptr, nullptr, nullptr, nullptr), PF_Err_NONE) << c.name << " " << slot;
        // Empty slots are compared and not called, since calling a null function pointer would
        // crash the test.
        for (int slot : c.empty)
            EXPECT_EQ(table[slot], nullptr) << c.name << " " << slot;
    }
    // The utility suite: one slot at version 1, four at 2, slot 0 shared.
    const Slot* v1 = Acquire(kPFUtilitySuite, 1);
    const Slot* v2 = Acquire(kPFUtilitySuite, 2);
    ASSERT_TRUE(v1 && v2);
    // The two versions are separate tables, yet the function in slot 0 is the same one, so an
    // effect gets the same answer there from either version.
    EXPECT_NE(v1, v2);
    EXPECT_EQ(v1[0], v2[0]);
    EXPECT_EQ(Zq::GetEffectSuiteSlotCount(kPFUtilitySuite, 1), 1u);
    EXPECT_EQ(Zq::GetEffectSuiteSlotCount(kPFUtilitySuite, 2), 4u);
    // The counts agree with the highest slots called above: 20 slots end at index 19 for the
    // stream suite, and 11 end at index 10 for the application suite.
    EXPECT_EQ(Zq::GetEffectSuiteSlotCount(kKFGPStreamSuite, 4), 20u);
    EXPECT_EQ(Zq::GetEffectSuiteSlotCount(kPFAppSuite, 6), 11u);
}

// The pixel suites: Iterate8 with its empty fifth slot, the World suite
// making, naming and disposing a world, and the Blur suite's zero slot.
TEST_F(KFSuitesTest, PixelSuites)
{
    const Slot* iterate = Acquire(kPFIterate8Suite, 1);
    const Slot* world = Acquire(kPFWorldSuite, 2);
    const Slot* blur = Acquire(kFLTBlurSuite, 1);
    ASSERT_TRUE(iterate && world && blur);
    EXPECT_EQ(Zq::GetEffectSuiteSlotCount(kPFIterate8Suite, 1), 5u);
    EXPECT_EQ(iterate[4], nullptr);
    EXPECT_EQ(Zq::GetEffectSuiteSlotCount(kPFWorldSuite, 2), 3u);
    EXPECT_EQ(Zq::GetEffectSuiteSlotCount(kFLTBlurSuite, 1), 4u);
    EXPECT_EQ(As<Stub>(blur, 1)(nullptr, nullptr, nullptr, nullptr), PF_Err_NONE);

    Zq::KFEffectReference ref;
    // The definition starts zeroed, so the width of 8 checked below can only have been filled in
    // by the call that makes the world.
    PF_LayerDef w{};
    using NewWorld = PF_Err (*)(PF_ProgPtr, int32_t, int32_t, int32_t, int32_t, PF_LayerDef*);
    using Format = PF_Err (*)(const PF_LayerDef*, uint32_t*);
    using Dispose = PF_Err (*)(PF_ProgPtr, PF_LayerDef*);
    // Only the low byte of the flags asks for a clear.
    ASSERT_EQ(As<NewWorld>(world, 0)(ref.AsProgPtr(), 8, 4, 0x100, 0, &w), PF_Err_NONE);
    EXPECT_EQ(w.width, 8);
    uint32_t format = 0;
    EXPECT_EQ(As<Format>(world, 2)(&w, &format), PF_Err_NONE);
    // The format code is compared as bytes in memory order, so 'a' has to be the first byte
    // whatever number the four make as an integer.
    EXPECT_EQ(std::memcmp(&format, "argb", 4), 0);
    // Disposal comes last because the format query above still needs a live world.
    EXPECT_EQ(As<Dispose>(world, 1)(ref.AsProgPtr(), &w), PF_Err_NONE);
}

// A refusal stops the registration (1) and the next call starts from the
// first suite; after a success nothing is registered again.
TEST_F(KFSuitesTest, RegistrationStopsAtARefusalAndHappensOnce)
{
    // The reset is needed because a registration that has already succeeded makes
    // RegisterEffectSuites return 0 without registering anything, and the refusal set next would
    // never be met.
    Zq::ResetEffectSuitesForTest();
    // The argument counts registration calls from 1, so four calls go through and the fifth is
    // refused, which leaves the set half registered.
    Zq::HoneybellSupport::RefuseRegistrationForTest(5);
    EXPECT_EQ(Zq::RegisterEffectSuites(), 1);
    // The first call of the next round is refused: it started again there.
    Zq::HoneybellSupport::RefuseRegistrationForTest(1);
    EXPECT_EQ(Zq::RegisterEffectSuites(), 1);
    // One call past the whole set is never reached.
    Zq::HoneybellSupport::RefuseRegistrationForTest(int32_t(Zq::GetEffectSuiteRegistrationCount()) + 1);
    EXPECT_EQ(Zq::RegisterEffectSuites(), 0);
    // Refusing the very next call would turn the result into 1 if anything were registered again,
    // so 0 proves that the finished registration is skipped.
    Zq::HoneybellSupport::RefuseRegistrationForTest(1);
    EXPECT_EQ(Zq::RegisterEffectSuites(), 0);
}

TEST_F(KFSuitesTest, LegacyUtilitySlotsReadBack)
{
    piSuites* suites = Zq::GetPluginSuitePtr();
    ASSERT_TRUE(suites && suites->utilFuncs);
    // Both slots are tested for null first because the next lines call them directly, as functions
    // without arguments that return an int32_t.
    ASSERT_TRUE(suites->utilFuncs->slot[4] && suites->utilFuncs->slot[5]);
    EXPECT_EQ(reinterpret_cast<int32_t (*)()>(suites->utilFuncs->slot[4])(), -1);
    EXPECT_EQ(reinterpret_cast<int32_t (*)()>(suites->utilFuncs->slot[5])(), 0);
}

// The handle suite and its utility slots; sizes of 2^32 or more refused.
TEST_F(KFSuitesTest, HandleSuite)
{
    const Slot* t = Acquire(kPFHandleSuite, 2);
    ASSERT_TRUE(t);
    auto newHandle = As<PF_HostNewHandleFunc>(t, 0);
    auto lock = As<PF_HostLockHandleFunc>(t, 1);
    auto unlock = As<PF_HostUnlockHandleFunc>(t, 2);
    auto dispose = As<PF_HostDisposeHandleFunc>(t, 3);
    auto size = As<PF_GetHandleSizeSuiteFunc>(t, 4);
    auto resize = As<PF_ResizeHandleSuiteFunc>(t, 5);
    // Both sizes are needed. Cut to 32 bits, 2^32 becomes 0 and 2^32 + 16 becomes 16, and the
    // second would pass for an ordinary small request if the size were narrowed before the check.
    EXPECT_EQ(newHandle(uint64_t(1) << 32), nullptr);
    EXPECT_EQ(newHandle((uint64_t(1) << 32) + 16), nullptr);
    PF_Handle h = newHandle(16);
    ASSERT_TRUE(h);
    EXPECT_EQ(size(h), 16u);
    EXPECT_EQ(size(nullptr), 0u);
    // Resize takes the address of the handle, not the handle itself, and a null address is
    // refused.
    EXPECT_EQ(resize(8, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(resize(uint64_t(1) << 32, &h), PF_Err_BAD_CALLBACK_PARAM);
    // The refused resize must leave the handle usable at its old size, so this still reads 16
    // before the accepted resize to 40.
    EXPECT_EQ(size(h), 16u);
    EXPECT_EQ(resize(40, &h), 0);
    EXPECT_EQ(size(h), 40u);
    void* block = lock(h);
    // A handle is a pointer to the block's address, so locking returns what the handle points at.
    // The address is read after the resize, which may have moved the block.
    EXPECT_EQ(block, *reinterpret_cast<void**>(h));
    // The count is read between lock and unlock, where exactly one lock is outstanding.
    EXPECT_EQ(CwlTestGetHandleLockCount(reinterpret_cast<CwlHandle>(h)), 1);
    unlock(h);
    // A null handle is harmless in all three calls: lock gives null, while unlock and dispose
    // simply return.
    EXPECT_EQ(lock(nullptr), nullptr);
    unlock(nullptr);
    dispose(nullptr);
    dispose(h);
    // The same functions sit in the utility table.
    Zq::KFInData in;
    // The pointers are cast to Slot because the two tables declare them with different types.
    // Since the functions are identical, a handle made through one table can be resized or
    // disposed of through the other.
    EXPECT_EQ(reinterpret_cast<Slot>(in.GetUtilityCallbacks()->host_new_handle), t[0]);
    EXPECT_EQ(reinterpret_cast<Slot>(in.GetUtilityCallbacks()->host_resize_handle), t[5]);
}

// The answers of the service suites for an effect reference of a real
// effect (its module) and for one without a module.
TEST_F(KFSuitesTest, ServiceSuiteAnswers)
{
    WriteScript("");
    AddFixture("kfeffect_main.kfx");
    Scan();
    auto factory = QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
    BE::IVideoFilterRef filter;
    factory->CreateVideoFilterOfKind(QDR::ImmutableString("KF.Fixture KF Main"), Zq::kVideoFilterKind_Effect, filter);
    ASSERT_TRUE(filter);
    // The cast from interface to implementation holds because the filter was created as an effect
    // of this host. The query's own reference ends with this statement, so kf and the reference
    // taken from it live only as long as filter does.
    auto* kf = static_cast<Zq::KFVideoFilter*>(QDR::QueryInterfaceRef<Zq::IKFVideoFilter>(filter).Get_NoThrow());
    PF_ProgPtr ref = kf->EffectReference().AsProgPtr();
    Zq::KFEffectReference orphan; // no module, no parameters
    PF_ProgPtr none = orphan.AsProgPtr();
    // Memory of the right size and alignment without the markers.
    alignas(Zq::KFEffectReference) unsigned char junk[sizeof(Zq::KFEffectReference)] = {};
    // The block is aligned and large enough, so a call given it can look for the markers without
    // reading out of bounds; the zeros there must make it fail.
    PF_ProgPtr bad = reinterpret_cast<PF_ProgPtr>(junk);

    // Pixel formats: slot 0 adds, slot 1 empties even an empty list.
    const Slot* pf = Acquire(kPFPixelFormatSuite, 1);
    ASSERT_TRUE(pf);
    // Effects name pixel formats by SDK code while the filter reports the host's own formats, so
    // the value is converted here and compared in host form below.
    const uint32_t bgra = FK::BEToSDKPixelFormat(Kvx::kPixelFormat_BGRA_4444_8u);
    EXPECT_EQ(As<PF_AddSupportedPixelFormatFunc>(pf, 0)(bad, bgra), PF_Err_BAD_CALLBACK_PARAM);
    // A stray pointer that is not even aligned is refused without being read.
    EXPECT_EQ(As<PF_AddSupportedPixelFormatFunc>(pf, 0)(reinterpret_cast<PF_ProgPtr>(junk + 1), bgra),
              PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(As<PF_AddSupportedPixelFormatFunc>(pf, 0)(ref, bgra), 0);
    std::vector<qelmediatypes::PixelFormat> formats;
    filter->GetPixelFormats(formats);
    EXPECT_EQ(formats, (std::vector<qelmediatypes::PixelFormat>{Kvx::kPixelFormat_BGRA_4444_8u}));
    // One listed format makes this false even though it is itself an 8-bit one; emptying the list
    // below turns the answer to true.
    EXPECT_FALSE(kf->IsModuleEightBitOnly());
    EXPECT_EQ(As<PF_ClearSupportedPixelFormatsFunc>(pf, 1)(ref), 0);
    EXPECT_TRUE(kf->IsModuleEightBitOnly());
    EXPECT_EQ(As<PF_ClearSupportedPixelFormatsFunc>(pf, 1)(ref), 0);
    EXPECT_EQ(As<PF_GetPixelFormatFunc>(pf, 4)(nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    uint8_t pixel[16] = {};
    EXPECT_EQ(As<PF_GetPixelOfFormatFunc>(pf, 6)(bgra, pixel), 0);
    // The buffer was zeroed, so 255 in the first byte must have been written by the call.
    EXPECT_EQ(pixel[0], 255);

    // Group values and cache-on-load without a module: 0, nothing changed.
    const Slot* group = Acquire(kPFGroupParamSuite, 1);
    const Slot* cache = Acquire(kPFCacheOnLoadSuite, 1);
    ASSERT_TRUE(group && cache);
    // A reference without a module is still a valid reference and is accepted quietly, whereas the
    // block without markers is refused by the same slot on the next line.
    EXPECT_EQ(As<PF_SetGroupValueFunc>(group, 0)(none, 1, 2), 0);
    EXPECT_EQ(As<PF_SetGroupValueFunc>(group, 0)(bad, 1, 2), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(As<PF_SetCacheOnLoadFunc>(cache, 0)(none, 0), 0);

    // The background frame: none set gives null and -1.
    const Slot* background = Acquire(kPFBackgroundFrameSuite, 1);
    ASSERT_TRUE(background);
    // Both outputs start with values the call must replace: a non-null pointer that is never
    // followed, and 7. Otherwise null and -1 could be mistaken for leftovers.
    PF_LayerDef* world = reinterpret_cast<PF_LayerDef*>(1);
    int32_t mode = 7;
    EXPECT_EQ(As<PF_GetBackgroundFrameFunc>(background, 1)(ref, &world, &mode), 0);
    EXPECT_EQ(world, nullptr);
    EXPECT_EQ(mode, -1);
    // The mode is added with the SDK's format code but looked up by the host format's
    // four-character code, so this also covers the conversion between the two.
    EXPECT_EQ(As<PF_AddBackgroundTransferModeFunc>(background, 0)(ref, 3, bgra), 0);
    EXPECT_TRUE(filter->SupportsTransferMode(3, int32_t(Kvx::kPixelFormat_BGRA_4444_8u.GetFourCC())));

    // The utility suite.
    const Slot* util = Acquire(kPFUtilitySuite, 2);
    ASSERT_TRUE(util);
    int32_t id = 0;
    EXPECT_EQ(As<PF_GetFilterInstanceIDFunc>(util, 0)(ref, &id), 0);
    EXPECT_EQ(id, filter->GetInstanceNumber());
    EXPECT_EQ(As<PF_GetFilterInstanceIDFunc>(util, 0)(ref, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    double speed = 0;
    EXPECT_EQ(As<PF_GetClipSpeedFunc>(util, 2)(bad, &speed), PF_Err_BAD_CALLBACK_PARAM);

    // Custom UI: the drawing reference of a context; a null context is refused.
    const Slot* ui = Acquire(kPFEffectCustomUISuite, 1);
    ASSERT_TRUE(ui);
    PF_Context context{};
    // The context's own address serves as a recognisable value: the suite only has to hand back
    // the stored pointer. The context is passed as a pointer to a pointer, hence contextPtr.
    context.drawingReference = &context;
    PF_Context* contextPtr = &context;
    void* drawing = nullptr;
    EXPECT_EQ(As<PF_GetDrawingReferenceFunc>(ui, 0)(&contextPtr, &drawing), 0);
    EXPECT_EQ(drawing, &context);
    EXPECT_EQ(As<PF_GetDrawingReferenceFunc>(ui, 0)(nullptr, &drawing), PF_Err_BAD_CALLBACK_PARAM);

    // Project suite: one project, counted from 1.
    const Slot* proj = Acquire(kKFGPProjSuite, 8);
    ASSERT_TRUE(proj);
    int32_t count = 0;
    EXPECT_EQ(As<KFGP_GetNumProjectsFunc>(proj, 0)(&count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(As<KFGP_GetProjectByIndexFunc>(proj, 1)(0, &id), PF_Err_BAD_CALLBACK_PARAM);

    // CPU data and the application's colours.
    const Slot* cpu = Acquire(kKFCPUDataSuite, 1);
    ASSERT_TRUE(cpu);
    // 9 is outside the allowed answers, so a result of 0 or 1 proves that the flag was written.
    // Which of the two it is depends on the processor, so the test leaves that open.
    uint8_t flag = 9;
    EXPECT_EQ(As<KF_CPUFeatureFunc>(cpu, 2)(&flag), 0);
    EXPECT_LE(flag, 1);
    // A null output is accepted here with 0, unlike the background colour call further down, which
    // refuses null.
    EXPECT_EQ(As<KF_CPUFeatureFunc>(cpu, 2)(nullptr), 0);
    const Slot* app = Acquire(kPFAppSuite, 6);
    ASSERT_TRUE(app);
    PF_AppColor color{};
    EXPECT_EQ(As<PF_AppGetBgColorFunc>(app, 0)(&color), 0);
    EXPECT_EQ(color.red, 0xF0);
    EXPECT_EQ(color.blue, 0xF0);
    // Three different bytes show the channel order, which the equal values before could not:
    // 0x102030 gives red 0x10, green 0x20 and blue 0x30. The second call must also see the new
    // colour, so the first answer may not be kept.
    qelui::SetSystemColorForTest(qelui::kSystemColor_ButtonFace, 0x102030);
    EXPECT_EQ(As<PF_AppGetBgColorFunc>(app, 0)(&color), 0);
    EXPECT_EQ(color.red, 0x10);
    EXPECT_EQ(color.green, 0x20);
    EXPECT_EQ(color.blue, 0x30);
    EXPECT_EQ(As<PF_AppGetBgColorFunc>(app, 0)(nullptr), PF_Err_BAD_CALLBACK_PARAM);
    char names[192];
    // The fill shows how little is written: the call reports not implemented yet empties three
    // names, at offsets 0, 64 and 128, by zeroing their first byte, and byte 1 keeps its 'x'.
    std::memset(names, 'x', sizeof(names));
    EXPECT_EQ(As<PF_AppGetFontNamesFunc>(app, 2)(names), PF_Err_NOT_IMPLEMENTED);
    EXPECT_EQ(names[0], 0);
    EXPECT_EQ(names[64], 0);
    EXPECT_EQ(names[128], 0);
    EXPECT_EQ(names[1], 'x');
}

// Parameter update: the index counts the input layer, a definition whose
// change bit is clear changes the stored definition only.
TEST_F(KFSuitesTest, ParamUtilsUpdate)
{
    auto list = std::make_shared<Zq::KFParameterList>();
    list->AddInputLayer();
    PF_ParamDef slider;
    std::memset(&slider, 0, sizeof(slider));
    slider.param_type = PF_Param_SLIDER;
    std::strcpy(slider.name, "Amount");
    slider.u.sd.valid_max = slider.u.sd.slider_max = 100;
    ASSERT_EQ(list->AddParam(-1, &slider, {}, false, false), 0);
    Zq::KFEffectReference ref;
    ref.SetParamList(list);
    // Component parameters leave out the input layer, so this list has one entry, a null
    // reference, for the slider that is parameter 1 in the list.
    ref.SetComponentParams({BE::IComponentParamRef()});
    const Slot* t = Acquire(kPFParamUtilsSuite, 2);
    ASSERT_TRUE(t);
    auto update = As<PF_UpdateParamUIFunc>(t, 0);
    PF_ProgPtr p = ref.AsProgPtr();
    // With the input layer at 0 and the slider at 1, only index 1 can be updated: 0 is the layer
    // itself and 2 lies past the end.
    EXPECT_EQ(update(p, 0, &slider), PF_Err_INVALID_INDEX);
    EXPECT_EQ(update(p, 2, &slider), PF_Err_INVALID_INDEX);
    EXPECT_EQ(update(p, 1, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(update(nullptr, 1, &slider), PF_Err_BAD_CALLBACK_PARAM);
    PF_ParamDef renamed = slider;
    std::strcpy(renamed.name, "Strength");
    renamed.ui_flags |= PF_PUI_DISABLED;
    EXPECT_EQ(update(p, 1, &renamed), 0);
    // Reading the flag also clears it, so it can be checked only once per update.
    EXPECT_TRUE(ref.GetAndClearUIChanged());
    // Update records do not count the input layer, so the slider's record is number 0 although the
    // update named it 1. The same holds for IsEnabled(0) below.
    const auto& record = (*ref.GetUpdateRecords())[0];
    EXPECT_TRUE(record.name);
    // This marks that the enabled state changed, not that the parameter is enabled: the update
    // disabled it, as the stored definition shows below.
    EXPECT_TRUE(record.enabled);
    ASSERT_TRUE(list->GetParam(1));
    EXPECT_FALSE(list->IsEnabled(0));
    // Without a parameter list nothing happens.
    Zq::KFEffectReference bare;
    EXPECT_EQ(update(bare.AsProgPtr(), 1, &slider), 0);
}

// Source timecode and media start frame of a clip of 29.97 material: its
// media keeps no timecode, so it counts as drop-frame (code 3).
TEST_F(KFSuitesTest, TimecodeAndMediaStartOfAClip)
{
    fs::create_directories(mHome / "Preferences");
    ASSERT_EQ(BE::Initialize(), QDR::kSuccess);
    {
        // The inner block makes every reference to media, clips and the sequence go away before
        // BE::Shutdown is called.
        auto fake = QDR::MakeObject<betest::FakeMediaInfo>(u"/media/source.mov", 2.0);
        // A start time other than zero is what lets the checks below tell the media's start from
        // the clip's position, which is zero in the sequence.
        fake->Importer().SetStartTime(qelmediatypes::TickTime(10.0));
        BE::Deprecated::IMediaInfoRef info(fake.Get());
        std::vector<BE::IMediaRef> media;
        // The master clip is built from two media of the same file, for streams 0 and 1.
        for (int32_t stream = 0; stream < 2; ++stream) {
            BE::IMediaRef m;
            ASSERT_EQ(BE::Deprecated::MediaFactory::CreateFileMedia(info, {}, {}, qelmediatypes::kFrameRate_VideoNTSC,
                                                                    false, false, -1, stream, m),
                      0);
            media.push_back(m);
        }
        auto master = BE::MasterClipFactory::CreateMasterClip(media, 109);
        auto sequence = BE::SequenceFactory::CreateSequence(
            u"Timecode", qelmediatypes::kFrameRate_VideoNTSC, BE::FrameRect(0, 0, 720, 480),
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
        Zq::KFEffectReference ref;
        ref.SetClipTrackItem(items[0].Get());
        const Slot* util = Acquire(kPFUtilitySuite, 2);
        ASSERT_TRUE(util);
        int32_t frame = -1, format = -1;
        EXPECT_EQ(As<PF_GetSourceTimecodeFunc>(util, 1)(ref.AsProgPtr(), &frame, &format), 0);
        EXPECT_EQ(format, PF_TimecodeFormat_2997Drop);
        // 10 s at 30000/1001 frames a second is about 299.7 frames, so the expected number comes
        // from ToFrame32 and its rounding instead of being written out.
        EXPECT_EQ(frame, qelmediatypes::TickTime(10.0).ToFrame32(qelmediatypes::kFrameRate_VideoNTSC));
        int32_t start = -1;
        EXPECT_EQ(As<PF_GetMediaStartFrameFunc>(util, 3)(ref.AsProgPtr(), &start), 0);
        EXPECT_EQ(start, frame);
        // Without a clip the media cannot be reached: the call fails whole.
        Zq::KFEffectReference empty;
        EXPECT_EQ(As<PF_GetMediaStartFrameFunc>(util, 3)(empty.AsProgPtr(), &start), PF_Err_INTERNAL_STRUCT_DAMAGED);
    }
    BE::Shutdown();
}

// Formats an effect adds through the pixel-format suite during its global
// set-up reach its filter's formats and, for YUV and 32-bit float formats,
// its module's effect types.
TEST_F(KFSuitesTest, FormatsAddedAtGlobalSetUpReachFiltersAndEffectTypes)
{
    // The script asks for two formats, each as exactly eight hexadecimal digits; the fixed width
    // is what allows the code to be cut out of the text again below.
    char script[128];
    std::snprintf(script, sizeof(script), "1 cb=pixfmt:%08X cb=pixfmt:%08X\n",
                  FK::BEToSDKPixelFormat(FK::kPixelFormat_UYVY_422_8u_601),
                  FK::BEToSDKPixelFormat(Kvx::kPixelFormat_BGRA_4444_32f));
    WriteScript(script);
    AddFixture("kfeffect_main.kfx");
    Scan();
    const auto setups = Commands();
    ASSERT_FALSE(setups.empty());
    // "1 cb=pixfmt:" is 12 characters long, so the eight from offset 12 are the first format's
    // code, which forms the key of the logged result. The value "0" is the suite's success answer.
    EXPECT_EQ(setups[0].Get("cb_pixfmt:" + std::string(script).substr(12, 8)), "0");
    auto factory = QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
    BE::IVideoFilterRef filter;
    factory->CreateVideoFilterOfKind(QDR::ImmutableString("KF.Fixture KF Main"), Zq::kVideoFilterKind_Effect, filter);
    ASSERT_TRUE(filter);
    std::vector<qelmediatypes::PixelFormat> formats;
    filter->GetPixelFormats(formats);
    // The filter lists the formats in the order in which the effect added them.
    EXPECT_EQ(formats, (std::vector<qelmediatypes::PixelFormat>{FK::kPixelFormat_UYVY_422_8u_601,
                                                                Kvx::kPixelFormat_BGRA_4444_32f}));
    Zq::IVideoFilterModuleRef module = FindKFModule("KF.Fixture KF Main");
    ASSERT_TRUE(module);
    std::vector<std::string> guids;
    for (const auto& type : module->GetEffectTypes())
        guids.push_back(type->GetGuid().AsStdString());
    // Each format brings in one type: the UYVY format the YUV type, and the 32-bit float BGRA
    // format the 32-bit type.
    EXPECT_EQ(guids,
              (std::vector<std::string>{Zq::kYUVEffectTypeGuid.AsStdString(), Zq::k32BitEffectTypeGuid.AsStdString()}));
}

// An effect that asks not to be cached at load is left out of the
// factory's lists of available modules.
TEST_F(KFSuitesTest, CacheOnLoadFalseHidesTheModule)
{
    WriteScript("1 cb=nocache\n");
    AddFixture("kfeffect_main.kfx");
    Scan();
    const auto setups = Commands();
    ASSERT_FALSE(setups.empty());
    // The request must be seen to succeed first; otherwise the empty list below could not be put
    // down to it.
    EXPECT_EQ(setups[0].Get("cb_nocache"), "0");
    std::vector<Zq::IVideoFilterModuleRef> available;
    Zq::KFVideoFilterFactory::GetShared()->AppendAvailableModules(available);
    EXPECT_TRUE(available.empty());
}

// The project's time display by its settings' code.
TEST_F(KFSuitesTest, ProjectTimeDisplay)
{
    fs::create_directories(mHome / "Preferences");
    ASSERT_EQ(BE::Initialize(), QDR::kSuccess);
    {
        const Slot* proj = Acquire(kKFGPProjSuite, 8);
        ASSERT_TRUE(proj);
        using TimeDisplay = PF_Err (*)(int32_t, uint8_t*);
        auto display = As<TimeDisplay>(proj, 6);
        // Each row gives a settings code and the first three bytes of the answer: a frame-count
        // flag, the time base and a drop-frame flag. Code 103 gives base 30 with drop-frame, 109
        // shows plain frames with base 0, and 0, outside the run from 100 to 110, gives the same
        // as 103.
        const struct {
            int32_t code;
            uint8_t frames, base, drop;
        } cases[] = {{100, 0, 24, 0}, {110, 0, 24, 0}, {101, 0, 25, 0}, {102, 0, 30, 0},
                     {103, 0, 30, 1}, {104, 0, 30, 1}, {105, 0, 50, 0}, {106, 0, 60, 0},
                     {107, 0, 60, 1}, {108, 0, 60, 1}, {109, 1, 0, 0},  {0, 0, 30, 1}};
        int n = 0;
        for (const auto& c : cases) {
            auto settings = QDR::CreateClassInstanceRef<BE::IProjectSettings>(BE::kProjectSettingsClassID);
            ASSERT_TRUE(settings);
            settings->SetTimeDisplay(c.code);
            BE::IProjectRef project;
            // The running number gives each of the twelve cases a project name of its own, P0 to
            // P11.
            ASSERT_EQ(BE::GetBackend()->CreateProject(project, u"P" + zereviz::utility::UTF8to16(std::to_string(n++)),
                                                      settings),
                      0);
            // The suite takes projects by number, so the project needs a callback instance ID
            // before it can be asked about.
            const int32_t id = Zq::CreateUniqueCallbackInstanceID(QDR::InterfaceRef<QDR::QDRUnknown>(project));
            uint8_t record[12];
            // The fill makes zeros meaningful: a byte that the call left alone would read 0xEE.
            // The check of byte 11 shows that the answer covers the record up to its last byte, so
            // callers must supply all 12.
            std::memset(record, 0xEE, sizeof(record));
            ASSERT_EQ(display(id, record), 0) << c.code;
            EXPECT_EQ(record[0], c.frames) << c.code;
            EXPECT_EQ(record[1], c.base) << c.code;
            EXPECT_EQ(record[2], c.drop) << c.code;
            EXPECT_EQ(record[11], 0) << c.code;
        }
        uint8_t record[12];
        EXPECT_EQ(display(-12345, record), PF_Err_INVALID_INDEX);
    }
    BE::Shutdown();
}

} // namespace
