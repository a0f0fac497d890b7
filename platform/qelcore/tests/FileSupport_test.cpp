/*
 * Checks paths, files, folders, iteration and byte streams against a real disk folder supplied by
 * the fixture. Names are given as UTF-16 and compared with what the system calls see as UTF-8.
 * Failures are expected as file_exception, while deleting something absent or iterating a missing
 * folder is no error. The tests for system folders change environment variables, which belong to
 * the whole process, and unset them again.
 */
#include "qelcore/FileSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestFolder.h"

using namespace zereviz;
using namespace zereviz::filesupport;
using zereviz::utility::UTF16to8;

namespace {

class FileSupportTest : public qelcore_test::TestFolder {};

// Name parts: extension with and without its dot, title, parent folder.
TEST_F(FileSupportTest, NamePartsOfAFile)
{
    struct Case {
        UTF16String path, ext, title, parent;
    };
    // The extension starts at the last dot, so archive.tar.gz splits into "archive.tar" and ".gz".
    // A leading dot belongs to the title. A trailing dot is an extension of its own, ".", which
    // becomes empty when asked for without the dot.
    const Case cases[] = {
        {u"/a/b/clip.mov", u".mov", u"clip", u"/a/b/"},
        {u"/a/b/archive.tar.gz", u".gz", u"archive.tar", u"/a/b/"},
        {u"/a/noext", u"", u"noext", u"/a/"},
        {u"/a/.profile", u"", u".profile", u"/a/"},
        {u"/x.", u".", u"x", u"/"},
    };
    for (const Case& c : cases) {
        File f(c.path);
        EXPECT_EQ(f.GetExtension(true), c.ext) << UTF16to8(c.path);
        // The empty case is handled apart because substr(1) throws on an empty string.
        EXPECT_EQ(f.GetExtension(false), c.ext.empty() ? u"" : c.ext.substr(1)) << UTF16to8(c.path);
        EXPECT_EQ(f.GetTitle(), c.title) << UTF16to8(c.path);
        EXPECT_EQ(f.Parent().FullPath(), c.parent) << UTF16to8(c.path);
    }
    // A folder path ends in a slash whether or not it was given one, and the root is its own
    // parent.
    EXPECT_EQ(Dir(u"/a/b").FullPath(), u"/a/b/");
    EXPECT_EQ(Dir(u"/a/b/").Parent().FullPath(), u"/a/");
    EXPECT_EQ(Dir(u"/").Parent().FullPath(), u"/");
    EXPECT_EQ(Dir(Dir(u"/a"), u"b").Child(u"c").FullPath(), u"/a/b/c/");
    EXPECT_EQ(File(Dir(u"/a"), u"f.txt").FullPath(), u"/a/f.txt");
}

// Create, Exists and Delete of files and (nested) folders.
TEST_F(FileSupportTest, CreateAndDelete)
{
    Dir deep(Path16("x/y/z"));
    EXPECT_FALSE(deep.Exists());
    // Neither x nor x/y exists yet, so Create has to make the parents too.
    deep.Create();
    EXPECT_TRUE(deep.Exists());
    File f(deep, u"f.bin");
    EXPECT_FALSE(f.Exists());
    // True demands that the file is new; with false an existing file is accepted.
    f.Create(true);
    EXPECT_TRUE(f.Exists());
    EXPECT_NO_THROW(f.Create(false));
    EXPECT_THROW(f.Create(true), file_exception);
    EXPECT_FALSE(File(deep.FullPath()).Exists()) << "a folder is not a file";
    f.Delete();
    EXPECT_FALSE(f.Exists());
    EXPECT_NO_THROW(f.Delete());
    File(deep, u"g").Create();
    // The folder still holds y/z/g, so Delete must remove the contents as well.
    Dir(Path16("x")).Delete();
    EXPECT_FALSE(Dir(Path16("x")).Exists());
    EXPECT_NO_THROW(Dir(Path16("x")).Delete());
}

// A failure carries the path and the errno.
TEST_F(FileSupportTest, ErrorsCarryPathAndErrno)
{
    // The parent folder is missing and Create for a file does not make it, which gives ENOENT.
    File missing(Path16("nofolder/f.txt"));
    try {
        missing.Create();
        FAIL() << "no exception";
    } catch (const file_exception& e) {
        EXPECT_EQ(e.Path(), missing.FullPath());
        EXPECT_EQ(e.Error(), ENOENT);
        EXPECT_NE(std::string(e.what()).find("nofolder/f.txt"), std::string::npos);
    }
    EXPECT_THROW(IPlatformByteStream(missing, 0), file_exception);
    EXPECT_THROW(missing.Modified(), file_exception);
    Dir(Path16("adir")).Create();
    // A read-only open of a folder succeeds on POSIX systems, so a successful open alone would not
    // give this refusal.
    EXPECT_THROW(IPlatformByteStream(File(Path16("adir")), 0), file_exception);
}

// Iteration lists files and sub-folders apart, sorted, recursive on demand.
TEST_F(FileSupportTest, IterationIsSortedAndSeparatesFilesFromFolders)
{
    // The files are written out of order, so a listing in order of creation would not pass.
    WriteText("d/b.txt", "");
    WriteText("d/a.am", "");
    WriteText("d/sub2/z.txt", "");
    WriteText("d/sub1/y.txt", "");
    Dir d(Path16("d"));
    std::vector<UTF16String> files, dirs, all;
    for (auto it = d.BeginFiles(false); it != d.EndFiles(); ++it)
        files.push_back(it->GetName());
    for (auto it = d.BeginSubdirs(false); it != d.EndSubdirs(); ++it)
        dirs.push_back(it->GetName());
    for (auto it = d.BeginFiles(true); it != d.EndFiles(); it++)
        all.push_back((*it).FullPath().substr(d.FullPath().size()));
    EXPECT_EQ(files, (std::vector<UTF16String>{u"a.am", u"b.txt"}));
    EXPECT_EQ(dirs, (std::vector<UTF16String>{u"sub1", u"sub2"}));
    EXPECT_EQ(all, (std::vector<UTF16String>{u"a.am", u"b.txt", u"sub1/y.txt", u"sub2/z.txt"}));
    Dir missing(Path16("none"));
    EXPECT_TRUE(missing.BeginFiles() == missing.EndFiles());
    EXPECT_TRUE(missing.BeginSubdirs() == missing.EndSubdirs());
}

// A link cycle does not make a recursive walk endless.
TEST_F(FileSupportTest, RecursiveWalkSurvivesLinkCycle)
{
    WriteText("c/f.txt", "");
    // The link leads back to its own folder. A walk that followed it would find f.txt again as
    // loop/f.txt, loop/loop/f.txt and so on; it must be counted once.
    ASSERT_EQ(symlink(Path("c").c_str(), Path("c/loop").c_str()), 0);
    Dir c(Path16("c"));
    size_t n = 0;
    for (auto it = c.BeginFiles(true); it != c.EndFiles(); ++it)
        ++n;
    EXPECT_EQ(n, 1u);
}

// Every system folder follows QVT_HOME unless its own variable is set.
TEST_F(FileSupportTest, SystemFoldersFollowEnvironment)
{
    const std::string home = Path("home");
    struct Case {
        // A static function is called for each row: first without its variable, expecting the
        // subfolder of home, then with it, expecting the given path with nothing appended.
        Dir (*get)();
        const char* var;
        const char* under;
    };
    const Case cases[] = {
        {&Dir::PrefDir, "QVT_PREFS_DIR", "Preferences"},
        {&Dir::GlobalPrefDir, "QVT_GLOBAL_PREFS_DIR", "GlobalPreferences"},
        {&Dir::CommonFilesDir, "QVT_COMMON_FILES_DIR", "CommonFiles"},
        {&Dir::UserDocsDir, "QVT_USER_DOCS_DIR", "Documents"},
        {&commondirs::AllUserPluginsDir, "QVT_PLUGINS_DIR", "Plug-ins"},
        {&commondirs::UserPluginsDir, "QVT_USER_PLUGINS_DIR", "UserPlug-ins"},
        {&commondirs::RegistryDir, "QVT_REGISTRY_DIR", "Registry"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UTF16to8(c.get().FullPath()), home + "/" + c.under + "/") << c.var;
        setenv(c.var, Path("own").c_str(), 1);
        EXPECT_EQ(UTF16to8(c.get().FullPath()), Path("own") + "/") << c.var;
        // Unset before the next row, as the variable would stay in force for later tests.
        unsetenv(c.var);
    }
    EXPECT_EQ(UTF16to8(commondirs::HomeDir().FullPath()), home + "/");
    // Without its variable the application folder does not follow home; only its existence is
    // checked.
    EXPECT_TRUE(Dir::AppDir().Exists());
    setenv("QVT_APP_DIR", Path("app").c_str(), 1);
    EXPECT_EQ(UTF16to8(Dir::AppDir().FullPath()), Path("app") + "/");
    unsetenv("QVT_APP_DIR");
}

// Streams: write at positions, keep contents on reopen, read back in blocks.
TEST_F(FileSupportTest, StreamsWriteAtPositionAndReadBack)
{
    File f(Path16("s.bin"));
    {
        OPlatformByteStream out(f, 1);
        EXPECT_EQ(out.Size(), 0u);
        out.Write("hello world", 11);
        // Writing 5 bytes at 6 replaces "world" in place, so the size stays 11. The end of the
        // block closes the stream before the file is opened again.
        out.SetPosition(6);
        out.Write("WORLD", 5);
        out.Flush();
        EXPECT_EQ(out.Size(), 11u);
    }
    {
        OPlatformByteStream out(f, 1); // keeps the contents
        EXPECT_EQ(out.Size(), 11u);
        // Moving to the end makes the write an append, from 11 bytes to 12.
        out.SetPosition(out.Size());
        out.Write("!", 1);
    }
    IPlatformByteStream in(f, 0);
    EXPECT_EQ(in.Length(), 12u);
    char buffer[8];
    EXPECT_EQ(in.ReadBlock(buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    in.SetPosition(6);
    // From position 6 only 6 of the 12 bytes remain, so a request for 8 returns 6. At the end, or
    // at a position far past it, a read returns 0 and does not throw.
    EXPECT_EQ(in.ReadBlock(buffer, 8), 6u);
    EXPECT_EQ(std::string(buffer, 6), "WORLD!");
    EXPECT_EQ(in.ReadBlock(buffer, 8), 0u);
    in.SetPosition(100);
    EXPECT_EQ(in.ReadBlock(buffer, 8), 0u);
    EXPECT_EQ(ReadAllBytes(f), "hello WORLD!");
}

// Non-ASCII names reach the disk as UTF-8 and come back as UTF-16.
TEST_F(FileSupportTest, NonAsciiNamesRoundTrip)
{
    Dir folder(Path16("d\u00e9j\u00e0"));
    folder.Create();
    File f(folder, u"\u4e2d\U0001F600.txt");
    {
        // The stream is a temporary, closed at the end of this statement and so before the file is
        // read.
        OPlatformByteStream(f, 1).Write("abc", 3);
    }
    // The name is spelled in raw UTF-8 bytes. The second character of the file name is a surrogate
    // pair in UTF-16 and must become one sequence of four bytes.
    EXPECT_EQ(ReadText("d\xc3\xa9j\xc3\xa0/\xe4\xb8\xad\xf0\x9f\x98\x80.txt"), "abc");
    f.Create(false);
    EXPECT_EQ(f.Size(), 3u) << "Create keeps an existing file's content";
    auto it = folder.BeginFiles();
    // Asserted rather than expected, since the end iterator must not be dereferenced below.
    ASSERT_TRUE(it != folder.EndFiles());
    EXPECT_EQ(*it, f);
    EXPECT_EQ(it->GetTitle(), u"\u4e2d\U0001F600");
}

// Modification time is microseconds since the epoch and moves with the file.
TEST_F(FileSupportTest, ModifiedIsMicrosecondsSinceEpoch)
{
    File f(Path16("t"));
    f.Create();
    // The first entry is the access time, the second the modification time; they differ so that a
    // mix-up shows. 1234567890 s and 123456789 ns give 1234567890123456 microseconds, the last 789
    // ns being cut off.
    struct timespec times[2] = {{1000, 0}, {1234567890, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path("t").c_str(), times, 0), 0);
    EXPECT_EQ(f.Modified(), 1234567890123456LL);
}

} // namespace
