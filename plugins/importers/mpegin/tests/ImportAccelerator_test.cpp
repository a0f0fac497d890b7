// Accelerator files through IngestHost's Media Accelerator Suite, whose
// registry lives in the Backend's media-cache folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../ImportAccelerator.h"
#include "BE/Backend.h"
#include "BE/Project.h"
#include "IngestHost/HostSuites.h"
#include "IngestHost/IngestHost.h"
#include "QDR/PathUtils.h"
#include "qelcore/Debug.h"
#include "qelcore/Error.h"
#include "zq/Executor.h"
#include "zq/ZqFoundation.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Accelerator = MpegIn::ImportAccelerator<4>;

std::u16string U16(const std::string& s) { return zereviz::utility::UTF8to16(s); }

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void WriteAll(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
// The registry drops an accelerator file whose time of change moved, so a
// file damaged here keeps its time.
void Damage(const fs::path& p, const std::string& bytes)
{
    const auto time = fs::last_write_time(p);
    WriteAll(p, bytes);
    fs::last_write_time(p, time);
}

class ImportAcceleratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IngestHost::Initialize();
        ASSERT_EQ(Zq::ZqFoundation::Initialize(), 0);
        Zq::ZqFoundation::RegisterGetDocumentIDAndContentStateFromPathFunction(nullptr);
        mSuite = IngestHost::GetMediaAcceleratorSuite();
        mCache = fs::path(zereviz::utility::UTF16to8(BE::GetBackend()->GetMediaCacheSettings()->GetMediaCacheFolder()));
        char tmpl[] = "/tmp/accelerator-test-XXXXXX";
        mDir = ::mkdtemp(tmpl);
        // The cache folder is shared by the tests: each has a media name of its own.
        mStem = mDir.filename().string();
        mMedia = mDir / (mStem + ".mov");
        WriteAll(mMedia, "movie bytes");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(mDir, ec);
        Zq::ZqFoundation::Shutdown();
        IngestHost::Shutdown();
    }
    Accelerator Make(const fs::path& media) const { return Accelerator(mSuite, "qtindex", U16(media.string())); }
    // The accelerator files of the media in the cache folder, by name.
    std::vector<fs::path> Files() const
    {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(mCache))
            if (e.path().extension() == ".qtindex" && e.path().stem().string().rfind(mStem, 0) == 0)
                out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    void Touch(const fs::path& p) { fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5)); }

    const CwlMediaAcceleratorSuite3* mSuite = nullptr;
    fs::path mCache, mDir, mMedia;
    std::string mStem;
};

const std::string kPayload = std::string("\x02\x00\x00\x00summary\x00"
                                         "block",
                                         17);

// Write then Read gives the payload back, and the file is the version, the
// key's text and NUL, then the payload.
TEST_F(ImportAcceleratorTest, WriteThenReadGivesThePayloadBack)
{
    const Accelerator acc = Make(mMedia);
    EXPECT_GE(acc.Write(kPayload.data(), uint32_t(kPayload.size())), 0);
    std::vector<uint8_t> out;
    ASSERT_GE(acc.Read(out), 0);
    EXPECT_EQ(std::string(out.begin(), out.end()), kPayload);

    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), mStem + ".qtindex");
    const std::string bytes = ReadAll(files[0]);
    ASSERT_EQ(bytes.size(), 41 + kPayload.size());
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x04\x00\x00\x00", 4));
    zereviz::utility::Guid a, key;
    ASSERT_EQ(acc.ComputeKeys(a, key), 0);
    EXPECT_EQ(bytes.substr(4, 37), key.AsStdString() + std::string(1, '\0'));
    EXPECT_EQ(bytes.substr(41), kPayload);
}

// A modified source gets a new key: its old file is no longer used, and
// the next write puts a second file beside the first.
TEST_F(ImportAcceleratorTest, ModifiedSourceIsNotReadAndGetsASecondFile)
{
    const Accelerator acc = Make(mMedia);
    ASSERT_GE(acc.Write(kPayload.data(), uint32_t(kPayload.size())), 0);
    Touch(mMedia);
    std::vector<uint8_t> out;
    EXPECT_EQ(acc.Read(out), -1);
    ASSERT_GE(acc.Write("new", 3), 0);
    ASSERT_GE(acc.Read(out), 0);
    EXPECT_EQ(std::string(out.begin(), out.end()), "new");
    const auto files = Files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename(), mStem + ".qtindex");
    EXPECT_EQ(files[1].filename(), mStem + "_1.qtindex");
}

// A registered file that was damaged afterwards is not used.
TEST_F(ImportAcceleratorTest, DamagedFilesAreNotRead)
{
    constexpr size_t kWhole = std::string::npos;
    struct Case {
        const char* what;
        size_t at; // byte changed (kWhole: none)
        char value;
        size_t length; // bytes kept
    } cases[] = {
        {"version 3", 0, 3, kWhole},
        {"one key byte changed", 10, '#', kWhole},
        {"key without its NUL", 40, 'x', kWhole},
        {"41 bytes", kWhole, 0, 41},
        {"40 bytes", kWhole, 0, 40},
        {"empty", kWhole, 0, 0},
    };
    const Accelerator acc = Make(mMedia);
    ASSERT_GE(acc.Write(kPayload.data(), uint32_t(kPayload.size())), 0);
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    const std::string good = ReadAll(files[0]);
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        Damage(files[0], good);
        ASSERT_GE(acc.Read(out), 0) << c.what;
        std::string bytes = good.substr(0, c.length);
        if (c.at != kWhole)
            bytes[c.at] = c.value;
        Damage(files[0], bytes);
        EXPECT_EQ(acc.Read(out), -1) << c.what;
    }
}

// The key takes the first half of the extension's and of the path's UTF-16
// bytes, and the source's time of change; the media identifier is the
// hash of the suite's.
TEST_F(ImportAcceleratorTest, KeysFromHalfTheTextAndTheTimeOfChange)
{
    const std::string p = mMedia.string();
    auto keysOf = [&](const char* extension, const std::string& path) {
        zereviz::utility::Guid a, key;
        EXPECT_EQ(Accelerator(mSuite, extension, U16(path)).ComputeKeys(a, key), 0);
        return std::make_pair(a, key);
    };
    const auto base = keysOf("qtindex", p);
    EXPECT_FALSE(base.first.IsNull());
    // Seven characters, seven bytes: "qti" and the low byte of 'n'.
    EXPECT_EQ(keysOf("qtinXXX", p).second, base.second);
    EXPECT_NE(keysOf("qtiXdex", p).second, base.second);
    // A path whose second half differs (a file of the same time) keys the same.
    const fs::path twin = mDir / (mStem + ".mox");
    WriteAll(twin, "");
    fs::last_write_time(twin, fs::last_write_time(mMedia));
    EXPECT_EQ(keysOf("qtindex", twin.string()).second, base.second);
    Touch(mMedia);
    EXPECT_NE(keysOf("qtindex", p).second, base.second);
    // A source that cannot be read fails with the file result.
    zereviz::utility::Guid a, key;
    EXPECT_LT(Accelerator(mSuite, "qtindex", U16(p + ".missing")).ComputeKeys(a, key), 0);
}

// An empty path is a contract violation of every operation that needs it.
TEST_F(ImportAcceleratorTest, EmptyPathIsAContractViolation)
{
    const Accelerator acc(mSuite, "qtindex", u"");
    const std::function<void()> calls[] = {
        [&] { acc.GetPath(); },
        [&] {
            zereviz::utility::Guid a, k;
            acc.ComputeKeys(a, k);
        },
        [&] { acc.Write("x", 1); },
        [&] {
            std::vector<uint8_t> out;
            acc.Read(out);
        },
    };
    for (const auto& call : calls) {
        std::string seen;
        zereviz::debug::SetTraceSink([&](std::string_view text) { seen += text; });
        bool raised = false;
        try {
            call();
        } catch (const zereviz::config::Exception&) {
            raised = true;
        }
        zereviz::debug::SetTraceSink({});
        EXPECT_TRUE(raised);
        EXPECT_NE(seen.find("Condition: !mPath.empty()"), std::string::npos) << seen;
        EXPECT_NE(seen.find("File: ImportAccelerator,"), std::string::npos) << seen;
    }
}

// A failing suite gives -1 and writes nothing.
TEST_F(ImportAcceleratorTest, FailingSuiteCallsAnswerMinusOne)
{
    const auto fail16 = [](const char16_t*, uint32_t, char16_t*) -> HostSuiteErr { return -1; };
    const auto failId = [](const char16_t*, int32_t, char*, char*) -> HostSuiteErr { return -1; };
    const auto failReg = [](const char*, const char*, const char16_t*, const char16_t*,
                            const char16_t*) -> HostSuiteErr { return -1; };
    CwlMediaAcceleratorSuite3 noFolder = *mSuite, noId = *mSuite, noRegister = *mSuite;
    noFolder.GetAcceleratorFolder = fail16;
    noId.GetMediaIdentifier = failId;
    noRegister.RegisterAccelerator = failReg;
    for (const auto* suite : {&noFolder, &noId}) {
        EXPECT_EQ(Accelerator(suite, "qtindex", U16(mMedia.string())).Write("x", 1), -1);
        EXPECT_TRUE(Files().empty());
    }
    EXPECT_EQ(Accelerator(&noRegister, "qtindex", U16(mMedia.string())).Write("x", 1), -1);
    std::vector<uint8_t> out;
    EXPECT_EQ(Make(mMedia).Read(out), -1);
    EXPECT_EQ(Accelerator(&noId, "qtindex", U16(mMedia.string())).Read(out), -1);
}

// The earlier run of the next test: writes the accelerator (only when that
// test starts it).
TEST_F(ImportAcceleratorTest, DISABLED_WritesForALaterRun)
{
    const char* media = ::getenv("MPEGIN_ACCEL_MEDIA");
    if (!media)
        GTEST_SKIP() << "started by ImportAcceleratorTest.LaterRunFindsTheFile only";
    EXPECT_GE(Make(media).Write(kPayload.data(), uint32_t(kPayload.size())), 0);
}

// A second run of the host process finds the first run's file through the
// registry it persisted.
TEST_F(ImportAcceleratorTest, LaterRunFindsTheFile)
{
    ::setenv("MPEGIN_ACCEL_MEDIA", mMedia.c_str(), 1);
    char exe[] = "/proc/self/exe";
    char filter[] = "--gtest_filter=ImportAcceleratorTest.DISABLED_WritesForALaterRun";
    char disabled[] = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe, filter, disabled, nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, exe, nullptr, nullptr, argv, environ), 0);
    ::unsetenv("MPEGIN_ACCEL_MEDIA");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<uint8_t> out;
    ASSERT_GE(Make(mMedia).Read(out), 0);
    EXPECT_EQ(std::string(out.begin(), out.end()), kPayload);
}

} // namespace
