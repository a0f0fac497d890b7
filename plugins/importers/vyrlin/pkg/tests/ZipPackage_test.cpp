#include <gtest/gtest.h>

#include "PkgTestSupport.h"
#include "QDR/File.h"

namespace {

using namespace pkgtest;

// What unzip and Python's zipfile say of a package: both check every CRC;
// the listing is Python's, in directory order, "name method size".
struct Verdict {
    bool unzipOk = false;
    std::string listing;
};
Verdict Check(const TempDir& dir, const std::string& path)
{
    Verdict v;
    std::string out;
    v.unzipOk = RunTool("unzip -tqq '" + path + "'", "unzip", &out);
    RunPython(dir,
              "import zipfile\n"
              "z = zipfile.ZipFile('" +
                  path +
                  "')\n"
                  "assert z.testzip() is None\n"
                  "for i in z.infolist(): print(i.filename, i.compress_type, i.file_size)\n",
              &v.listing);
    return v;
}
std::string PyRead(const TempDir& dir, const std::string& path, const std::string& name)
{
    std::string out;
    RunPython(dir,
              "import zipfile, sys\nsys.stdout.buffer.write(zipfile.ZipFile('" + path + "').read('" + name + "'))\n",
              &out);
    return out;
}

// A package made by CreatePackage inside one update holds "mimetype" first
// and stored, and the right bytes of every entry.
TEST(ZipPackageTest, CreatePackageWritesAValidArchive)
{
    TempDir dir;
    const std::string path = dir.File("new.vyrl");
    const std::string big = Sample(200000);
    {
        auto p =
            pkg::GetZipPackageFactory()->CreatePackage(path, "application/x-vyrl", true, nullptr, nullptr, nullptr);
        WriteEntry(*p, "Mixdown.wav", big, 8);
        WriteEntry(*p, "notes/a.txt", "hello", 0);
        WriteEntry(*p, "empty.bin", "", 8);
        p->EndUpdate();
        EXPECT_EQ(CodeOf([&] { ReadEntry(*p, "notes/a.txt"); }), 26) << "written with mode 0x12: no read bit";
    }
    const Verdict v = Check(dir, path);
    EXPECT_TRUE(v.unzipOk);
    EXPECT_EQ(v.listing, "mimetype 0 18\nMixdown.wav 8 200000\nnotes/a.txt 0 5\nempty.bin 0 0\n");
    EXPECT_EQ(PyRead(dir, path, "Mixdown.wav"), big);
    auto p = Open(path);
    EXPECT_EQ(p->GetConformanceStatus(), 0);
    EXPECT_EQ(p->GetMimetype(), "application/x-vyrl");
    EXPECT_EQ(ReadEntry(*p, "Mixdown.wav"), big);
    EXPECT_EQ(ReadEntry(*p, "/notes/a.txt"), "hello");
}

// Entries written outside an update wait in temporary files; SaveAs writes
// them with the stored ones into another file.
TEST(ZipPackageTest, SaveAsCopiesStoredAndPendingEntries)
{
    TempDir dir;
    const std::string src = dir.File("src.zip");
    RunPython(dir, "import zipfile\n"
                   "with zipfile.ZipFile('src.zip', 'w') as z:\n"
                   "  z.writestr(zipfile.ZipInfo('mimetype'), 'application/x-vyrl')\n"
                   "  z.writestr('keep.txt', 'kept ' * 1000, compress_type=zipfile.ZIP_DEFLATED)\n"
                   "  z.writestr('change.txt', 'old')\n");
    auto p = Open(src);
    WriteEntry(*p, "change.txt", "new bytes", 8);
    WriteEntry(*p, "added.txt", "added", 0);
    EXPECT_TRUE(p->IsModified());
    EXPECT_EQ(ReadEntry(*p, "change.txt"), "new bytes") << "read back from its temporary file";
    EXPECT_EQ(CodeOf([&] { p->SaveAsPath(dir.File("x.zip"), pkg::kModeIn); }), 36);
    const std::string out = dir.File("out.zip");
    p->SaveAsPathAndEnd(out, pkg::kModeOut | pkg::kModeTrunc);
    EXPECT_FALSE(p->IsModified());
    p->ClosePackage();
    const Verdict v = Check(dir, out);
    EXPECT_TRUE(v.unzipOk);
    EXPECT_EQ(v.listing, "mimetype 0 18\nkeep.txt 8 5000\nchange.txt 8 9\nadded.txt 0 5\n");
    EXPECT_EQ(PyRead(dir, out, "change.txt"), "new bytes");
    EXPECT_EQ(PyRead(dir, src, "change.txt"), "old") << "the source is untouched";
}

// An in-place commit of a three-entry package that changes one entry still
// lists three, and a rewriting update keeps every unchanged entry too.
TEST(ZipPackageTest, InPlaceUpdatesKeepUnchangedEntries)
{
    TempDir dir;
    const std::string path = dir.File("three.zip");
    RunPython(dir, "import zipfile\n"
                   "with zipfile.ZipFile('three.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                   "  z.writestr(zipfile.ZipInfo('mimetype'), 'x/y')\n"
                   "  z.writestr('a.txt', 'alpha' * 100)\n"
                   "  z.writestr('b.txt', 'beta' * 100)\n");
    {
        auto p = Open(path, pkg::kModeIn | pkg::kModeOut);
        WriteEntry(*p, "a.txt", "changed", 8);
        p->CommitInPlace();
        EXPECT_EQ(ReadEntry(*p, "a.txt"), "changed");
    }
    Verdict v = Check(dir, path);
    EXPECT_TRUE(v.unzipOk);
    EXPECT_EQ(v.listing, "mimetype 0 3\nb.txt 8 400\na.txt 8 7\n");
    {
        auto p = Open(path, pkg::kModeIn | pkg::kModeOut);
        p->BeginUpdate();
        WriteEntry(*p, "c.txt", "gamma", 0);
        p->EndUpdate();
    }
    v = Check(dir, path);
    EXPECT_TRUE(v.unzipOk);
    EXPECT_EQ(v.listing, "mimetype 0 3\nb.txt 8 400\na.txt 8 7\nc.txt 0 5\n");
    std::string b;
    for (int i = 0; i < 100; ++i)
        b += "beta";
    EXPECT_EQ(PyRead(dir, path, "b.txt"), b);
}

// An update that writes nothing leaves the file's bytes as they were.
TEST(ZipPackageTest, EmptyUpdateChangesNothing)
{
    TempDir dir;
    const std::string path = dir.File("same.zip");
    ASSERT_TRUE(RunTool("cd '" + dir.Path() + "' && printf abc > f.txt && zip -q same.zip f.txt", "zip"));
    const std::string before = ReadText(path);
    {
        auto p = Open(path, pkg::kModeIn | pkg::kModeOut);
        p->BeginUpdate();
        p->EndUpdate();
        EXPECT_EQ(ReadEntry(*p, "f.txt"), "abc");
    }
    EXPECT_EQ(ReadText(path), before);
}

// An in-place commit that fails after cutting the file, then aborted,
// leaves the package as it was.
TEST(ZipPackageTest, AbortedInPlaceCommitRestoresTheFile)
{
    TempDir dir;
    const std::string path = dir.File("fail.zip");
    RunPython(dir, "import zipfile\n"
                   "with zipfile.ZipFile('fail.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                   "  z.writestr('a.txt', 'alpha' * 100)\n"
                   "  z.writestr('b.txt', 'beta' * 100)\n");
    const std::string before = ReadText(path);
    {
        auto p = Open(path, pkg::kModeIn | pkg::kModeOut);
        WriteEntry(*p, "a.txt", Sample(50000), 8);
        // The second write to the package file after the cut fails.
        QDR::FileTestHook::FailNth(QDR::FileTestHook::Operation::Write, 2, QDR::kResultFileDiskFull,
                                   zereviz::utility::UTF8to16(path));
        EXPECT_NE(CodeOf([&] { p->CommitInPlace(); }), -1);
        QDR::FileTestHook::Reset();
        p->AbortUpdate();
        EXPECT_EQ(ReadEntry(*p, "b.txt").size(), 400u);
    }
    EXPECT_EQ(ReadText(path), before);
    EXPECT_TRUE(Check(dir, path).unzipOk);
}

// Opening: a stored first "mimetype" is conformant; a deflated one is 46,
// thrown under the strict bit; a package without one is 47.
TEST(ZipPackageTest, MimetypeConformanceAtOpen)
{
    TempDir dir;
    RunPython(dir, "import zipfile\n"
                   "with zipfile.ZipFile('good.zip', 'w') as z:\n"
                   "  z.writestr('mimetype', 'a/b')\n"
                   "with zipfile.ZipFile('deflated.zip', 'w') as z:\n"
                   "  z.writestr('mimetype', 'a/b', compress_type=zipfile.ZIP_DEFLATED)\n"
                   "with zipfile.ZipFile('second.zip', 'w') as z:\n"
                   "  z.writestr('x', 'x')\n"
                   "  z.writestr('mimetype', 'a/b')\n"
                   "with zipfile.ZipFile('none.zip', 'w') as z:\n"
                   "  z.writestr('x', 'x')\n");
    EXPECT_EQ(Open(dir.File("good.zip"))->GetConformanceStatus(), 0);
    EXPECT_EQ(Open(dir.File("deflated.zip"))->GetConformanceStatus(), 46);
    EXPECT_EQ(Open(dir.File("second.zip"))->GetConformanceStatus(), 46);
    EXPECT_EQ(Open(dir.File("none.zip"))->GetConformanceStatus(), 47);
    Options strict{{100, 2}};
    EXPECT_EQ(CodeOf([&] { Open(dir.File("deflated.zip"), pkg::kModeIn, &strict); }), 46);
    EXPECT_EQ(CodeOf([&] { Open(dir.File("none.zip"), pkg::kModeIn, &strict); }), 47);
    // The repair writes a stored "mimetype" first into a save-as.
    Options repair{{100, 1}};
    auto p = Open(dir.File("deflated.zip"), pkg::kModeIn, &repair);
    p->SaveAsPathAndEnd(dir.File("repaired.zip"), pkg::kModeOut | pkg::kModeTrunc);
    p->ClosePackage();
    EXPECT_EQ(Check(dir, dir.File("repaired.zip")).listing, "mimetype 0 3\n");
    EXPECT_EQ(Open(dir.File("repaired.zip"))->GetConformanceStatus(), 0);
}

// Mode 0x12 starts empty without reading; with the enforce bit only
// "mimetype" may be named first.
TEST(ZipPackageTest, EmptyPackageAndConformanceOfNames)
{
    TempDir dir;
    const std::string path = dir.File("garbage.bin");
    WriteText(path, "not a zip at all");
    Options enforce{{100, 1}};
    auto p = Open(path, pkg::kModeOut | pkg::kModeTrunc, &enforce);
    EXPECT_EQ(p->GetPathType("anything"), 0);
    EXPECT_EQ(CodeOf([&] { p->GetFile("Mixdown.wav", false); }), 45);
    EXPECT_NO_THROW(p->GetFile("mimetype", false));
    EXPECT_EQ(CodeOf([&] { Open(path); }), 20) << "the first open truncated it: not a package";
}

// Look-ups: with or without a leading separator the same object; a missing
// name with mustExist 21; directories with and without their separator.
TEST(ZipPackageTest, LookUps)
{
    TempDir dir;
    RunPython(dir, "import zipfile\n"
                   "with zipfile.ZipFile('l.zip', 'w') as z:\n"
                   "  z.writestr('Mixdown.wav', 'RIFF')\n"
                   "  z.writestr('dir/', '')\n"
                   "  z.writestr('dir/x', 'x')\n");
    auto p = Open(dir.File("l.zip"));
    EXPECT_EQ(p->GetFile("Mixdown.wav", true).get(), p->GetFile("/Mixdown.wav", true).get());
    EXPECT_EQ(CodeOf([&] { p->GetFile("Missing.wav", true); }), 21);
    EXPECT_EQ(p->GetDirectory("dir", true).get(), p->GetDirectory("dir/", true).get());
    EXPECT_EQ(p->GetDirectory("dir", true)->GetEntryPath(), "dir/");
    EXPECT_EQ(p->GetPathType("dir/"), 2);
    EXPECT_EQ(p->GetPathType("./dir//x"), 1);
    EXPECT_EQ(p->GetPathTypeIn(p->GetDirectory("dir", true), "x"), 1);
    EXPECT_EQ(CodeOf([&] { p->GetDirectory("Mixdown.wav", true); }), 21);
    EXPECT_EQ(CodeOf([&] { p->GetFile("dir/", false); }), 23) << "names the directory";
    EXPECT_EQ(CodeOf([&] { p->GetFile("other/", false); }), 22);
    EXPECT_EQ(CodeOf([&] { p->GetFile("", false); }), 22);
    p->ClosePackage();
    EXPECT_EQ(CodeOf([&] { p->GetFile("Mixdown.wav", true); }), 24);
}

} // namespace
