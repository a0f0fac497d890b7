/*
 * Checks path strings, file operations, folder listings, named folders and disk queries against
 * exact results. The path tests work on literal strings, while the others use names under the
 * fixture's folder, where Path and Path16 give the same entry in narrow and UTF-16 form. That lets
 * the standard library prepare or inspect what the UTF-16 calls act on. Tests that change shared
 * settings, namely the registered folders, an environment variable and the file size limit, put
 * them back before they end.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "QDR/Directory.h"
#include "QDR/File.h"
#include "QDR/PathUtils.h"
#include "TestFolder.h"

namespace {

namespace PU = QDR::PathUtils;
using QDR::File;
using zereviz::UTF16String;

// Splitting gives drive (always empty), directory with its separator, name
// and extension with its dot; MakePath puts them back together.
TEST(PathUtilsTest, SplitAndJoin)
{
    struct Case {
        UTF16String path, directory, file, extension;
    };
    // The extension starts at the last dot of the name, so "take.one.mov" gives "take.one" and
    // ".mov". A leading dot belongs to the name, a dot in a folder name does not count, and a
    // trailing dot is an extension by itself. Both slash directions separate folders.
    const Case cases[] = {
        {u"/media/clips/take.one.mov", u"/media/clips/", u"take.one", u".mov"},
        {u"/media/clips/", u"/media/clips/", u"", u""},
        {u"clip", u"", u"clip", u""},
        {u"/home/u/.profile", u"/home/u/", u".profile", u""},
        {u"C:\\Presets\\QVT\\a.epr", u"C:\\Presets\\QVT\\", u"a", u".epr"},
        {u"/a/b.c/noext", u"/a/b.c/", u"noext", u""},
        {u"/x/trailingdot.", u"/x/", u"trailingdot", u"."},
        {u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        UTF16String drive, dir, file, ext;
        PU::SplitPath(c.path, drive, dir, file, ext);
        EXPECT_EQ(drive, u"");
        EXPECT_EQ(dir, c.directory);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(ext, c.extension);
        EXPECT_EQ(PU::GetDirectoryPart(c.path), c.directory);
        EXPECT_EQ(PU::GetFullDirectoryPart(c.path), c.directory);
        EXPECT_EQ(PU::GetFilePart(c.path), c.file);
        EXPECT_EQ(PU::GetExtensionPart(c.path), c.extension);
        EXPECT_EQ(PU::GetFullFilePart(c.path), c.file + c.extension);
        // The round trip is checked for paths with a directory part; "clip" and the empty path are
        // left out.
        if (!c.directory.empty()) {
            EXPECT_EQ(PU::MakePath(drive, dir, file, ext), c.path);
        }
    }
    // The separator after "/out" and the dot before "mp4" are filled in. The next line shows that
    // an existing separator is not doubled and that an empty extension adds no dot.
    EXPECT_EQ(PU::MakeFullPath(u"", u"/out", u"movie", u"mp4"), u"/out/movie.mp4");
    EXPECT_EQ(PU::MakeFullPath(u"", u"/out/", u"movie", u""), u"/out/movie");
    EXPECT_EQ(PU::AddTrailingSlash(u"/a"), u"/a/");
    EXPECT_EQ(PU::AddTrailingSlash(u"/a/"), u"/a/");
    // An empty path stays empty, as a slash would turn it into the root. For the same kind of
    // reason the root keeps its slash below.
    EXPECT_EQ(PU::AddTrailingSlash(u""), u"");
    EXPECT_EQ(PU::RemoveTrailingSlash(u"/a//"), u"/a");
    EXPECT_EQ(PU::RemoveTrailingSlash(u"/"), u"/");
}

// Combining and normalising resolve "." and ".." without leaving the root.
TEST(PathUtilsTest, CombineAndNormalise)
{
    // Backslashes count as separators, and ".." removes VIDEO, which leaves /card/CONTENTS/ to
    // take AUDIO/. The trailing separator survives in the slash form.
    EXPECT_EQ(PU::CombinePaths(u"/card/CONTENTS/VIDEO/", u"..\\AUDIO\\"), u"/card/CONTENTS/AUDIO/");
    EXPECT_EQ(PU::CombinePaths(u"/card", u"./CLIP"), u"/card/CLIP");
    // An absolute second path replaces the first one.
    EXPECT_EQ(PU::CombinePaths(u"/card", u"/abs/x"), u"/abs/x");
    EXPECT_EQ(PU::CombinePaths(u"/", u"../../x"), u"/x");
    // The doubled slash and "." vanish, ".." cancels c, and the final slash is kept.
    EXPECT_EQ(PU::ToNormalizedPath(u"/a//b/./c/../d/"), u"/a/b/d/");
    EXPECT_TRUE(PU::IsNormalizedPath(u"/a/b/d/"));
    EXPECT_FALSE(PU::IsNormalizedPath(u"/a/../b"));
    EXPECT_TRUE(PU::IsAbsolutePath(PU::ToNormalizedPath(u"relative/x")));
    EXPECT_EQ(PU::Win::StripUNC(u"\\\\?\\C:\\x"), u"C:\\x");
    // The long UNC prefix shrinks to the two backslashes of a plain share path instead of being
    // cut off entirely.
    EXPECT_EQ(PU::Win::StripUNC(u"\\\\?\\UNC\\server\\share"), u"\\\\server\\share");
    EXPECT_EQ(PU::Win::StripUNC(u"/plain"), u"/plain");
    EXPECT_TRUE(PU::IsValidPath(u"/ok/path.mov"));
    EXPECT_FALSE(PU::IsValidPath(u""));
    // The length of 9 is passed explicitly because the literal alone would end at the embedded
    // zero and read as the valid path "/bad".
    EXPECT_FALSE(PU::IsValidPath(UTF16String(u"/bad\0name", 9)));
    // 256 characters is one more than the usual limit of 255 for a single file name.
    EXPECT_FALSE(PU::IsValidPath(u"/" + UTF16String(256, u'x')));
}

class FileTest : public qdr_test::TestFolder {};

// Each disposition opens or refuses as documented.
TEST_F(FileTest, Dispositions)
{
    const UTF16String path = Path16("f.bin");
    struct Case {
        bool exists;
        uint32_t access, disposition;
        bool opens;
        std::string contentAfter;
    };
    const Case cases[] = {
        {false, File::kAccessWrite, File::kCreateNew, true, ""},
        {true, File::kAccessWrite, File::kCreateNew, false, "old"},
        {true, File::kAccessWrite, File::kCreateAlways, true, ""},
        {false, File::kAccessWrite, File::kCreateAlways, true, ""},
        {true, File::kAccessReadWrite, File::kOpenAlways, true, "old"},
        {false, File::kAccessReadWrite, File::kOpenAlways, true, ""},
        {true, File::kAccessRead, File::kOpenExisting, true, "old"},
        {false, File::kAccessRead, File::kOpenExisting, false, "<none>"},
        {true, File::kAccessWrite, File::kTruncateExisting, true, ""},
        {true, File::kAccessRead, File::kCreateAlways, false, "old"}, // truncating needs write access
        {true, File::kAccessRead, 3, false, "old"},                   // no such disposition
    };
    for (const Case& c : cases) {
        // Each case starts from a known state; removing a file that is not there is no error.
        std::filesystem::remove(Path("f.bin"));
        if (c.exists)
            WriteText("f.bin", "old");
        File f;
        QDR::Result r = f.Create(path, c.access, 1, c.disposition, 1, false);
        EXPECT_EQ(QDR::ResultSucceeded(r), c.opens) << c.disposition << " exists " << c.exists;
        EXPECT_EQ(f.IsOpen(), c.opens);
        // Closed before the content is read back. In the refused cases nothing is open, so the
        // result is ignored.
        f.Close();
        std::string content = std::filesystem::exists(Path("f.bin")) ? ReadText("f.bin") : "<none>";
        EXPECT_EQ(content, c.contentAfter) << c.disposition << " exists " << c.exists;
    }
    File f;
    EXPECT_EQ(f.Open(Path16("missing")), QDR::kResultFileNotFound);
    // The empty name gives the fixture's folder itself.
    EXPECT_EQ(f.Open(Path16("")), QDR::kResultFileAccessDenied) << "a folder is not a file";
}

// Reads and writes move the file pointer; reads stop short only at the end.
TEST_F(FileTest, ReadWriteSeek)
{
    File f;
    ASSERT_EQ(f.Create(Path16("data"), File::kAccessReadWrite, 0, File::kCreateAlways), QDR::kSuccess);
    uint32_t written = 0;
    ASSERT_EQ(f.Write("0123456789", 10, &written), QDR::kSuccess);
    EXPECT_EQ(written, 10u);
    // Four back from the end of ten bytes is offset 6.
    ASSERT_EQ(f.SetFilePointer(-4, File::kFromEnd), QDR::kSuccess);
    int64_t at = 0;
    EXPECT_EQ(f.GetFilePointer(at), QDR::kSuccess);
    EXPECT_EQ(at, 6);
    char buffer[16] = {};
    uint32_t got = 0;
    // Sixteen bytes are asked for and four remain: a short read at the end is a success, and the
    // count tells how much of the buffer is valid.
    EXPECT_EQ(f.Read(buffer, 16, &got), QDR::kSuccess);
    EXPECT_EQ(std::string(buffer, got), "6789");
    // Offset 2 plus 1 is 3, so the two bytes read next are "34".
    EXPECT_EQ(f.SetFilePointer(2, File::kFromBegin), QDR::kSuccess);
    EXPECT_EQ(f.SetFilePointer(1, File::kFromCurrent), QDR::kSuccess);
    EXPECT_EQ(f.Read(buffer, 2, &got), QDR::kSuccess);
    EXPECT_EQ(std::string(buffer, got), "34");
    // A position before the start of the file is refused.
    EXPECT_LT(f.SetFilePointer(-100, File::kFromBegin), 0);
    uint64_t size = 0;
    EXPECT_EQ(f.SizeOnDisk(size), QDR::kSuccess);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(File::SizeOnDisk(Path16("data"), size), QDR::kSuccess);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(f.Close(), QDR::kSuccess);
    // Once closed, reading, writing and closing again each report that the file is not open.
    EXPECT_EQ(f.Read(buffer, 1, &got), QDR::kResultFileNotOpen);
    EXPECT_EQ(f.Write("x", 1), QDR::kResultFileNotOpen);
    EXPECT_EQ(f.Close(), QDR::kResultFileNotOpen);
}

// A copy's temporary file is its own: a link planted where a temporary
// name could be is never followed, and copies onto one destination from
// several threads each write their own file.
TEST_F(FileTest, CopyTemporaryFileIsItsOwn)
{
    WriteText("a", "alpha");
    WriteText("victim", "keep");
    const std::string pid = std::to_string(::getpid());
    // Each link points at victim, so writing through one of these names would overwrite "keep".
    for (const std::string& suffix : {".part" + pid, ".part" + pid + "-0", ".part" + pid + "-1"})
        std::filesystem::create_symlink(Path("victim"), Path("b" + suffix));
    EXPECT_EQ(File::Copy(Path16("a"), Path16("b")), QDR::kSuccess);
    EXPECT_EQ(ReadText("b"), "alpha");
    EXPECT_EQ(ReadText("victim"), "keep");
    // A link here would mean that a planted entry had been moved into place as the result.
    EXPECT_FALSE(std::filesystem::is_symlink(Path("b")));

    std::vector<std::thread> copies;
    std::atomic<int> failed{0};
    for (int i = 0; i < 4; ++i) {
        // The sources have the same length but a different digit each, so mixed output would show
        // in the content even though the size looked right.
        WriteText("s" + std::to_string(i), std::string(200000, char('0' + i)));
        // The index is captured by value because the loop changes it while the threads run.
        copies.emplace_back([&, i] {
            if (File::Copy(Path16("s" + std::to_string(i)), Path16("same")) != QDR::kSuccess)
                ++failed;
        });
    }
    for (auto& t : copies)
        t.join();
    EXPECT_EQ(failed.load(), 0);
    const std::string same = ReadText("same");
    // Whichever copy finishes last wins, so the digit itself is not checked, only that it is the
    // same throughout.
    ASSERT_EQ(same.size(), 200000u);
    EXPECT_EQ(same.find_first_not_of(same[0]), std::string::npos) << "one whole copy, not a mix";
}

// Copy replaces or refuses; Move never replaces; Delete reports a missing file.
TEST_F(FileTest, CopyMoveDelete)
{
    WriteText("a", "alpha");
    WriteText("b", "beta");
    // With the last argument true an existing destination is refused and left as it was; without
    // it the destination is replaced.
    EXPECT_EQ(File::Copy(Path16("a"), Path16("b"), true), QDR::kResultFileExists);
    EXPECT_EQ(ReadText("b"), "beta");
    EXPECT_EQ(File::Copy(Path16("a"), Path16("b")), QDR::kSuccess);
    EXPECT_EQ(ReadText("b"), "alpha");
    EXPECT_EQ(File::Copy(Path16("missing"), Path16("c")), QDR::kResultFileNotFound);
    EXPECT_FALSE(std::filesystem::exists(Path("c")));

    std::vector<uint64_t> seen;
    EXPECT_EQ(File::CopyWithProgress(Path16("a"), Path16("c"),
                                     [&](uint64_t done, uint64_t total) {
                                         seen.push_back(done);
                                         // Returning false cancels, so a report made before the
                                         // end would fail this copy. Five bytes give a single
                                         // report of 5 out of 5.
                                         return done == total;
                                     }),
              QDR::kSuccess);
    EXPECT_EQ(seen, std::vector<uint64_t>{5});
    // Refusing the report cancels the copy even for a file this small, and the destination must
    // not appear.
    EXPECT_EQ(File::CopyWithProgress(Path16("a"), Path16("d"), [](uint64_t, uint64_t) { return false; }),
              QDR::kResultFileCancelled);
    EXPECT_FALSE(std::filesystem::exists(Path("d"))) << "a cancelled copy leaves nothing";
    // The three entries are a, b and c.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mRoot), {}), 3) << "no temporary files left";

    // A refused move must leave the source in place as well.
    EXPECT_EQ(File::Move(Path16("a"), Path16("b")), QDR::kResultFileExists);
    EXPECT_EQ(ReadText("a"), "alpha");
    EXPECT_EQ(File::Move(Path16("a"), Path16("moved")), QDR::kSuccess);
    EXPECT_FALSE(std::filesystem::exists(Path("a")));
    EXPECT_EQ(ReadText("moved"), "alpha");

    EXPECT_EQ(File::Delete(Path16("moved")), QDR::kSuccess);
    EXPECT_EQ(File::Delete(Path16("moved")), QDR::kResultFileNotFound);
}

// Modification times are 100-ns ticks since 1601 and change when the file does.
TEST_F(FileTest, ModificationTime)
{
    WriteText("t", "x");
    // The first entry sets the access time and the second the modification time.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}}; // 2001-09-09
    ASSERT_EQ(utimensat(AT_FDCWD, Path("t").c_str(), times, 0), 0);
    int64_t t = 0;
    ASSERT_EQ(File::GetLastModificationTime(Path16("t"), t), QDR::kSuccess);
    // A second holds 10000000 ticks, and 116444736000000000 ticks lie between 1601 and 1970, so
    // the expected value is 126444736000000000.
    EXPECT_EQ(t, 1000000000LL * 10000000 + 116444736000000000LL);
    EXPECT_LT(File::GetLastModificationTime(Path16("none"), t), 0);
}

// A free name comes back unchanged. Otherwise a number goes in before the extension and rises
// until the name is free: take.mov and take_1.mov exist, so take_2.mov is the answer.
TEST_F(FileTest, UniqueFileNames)
{
    EXPECT_EQ(PU::MakeUniqueFilename(Path16("new.mov")), Path16("new.mov"));
    WriteText("take.mov", "");
    WriteText("take_1.mov", "");
    EXPECT_EQ(PU::MakeUniqueFilename(Path16("take.mov")), Path16("take_2.mov"));
    EXPECT_TRUE(PU::ExistsOnDisk(Path16("take.mov")));
    EXPECT_TRUE(PU::IsDirectory(Path16("")));
    EXPECT_FALSE(PU::IsDirectory(Path16("take.mov")));
}

// Folders: creation with parents, sorted listings, the not-a-folder error.
TEST_F(FileTest, Directories)
{
    EXPECT_EQ(QDR::Directory::CreateOnDisk(Path16("card/CONTENTS/VIDEO"), true), QDR::kSuccess);
    // Creating a folder that already exists is a success.
    EXPECT_EQ(QDR::Directory::CreateOnDisk(Path16("card/CONTENTS/VIDEO"), true), QDR::kSuccess);
    // Fails because x/y does not exist and parents were not asked for.
    EXPECT_LT(QDR::Directory::CreateOnDisk(Path16("x/y/z"), false), 0);
    WriteText("card/b.xml", "");
    WriteText("card/a.xml", "");
    WriteText("card/CONTENTS/VIDEO/v.mxf", "");

    QDR::Directory card = QDR::Directory::ConstructDirectory(Path16("card"));
    EXPECT_EQ(card.GetPath(), Path16("card/"));
    EXPECT_TRUE(card.IsWriteable());
    // b.xml was written first, so this order shows that the listing is sorted.
    EXPECT_EQ(card.GetContainedFilePaths(false, 0),
              (std::vector<UTF16String>{Path16("card/a.xml"), Path16("card/b.xml")}));
    EXPECT_EQ(card.GetContainedFilePaths(true, 0).size(), 3u);
    // The second argument caps the number of paths returned, and 0 means no cap: the same
    // recursive listing gives three files above and one here.
    EXPECT_EQ(card.GetContainedFilePaths(true, 1).size(), 1u);
    // VIDEO is missing from the result because only direct subfolders are listed.
    EXPECT_EQ(card.GetContainedDirectoryPaths(), std::vector<UTF16String>{Path16("card/CONTENTS/")});

    // A path to a file throws the same exception type as a missing path does below.
    EXPECT_THROW(QDR::Directory(Path16("card/a.xml")), QDR::NotADirectoryException);
    try {
        QDR::Directory missing(Path16("missing"));
        FAIL();
    } catch (const QDR::NotADirectoryException& e) {
        EXPECT_EQ(e.GetError(), QDR::eNotADirectoryPath);
    }
}

// Named folders default under QVT_HOME and can be set.
TEST_F(FileTest, DirectoryRegistry)
{
    namespace DR = QDR::DirectoryRegistry;
    // The application folder follows this variable, so it is set before the lookup.
    setenv("QVT_APP_DIR", Path("app").c_str(), 1);
    EXPECT_EQ(DR::FindDirectory(u"application"), Path16("app/"));
    EXPECT_EQ(DR::FindDirectory(u"cutwelldocuments"), Path16("home/Documents/"));
    EXPECT_FALSE(DR::FindDirectory(u"plugins.localized").empty());
    // An unknown name gives an empty string instead of an exception.
    EXPECT_EQ(DR::FindDirectory(u"no.such.folder"), u"");
    // Registered without a trailing separator, but looked up with one.
    DR::RegisterDirectory(u"plugins.nonlocalized", Path16("plugins"));
    EXPECT_EQ(DR::FindDirectory(u"plugins.nonlocalized"), Path16("plugins/"));
    // Drops the registered path, so the lookup no longer gives the folder set above.
    DR::ResetDirectories();
    EXPECT_NE(DR::FindDirectory(u"plugins.nonlocalized"), Path16("plugins/"));
    unsetenv("QVT_APP_DIR");
}

TEST_F(FileTest, DiskUtils)
{
    uint64_t freeBytes = 0, maxSize = 0;
    // Neither the file nor its folders exist, yet the query must still succeed, as for a file
    // about to be written.
    EXPECT_EQ(QDR::DiskUtils::GetFreeSpaceFromPath(Path16("not/yet/there.mov"), freeBytes), QDR::kSuccess);
    EXPECT_GT(freeBytes, 0u);
    EXPECT_EQ(QDR::DiskUtils::GetMaxFileSize(Path16(""), maxSize), QDR::kSuccess);
    EXPECT_GT(maxSize, 0u);
    uint32_t sector = QDR::DiskUtils::GetEfficientDiskBufferSizeFromPath(Path16("x"));
    EXPECT_GE(sector, 512u);
    // A power of two shares no bit with the number below it, as with 512 and 511. Zero would pass
    // too, which the check for at least 512 rules out.
    EXPECT_EQ(sector & (sector - 1), 0u) << "a power of two divides the caller's alignment";
    // The logical block size, not the file system's block: it divides 2048
    // on every disk this runs on, and is 512 where no device is behind.
    EXPECT_EQ(2048u % sector, 0u) << sector;
    // This memory-backed folder may be absent, so the check depends on it.
    if (std::filesystem::is_directory("/dev/shm")) {
        EXPECT_EQ(QDR::DiskUtils::GetEfficientDiskBufferSizeFromPath(zereviz::utility::UTF8to16("/dev/shm/x")), 512u);
    }

    QDR::DiskUtils::SetMaxFileSizeForTesting(uint64_t(1) << 30);
    EXPECT_EQ(QDR::DiskUtils::GetMaxFileSize(Path16(""), maxSize), QDR::kSuccess);
    EXPECT_EQ(maxSize, uint64_t(1) << 30);
    // The override is not tied to this test's scope, so it has to be lifted here or later size
    // queries would still see it.
    QDR::DiskUtils::ResetMaxFileSizeForTesting();
    EXPECT_EQ(QDR::DiskUtils::GetMaxFileSize(Path16(""), maxSize), QDR::kSuccess);
    EXPECT_NE(maxSize, uint64_t(1) << 30);
    struct Case {
        uint64_t bytes;
        UTF16String text;
    };
    // Units step by 1024 and needless decimals are dropped: 1536 / 1024 is 1.5, and nine quarters
    // of a gigabyte give 2.25. The 64-bit casts are needed because 5 << 30 does not fit in an int.
    for (const Case& c : {Case{0, u"0 bytes"}, Case{1023, u"1023 bytes"}, Case{1024, u"1 KB"}, Case{1536, u"1.5 KB"},
                          Case{uint64_t(5) << 30, u"5 GB"}, Case{(uint64_t(9) << 30) / 4, u"2.25 GB"}})
        EXPECT_EQ(QDR::DiskUtils::MakeDiskSpaceString(c.bytes), c.text) << c.bytes;
}

} // namespace
