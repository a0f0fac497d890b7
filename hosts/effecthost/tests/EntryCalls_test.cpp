// Entry calls: the records the effect receives at set-up, the refusals of
// global set-up, the handle locks of the data call, messages, and
// exceptions from the effect or from a host callback.
#include <cstdio>
#include <stdexcept>

#include "HoneybellSupport/HoneybellSupport.h"
#include "HoneybellSupport/SDKErrors.h"
#include "Memory/Memory.h"
#include "QDR/Exceptions.h"
#include "effecthost/EffectHost.h"
#include "effecthost/KFVideoFilterFactory.h"
#include "effecthost/KFEffectReference.h"
#include "effecthost/KFPixelServices.h"
#include "plugloader/MetaPlugin.h"
#include "qelcore/Debug.h"
#include "tests/TestSupport.h"

namespace {

using namespace fxtest;
using Zq::KFVideoFilterModuleRef;

std::string Pointer(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%p", p);
    return text;
}

class EntryCallTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        StartHost();
        mFactory = Zq::KFVideoFilterFactory::GetShared();
    }
    void TearDown() override
    {
        Zq::KFVideoFilterModule::SetStressTest(Zq::ModuleStressTester::kStress_None, 0);
        mFactory = nullptr;
        HostTest::TearDown();
    }
    // A module for a fixture file, made as from the cache: nothing called.
    KFVideoFilterModuleRef Module(const std::string& fixture)
    {
        auto plugin = Zq::CreatePluginForFile(U(KFFixture(fixture).string()));
        QDR::InterfaceRef<Zq::IPluginModule> out;
        mFactory->CreateModule(out, QDR::InterfaceRef<Zq::IPlugin>(static_cast<Zq::IPlugin*>(plugin.Get())));
        return QDR::QueryInterfaceRef<Zq::KFVideoFilterModule>(out);
    }
    int CountCommand(const std::string& cmd) const
    {
        int n = 0;
        for (const auto& line : Commands())
            n += line.Get("cmd") == cmd;
        return n;
    }

    QDR::InterfaceRef<Zq::KFVideoFilterFactory> mFactory;
};

// Global then parameter set-up, with the host's version and identity, the
// basic suite, the module's effect reference and, at parameter set-up, the
// global data that global set-up returned.
TEST_F(EntryCallTest, SetupRecordsCarryHostValues)
{
    WriteScript("1 global=1\n");
    auto module = Module("kfeffect_main.kfx");
    ASSERT_TRUE(module->EnsureSetUp());
    auto lines = Commands();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Get("cmd"), "1");
    EXPECT_EQ(lines[1].Get("cmd"), "4");
    for (const auto& line : lines) {
        EXPECT_EQ(line.Get("major"), "13");
        EXPECT_EQ(line.Get("minor"), "0");
        EXPECT_EQ(line.Get("serial"), "0");
        EXPECT_EQ(line.Get("appl"), "4B7A4D6B"); // "KzMk", 'K' on top
        EXPECT_EQ(line.Get("reserved"), "3");
        EXPECT_EQ(line.Get("basic"), Pointer(Zq::HoneybellSupport::SDKCallback_GetSPBasicSuite()));
        EXPECT_EQ(line.Get("ref"), Pointer(module->GetModuleEffectReference().AsProgPtr()));
    }
    ASSERT_NE(module->GetGlobalData(), nullptr);
    EXPECT_EQ(lines[1].Get("global"), Pointer(module->GetGlobalData()));
    EXPECT_EQ(lines[1].Get("outglobal"), Pointer(module->GetGlobalData()));
    EXPECT_TRUE(Zq::KFEffectReference::ValidateEffectReference(module->GetModuleEffectReference().AsProgPtr()));
}

// Global set-up refusals: versions before any call, refused flag bits after
// it (the module stays not set up and is tried again), and the stress hook.
TEST_F(EntryCallTest, GlobalSetupRefusals)
{
    struct Case {
        const char* fixture;
        std::string script;
        PF_Err expected;
        int calls;
    };
    std::vector<Case> cases = {
        {"kfeffect_spec12.kfx", "", PF_Err_SPEC_VERSION_REFUSED, 0},
        {"kfeffect_main.kfx", "", PF_Err_NONE, 1},
        {"kfeffect_negpvr.kfx", "", PF_Err_SPEC_VERSION_REFUSED, 0},
    };
    for (int bit : {20, 27, 28, 29, 30, 31}) {
        char line[32];
        std::snprintf(line, sizeof(line), "1 flags=%X\n", 1u << bit);
        cases.push_back({"kfeffect_main.kfx", line, PF_Err_FLAGS_REFUSED, 1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.script);
        ClearLog();
        WriteScript(c.script);
        auto module = Module(c.fixture);
        EXPECT_EQ(module->GlobalSetup(), c.expected);
        EXPECT_EQ(CountCommand("1"), c.calls);
        EXPECT_EQ(module->IsSetUp(), c.expected == PF_Err_NONE);
        if (c.expected == PF_Err_FLAGS_REFUSED) {
            EXPECT_EQ(module->GetFlags(), 0u);
            EXPECT_FALSE(module->EnsureSetUp());
            EXPECT_EQ(CountCommand("1"), 2);
        }
    }
}

// A non-zero answer of the stress hook is the result; the effect is not called.
TEST_F(EntryCallTest, StressAnswerSkipsTheCall)
{
    auto module = Module("kfeffect_main.kfx");
    Zq::KFVideoFilterModule::SetStressTest(Zq::ModuleStressTester::kStress_OnValue, PF_Cmd_GLOBAL_SETUP);
    EXPECT_EQ(module->GlobalSetup(), -1);
    EXPECT_TRUE(Commands().empty());
}

// A built-in module without an entry answers 512 to every command; a plug-in
// whose named entry is missing fails the output contract every time.
TEST_F(EntryCallTest, MissingEntryFunctions)
{
    auto builtIn = mFactory->AddHostModule(nullptr, u"None", QDR::ImmutableString("KF.None"), u"T");
    auto module = QDR::QueryInterfaceRef<Zq::KFVideoFilterModule>(builtIn);
    for (int32_t command : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 22}) {
        PF_OutData out{};
        EXPECT_EQ(module->CallEntry(command, module->GetModuleInData().GetInData(), &out, nullptr, nullptr, nullptr,
                                    command < 9),
                  PF_Err_INTERNAL_STRUCT_DAMAGED)
            << command;
    }
    auto missing = Module("kfeffect_missing.kfx");
    EXPECT_ANY_THROW(missing->GlobalSetup());
    EXPECT_ANY_THROW(missing->GlobalSetup());
    EXPECT_TRUE(Commands().empty());
}

// Which data handles the data call locks per command, read from inside the
// effect's call; all are unlocked again afterwards.
TEST_F(EntryCallTest, DataCallLocksHandlesPerCommand)
{
    auto module = Module("kfeffect_main.kfx");
    Zq::KFInData data;
    Zq::KFEffectReference ref;
    data.SetEffectReference(ref);
    auto global = reinterpret_cast<PF_Handle>(CwlNewHandle(4));
    auto sequence = reinterpret_cast<PF_Handle>(CwlNewHandle(4));
    auto frame = reinterpret_cast<PF_Handle>(CwlNewHandle(4));
    data.SetGlobalData(global);
    data.SetSequenceData(sequence);
    data.SetFrameData(frame);
    struct Case {
        int32_t command;
        const char* locks; // global, sequence, frame
    };
    const Case cases[] = {
        {1, "1,1,1"},  {3, "0,1,1"},  {4, "1,1,1"},  {5, "1,1,1"},  {6, "1,0,1"},
        {7, "1,0,1"},  {8, "1,0,1"},  {9, "1,1,1"},  {10, "1,1,0"}, {11, "1,1,1"},
        {12, "1,1,0"}, {13, "1,1,1"}, {14, "1,1,1"}, {15, "1,1,1"}, {22, "1,1,1"},
    };
    for (const Case& c : cases) {
        ClearLog();
        PF_OutData out{};
        EXPECT_EQ(module->CallEntryWithHandles(c.command, data.GetInData(), &out, nullptr, nullptr, nullptr, false), 0);
        auto lines = Commands();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].Get("locks"), c.locks) << c.command;
        const PF_Handle handedBack = out.global_data; // packed: read by value
        EXPECT_EQ(handedBack, global);
        for (PF_Handle h : {global, sequence, frame})
            EXPECT_EQ(CwlTestGetHandleLockCount(reinterpret_cast<CwlHandle>(h)), 0) << c.command;
    }
    for (PF_Handle h : {global, sequence, frame})
        CwlDisposeHandle(reinterpret_cast<CwlHandle>(h));
}

// The effect's message: an error text with 0x100, an information text
// without; nothing for an empty one; a text without its zero is cut at the
// end of its field.
TEST_F(EntryCallTest, ReturnMessageReachesTheSDKStrings)
{
    auto module = Module("kfeffect_main.kfx");
    struct Case {
        const char* script;
        std::u16string error, info;
    };
    const Case cases[] = {
        {"11 flags=100 msg=Bad input frame", u"Bad input frame", u""},
        {"11 msg=Rendered with defaults", u"", u"Rendered with defaults"},
        {"11", u"", u""},
        {"11 msgfill=1", u"", std::u16string(PF_MAX_RETURN_MESSAGE, u'A')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Zq::SDKErrors::SetSDKErrorString(u"");
        Zq::SDKErrors::SetSDKInfoString(u"");
        WriteScript(c.script);
        Zq::KFInData data;
        PF_OutData out{};
        EXPECT_EQ(module->CallEntryWithHandles(11, data.GetInData(), &out, nullptr, nullptr, nullptr, false), 0);
        EXPECT_EQ(Zq::SDKErrors::GetSDKErrorString(), c.error);
        EXPECT_EQ(Zq::SDKErrors::GetSDKInfoString(), c.info);
    }
}

// An exception from the effect: 512 when the loader's filter runs the
// handler, the exception itself when it lets it go on.
TEST_F(EntryCallTest, ExceptionFromTheEffectGoesThroughTheFilter)
{
    auto module = Module("kfeffect_main.kfx");
    WriteScript("11 throw=1\n");
    Zq::KFInData data;
    PF_OutData out{};
    zereviz::debug::SetAssertAnswer(zereviz::debug::kAssertAnswerContinue);
    EXPECT_EQ(module->CallEntry(11, data.GetInData(), &out, nullptr, nullptr, nullptr, false),
              PF_Err_INTERNAL_STRUCT_DAMAGED);
    zereviz::debug::SetAssertAnswer(zereviz::debug::kAssertAnswerDebug);
    EXPECT_THROW(module->CallEntry(11, data.GetInData(), &out, nullptr, nullptr, nullptr, false), std::runtime_error);
}

// A host callback that meets a missing outside interface answers 512 to the
// effect; the call then fails with 512 although the effect returned 0, or
// the exception reaches the caller when the filter lets it go on.
TEST_F(EntryCallTest, ExceptionInsideACallbackFailsTheWholeCall)
{
    auto module = Module("kfeffect_main.kfx");
    WriteScript("11 cb=checkout\n");
    Zq::KFInData data;
    Zq::KFEffectReference ref;
    // A known time offset maps checkout times through the clip, which is missing.
    ref.SetTimeOffset(qelmediatypes::kTime_Zero);
    data.SetEffectReference(ref);
    PF_OutData out{};
    zereviz::debug::SetAssertAnswer(zereviz::debug::kAssertAnswerContinue);
    EXPECT_EQ(module->CallEntry(11, data.GetInData(), &out, nullptr, nullptr, nullptr, false),
              PF_Err_INTERNAL_STRUCT_DAMAGED);
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].Get("cb_checkout"), "512");
    zereviz::debug::SetAssertAnswer(zereviz::debug::kAssertAnswerDebug);
    EXPECT_THROW(module->CallEntry(11, data.GetInData(), &out, nullptr, nullptr, nullptr, false),
                 QDR::NullInterfaceException);
}

std::vector<int32_t> gBuiltInCommands;
PF_Err RecordingBuiltIn(int32_t command, PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*)
{
    gBuiltInCommands.push_back(command);
    return 0;
}

// A built-in effect is set up although it answers 0 to both versions.
TEST_F(EntryCallTest, BuiltInEffectIsSetUp)
{
    gBuiltInCommands.clear();
    Zq::EffectHost::RegisterHostKFFilter(reinterpret_cast<void*>(&RecordingBuiltIn), u"Recorder",
                                         QDR::ImmutableString("KF.Recorder"), u"Tests");
    auto module = mFactory->GetAllModules().back();
    EXPECT_EQ(module->GetSpecVersion(), 0);
    EXPECT_EQ(module->GetPiPLVersion(), 0);
    EXPECT_EQ(module->GetMatchName(), QDR::ImmutableString("KF.Recorder"));
    EXPECT_TRUE(module->EnsureSetUp());
    EXPECT_EQ(gBuiltInCommands, (std::vector<int32_t>{1, 4}));
}

// Platform data and the copy slot of a built-in effect: an empty path,
// and the mosaic effect's own copies.
TEST_F(EntryCallTest, BuiltInPlatformDataAndMosaicCopy)
{
    Zq::EffectHost::RegisterHostKFFilter(reinterpret_cast<void*>(&RecordingBuiltIn), u"Mosaic",
                                         QDR::ImmutableString("KF.KSTV Mosaic"), u"Tests");
    Zq::KFEffectReference ref;
    ref.SetCachedModule(mFactory->GetAllModules().back());
    char path[16] = "unchanged";
    EXPECT_EQ(Zq::PlatformData(ref.AsProgPtr(), 1, path), PF_Err_NONE);
    EXPECT_STREQ(path, "");
    void* handle = reinterpret_cast<void*>(1);
    EXPECT_EQ(Zq::PlatformData(ref.AsProgPtr(), 4, &handle), PF_Err_NONE);
    EXPECT_EQ(handle, nullptr);
    void* f = nullptr;
    EXPECT_EQ(Zq::FindCallback(ref.AsProgPtr(), 0, 0, 9, &f), PF_Err_NONE);
    EXPECT_EQ(f, reinterpret_cast<void*>(&Zq::CopyHostLow));
    EXPECT_EQ(Zq::FindCallback(ref.AsProgPtr(), 1, 1, 9, &f), PF_Err_NONE);
    EXPECT_EQ(f, reinterpret_cast<void*>(&Zq::CopyHostHighStraight));
    EXPECT_EQ(Zq::FindCallback(ref.AsProgPtr(), 1, 0, 9, &f), PF_Err_NONE);
    EXPECT_EQ(f, reinterpret_cast<void*>(&Zq::CopyHighPremultiplied));
}

// The plug-in path fits the documented buffer with its zero, or nothing
// is written and the answer is 516.
TEST_F(EntryCallTest, PlatformDataPathWithinTheBuffer)
{
    struct Case {
        size_t length;
        PF_Err result;
    } cases[] = {{Zq::kPlatformDataPathBytes - 1, PF_Err_NONE},
                 {Zq::kPlatformDataPathBytes, PF_Err_BAD_CALLBACK_PARAM}};
    for (const Case& c : cases) {
        const std::string path = "/" + std::string(c.length - 5, 'p') + ".kfx";
        auto plugin = Zq::CreatePluginForFile(U(path));
        QDR::InterfaceRef<Zq::IPluginModule> out;
        mFactory->CreateModule(out, QDR::InterfaceRef<Zq::IPlugin>(static_cast<Zq::IPlugin*>(plugin.Get())));
        Zq::KFEffectReference ref;
        ref.SetCachedModule(QDR::QueryInterfaceRef<Zq::KFVideoFilterModule>(out));
        std::vector<char> buffer(Zq::kPlatformDataPathBytes + 16, 'x');
        EXPECT_EQ(Zq::PlatformData(ref.AsProgPtr(), 1, buffer.data()), c.result) << c.length;
        if (c.result == PF_Err_NONE)
            EXPECT_EQ(std::string(buffer.data()), path);
        else
            EXPECT_EQ(buffer[0], 'x');
        EXPECT_EQ(buffer[Zq::kPlatformDataPathBytes], 'x');
    }
}

} // namespace
