/*
 * Exercises the file and directory entries of an open package: their sizes, methods and modes,
 * path resolution, iteration, removal and creation. Most tests build an archive with Python, open
 * it, change entries through the package, and then check the entries directly or list a saved
 * archive with zipfile. What a change does depends on the open mode and on whether an update
 * follows, so the order of opening, changing and saving is part of what is tested. Entries may be
 * held longer than their package, and the last test covers that.
 */
#include <gtest/gtest.h>

#include <set>

#include "PkgTestSupport.h"

namespace {

using namespace pkgtest;

// Entry basics: a name never written cannot be read; only methods 0 and
// 8; a stored method other than 0 counts as deflate; 32-bit sizes.
TEST(ZipEntryTest, SizesMethodsAndMissingData)
{
    TempDir dir;
    // The header names method 12 while the data is raw deflate, so "odd" can be read back only if
    // the stored method is ignored in favour of deflate.
    RunPython(dir, std::string(kMakeZip) + "make_zip('e.zip', [('odd.bin', 12, raw_deflate(b'odd'), 3, None)])\n");
    auto p = Open(dir.File("e.zip"), pkg::kModeIn | pkg::kModeOut);
    auto fresh = p->GetFile("fresh.bin", false);
    EXPECT_EQ(CodeOf([&] { fresh->OpenStream(pkg::kModeIn, false); }), 21);
    EXPECT_EQ(CodeOf([&] { fresh->SetCompression(12); }), 22);
    // Reading and writing at once is refused with 19, while a mode with neither bit is an invalid
    // argument, 22.
    EXPECT_EQ(CodeOf([&] { fresh->OpenStream(pkg::kModeIn | pkg::kModeOut, false); }), 19);
    EXPECT_EQ(CodeOf([&] { fresh->OpenStream(0, false); }), 22);
    // 2^32 doesn't fit the 32-bit getter, which answers -1 instead of a truncated 0.
    fresh->SetSize(uint64_t(1) << 32);
    EXPECT_EQ(fresh->GetSize32(), -1);
    fresh->SetSize(123);
    EXPECT_EQ(fresh->GetSize32(), 123);
    auto odd = p->GetFile("odd.bin", true);
    EXPECT_EQ(odd->GetCompression(), 8);
    EXPECT_EQ(ReadEntry(*p, "odd.bin"), "odd");
    EXPECT_EQ(odd->GetType(), pkg::kEntryFile);
    EXPECT_EQ(CodeOf([&] { odd->AsDirectory(); }), 23);
    EXPECT_EQ(odd->AsFile().get(), odd.get());
    EXPECT_EQ(p->GetRootDirectory()->GetType(), pkg::kEntryDirectory);
}

// References resolved against a file's path.
TEST(ZipEntryTest, ResolvePath)
{
    TempDir dir;
    auto p = Open(dir.File("r.zip"), pkg::kModeOut | pkg::kModeTrunc);
    auto file = p->GetFile("a/b/c.xml", false);
    // The last segment of a/b/c.xml is dropped before joining, so "../x" climbs from /a/b to /a/x.
    // A bare fragment keeps the file name, and references with a scheme, a leading "//" or a
    // leading "/" come back as they are.
    const struct {
        const char* ref;
        const char* out;
    } cases[] = {
        {"d.png", "/a/b/d.png"},      {"../x", "/a/x"},
        {"#frag", "/a/b/c.xml#frag"}, {"http://host/p", "http://host/p"},
        {"urn:x", "urn:x"},           {"//host/y", "//host/y"},
        {"/top/z", "/top/z"},         {"./e/../f", "/a/b/f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file->ResolvePath(c.ref), c.out) << c.ref;
    EXPECT_EQ(p->GetFile("top.xml", false)->ResolvePath("x.png"), "/x.png");
}

// Lists paths in iterator order. IsValid is tested before Current, so an empty directory gives an
// empty list; a null directory walks the whole package.
std::vector<std::string> Walk(pkg::Package& p, const std::shared_ptr<pkg::PkgDirectory>& dir)
{
    std::vector<std::string> names;
    for (auto it = p.CreateIterator(dir, ""); it->IsValid(); it->Next())
        names.push_back(it->Current()->GetEntryPath());
    return names;
}

// The iterator: stored entries then written ones; a child directory known
// only from paths is reported once; a pattern is refused.
TEST(ZipEntryTest, Iteration)
{
    TempDir dir;
    RunPython(dir, "import zipfile\n"
                   "with zipfile.ZipFile('i.zip', 'w') as z:\n"
                   "  z.writestr('top.txt', 't')\n"
                   "  z.writestr('a/x', 'x')\n"
                   "  z.writestr('a/y', 'y')\n"
                   "  z.writestr('a/sub/z', 'z')\n");
    auto p = Open(dir.File("i.zip"), pkg::kModeIn | pkg::kModeOut);
    WriteEntry(*p, "a/new", "n", 0);
    WriteEntry(*p, "b/w", "w", 0);
    // Four entries lie below a/, yet it appears once, in the place of its first stored entry. b/
    // is known from a written entry alone and so comes last.
    EXPECT_EQ(Walk(*p, p->GetRootDirectory()), (std::vector<std::string>{"top.txt", "a/", "b/"}));
    EXPECT_EQ(Walk(*p, p->GetDirectory("a", false)), (std::vector<std::string>{"a/x", "a/y", "a/sub/", "a/new"}));
    // Without a directory the walk is flat: full file paths, and no a/ or b/ of their own.
    EXPECT_EQ(Walk(*p, nullptr), (std::vector<std::string>{"top.txt", "a/x", "a/y", "a/sub/z", "a/new", "b/w"}));
    p->GetFile("a/y", true)->Remove();
    EXPECT_EQ(Walk(*p, p->GetDirectory("a", false)), (std::vector<std::string>{"a/x", "a/sub/", "a/new"}));
    EXPECT_EQ(CodeOf([&] { p->CreateIterator(p->GetRootDirectory(), "*.txt"); }), 19);
}

// Removing from a package opened read-only only marks the entry; the next
// update (a save-as) leaves it out. Read-write removes at once.
TEST(ZipEntryTest, RemoveMarksThenUpdateDrops)
{
    TempDir dir;
    RunPython(dir, "import zipfile\n"
                   "with zipfile.ZipFile('m.zip', 'w') as z:\n"
                   "  z.writestr('keep', 'k')\n"
                   "  z.writestr('gone', 'g')\n");
    {
        auto p = Open(dir.File("m.zip"));
        auto gone = p->GetFile("gone", true);
        gone->Remove();
        EXPECT_TRUE(gone->IsDeleted());
        EXPECT_TRUE(gone->IsModified());
        EXPECT_TRUE(p->IsModified());
        // The mark takes effect at once for look-ups and size, although the archive on disk still
        // holds the entry.
        EXPECT_EQ(p->GetPathType("gone"), 0);
        EXPECT_EQ(gone->GetSize(), 0u);
        p->SaveAsPathAndEnd(dir.File("out.zip"), pkg::kModeOut | pkg::kModeTrunc);
    }
    std::string out;
    RunPython(dir, "import zipfile\nprint(zipfile.ZipFile('out.zip').namelist())\n", &out);
    EXPECT_EQ(out, "['keep']\n");
    {
        auto p = Open(dir.File("m.zip"), pkg::kModeIn | pkg::kModeOut);
        p->GetFile("gone", true)->Remove();
        // After the removal the name is free again, so this look-up gives an entry with no pending
        // change.
        EXPECT_FALSE(p->GetFile("gone", false)->IsModified());
        // Nothing is written between the two calls; the removal alone must make the update drop
        // the entry from the file.
        p->BeginUpdate();
        p->EndUpdate();
    }
    RunPython(dir, "import zipfile\nprint(zipfile.ZipFile('m.zip').namelist())\n", &out);
    EXPECT_EQ(out, "['keep']\n");
}

// Directories: created once (25 the second time), written as stored empty
// entries with the directory attribute.
TEST(ZipEntryTest, DirectoriesAreCreatedOnce)
{
    TempDir dir;
    const std::string path = dir.File("d.zip");
    // The third argument is false, so no update is open and the new directory waits for the
    // save-as below.
    auto p = pkg::GetZipPackageFactory()->CreatePackage(path, "a/b", false, nullptr, nullptr, nullptr);
    auto d = p->GetDirectory("folder", false);
    d->Create();
    EXPECT_EQ(CodeOf([&] { d->Create(); }), 25);
    p->SaveAsPathAndEnd(dir.File("saved.zip"), pkg::kModeOut | pkg::kModeTrunc);
    p->ClosePackage();
    std::string out;
    RunPython(dir,
              "import zipfile\n"
              "for i in zipfile.ZipFile('saved.zip').infolist(): print(i.filename, i.is_dir(), i.external_attr)\n",
              &out);
    // 16 is 0x10, the DOS directory attribute, and is_dir follows from the trailing slash in the
    // name.
    EXPECT_EQ(out, "mimetype False 0\nfolder/ True 16\n");
}

// An entry a client keeps after its package is gone refuses work (24).
TEST(ZipEntryTest, EntryOutlivingItsPackage)
{
    TempDir dir;
    RunPython(
        dir,
        "import zipfile\nwith zipfile.ZipFile('o.zip', 'w') as z: z.writestr('x', 'x' * 1000, zipfile.ZIP_DEFLATED)\n");
    // Declared outside the block so that the entry survives the package, which is destroyed at the
    // closing brace.
    std::shared_ptr<pkg::PkgFile> kept;
    {
        auto p = Open(dir.File("o.zip"));
        kept = p->GetFile("x", true);
        auto s = kept->OpenStream(pkg::kModeIn, false);
        s->seekg(10); // an extracted copy, removed with the package
    }
    EXPECT_EQ(CodeOf([&] { kept->OpenStream(pkg::kModeIn, false); }), 24);
    EXPECT_EQ(CodeOf([&] { kept->Remove(); }), 24);
    // Releasing the last reference after the package is gone must work too, so it is done here
    // explicitly.
    kept.reset();
}

} // namespace
