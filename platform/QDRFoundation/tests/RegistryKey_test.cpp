#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "KillDuringSave.h"
#include "QDR/RegistryKey.h"
#include "TestFolder.h"
#include "qelcore/Debug.h"
#include "qelcore/SafeSave.h"

namespace {

using QDR::RegistryKey;
using zereviz::UTF16String;

class RegistryKeyTest : public qdr_test::TestFolder {
protected:
    // Points the store elsewhere and back, so the next access rereads the
    // file as a new process would.
    void ForceReread()
    {
        const char* set = getenv("QVT_HOME");
        ASSERT_NE(set, nullptr);
        std::string home = set;
        setenv("QVT_HOME", Path("elsewhere").c_str(), 1);
        EXPECT_FALSE(RegistryKey::KeyExists(QDR::kRegistryRoot_User, u"Software"));
        setenv("QVT_HOME", home.c_str(), 1);
    }
    std::string StoreFile() const { return "home/Registry/user.keys"; }
};

// The documented result codes of opening, creating and reading.
TEST_F(RegistryKeyTest, ResultCodes)
{
    RegistryKey key;
    EXPECT_EQ(key.Open(QDR::kRegistryRoot_User, u"Software\\QVT\\Cache"), QDR::kResultRegistryNotFound);
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(key.Create(QDR::kRegistryRoot_User, u"Software\\QVT\\Cache"), QDR::kSuccess);
    EXPECT_EQ(key.Create(QDR::kRegistryRoot_User, u"Software\\QVT\\Cache\\"), QDR::kResultRegistryKeyExisted);
    EXPECT_TRUE(QDR::ResultSucceeded(QDR::kResultRegistryKeyExisted));
    EXPECT_EQ(key.Open(QDR::kRegistryRoot_User, u"software\\qvt\\cache", 0), QDR::kSuccess);

    uint32_t n = 77;
    UTF16String text = u"unchanged";
    EXPECT_EQ(key.GetValue(u"Version", n), QDR::kResultRegistryNotFound);
    EXPECT_EQ(n, 77u);
    ASSERT_EQ(key.SetValue(u"Version", 50u), QDR::kSuccess);
    EXPECT_LT(key.GetValue(u"Version", text), 0);
    EXPECT_EQ(text, u"unchanged");
    EXPECT_EQ(key.GetValue(u"VERSION", n), QDR::kSuccess);
    EXPECT_EQ(n, 50u);

    RegistryKey closed;
    EXPECT_LT(closed.SetValue(u"x", 1u), 0);
    EXPECT_LT(closed.GetValue(u"x", n), 0);
    EXPECT_LT(key.Open(7, u"Software"), 0);
    EXPECT_EQ(int32_t(0xA00F0003), QDR::kResultRegistryNotFound);
    EXPECT_EQ(int32_t(0x200F0001), QDR::kResultRegistryKeyExisted);
}

// Every value kind, with awkward names and texts, reads back after the
// store is read again from its file.
TEST_F(RegistryKeyTest, ValuesSurviveReopen)
{
    const UTF16String path = QDR::GetRegistryBaseKey() + u"Odd Names\\50% \u00e9t\u00e9\\x=y";
    const UTF16String oddText = u"line one\nline two\t% \"quoted\" \u65e5\u672c \\ end ";
    const std::vector<uint8_t> bytes = {0, 1, 0x25, 0x0A, 0xFF, 0x20};
    {
        RegistryKey key;
        ASSERT_EQ(key.Create(QDR::kRegistryRoot_User, path), QDR::kSuccess);
        ASSERT_EQ(key.SetValue(u"", u"default value"), QDR::kSuccess);
        ASSERT_EQ(key.SetValue(u"Number", 0xFFFFFFFFu), QDR::kSuccess);
        ASSERT_EQ(key.SetValue(u"Text", oddText), QDR::kSuccess);
        ASSERT_EQ(key.SetValue(u"Empty text", u""), QDR::kSuccess);
        ASSERT_EQ(key.SetValue(u"Bytes", bytes.data(), bytes.size()), QDR::kSuccess);
        ASSERT_EQ(key.SetValue(u"No bytes", nullptr, 0), QDR::kSuccess);
        RegistryKey empty;
        ASSERT_EQ(empty.Create(key, u"Empty child"), QDR::kSuccess);
    }
    ForceReread();
    RegistryKey key;
    ASSERT_EQ(key.Open(QDR::kRegistryRoot_User, path), QDR::kSuccess);
    UTF16String text;
    uint32_t n = 0;
    std::vector<uint8_t> got;
    EXPECT_EQ(key.GetValue(u"", text), QDR::kSuccess);
    EXPECT_EQ(text, u"default value");
    EXPECT_EQ(key.GetValue(u"Number", n), QDR::kSuccess);
    EXPECT_EQ(n, 0xFFFFFFFFu);
    EXPECT_EQ(key.GetValue(u"Text", text), QDR::kSuccess);
    EXPECT_EQ(text, oddText);
    EXPECT_EQ(key.GetValue(u"Empty text", text), QDR::kSuccess);
    EXPECT_EQ(text, u"");
    EXPECT_EQ(key.GetValue(u"Bytes", got), QDR::kSuccess);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(key.GetValue(u"No bytes", got), QDR::kSuccess);
    EXPECT_TRUE(got.empty());
    RegistryKey child;
    EXPECT_EQ(child.Open(key, u"Empty child"), QDR::kSuccess);
}

// Sub-keys enumerate by name without regard to case; a tree delete takes
// everything below; deleting what is not there reports not found.
TEST_F(RegistryKeyTest, EnumerateAndDeleteTree)
{
    RegistryKey base, k;
    ASSERT_EQ(base.Create(QDR::kRegistryRoot_User, u"Software\\QVT\\PluginCache.32"), QDR::kSuccess);
    for (const char16_t* name : {u"zeta.klx", u"Alpha.dll", u"beta.8bf"}) {
        ASSERT_EQ(k.Create(base, UTF16String(u"en_US\\") + name), QDR::kSuccess);
        ASSERT_EQ(k.SetValue(u"Ignore", 1u), QDR::kSuccess);
        ASSERT_EQ(k.Create(k, u"module"), QDR::kSuccess);
    }
    RegistryKey lang;
    ASSERT_EQ(lang.Open(base, u"en_US"), QDR::kSuccess);
    std::vector<UTF16String> names;
    ASSERT_EQ(lang.GetSubKeyNames(names), QDR::kSuccess);
    EXPECT_EQ(names, (std::vector<UTF16String>{u"Alpha.dll", u"beta.8bf", u"zeta.klx"}));
    UTF16String name;
    EXPECT_EQ(lang.EnumSubKey(2, name), QDR::kSuccess);
    EXPECT_EQ(name, u"zeta.klx");
    EXPECT_EQ(lang.EnumSubKey(3, name), QDR::kResultRegistryNotFound);

    EXPECT_EQ(lang.DeleteSubKey(u"BETA.8BF"), QDR::kSuccess);
    EXPECT_EQ(lang.DeleteSubKey(u"beta.8bf"), QDR::kResultRegistryNotFound);
    EXPECT_EQ(QDR::RegistryKey::DeleteKeyTree(QDR::kRegistryRoot_User, u"Software\\QVT\\PluginCache.32"),
              QDR::kSuccess);
    EXPECT_FALSE(RegistryKey::KeyExists(QDR::kRegistryRoot_User, u"Software\\QVT\\PluginCache.32\\en_US"));
    EXPECT_TRUE(RegistryKey::KeyExists(QDR::kRegistryRoot_User, u"Software\\QVT"));
    // The open handle now names a deleted key.
    uint32_t n;
    EXPECT_EQ(lang.GetValue(u"Version", n), QDR::kResultRegistryNotFound);
    EXPECT_EQ(lang.SetValue(u"Version", 50u), QDR::kResultRegistryNotFound);
}

// The user and machine roots are separate trees.
TEST_F(RegistryKeyTest, RootsAreSeparate)
{
    RegistryKey k;
    ASSERT_EQ(k.Create(QDR::kRegistryRoot_Machine, u"software\\asio\\Driver"), QDR::kSuccess);
    ASSERT_EQ(k.SetValue(u"clsid", u"{00000000-0000-0000-0000-000000000001}"), QDR::kSuccess);
    EXPECT_FALSE(RegistryKey::KeyExists(QDR::kRegistryRoot_User, u"software\\asio"));
    EXPECT_TRUE(RegistryKey::KeyExists(QDR::kRegistryRoot_Machine, u"SOFTWARE\\ASIO\\driver"));
}

// A damaged store file answers a clear failure and is never overwritten;
// callers learn the file and the damaged line, and the trace has them at
// error level.
TEST_F(RegistryKeyTest, CorruptStoreIsRefusedAndKept)
{
    struct Case {
        std::string bytes;
        uint32_t line; // 0: the file as a whole
    };
    const Case cases[] = {
        {"garbage\n", 1},
        {"QVTKeyStore 1\nK =a\nV d =n 12x\nE\n", 3},
        {"QVTKeyStore 1\nK =a\nV s =t =%4\nE\n", 3},
        {"QVTKeyStore 1\nK =a\nV b =b =abc\nE\n", 3},
        {"QVTKeyStore 1\nV d =n 1\nE\n", 2},
        {"QVTKeyStore 1\nK =a\nV d =n 1\n", 3},              // cut off before the end mark
        {"QVTKeyStore 1\nK =a\nV d =n 1\nE", 4},             // last line without its end
        {"QVTKeyStore 1\nK =a\nV d =n 1\nV d =N 2\nE\n", 4}, // one name twice
        {"QVTKeyStore 1\nK =a\nE\nK =b\n", 4},
        {std::string("QVTKeyStore 1\nK =a\0b\nE\n", 21), 2},
        {"", 0},
    };
    const UTF16String storePath = zereviz::utility::UTF8to16(Path(StoreFile()));
    for (const Case& c : cases) {
        WriteText(StoreFile(), c.bytes);
        ForceReread();
        std::string trace;
        zereviz::debug::SetTraceSink([&](std::string_view line) { trace += line; });
        RegistryKey key;
        EXPECT_EQ(key.Open(QDR::kRegistryRoot_User, u"a"), QDR::kResultRegistryStoreCorrupt) << c.bytes;
        EXPECT_EQ(key.Create(QDR::kRegistryRoot_User, u"b"), QDR::kResultRegistryStoreCorrupt) << c.bytes;
        zereviz::debug::SetTraceSink({});
        EXPECT_EQ(ReadText(StoreFile()), c.bytes);

        QDR::RegistryStoreProblem problem;
        ASSERT_TRUE(QDR::GetRegistryStoreProblem(QDR::kRegistryRoot_User, problem)) << c.bytes;
        EXPECT_EQ(problem.file, storePath);
        EXPECT_EQ(problem.line, c.line) << c.bytes;
        EXPECT_FALSE(problem.reason.empty());
        const std::string where = c.line ? ", line " + std::to_string(c.line) + ": " : ": ";
        EXPECT_EQ(problem.Describe(), Path(StoreFile()) + where + problem.reason);
        // Traced once for this version of the file, at level 1, naming it.
        EXPECT_NE(trace.find("<QDR> <1> key store " + Path(StoreFile())), std::string::npos) << trace;
        EXPECT_EQ(trace.find("<QDR> <1>", trace.find("<QDR> <1>") + 1), std::string::npos) << trace;
        if (c.line) {
            EXPECT_NE(trace.find("line " + std::to_string(c.line) + ": "), std::string::npos) << trace;
        }
    }
    // A sound file is taken again at once, and the problem is gone.
    WriteText(StoreFile(), "QVTKeyStore 1\nK =a\nV d =n 1\nE\n");
    RegistryKey key;
    uint32_t n = 0;
    ASSERT_EQ(key.Open(QDR::kRegistryRoot_User, u"a"), QDR::kSuccess);
    EXPECT_EQ(key.GetValue(u"n", n), QDR::kSuccess);
    EXPECT_EQ(n, 1u);
    QDR::RegistryStoreProblem problem;
    EXPECT_FALSE(QDR::GetRegistryStoreProblem(QDR::kRegistryRoot_User, problem));
}

// A failed commit reports a failure, and neither the file nor the values
// read afterwards change.
TEST_F(RegistryKeyTest, FailedCommitKeepsOldState)
{
    using zereviz::filesupport::testing::SafeSaveStep;
    RegistryKey key;
    ASSERT_EQ(key.Create(QDR::kRegistryRoot_User, u"Software\\QVT"), QDR::kSuccess);
    ASSERT_EQ(key.SetValue(u"Version", 49u), QDR::kSuccess);
    const std::string before = ReadText(StoreFile());
    for (SafeSaveStep step : {SafeSaveStep::Create, SafeSaveStep::Write, SafeSaveStep::Flush, SafeSaveStep::Rename}) {
        {
            zereviz::filesupport::testing::ScopedSafeSaveFailure fail(step);
            EXPECT_EQ(key.SetValue(u"Version", 50u), QDR::kResultRegistryWriteFailed);
            RegistryKey child;
            EXPECT_EQ(child.Create(key, u"New"), QDR::kResultRegistryWriteFailed);
        }
        uint32_t n = 0;
        EXPECT_EQ(key.GetValue(u"Version", n), QDR::kSuccess);
        EXPECT_EQ(n, 49u);
        EXPECT_FALSE(RegistryKey::KeyExists(QDR::kRegistryRoot_User, u"Software\\QVT\\New"));
        EXPECT_EQ(ReadText(StoreFile()), before);
    }
}

// Writers in several processes never lose each other's changes.
TEST_F(RegistryKeyTest, ConcurrentProcessesKeepEveryWrite)
{
    RegistryKey key;
    ASSERT_EQ(key.Create(QDR::kRegistryRoot_User, u"Software\\QVT\\Shared"), QDR::kSuccess);
    constexpr int kProcesses = 4, kWrites = 15;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            RegistryKey mine;
            int failures = mine.Open(QDR::kRegistryRoot_User, u"Software\\QVT\\Shared") != QDR::kSuccess;
            for (int i = 0; i < kWrites; ++i) {
                UTF16String name = u"p" + zereviz::utility::NumberToString(int32_t(p)) + u"v" +
                                   zereviz::utility::NumberToString(int32_t(i));
                failures += mine.SetValue(name, uint32_t(i)) != QDR::kSuccess;
            }
            _exit(failures ? 1 : 0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<UTF16String> names;
    ASSERT_EQ(key.GetValueNames(names), QDR::kSuccess);
    EXPECT_EQ(names.size(), size_t(kProcesses * kWrites));
}

} // namespace

namespace {

// A batch commits once at its end: the file is untouched until then, the
// changes are visible in the process at once, and nested batches commit
// only with the outermost.
TEST_F(RegistryKeyTest, BatchCommitsOnceAtTheEnd)
{
    RegistryKey key;
    ASSERT_EQ(key.Create(QDR::kRegistryRoot_User, u"Software\\QVT"), QDR::kSuccess);
    ASSERT_EQ(key.SetValue(u"Version", 1u), QDR::kSuccess);
    const std::string before = ReadText(StoreFile());
    {
        QDR::RegistryBatch outer;
        ASSERT_EQ(outer.Status(), QDR::kSuccess);
        {
            QDR::RegistryBatch inner;
            for (uint32_t i = 0; i < 100; ++i) {
                RegistryKey child;
                ASSERT_EQ(child.Create(key, u"P" + zereviz::utility::NumberToString(i)), QDR::kSuccess);
                ASSERT_EQ(child.SetValue(u"Index", i), QDR::kSuccess);
            }
            EXPECT_EQ(inner.End(), QDR::kSuccess);
        }
        EXPECT_EQ(ReadText(StoreFile()), before);
        uint32_t n = 0;
        RegistryKey p42;
        ASSERT_EQ(p42.Open(key, u"P42"), QDR::kSuccess);
        EXPECT_EQ(p42.GetValue(u"Index", n), QDR::kSuccess);
        EXPECT_EQ(n, 42u);
    }
    EXPECT_NE(ReadText(StoreFile()), before);
    ForceReread();
    std::vector<UTF16String> names;
    ASSERT_EQ(key.GetSubKeyNames(names), QDR::kSuccess);
    EXPECT_EQ(names.size(), 100u);
}

// A batch whose commit fails reports it and leaves the file as it was.
TEST_F(RegistryKeyTest, FailedBatchKeepsOldFile)
{
    RegistryKey key;
    ASSERT_EQ(key.Create(QDR::kRegistryRoot_User, u"Software\\QVT"), QDR::kSuccess);
    ASSERT_EQ(key.SetValue(u"Version", 1u), QDR::kSuccess);
    const std::string before = ReadText(StoreFile());
    QDR::RegistryBatch batch;
    ASSERT_EQ(key.SetValue(u"Version", 2u), QDR::kSuccess);
    {
        zereviz::filesupport::testing::ScopedSafeSaveFailure fail(zereviz::filesupport::testing::SafeSaveStep::Rename);
        EXPECT_EQ(batch.End(), QDR::kResultRegistryWriteFailed);
    }
    EXPECT_EQ(ReadText(StoreFile()), before);
    uint32_t n = 0;
    EXPECT_EQ(key.GetValue(u"Version", n), QDR::kSuccess);
    EXPECT_EQ(n, 1u);
}

} // namespace

namespace {

// A batch belongs to the thread that began it: another thread's write
// meanwhile is committed at once on its own, so the batch's failure does not
// take it along, and its own batch does not hold the write back either.
TEST_F(RegistryKeyTest, OtherThreadsWritesAreNotJoinedToABatch)
{
    RegistryKey key;
    ASSERT_EQ(key.Create(QDR::kRegistryRoot_User, u"Software\\QVT"), QDR::kSuccess);
    ASSERT_EQ(key.SetValue(u"Version", 1u), QDR::kSuccess);
    QDR::RegistryBatch batch;
    ASSERT_EQ(batch.Status(), QDR::kSuccess);
    ASSERT_EQ(key.SetValue(u"Batched", 1u), QDR::kSuccess);

    QDR::Result other = QDR::kSuccess, otherBatched = QDR::kSuccess, otherEnd = QDR::kSuccess;
    std::thread([&] {
        RegistryKey mine;
        other = mine.Open(QDR::kRegistryRoot_User, u"Software\\QVT");
        if (other == QDR::kSuccess)
            other = mine.SetValue(u"Other", 2u);
        QDR::RegistryBatch own;
        otherBatched = mine.SetValue(u"OtherBatched", 3u);
        otherEnd = own.End();
    }).join();
    EXPECT_EQ(other, QDR::kSuccess);
    EXPECT_EQ(otherBatched, QDR::kSuccess);
    EXPECT_EQ(otherEnd, QDR::kSuccess);

    // On disk already, without the batch's pending change.
    const std::string saved = ReadText(StoreFile());
    EXPECT_NE(saved.find("=Other 2"), std::string::npos) << saved;
    EXPECT_NE(saved.find("=OtherBatched 3"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("=Batched"), std::string::npos) << saved;
    // The batch's thread sees both.
    uint32_t n = 0;
    EXPECT_EQ(key.GetValue(u"Other", n), QDR::kSuccess);
    EXPECT_EQ(n, 2u);

    {
        zereviz::filesupport::testing::ScopedSafeSaveFailure fail(zereviz::filesupport::testing::SafeSaveStep::Rename);
        EXPECT_EQ(batch.End(), QDR::kResultRegistryWriteFailed);
    }
    ForceReread();
    EXPECT_EQ(key.GetValue(u"Other", n), QDR::kSuccess);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(key.GetValue(u"OtherBatched", n), QDR::kSuccess);
    EXPECT_EQ(key.GetValue(u"Batched", n), QDR::kResultRegistryNotFound);
}

} // namespace

namespace {

// The user root is this user's hive: a new store file is 0600 in a 0700
// folder; a file that exists keeps its mode.
TEST_F(RegistryKeyTest, NewUserStoreIsOwnerOnly)
{
    RegistryKey key;
    ASSERT_GE(key.Create(QDR::kRegistryRoot_User, u"Software\\Tollan\\IAC"), 0);
    ASSERT_EQ(key.SetValue(u"UserID", u"ABC"), QDR::kSuccess);
    struct stat st {};
    ASSERT_EQ(::stat(Path(StoreFile()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(Path("home/Registry").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_EQ(::chmod(Path(StoreFile()).c_str(), 0640), 0);
    ASSERT_EQ(key.SetValue(u"UserID", u"DEF"), QDR::kSuccess);
    ASSERT_EQ(::stat(Path(StoreFile()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

} // namespace

namespace {

// Killed 200 times while it commits a change, the store file stays whole:
// it parses and holds one committed generation, and the temporaries of the
// killed commits go with the next one.
TEST_F(RegistryKeyTest, KilledCommitsLeaveAWholeStore)
{
    RegistryKey key;
    ASSERT_EQ(key.Create(QDR::kRegistryRoot_User, u"Software\\QVT\\Kill"), QDR::kSuccess);
    {
        // A store of some size, so kills land inside its write.
        QDR::RegistryBatch batch;
        for (uint32_t i = 0; i < 400; ++i)
            ASSERT_EQ(key.SetValue(u"filler" + zereviz::utility::NumberToString(int32_t(i)), UTF16String(64, u'f')),
                      QDR::kSuccess);
    }
    const auto textOf = [](int n) {
        return zereviz::utility::NumberToString(int32_t(n)) + u":" + UTF16String(512, char16_t(u'a' + n % 26));
    };
    const std::string file = Path(StoreFile());
    const std::string folder = file.substr(0, file.rfind('/'));
    const qvttest::KilledSaves r = qvttest::KillDuringSaves(
        folder, "user.keys",
        [&](int n) {
            RegistryKey k;
            if (k.Open(QDR::kRegistryRoot_User, u"Software\\QVT\\Kill") == QDR::kSuccess)
                k.SetValue(u"Generation", textOf(n));
        },
        [&] {
            RegistryKey k;
            UTF16String text;
            if (k.Open(QDR::kRegistryRoot_User, u"Software\\QVT\\Kill") != QDR::kSuccess ||
                k.GetValue(u"Generation", text) != QDR::kSuccess)
                return -1;
            std::vector<UTF16String> names;
            if (k.GetValueNames(names) != QDR::kSuccess || names.size() != 401)
                return -1;
            const int n = std::atoi(zereviz::utility::UTF16to8(text).c_str());
            return text == textOf(n) ? n : -1;
        });
    EXPECT_EQ(r.failure, "");
    EXPECT_GT(r.lastGeneration, 200);
}

} // namespace
