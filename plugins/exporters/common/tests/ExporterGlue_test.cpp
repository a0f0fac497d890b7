#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "ExporterTestHost.h"
#include "GlueProbe.h"
#include "QDR/UnhandledException.h"

namespace {

namespace fs = std::filesystem;

// Each test loads its own copy of the probe, so the process-wide alert
// flags start cleared whatever ran before.
class GlueTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        mDir = fs::temp_directory_path() / ("glue_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(mDir);
        const fs::path copy = mDir / "GlueProbe.klx";
        fs::copy_file(GLUE_PROBE, copy, fs::copy_options::overwrite_existing);
        std::string reason;
        ASSERT_TRUE(host.Load(copy.string(), &reason)) << reason;
        QDR::SetUnhandledExceptionAlertHandler([this](const std::string& text) { alerts.push_back(text); });
        QDR::SetRethrowAfterUnhandledExceptionAlert(false);
    }
    void TearDown() override
    {
        QDR::SetUnhandledExceptionAlertHandler(nullptr);
        QDR::SetRethrowAfterUnhandledExceptionAlert(false);
        std::error_code ec;
        fs::remove_all(mDir, ec);
    }

    int32_t Defaults(uint32_t fileType, GlueProbeReport* report = nullptr)
    {
        exGenerateDefaultParamRec rec{};
        rec.head.fileType = fileType;
        rec.head.privateData = report;
        return host.Call(exSelGenerateDefaultParams, &rec);
    }

    xhost::TestHost host;
    std::vector<std::string> alerts;
    fs::path mDir;
};

const std::vector<std::string> kSuiteOrder = {
    "Framewell Sequence Render Suite/3",
    "Framewell Export Info Suite/1",
    "Framewell Export Param Suite/3",
    "Framewell Export File Suite/1",
    "Cutwell Memory Manager Suite/3",
    "Cutwell Time Suite/1",
    "Framewell Sequence Audio Suite/1",
    "Framewell Export Progress Suite/2",
    "Cutwell Export Private Standard Param Suite/1",
    "Cutwell VOvi Creator 2 Suite/3",
    "Cutwell VOvi Suite/1",
    "Framewell StringSuite/1",
};

// Selectors outside 0 to 13 answer -100 without building a module; those the
// exporter has no handler for answer -100 after the suites were acquired.
TEST_F(GlueTest, SelectorTable)
{
    struct Case {
        int32_t selector;
        int32_t result;
        bool acquires;
    };
    const Case cases[] = {
        {14, -100, false},
        {-256, -100, false},
        {-257, -100, false},
        {-258, -100, false},
        {-1, -100, false},
        {1000, -100, false},
        {exSelShutdown, -100, false},
        {exSelBeginInstance, -100, true},
        {exSelParamButton, -100, true},
        {exSelEndInstance, -100, true},
        {exSelQueryOutputFileList, -100, true},
        {exSelQueryStillSequence, -100, true},
        {exSelQueryExportOutputSettings, -100, true},
        {exSelParamChanged, -100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        host.acquired.clear();
        uint8_t record[2048] = {};
        EXPECT_EQ(host.Call(c.selector, record), c.result);
        EXPECT_EQ(host.acquired.size(), c.acquires ? 12u : 0u);
    }

    ExporterInfoRecord info{};
    host.acquired.clear();
    EXPECT_EQ(host.Call(exSelStartup, &info), 0);
    EXPECT_EQ(info.fileType, 0x50524F42u);
    EXPECT_TRUE(host.acquired.empty());

    exQueryOutputFileExtensionRec ext{};
    EXPECT_EQ(host.Call(exSelQueryOutputFileExtension, &ext), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ext.outFileExtension)), u"prb");
}

// The twelve suites in their fixed order, each into its member; a handler's
// result is passed back; the module starts zeroed and registered at load.
TEST_F(GlueTest, SuitesAcquiredInOrder)
{
    GlueProbeReport report{};
    host.refusedSuites = {"Cutwell Time Suite"};
    EXPECT_EQ(Defaults(0, &report), 1234);
    EXPECT_EQ(host.acquired, kSuiteOrder);
    EXPECT_EQ(report.stdParms, &host.stdParms);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(report.suites[i] == nullptr, i == 5) << "member " << i << " (only the refused time suite is null)";
    EXPECT_EQ(report.startTime, 0);
    EXPECT_EQ(report.endTime, 0);
    EXPECT_EQ(report.groupIndex, 0);
    EXPECT_FALSE(report.hasHandler);
    EXPECT_TRUE(report.registered);
}

// Without a basic suite nothing is acquired, every pointer stays null, and
// start-up still answers.
TEST_F(GlueTest, NoBasicSuite)
{
    host.offerBasicSuite = false;
    GlueProbeReport report{};
    std::fill(std::begin(report.suites), std::end(report.suites), &report);
    EXPECT_EQ(Defaults(0, &report), 1234);
    EXPECT_TRUE(host.acquired.empty());
    for (const void* s : report.suites)
        EXPECT_EQ(s, nullptr);
    ExporterInfoRecord info{};
    EXPECT_EQ(host.Call(exSelStartup, &info), 0);
    EXPECT_EQ(info.fileType, 0x50524F42u);
}

// The export record's start and end times reach the module; the counted
// handler reference is shared and released with the module.
TEST_F(GlueTest, ExportCopiesTheTimes)
{
    GlueProbeReport report{};
    exExportRec rec{};
    rec.privateData = &report;
    rec.startTime = 254016000000LL * 3;
    rec.endTime = (int64_t(1) << 40) + 5;
    EXPECT_EQ(host.Call(exSelExport, &rec), 0);
    EXPECT_EQ(report.startTime, rec.startTime);
    EXPECT_EQ(report.endTime, rec.endTime);
    EXPECT_TRUE(report.hasHandler);
}

// The plug-in registers itself with a module object at load and releases it
// at unload without keeping itself loaded.
TEST_F(GlueTest, RegisteredAtLoadReleasedAtUnload)
{
    GlueProbeReport report{};
    EXPECT_EQ(Defaults(0, &report), 1234);
    EXPECT_TRUE(report.registered);
    const void* entry = host.EntryAddress();
    ASSERT_FALSE(QDR::Module::GetModulePathOfAddress(entry).empty());
    host.Unload();
    EXPECT_TRUE(QDR::Module::GetModulePathOfAddress(entry).empty()) << "the plug-in file was unloaded";
}

// One alert per kind with the exact text, then silent -100s.
TEST_F(GlueTest, ExceptionsAlertOncePerKind)
{
    EXPECT_EQ(Defaults(kProbeThrowStandard), -100);
    EXPECT_EQ(Defaults(kProbeThrowStandard), -100);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0],
              std::string("plugin.CwlExporterModule  Threw an EXCEPTION during  inSelector:3. what() returned ") +
                  std::bad_alloc().what() + "\n");

    EXPECT_EQ(Defaults(kProbeThrowUnknown), -100);
    EXPECT_EQ(Defaults(kProbeThrowUnknown), -100);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1], "plugin.CwlExporterModule  Threw an unknown EXCEPTION during  inSelector:3\n");
}

// When the alert asks for it, the exception goes on to the host; once the
// flag is set, later exceptions of that kind are swallowed.
TEST_F(GlueTest, RethrowWhenTheAlertAsks)
{
    QDR::SetRethrowAfterUnhandledExceptionAlert(true);
    EXPECT_THROW(Defaults(kProbeThrowStandard), std::bad_alloc);
    EXPECT_EQ(Defaults(kProbeThrowStandard), -100);
    EXPECT_THROW(Defaults(kProbeThrowUnknown), int);
    EXPECT_EQ(alerts.size(), 2u);
}

} // namespace
