// The import module glue through a test importer loaded from disk by
// IngestHost and driven with its guarded entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "IngestHost/ImporterModule.h"
#include "IngestHost/IngestHost.h"
#include "QDR/Module.h"
#include "QDR/UnhandledException.h"
#include "sdk/Importer.h"

namespace {

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class GlueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/cwlglue-XXXXXX";
        mHome = ::mkdtemp(tmpl);
        ::setenv("QVT_HOME", mHome.c_str(), 1);
        ::setenv("QVT_PREFS_DIR", (mHome + "/prefs").c_str(), 1);
        ::setenv("QVT_PLUGINS_DIR", (mHome + "/plugins").c_str(), 1);
        ::setenv("QVT_USER_PLUGINS_DIR", (mHome + "/userplugins").c_str(), 1);
        mLog = mHome + "/log.txt";
        ::setenv("CWL_TEST_LOG", mLog.c_str(), 1);
        ::unsetenv("CWL_TEST_FAIL_CREATE");
        IngestHost::Initialize();
        QDR::SetUnhandledExceptionAlertHandler([this](const std::string& text) { mAlerts.push_back(text); });
        QDR::SetRethrowAfterUnhandledExceptionAlert(false);
    }
    void TearDown() override
    {
        mModule.reset();
        IngestHost::Shutdown();
        QDR::SetUnhandledExceptionAlertHandler({});
        QDR::SetRethrowAfterUnhandledExceptionAlert(false);
        std::error_code ec;
        std::filesystem::remove_all(mHome, ec);
    }
    void Load(const char* file = GLUE_TEST_IMPORTER)
    {
        std::string why;
        ASSERT_EQ(Ingest::ImporterModule::Load(U16(file), mModule, &why), QDR::kSuccess) << why;
    }
    int32_t Call(int32_t selector, void* p1, void* p2) { return mModule->CallEntry(selector, p1, p2); }
    // Opens `path` (its name steers the test importer); the result.
    int32_t Open(const std::string& path)
    {
        mPath = U16(path);
        mAccess = ImportFileAccessRecord{};
        mAccess.path = mPath.c_str();
        return Call(kImportSelOpenFile, &mAccess.fileRef, &mAccess);
    }
    std::vector<std::string> LogLines()
    {
        std::ifstream in(mLog);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    static std::string Hex(const void* p)
    {
        std::ostringstream s;
        s << std::hex << reinterpret_cast<uintptr_t>(p);
        return s.str();
    }

    std::string mHome, mLog;
    Ingest::ImporterModule::Ptr mModule;
    std::u16string mPath;
    ImportFileAccessRecord mAccess{};
    std::vector<std::string> mAlerts;
};

// The selectors the glue answers itself, without an instance, leave their
// records alone.
TEST_F(GlueTest, AnswersWithoutAnInstance)
{
    Load();
    EXPECT_EQ(+mModule->GetInitRecord().capability[3], 1); // selector 0 reached T and answered 400
    struct Case {
        int32_t selector;
        int32_t expected;
    } cases[] = {{kImportSelConstant28, 100},
                 {kImportSelConstant36, 101},
                 {kImportSelGetPixelFormat, 5},
                 {kImportSelGetDestinationPath, 5},
                 {kImportSelReadAudio, 3},
                 {kImportSelGetFrame, 3},
                 {kImportSelGetFrameSize, 3},
                 {kImportSelCopyFile, 3},
                 {2, 3},
                 {200, 3}};
    for (const Case& c : cases) {
        std::vector<uint8_t> p1(64, 0), p2(64, 0);
        if (c.selector == kImportSelConstant28 || c.selector == kImportSelConstant36)
            p1.assign(64, 0xAB), p2.assign(64, 0xCD);
        const auto before1 = p1, before2 = p2;
        EXPECT_EQ(Call(c.selector, p1.data(), p2.data()), c.expected) << "selector " << c.selector;
        EXPECT_EQ(p1, before1) << "selector " << c.selector;
        EXPECT_EQ(p2, before2) << "selector " << c.selector;
    }
    // A dispose without an instance runs no destructor.
    int64_t slot = 1;
    EXPECT_EQ(Call(kImportSelDispose, &slot, nullptr), 3);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(Call(kImportSelShutdown, nullptr, nullptr), 0);
    EXPECT_TRUE(mAlerts.empty());
}

// An open that fails on a fresh instance leaves the record empty and the
// instance destroyed once; a good open keeps it until dispose.
TEST_F(GlueTest, OpenKeepsTheInstanceOnlyOnSuccess)
{
    Load();
    EXPECT_EQ(Open("fail"), kImportResultCannotOpen);
    EXPECT_EQ(+mAccess.privateData, nullptr);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"create", "destroy"}));

    ASSERT_EQ(Open("dispose-7"), 0);
    ASSERT_NE(+mAccess.privateData, nullptr);
    void* instance = mAccess.privateData;
    // With an instance in the record the open goes to it.
    EXPECT_EQ(Call(kImportSelOpenFile, &mAccess.fileRef, &mAccess), 0);
    EXPECT_EQ(+mAccess.privateData, instance);
    EXPECT_EQ(Call(kImportSelCloseFile, &mAccess.fileRef, instance), 0);
    EXPECT_EQ(+mAccess.fileRef, -1);
    EXPECT_EQ(Call(kImportSelDispose, &mAccess.fileRef, instance), 7) << "the dispose answer is T's";
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"create", "destroy", "create", "destroy"}));
}

// File information without an instance creates one and leaves it in the
// record even when the call fails.
TEST_F(GlueTest, FileInfoCreatesAnInstanceThatStays)
{
    Load();
    ImportFileAccessRecord access{};
    ImportFileInfoRecord info{};
    info.audioStreamIndex = 1; // the test importer fails this one
    EXPECT_EQ(Call(kImportSelGetFileInfo, &access, &info), kImportResultCannotOpen);
    ASSERT_NE(+info.privateData, nullptr);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"create"}));
    info.audioStreamIndex = 0;
    void* instance = info.privateData;
    EXPECT_EQ(Call(kImportSelGetFileInfo, &access, &info), 0);
    EXPECT_EQ(+info.privateData, instance);
    EXPECT_EQ(+info.width, 16);
    EXPECT_EQ(Call(kImportSelDispose, &access.fileRef, instance), 0);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"create", "destroy"}));
}

// What a module class lacks is answered per selector, with and without an
// instance in the record; what it has is called.
TEST_F(GlueTest, MissingOperationsGetTheirAnswers)
{
    struct Case {
        int32_t selector;
        bool withInstance;
        int32_t full, bare;
    } cases[] = {
        {kImportSelGetPixelFormat, true, 0, 99},    {kImportSelGetPixelFormat, false, 5, 5},
        {kImportSelGetFrameSize, true, 0, 3},       {kImportSelGetFrame, true, 0, 3},
        {kImportSelCopyFile, true, 22, 3},          {kImportSelGetSubtypes, false, 0, 3},
        {kImportSelGetDestinationPath, true, 0, 3}, {kImportSelGetDestinationPath, false, 5, 5},
        {kImportSelGetContentState, false, 0, 3},
    };
    for (const char* file : {GLUE_TEST_IMPORTER, GLUE_TEST_IMPORTER_BARE}) {
        const bool bare = std::strcmp(file, GLUE_TEST_IMPORTER_BARE) == 0;
        Load(file);
        ASSERT_EQ(Open("good"), 0);
        void* instance = mAccess.privateData;
        for (const Case& c : cases) {
            std::vector<uint8_t> p1(64, 0), p2(64, 0);
            if (c.withInstance) {
                std::memcpy(p1.data(), &instance, 8);
                std::memcpy(p2.data(), &instance, 8);
            }
            // Selector 27's first argument is the format index.
            const bool indexed = c.selector == kImportSelGetPixelFormat;
            const int32_t r = Call(c.selector, indexed ? nullptr : p1.data(), p2.data());
            EXPECT_EQ(r, bare ? c.bare : c.full)
                << file << " selector " << c.selector << " instance " << c.withInstance;
            if (indexed && r == 0) {
                EXPECT_EQ(std::memcmp(p2.data() + 8, "bgra", 4), 0) << "the code goes right after the instance";
            }
        }
        EXPECT_EQ(Call(kImportSelDispose, &mAccess.fileRef, instance), 0);
        mModule.reset();
    }
    EXPECT_TRUE(mAlerts.empty());
}

// An escaping std::exception shows its alert once, with the instance and
// the selector; other exceptions have their own alert, also once.
TEST_F(GlueTest, ExceptionsAlertOncePerKind)
{
    Load();
    ASSERT_EQ(Open("audio-throw-std"), 0);
    void* instance = mAccess.privateData;
    ImportAudioRequest req{};
    req.privateData = instance;
    EXPECT_EQ(Call(kImportSelReadAudio, nullptr, &req), 3);
    ASSERT_EQ(mAlerts.size(), 1u);
    EXPECT_EQ(mAlerts[0], "plugin.CwlImportModule  importmod:0x" + Hex(instance) +
                              " Threw an EXCEPTION during  selector:25. what() returned boom\n");
    EXPECT_EQ(Call(kImportSelReadAudio, nullptr, &req), 3);
    EXPECT_EQ(mAlerts.size(), 1u);
    // Selectors that do not note their instance say 0x0; the fresh instance
    // of a throwing open is not stranded.
    mAlerts.clear();
    ImportFileAccessRecord access{};
    std::u16string other = u"throw-other";
    access.path = other.c_str();
    EXPECT_EQ(Call(kImportSelOpenFile, &access.fileRef, &access), 3);
    EXPECT_EQ(+access.privateData, nullptr);
    ASSERT_EQ(mAlerts.size(), 1u);
    EXPECT_EQ(mAlerts[0], "plugin.CwlImportModule  importmod:0x0 Threw an unknown EXCEPTION during  selector:39\n");
    EXPECT_EQ(Call(kImportSelOpenFile, &access.fileRef, &access), 3);
    EXPECT_EQ(mAlerts.size(), 1u);
    EXPECT_EQ(Call(kImportSelDispose, &mAccess.fileRef, instance), 0);
    const auto lines = LogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "create"), std::count(lines.begin(), lines.end(), "destroy"));
}

// A construction that throws gives the creation alert once and 99.
TEST_F(GlueTest, FailedCreationAlertsAndAnswers99)
{
    Load();
    ::setenv("CWL_TEST_FAIL_CREATE", "1", 1);
    EXPECT_EQ(Open("good"), kImportResultNoInstance);
    ASSERT_EQ(mAlerts.size(), 1u);
    EXPECT_EQ(mAlerts[0], "<plugin.CwlImportModule> An exception occured creating ImportModule class CwlTest::Importer "
                          "what() returned no room\n");
    ImportFileAccessRecord access{};
    ImportFileInfoRecord info{};
    EXPECT_EQ(Call(kImportSelGetFileInfo, &access, &info), kImportResultNoInstance);
    EXPECT_EQ(+info.privateData, nullptr);
    EXPECT_EQ(mAlerts.size(), 1u);
    // Another exception from the constructor reaches the selector's guard.
    ::setenv("CWL_TEST_FAIL_CREATE", "2", 1);
    EXPECT_EQ(Open("good"), 3);
    ASSERT_EQ(mAlerts.size(), 2u);
    EXPECT_NE(mAlerts[1].find("unknown EXCEPTION during  selector:39"), std::string::npos);
    ::unsetenv("CWL_TEST_FAIL_CREATE");
}

// With the alert answering "rethrow", nothing crosses xImportEntry: the
// call answers 3.
TEST_F(GlueTest, RethrownExceptionsStopAtTheEntry)
{
    QDR::ModulePtr lib;
    ASSERT_EQ(QDR::Module::Load(U16(GLUE_TEST_IMPORTER), lib), QDR::kSuccess);
    auto entry = reinterpret_cast<xImportEntryFunc>(lib->GetProcAddress(IMPORT_ENTRY_NAME));
    ASSERT_NE(entry, nullptr);
    importStdParms std{};
    std.suites = IngestHost::GetImporterSuites();
    QDR::SetRethrowAfterUnhandledExceptionAlert(true);
    for (const char* path : {"throw-std", "throw-other"}) {
        std::u16string p = U16(path);
        ImportFileAccessRecord access{};
        access.path = p.c_str();
        int32_t r = -1;
        EXPECT_NO_THROW(r = entry(kImportSelOpenFile, &std, &access.fileRef, &access)) << path;
        EXPECT_EQ(r, 3) << path;
    }
    ::setenv("CWL_TEST_FAIL_CREATE", "1", 1);
    std::u16string p = u"good";
    ImportFileAccessRecord access{};
    access.path = p.c_str();
    int32_t r = -1;
    EXPECT_NO_THROW(r = entry(kImportSelOpenFile, &std, &access.fileRef, &access));
    EXPECT_EQ(r, 3);
    ::unsetenv("CWL_TEST_FAIL_CREATE");
    EXPECT_EQ(mAlerts.size(), 3u) << "creation, exception and other-exception alerts";
}

// A plug-in that releases its module object after shut-down hands later
// format requests a null module object.
TEST_F(GlueTest, ModuleObjectReleasedAfterShutdownWhenAsked)
{
    for (const char* file : {GLUE_TEST_IMPORTER, GLUE_TEST_IMPORTER_BARE}) {
        const bool bare = std::strcmp(file, GLUE_TEST_IMPORTER_BARE) == 0;
        Load(file);
        ImportFormatRecord rec{};
        ASSERT_EQ(Call(kImportSelGetFormat, nullptr, &rec), 0);
        EXPECT_EQ(+rec.flags, 0xE008u) << file;
        EXPECT_EQ(Call(kImportSelShutdown, nullptr, nullptr), 0);
        rec = ImportFormatRecord{};
        ASSERT_EQ(Call(kImportSelGetFormat, nullptr, &rec), 0);
        EXPECT_EQ(+rec.flags, bare ? 0xE000u : 0xE008u) << file;
        mModule.reset();
    }
}

} // namespace
