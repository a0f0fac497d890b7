/*
 * Tests QDR::File against real files, with FileTestHook making chosen operations fail and
 * recording the writes requested. The fixture gives each test its own folder and clears the hook
 * afterwards. The cases cover injected failures, buffered against unbuffered output, truncation,
 * private creation and the remembered cause of a failed write. Limits and permissions that affect
 * a whole process are tried in a forked child, which reports back through its exit code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "QDR/File.h"
#include "qelcore/String.h"

namespace {

namespace fs = std::filesystem;
using QDR::File;
using QDR::FileTestHook::Operation;
using zereviz::UTF16String;

UTF16String Wide(const fs::path& p) { return zereviz::utility::UTF8to16(p.string()); }

class FileHookTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep test programs running at the same time out of each
        // other's folders.
        mDir = fs::temp_directory_path() / ("filehook_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(mDir);
    }
    void TearDown() override
    {
        // The hook is static state, so a failure left armed by a test that stopped early would
        // otherwise hit the next one. The error_code overload keeps a failed clean-up from
        // throwing.
        QDR::FileTestHook::Reset();
        std::error_code ec;
        fs::remove_all(mDir, ec);
    }
    fs::path mDir;
};

// Exactly the Nth operation of its kind fails with the armed result and
// does nothing; the others go through.
TEST_F(FileHookTest, FailsExactlyTheNthOperation)
{
    // A recognisable value that must come back unchanged, which shows that the result came from
    // the hook and not from the file system.
    constexpr QDR::Result kArmed = int32_t(0xA0041234);
    for (Operation op : {Operation::Create, Operation::Read, Operation::Write, Operation::Seek}) {
        SCOPED_TRACE(int(op));
        const UTF16String path = Wide(mDir / "f.bin");
        {
            // The file is prepared and closed before anything is armed, so the setup's own create
            // and write do not use up the count.
            File setup;
            ASSERT_EQ(setup.Create(path, File::kAccessReadWrite, 0, File::kCreateAlways), QDR::kSuccess);
            ASSERT_EQ(setup.Write("0123456789", 10), QDR::kSuccess);
        }
        QDR::FileTestHook::FailNth(op, 3, kArmed);
        std::vector<QDR::Result> results;
        // Each round opens a new File, so reaching the third operation proves that the count runs
        // across objects. For the other kinds the create must still succeed, since just the armed
        // kind is counted.
        for (int i = 0; i < 5; ++i) {
            File f;
            QDR::Result r = f.Create(path, File::kAccessReadWrite, 0, File::kOpenExisting);
            if (op == Operation::Create) {
                results.push_back(r);
                continue;
            }
            // Past this point the round tests a read, write or seek, and an open failure would
            // make its result meaningless.
            ASSERT_EQ(r, QDR::kSuccess);
            char buffer[4] = {};
            if (op == Operation::Read)
                results.push_back(f.Read(buffer, 4));
            else if (op == Operation::Write)
                results.push_back(f.Write("abcd", 4));
            else
                results.push_back(f.SetFilePointer(2));
        }
        EXPECT_EQ(results, (std::vector<QDR::Result>{0, 0, kArmed, 0, 0}));
        // Disarms the hook before the next kind, whose setup again creates and writes a file.
        QDR::FileTestHook::Reset();
    }
}

// A failure armed for one path leaves other files alone; reads and writes
// are counted per path.
TEST_F(FileHookTest, PathsAndCounts)
{
    const UTF16String a = Wide(mDir / "a.bin"), b = Wide(mDir / "b.bin");
    QDR::FileTestHook::StartCounting();
    // Armed for b alone: the three writes to a neither fail nor advance the count, so it is b's
    // second write that fails.
    QDR::FileTestHook::FailNth(Operation::Write, 2, QDR::kResultFileDiskFull, b);
    File fa, fb;
    ASSERT_EQ(fa.Create(a, File::kAccessReadWrite, 0, File::kCreateAlways), QDR::kSuccess);
    ASSERT_EQ(fb.Create(b, File::kAccessReadWrite, 0, File::kCreateAlways), QDR::kSuccess);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fa.Write("xy", 2), QDR::kSuccess);
    EXPECT_EQ(fb.Write("xy", 2), QDR::kSuccess);
    EXPECT_EQ(fb.Write("xy", 2), QDR::kResultFileDiskFull);
    EXPECT_EQ(fb.Write("xy", 2), QDR::kSuccess);
    fa.SetFilePointer(0);
    char buffer[6];
    EXPECT_EQ(fa.Read(buffer, 6), QDR::kSuccess);
    EXPECT_EQ(QDR::FileTestHook::WriteCount(a), 3u);
    // The failed write is counted too: b had three attempts, of which two reached the file.
    EXPECT_EQ(QDR::FileTestHook::WriteCount(b), 3u);
    EXPECT_EQ(QDR::FileTestHook::ReadCount(a), 1u);
    EXPECT_EQ(QDR::FileTestHook::ReadCount(b), 0u);
    uint64_t size = 0;
    fb.SizeOnDisk(size);
    // Two successful writes of 2 bytes make 4. The failure did not move the file pointer either,
    // as the record at offset 2 confirms below.
    EXPECT_EQ(size, 4u) << "the failed write wrote nothing";

    // Each request made is recorded where it began; the failed one is not.
    ASSERT_EQ(fb.SetFilePointer(10), QDR::kSuccess);
    // Both pieces form one request, so a single record of 3 + 2 = 5 bytes at offset 10 is
    // expected.
    EXPECT_EQ(fb.WriteGather("abc", 3, "de", 2), QDR::kSuccess);
    File fc;
    const UTF16String c = Wide(mDir / "c.bin");
    ASSERT_EQ(fc.Create(c, File::kAccessReadWrite, 0, File::kCreateAlways, 0, true), QDR::kSuccess);
    // Page alignment matters here: the offsets added to block below are then also the offsets
    // within a memory page.
    alignas(4096) static uint8_t block[3 * 4096] = {};
    EXPECT_EQ(fc.Write(block, 4096), QDR::kSuccess);
    // Pieces at the page offset of their file position, then one not.
    EXPECT_EQ(fc.WriteGather(block + 4096, 2048, block + 10240, 2048), QDR::kSuccess);
    EXPECT_EQ(fc.WriteGather(block, 2048, block + 4096, 2048), QDR::kSuccess);
    std::vector<std::tuple<uint64_t, uint64_t, bool>> buffered;
    for (const QDR::FileTestHook::WriteRecord& w : QDR::FileTestHook::Writes(b))
        buffered.emplace_back(w.offset, w.bytes, w.unbuffered);
    EXPECT_EQ(buffered,
              (std::vector<std::tuple<uint64_t, uint64_t, bool>>{{0, 2, false}, {2, 2, false}, {10, 5, false}}));
    std::vector<std::tuple<uint64_t, uint64_t, bool, bool>> direct;
    for (const QDR::FileTestHook::WriteRecord& w : QDR::FileTestHook::Writes(c))
        direct.emplace_back(w.offset, w.bytes, w.unbuffered, w.pagesMatchFile);
    // In the second request the pieces go to file offsets 4096 and 6144, page offsets 0 and 2048,
    // and block + 4096 and block + 10240 have the same ones. In the third, the second piece goes
    // to 10240, page offset 2048, but comes from block + 4096, page offset 0, so the last flag is
    // false.
    EXPECT_EQ(direct, (std::vector<std::tuple<uint64_t, uint64_t, bool, bool>>{
                          {0, 4096, true, true}, {4096, 4096, true, true}, {8192, 4096, true, false}}));
}

// An unbuffered file reads and writes the same bytes at the same offsets
// as a buffered one, on tmpfs (no direct I/O) and on the build folder's
// file system, with aligned and unaligned blocks, also written as two
// pieces in one request.
TEST_F(FileHookTest, UnbufferedMatchesBuffered)
{
    const fs::path shm = "/dev/shm";
    ASSERT_TRUE(fs::is_directory(shm)) << "tmpfs at /dev/shm is needed";
    // This folder lies outside mDir, so TearDown does not remove it; the end of the test does.
    const fs::path tmpfsDir = shm / mDir.filename();
    fs::create_directories(tmpfsDir);
    for (const fs::path& dir : {tmpfsDir, fs::current_path()}) {
        SCOPED_TRACE(dir.string());
        std::vector<std::vector<uint8_t>> contents;
        // The buffered pass comes first, so contents[0] is the reference and contents[1] the
        // unbuffered result.
        for (bool unbuffered : {false, true}) {
            const fs::path path =
                dir / (std::string("unbuffered_") + std::to_string(::getpid()) + (unbuffered ? "_u.bin" : "_b.bin"));
            File f;
            ASSERT_EQ(f.Create(Wide(path), File::kAccessReadWrite, 0, File::kCreateAlways, 0, unbuffered),
                      QDR::kSuccess);
            alignas(4096) static uint8_t block[8192];
            // Neighbouring bytes differ by 7 modulo 256, so data shifted by one byte cannot
            // compare equal.
            for (size_t i = 0; i < sizeof(block); ++i)
                block[i] = uint8_t(i * 7 + 3);
            // The first write fills 0 to 4096 from aligned memory, the second 4096 to 4196 from an
            // odd address. The pointer then skips to 8192, leaving a gap, and the next write ends
            // at 16384.
            ASSERT_EQ(f.Write(block, 4096), QDR::kSuccess);
            ASSERT_EQ(f.Write(block + 1, 100), QDR::kSuccess);
            ASSERT_EQ(f.SetFilePointer(8192), QDR::kSuccess);
            ASSERT_EQ(f.Write(block, 8192), QDR::kSuccess);
            // Two pieces in one request: aligned, then unaligned, then one empty.
            ASSERT_EQ(f.WriteGather(block + 4096, 512, block, 4096), QDR::kSuccess);
            ASSERT_EQ(f.WriteGather(block + 5, 70, block + 9, 30), QDR::kSuccess);
            ASSERT_EQ(f.WriteGather(nullptr, 0, block + 11, 20), QDR::kSuccess);
            // Reads across the seam of the first two writes: 96 bytes up to 4096, then 100 from
            // the unaligned write. The remaining 104 fall in the gap and are not checked here.
            ASSERT_EQ(f.SetFilePointer(4000), QDR::kSuccess);
            uint8_t back[300];
            uint32_t got = 0;
            ASSERT_EQ(f.Read(back, 300, &got), QDR::kSuccess);
            ASSERT_EQ(got, 300u);
            EXPECT_EQ(std::memcmp(back, block + 4000, 96), 0);
            EXPECT_EQ(std::memcmp(back + 96, block + 1, 100), 0);
            int64_t at = 0;
            f.GetFilePointer(at);
            // The pointer must advance by the bytes asked for, 4000 + 300, even if an unbuffered
            // read has to fetch whole blocks.
            EXPECT_EQ(at, 4300);
            // Closed before the file is read back through a separate stream, so whatever File
            // still holds must have been written by then.
            ASSERT_EQ(f.Close(), QDR::kSuccess);
            std::ifstream in(path, std::ios::binary);
            contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            fs::remove(path);
        }
        ASSERT_EQ(contents[0].size(), 16384u + 512 + 4096 + 100 + 20);
        // Compares the whole file, so the gap between 4196 and 8192 must match as well.
        EXPECT_EQ(contents[0], contents[1]);
        // The static block is out of scope here, so the same pattern is built again.
        std::vector<uint8_t> block(8192);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = uint8_t(i * 7 + 3);
        // The gathered part starts at 16384. Its pieces begin at 0, 512, 512 + 4096 = 4608, 4608 +
        // 70 = 4678 and 4678 + 30 = 4708.
        const uint8_t* g = contents[0].data() + 16384;
        EXPECT_EQ(std::memcmp(g, block.data() + 4096, 512), 0);
        EXPECT_EQ(std::memcmp(g + 512, block.data(), 4096), 0);
        EXPECT_EQ(std::memcmp(g + 4608, block.data() + 5, 70), 0);
        EXPECT_EQ(std::memcmp(g + 4678, block.data() + 9, 30), 0);
        EXPECT_EQ(std::memcmp(g + 4708, block.data() + 11, 20), 0);
    }
    fs::remove_all(tmpfsDir);
}

// Truncate sets the length both ways and leaves the file pointer alone; an
// armed failure changes nothing.
TEST_F(FileHookTest, TruncateShortensAndExtends)
{
    const fs::path path = mDir / "t.bin";
    File f;
    ASSERT_EQ(f.Create(Wide(path), File::kAccessReadWrite, 0, File::kCreateAlways), QDR::kSuccess);
    ASSERT_EQ(f.Write("0123456789", 10), QDR::kSuccess);
    ASSERT_EQ(f.Truncate(4), QDR::kSuccess);
    uint64_t size = 0;
    f.SizeOnDisk(size);
    EXPECT_EQ(size, 4u);
    int64_t at = 0;
    f.GetFilePointer(at);
    // The pointer stays at 10 although the file now ends at 4.
    EXPECT_EQ(at, 10);
    ASSERT_EQ(f.Truncate(6), QDR::kSuccess);
    f.SizeOnDisk(size);
    EXPECT_EQ(size, 6u);
    // Armed after two successful truncations, so the next one is the first to count. The size must
    // stay at 6.
    QDR::FileTestHook::FailNth(Operation::Truncate, 1, QDR::kResultFileDiskFull);
    EXPECT_EQ(f.Truncate(1), QDR::kResultFileDiskFull);
    f.SizeOnDisk(size);
    EXPECT_EQ(size, 6u);
    // A File that was never opened reports that state and does not take the hook's or the system's
    // result.
    File closed;
    EXPECT_EQ(closed.Truncate(0), QDR::kResultFileNotOpen);
}

// The private create makes a 0600 file, refuses an existing name and never
// follows a symbolic link planted at the name.
TEST_F(FileHookTest, PrivateCreateIsExclusiveOwnerOnlyAndIgnoresLinks)
{
    const fs::path path = mDir / "p.bin";
    File f;
    ASSERT_EQ(f.Create(Wide(path), File::kAccessReadWrite, 0, File::kCreateNewPrivate), QDR::kSuccess);
    f.Close();
    // Masking with perms::all drops the set-id and sticky bits and compares just the nine access
    // bits, which must be read and write for the owner.
    const auto perms = fs::status(path).permissions();
    EXPECT_EQ(perms & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    File again;
    EXPECT_EQ(again.Create(Wide(path), File::kAccessReadWrite, 0, File::kCreateNewPrivate), QDR::kResultFileExists);
    const fs::path target = mDir / "target.bin";
    const fs::path link = mDir / "link.bin";
    // The target does not exist, so the link dangles. A create that followed it would succeed and
    // make the target, which is why its absence is checked at the end.
    fs::create_symlink(target, link);
    File viaLink;
    EXPECT_EQ(viaLink.Create(Wide(link), File::kAccessReadWrite, 0, File::kCreateNewPrivate), QDR::kResultFileExists);
    EXPECT_FALSE(fs::exists(target));
}

} // namespace

namespace {

// Runs `body` in a child (as the unprivileged user when run as root, so
// that folder modes count) and answers the child's exit code.
int InChild(bool dropRoot, const std::function<int()>& body)
{
    // Resource limits, signal settings and user ids apply to a whole process; changing them in a
    // child leaves the test program as it was.
    const pid_t pid = ::fork();
    // The group is changed before the user, because after setuid the process would no longer have
    // the right to change it. Exit code 90 marks a failed change. _exit leaves without running the
    // exit handlers inherited from the parent.
    if (pid == 0) {
        if (dropRoot && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(90);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal answers 100 plus the signal number, for example 109 for SIGKILL,
    // which keeps it apart from the small codes the bodies return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

} // namespace

// A writer's failure keeps its cause per path: a full disk (no space, or
// the file-size limit) and a refused folder are told apart; a later
// successful create forgets it, and reading never records anything.
TEST_F(FileHookTest, LastWriteFailureTellsFullDiskFromRefusal)
{
    const char block[4096] = {};
    {
        // Linux's /dev/full opens normally but fails each write with "no space left", so a full
        // disk needs no real one.
        File full;
        ASSERT_EQ(full.Create(u"/dev/full", File::kAccessWrite, 0, File::kCreateAlways), 0);
        EXPECT_EQ(full.Write(block, sizeof block), QDR::kResultFileDiskFull);
    }
    EXPECT_EQ(File::LastWriteFailure(u"/dev/full"), QDR::kResultFileDiskFull);

    const UTF16String limited = Wide(mDir / "limited.bin");
    EXPECT_EQ(InChild(false,
                      [&] {
                          // By default SIGXFSZ would kill the child at the limit. Ignoring it
                          // makes the write fail with an error that File can report.
                          std::signal(SIGXFSZ, SIG_IGN);
                          // The limit of 8192 holds two blocks of 4096, so the third write fails;
                          // the fourth round is spare, and code 5 means that none failed.
                          const rlimit limit{8192, 8192};
                          if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                              return 2;
                          // The failure is recorded in the child's memory, so LastWriteFailure
                          // must be asked there and not in the parent.
                          File f;
                          if (f.Create(limited, File::kAccessWrite, 0, File::kCreateAlways) != 0)
                              return 3;
                          for (int i = 0; i < 4; ++i)
                              if (f.Write(block, sizeof block) < 0)
                                  return File::LastWriteFailure(limited) == QDR::kResultFileDiskFull ? 0 : 4;
                          return 5;
                      }),
              0);

    const fs::path locked = mDir / "locked";
    // The outer folder is opened to everyone so that the unprivileged child can reach the inner
    // one, whose mode 0555 forbids creating files.
    fs::create_directories(locked);
    ::chmod(mDir.c_str(), 0755);
    ::chmod(locked.c_str(), 0555);
    const UTF16String refused = Wide(locked / "out.wav");
    // The child drops root because root is not held back by folder modes, and the create would
    // then succeed.
    EXPECT_EQ(InChild(true,
                      [&] {
                          File f;
                          if (f.Create(refused, File::kAccessWrite, 0, File::kCreateAlways) !=
                              QDR::kResultFileAccessDenied)
                              return 2;
                          return File::LastWriteFailure(refused) == QDR::kResultFileAccessDenied ? 0 : 3;
                      }),
              0);

    const UTF16String path = Wide(mDir / "again.bin");
    // Failures made by the hook must be remembered like real ones, so this path gets a record
    // without a full disk.
    QDR::FileTestHook::FailNth(Operation::Write, 1, QDR::kResultFileDiskFull, path);
    {
        File f;
        ASSERT_EQ(f.Create(path, File::kAccessWrite, 0, File::kCreateAlways), 0);
        EXPECT_EQ(f.Write(block, 10), QDR::kResultFileDiskFull);
    }
    EXPECT_EQ(File::LastWriteFailure(path), QDR::kResultFileDiskFull);
    {
        File f;
        // Opened for reading, so the failed open must leave no record, and 0 stands for none.
        EXPECT_EQ(f.Create(u"/no/such/folder/x", File::kAccessRead, 0, File::kOpenExisting), QDR::kResultFileNotFound);
        EXPECT_EQ(File::LastWriteFailure(u"/no/such/folder/x"), 0);
        // Nothing is written after this create; opening the path for writing is enough to clear
        // the earlier disk-full record.
        ASSERT_EQ(f.Create(path, File::kAccessWrite, 0, File::kCreateAlways), 0);
    }
    EXPECT_EQ(File::LastWriteFailure(path), 0);
}
