#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "PkgTestSupport.h"

namespace {

using namespace pkgtest;
using FileSystem = pkg::BasePkgFileSystem<pkg::Ctx>;

// Open modes map to the platform's access (ate and binary ignored); a mode
// outside the table throws 23 before anything is opened.
TEST(PkgFileSystemTest, OpenModes)
{
    TempDir dir;
    FileSystem fs(dir.Path());
    const std::string path = dir.File("m.bin");
    WriteText(path, "abc");
    {
        auto f = fs.OpenFSFile(fs.MakeFileName(path), pkg::kModeIn | pkg::kModeBinary);
        char c[4] = {};
        EXPECT_EQ(f->Read(c, 4), 3u);
        EXPECT_EQ(CodeOf([&] { f->Write("x", 1); }), 50) << "opened for reading only";
    }
    {
        auto f = fs.OpenFSFile(fs.MakeFileName(path), pkg::kModeOut | pkg::kModeBinary);
        f->Write("xy", 2);
        EXPECT_EQ(f->GetOpenMode(), pkg::kModeOut | pkg::kModeBinary);
    }
    EXPECT_EQ(ReadText(path), "xy") << "out truncates";
    for (int32_t bad : {int32_t(pkg::kModeApp), 0, int32_t(pkg::kModeTrunc), int32_t(pkg::kModeIn | pkg::kModeApp)}) {
        const int32_t code = CodeOf([&] { fs.OpenFSFile(fs.MakeFileName(dir.File("none.bin")), bad); });
        EXPECT_EQ(code, 23) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.bin")));
    // A missing file fails with the platform's text and code 50.
    try {
        fs.OpenFSFile(fs.MakeFileName(dir.File("missing.bin")), pkg::kModeIn);
        ADD_FAILURE() << "no exception";
    } catch (const pkg::PackageIOException& e) {
        EXPECT_EQ(e.GetErrorCode(), 50);
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
    EXPECT_EQ(CodeOf([&] { fs.OpenFSFile(fs.MakeFileName(std::string("bad\xff.bin")), pkg::kModeIn); }), 22);
}

// 64-bit seek and tell, truncate, read at the end, and a closed file.
TEST(PkgFileSystemTest, FileOperations)
{
    TempDir dir;
    FileSystem fs(dir.Path());
    const std::string path = dir.File("o.bin");
    auto f = fs.OpenFSFile(fs.MakeFileName(path), pkg::kModeIn | pkg::kModeOut | pkg::kModeTrunc);
    EXPECT_TRUE(f->IsSeekable());
    EXPECT_EQ(f->GetCapabilities(), 31u);
    f->Write("0123456789", 10);
    f->Seek(int64_t(5) << 32, 0);
    EXPECT_EQ(f->Tell(), int64_t(5) << 32);
    f->Seek(-4, 2);
    EXPECT_EQ(f->Tell(), 6);
    char buf[8] = {};
    EXPECT_EQ(f->Read(buf, 8), 4u);
    EXPECT_EQ(f->Read(buf, 8), 0u) << "the end answers 0";
    f->Truncate(3);
    f->Seek(0, 2);
    EXPECT_EQ(f->Tell(), 3);
    f->Flush();
    EXPECT_EQ(f->GetFileName()->GetPath(), path);
    EXPECT_EQ(f->GetFileSystem(), &fs);
    EXPECT_EQ(CodeOf([&] { f->Seek(-100, 0); }), 50);
    f->Close();
    EXPECT_EQ(CodeOf([&] { f->Read(buf, 1); }), 50);
    EXPECT_EQ(CodeOf([&] { f->Close(); }), 50);
}

// Destroying an open file closes it, so its descriptor goes back.
TEST(PkgFileSystemTest, DestroyingAnOpenFileClosesIt)
{
    TempDir dir;
    FileSystem fs(dir.Path());
    const std::string path = dir.File("d.bin");
    auto count = [] {
        size_t n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
            ++n;
        return n;
    };
    const size_t before = count();
    {
        auto f = fs.OpenFSFile(fs.MakeFileName(path), pkg::kModeOut);
        f->Write("z", 1);
        EXPECT_EQ(count(), before + 1);
    }
    EXPECT_EQ(count(), before);
    EXPECT_EQ(ReadText(path), "z");
}

// Temporary names: the folder, "jbn", the process id in five hex digits
// and rotr16(counter, 4) XOR seed, the counter starting at -pid.
TEST(PkgFileSystemTest, TemporaryNames)
{
    TempDir dir;
    FileSystem fs(dir.Path());
    EXPECT_EQ(fs.TempDirectory(), dir.Path() + "/");
    EXPECT_EQ(fs.ProcessId(), uint32_t(::getpid()));
    EXPECT_NE(fs.NameSeed(), 0);
    const uint16_t first = fs.NameCounter();
    EXPECT_EQ(first, uint16_t(-uint16_t(::getpid() & 0xFFFF)));
    char pid[16];
    std::snprintf(pid, sizeof pid, "%05X", unsigned(::getpid()));
    for (uint16_t i = 0; i < 3; ++i) {
        const std::string name = fs.NextTempName();
        const uint16_t c = uint16_t(first + i);
        const uint16_t v = uint16_t(pkg::Rotr16(c, 4) ^ fs.NameSeed());
        char tail[8];
        std::snprintf(tail, sizeof tail, "%04X", unsigned(v));
        EXPECT_EQ(name, dir.Path() + "/jbn" + pid + tail);
    }
    EXPECT_EQ(pkg::Rotr16(0x1234, 4), 0x4123);
    EXPECT_EQ(pkg::Rotr16(0x1234, 8), 0x3412);
}

// Temporary files are made exclusively, owner-only; a file or a planted
// link under the next name is skipped, never followed.
TEST(PkgFileSystemTest, CreateTempFileSkipsTakenNames)
{
    TempDir dir;
    FileSystem probe(dir.Path());
    FileSystem fs(dir.Path());
    // Both start from the same counter and seed only by chance of clock();
    // the names the real one will try are those of its own sequence.
    FileSystem copy = fs;
    const std::string taken = copy.NextTempName();
    const std::string linked = copy.NextTempName();
    const std::string free = copy.NextTempName();
    WriteText(taken, "keep");
    const std::string target = dir.File("target");
    ASSERT_EQ(::symlink(target.c_str(), linked.c_str()), 0);
    auto t = fs.CreateTempFile();
    EXPECT_EQ(t->GetFileName()->GetPath(), free);
    EXPECT_EQ(t->GetOpenMode(), pkg::kModeIn | pkg::kModeOut | pkg::kModeTrunc);
    t->Write("data", 4);
    t->Seek(0, 0);
    char b[4];
    EXPECT_EQ(t->Read(b, 4), 4u);
    struct stat st;
    ASSERT_EQ(::stat(free.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadText(taken), "keep");
    EXPECT_FALSE(std::filesystem::exists(target));
    t->Close();
    fs.RemoveFile(t->GetFileName());
    EXPECT_FALSE(std::filesystem::exists(free)) << "removed by its user";
}

// Without a temporary folder no name is tried and 48 is thrown.
TEST(PkgFileSystemTest, NoTemporaryFolderThrows48)
{
    FileSystem fs(std::string{});
    EXPECT_EQ(fs.NextTempName(), "");
    EXPECT_EQ(CodeOf([&] { fs.CreateTempFile(); }), 48);
    // The default one uses the system's folder.
    EXPECT_FALSE(pkg::GetDefaultFileSystem()->TempDirectory().empty());
    EXPECT_EQ(pkg::GetDefaultFileSystem()->TempDirectory().back(), '/');
}

} // namespace
