// Legacy video filter modules and their factory: recognition, the cache
// answers, the entry call (stress hook, marker, guard) and the questions
// asked once per plug-in, driven through the recording "xFilter" fixture.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "FrameKit/FrameKit.h"
#include "Kvx/MediaTypes.h"
#include "QDR/Exceptions.h"
#include "effecthost/CutwellVideoFilterModule.h"
#include "effecthost/EffectHost.h"
#include "plugloader/MetaPlugin.h"
#include "plugloader/Plugin.h"
#include "qelcore/Debug.h"
#include "tests/TestSupport.h"

namespace {

using namespace fxtest;
using Zq::CutwellVideoFilterModule;

constexpr char kFixture[] = "cutwellfilter_record.klx";

class CutwellModuleTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ::setenv("CWLFILTER_LOG", (mHome / "filter.log").c_str(), 1);
        ::setenv("CWLFILTER_SCRIPT", (mHome / "filter.script").c_str(), 1);
        StartHost();
        mFactory = Zq::GetCutwellVideoFilterFactory();
    }
    void TearDown() override
    {
        CutwellVideoFilterModule::SetStressTest(Zq::ModuleStressTester::kStress_None, 0);
        zereviz::debug::SetAssertAnswer(zereviz::debug::kAssertAnswerContinue);
        mFactory = nullptr;
        HostTest::TearDown();
        ::unsetenv("CWLFILTER_LOG");
        ::unsetenv("CWLFILTER_SCRIPT");
    }

    static fs::path FilterFixture() { return fs::path(CWLFILTER_FIXTURE_DIR) / kFixture; }
    static QDR::InterfaceRef<Zq::IPlugin> PluginFor(const fs::path& path)
    {
        auto impl = Zq::CreatePluginForFile(U(path.string()));
        return QDR::InterfaceRef<Zq::IPlugin>(static_cast<Zq::IPlugin*>(impl.Get()));
    }
    Zq::CutwellVideoFilterModuleRef Load(uint32_t* status = nullptr)
    {
        QDR::InterfaceRef<Zq::IPluginModule> out;
        uint32_t s = 99;
        mFactory->LoadModule(out, PluginFor(FilterFixture()), 0, &s);
        if (status)
            *status = s;
        return QDR::QueryInterfaceRef<CutwellVideoFilterModule>(out);
    }
    void Script(const std::string& text) { std::ofstream(mHome / "filter.script") << text; }
    // The fixture's calls, one map of fields per call.
    std::vector<LogLine> Calls() const { return ReadLogFile(mHome / "filter.log"); }
    void ClearCalls()
    {
        std::error_code ignored;
        fs::remove(mHome / "filter.log", ignored);
    }
    static FilterRecord FreshRecord()
    {
        FilterRecord r{};
        r.version = 11;
        r.pixelFormat = kFilterFormatMarker;
        return r;
    }
    static std::string Hex(uint32_t v)
    {
        char b[16];
        std::snprintf(b, sizeof(b), "%x", v);
        return b;
    }

    QDR::InterfaceRef<Zq::CutwellVideoFilterFactory> mFactory;
};

// A file exporting "xFilter" is one module (status 2, never 1) with the
// module's name and kind; any other file is not taken.
TEST_F(CutwellModuleTest, RecognisesFilesByTheirFilterEntry)
{
    uint32_t status = 0;
    auto module = Load(&status);
    ASSERT_TRUE(module);
    EXPECT_EQ(status, Zq::kPluginRecognized);
    EXPECT_EQ(N(module->GetDisplayName()), "Cutwell Video Filter");
    EXPECT_EQ(module->GetFilterKind(), 1);
    EXPECT_TRUE(QDR::QueryInterfaceRef<Zq::IVideoFilterModule>(module));
    EXPECT_TRUE(QDR::QueryInterfaceRef<Zq::IFilterModule>(module));
    // The next index is never asked.
    QDR::InterfaceRef<Zq::IPluginModule> none;
    uint32_t other = 99;
    mFactory->LoadModule(none, PluginFor(fs::path(PLUGLOADER_FIXTURE_DIR) / "plugloader_fixture_plain.klx"), 0, &other);
    EXPECT_EQ(other, Zq::kPluginNotRecognized);
    EXPECT_FALSE(none);
    EXPECT_THROW(mFactory->LoadModule(none, {}, 0, &other), QDR::NullInterfaceException);
}

// The cache query goes without a record (no marker) and decides only the
// flag; reading the cache asks nothing.
TEST_F(CutwellModuleTest, CacheQueryDecidesWhetherTheFileIsCached)
{
    auto module = Load();
    ASSERT_TRUE(module);
    QDR::RegistryKey key;
    for (auto [answer, cacheable] : {std::pair{2, false}, std::pair{0, true}, std::pair{3, true}}) {
        SCOPED_TRACE(answer);
        ClearCalls();
        Script("7 result=" + std::to_string(answer) + "\n");
        bool stored = !cacheable;
        EXPECT_EQ(module->WriteToCache(key, &stored), 0x20070000);
        EXPECT_EQ(stored, cacheable);
        auto calls = Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Get("sel"), "7");
        EXPECT_EQ(calls[0].Get("rec"), "0");
    }
    ClearCalls();
    EXPECT_EQ(module->ReadFromCache(key), 0x20070000);
    EXPECT_TRUE(Calls().empty());
}

// "badf" is stamped before every selector but 6; answers come back
// widened with their sign.
TEST_F(CutwellModuleTest, MarkerGoesBeforeEverySelectorButThePixelFormatOne)
{
    auto module = Load();
    ASSERT_TRUE(module);
    Script("4 result=-3\n");
    for (int16_t selector : std::initializer_list<int16_t>{0, 1, 3, 4, 5, 6, 8}) {
        SCOPED_TRACE(selector);
        ClearCalls();
        FilterRecord r = FreshRecord();
        r.pixelFormat = 0x11111111;
        const int32_t answer = module->CallEntry(selector, &r);
        EXPECT_EQ(answer, selector == 4 ? -3 : 0);
        auto calls = Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Get("rec"), "1");
        EXPECT_EQ(calls[0].Get("fmt"), selector == 6 ? "11111111" : "66646162");
    }
}

// The stress hook's failure is the answer and the plug-in is not called;
// without a plug-in record the call answers -1.
TEST_F(CutwellModuleTest, StressHookAndMissingRecordAnswerWithoutThePlugin)
{
    auto module = Load();
    ASSERT_TRUE(module);
    CutwellVideoFilterModule::SetStressTest(Zq::ModuleStressTester::kStress_OnValue, 4);
    FilterRecord r = FreshRecord();
    EXPECT_EQ(module->CallEntry(4, &r), -1);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(module->CallEntry(8, &r), 0);
    EXPECT_EQ(Calls().size(), 1u);
    CutwellVideoFilterModule::SetStressTest(Zq::ModuleStressTester::kStress_None, 0);
    auto unbound = CutwellVideoFilterModule::Make();
    EXPECT_EQ(unbound->CallEntry(4, &r), -1);
}

// A C++ exception leaving the plug-in: -1 when the loader's filter runs
// the handler, the exception itself when it lets it go on.
TEST_F(CutwellModuleTest, ExceptionFromThePluginGoesThroughTheFilter)
{
    auto module = Load();
    ASSERT_TRUE(module);
    Script("5 throw=1\n");
    FilterRecord r = FreshRecord();
    zereviz::debug::SetAssertAnswer(zereviz::debug::kAssertAnswerContinue);
    EXPECT_EQ(module->CallEntry(5, &r), -1);
    zereviz::debug::SetAssertAnswer(zereviz::debug::kAssertAnswerDebug);
    EXPECT_THROW(module->CallEntry(5, &r), std::runtime_error);
}

// A zero capability answer is asked again; a non-zero one is kept.
TEST_F(CutwellModuleTest, CapabilitiesAreAskedUntilTheyAreNotZero)
{
    auto module = Load();
    ASSERT_TRUE(module);
    FilterRecord r = FreshRecord();
    Script("4 result=0\n");
    EXPECT_EQ(module->GetCapabilities(r), 0);
    EXPECT_EQ(module->GetCapabilities(r), 0);
    Script("4 result=3\n");
    EXPECT_EQ(module->GetCapabilities(r), 3);
    EXPECT_EQ(module->GetCapabilities(r), 3);
    EXPECT_EQ(Calls().size(), 3u);
}

// The selector-6 enumeration, once per module: the named formats in order;
// BGRA 8-bit when none is named; the list ends when the plug-in answers 0
// but leaves the previous code in place, and after 256 indexes.
TEST_F(CutwellModuleTest, PixelFormatEnumerationEndsAndIsKept)
{
    const uint32_t bgra = FK::BEToSDKPixelFormat(Kvx::kPixelFormat_BGRA_4444_8u);
    const uint32_t bgra16 = FK::BEToSDKPixelFormat(Kvx::kPixelFormat_BGRA_4444_16u);
    const uint32_t vuya = FK::BEToSDKPixelFormat(Kvx::kPixelFormat_VUYA_4444_8u);
    std::string alternating;
    for (int i = 0; i < 300; ++i)
        alternating += (i ? "," : "") + Hex(i % 2 ? bgra : vuya);
    struct Case {
        std::string script;
        Zq::PixelFormatList expected;
        size_t calls;
    };
    const Case cases[] = {
        {"6 formats=" + Hex(vuya) + "," + Hex(bgra16) + "," + Hex(bgra) + " end=1",
         {Kvx::kPixelFormat_VUYA_4444_8u, Kvx::kPixelFormat_BGRA_4444_16u, Kvx::kPixelFormat_BGRA_4444_8u},
         4},
        {"6 result=0", {Kvx::kPixelFormat_BGRA_4444_8u}, 1},                        // "badf" left at index 0
        {"6 result=1", {Kvx::kPixelFormat_BGRA_4444_8u}, 1},                        // an error at index 0
        {"6 formats=" + Hex(vuya) + " end=0", {Kvx::kPixelFormat_VUYA_4444_8u}, 2}, // 0 without writing
        {"6 formats=" + alternating + " end=1", {}, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.substr(0, 40));
        auto module = Load();
        ASSERT_TRUE(module);
        Script(c.script + "\n");
        ClearCalls();
        FilterRecord r = FreshRecord();
        Zq::PixelFormatList list;
        module->GetPixelFormats(list, r);
        if (c.calls == 256) {
            ASSERT_EQ(list.size(), 256u);
            EXPECT_EQ(list[0], Kvx::kPixelFormat_VUYA_4444_8u);
            EXPECT_EQ(list[255], Kvx::kPixelFormat_BGRA_4444_8u);
        } else {
            EXPECT_EQ(list, c.expected);
        }
        EXPECT_EQ(Calls().size(), c.calls);
        for (size_t i = 0; i < Calls().size() && i < 4; ++i)
            EXPECT_EQ(Calls()[i].Get("sel"), "6");
        // Asked again: the kept list, appended, and no call.
        ClearCalls();
        FilterRecord again = FreshRecord();
        Zq::PixelFormatList second{Kvx::kPixelFormat_ARGB_4444_8u};
        module->GetPixelFormats(second, again);
        EXPECT_EQ(second.size(), list.size() + 1);
        EXPECT_TRUE(Calls().empty());
    }
}

// The loader's scan hands the file to the factory, which remembers its
// module; a meta plug-in's filter (kind 6) joins the same list with its
// PiPL's name.
TEST_F(CutwellModuleTest, ScannedAndMetaFiltersBecomeModules)
{
    fs::copy_file(FilterFixture(), PluginRoot() / kFixture);
    fs::copy_file(fs::path(PLUGLOADER_FIXTURE_DIR) / "plugloader_fixture_meta.klxp",
                  PluginRoot() / "plugloader_fixture_meta.klxp");
    Scan();
    std::vector<Zq::IVideoFilterModuleRef> modules;
    mFactory->GetModules(modules);
    std::vector<std::string> names;
    for (const auto& m : modules) {
        ASSERT_TRUE(m);
        names.push_back(N(QDR::QueryInterfaceRef<Zq::IFilterModule>(m)->GetName()));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Fixture Legacy Filter", "Meta One"}));
    // The file's cache query was asked at the scan.
    bool asked = false;
    for (const auto& call : Calls())
        asked |= call.Get("sel") == "7" && call.Get("rec") == "0";
    EXPECT_TRUE(asked);
}

// A loaded module joins the factory's list, which lists its filter face.
TEST_F(CutwellModuleTest, LoadedModulesAreListed)
{
    auto module = Load();
    mFactory->ModuleLoaded(QDR::InterfaceRef<Zq::IPluginModule>(static_cast<Zq::IPluginModule*>(module.Get())));
    std::vector<Zq::IVideoFilterModuleRef> modules;
    mFactory->GetModules(modules);
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(modules[0].Get_NoThrow(), static_cast<Zq::IVideoFilterModule*>(module.Get()));
}

} // namespace
