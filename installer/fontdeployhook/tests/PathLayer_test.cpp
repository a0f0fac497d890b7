// The path and file layer of the font hook.
#include "TestSupport.h"
#include "Win32/ShellFiles.h"
#include "qelcore/SafeSave.h"

namespace {

using namespace FontDeploy;
using fontdeploy_test::TreeTest;
namespace fs = std::filesystem;

// Joining: the 260-unit limit without the separator, one separator between
// base and part ('\' read as one), an empty part, an empty base as the
// current folder.
TEST(PathLayer, JoinPath)
{
    const Path base200 = u"/" + Path(199, u'b');
    Path out;
    EXPECT_TRUE(JoinPath(base200, Path(60, u'p'), &out));
    EXPECT_EQ(out.size(), 261u);
    EXPECT_FALSE(JoinPath(base200, Path(61, u'p'), &out));
    EXPECT_STREQ(kJoinPathTooLong, "Can't append path since combined path length would exceeed MAX_PATH");
    const struct {
        Path base, part, joined;
    } cases[] = {
        {u"/fonts/", u"a.otf", u"/fonts/a.otf"},
        {u"/fonts", u"/a.otf", u"/fonts/a.otf"},
        {u"/fonts\\", u"a.otf", u"/fonts/a.otf"},
        {u"/fonts", u"\\a.otf", u"/fonts\\a.otf"},
        {u"/fonts/", u"", u"/fonts/"},
        {u"/", u"a", u"/a"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(JoinPath(c.base, c.part, &out));
        EXPECT_EQ(out, c.joined);
    }
    EXPECT_TRUE(JoinPath(Path(), std::string("x"), &out));
    EXPECT_EQ(out, Win32::GetCurrentDirectoryW() + u"/x");
}

TEST(PathLayer, PathTexts)
{
    EXPECT_EQ(NormalizePath(u"/a/b/"), u"/a/b");
    EXPECT_EQ(NormalizePath(u"/"), u"/");
    EXPECT_EQ(NormalizePath(u"rel/"), Win32::GetCurrentDirectoryW() + u"/rel");
    EXPECT_EQ(ParentPath(u"/a/b"), u"/a");
    EXPECT_EQ(ParentPath(u"/a"), u"/");
    EXPECT_EQ(ParentPath(u"name"), u"name");
    EXPECT_EQ(FileNamePart(u"/a/b.otf"), u"b.otf");
    EXPECT_EQ(StripTrailingSeparator(u"/a//"), u"/a/");
    EXPECT_EQ(StripTrailingSeparator(u"/"), u"/");
    EXPECT_EQ(ToUtf8(FromUtf8("caf\xC3\xA9")), "caf\xC3\xA9");
    EXPECT_EQ(ToUtf8(Path()), "");
}

// Folders: made with every level above; an existing one is "not made" but
// is there for the tree; listing skips only "." and ".."; a move refuses
// an existing destination.
TEST_F(TreeTest, Folders)
{
    EXPECT_TRUE(CreateFolder(U("a/b/c")));
    EXPECT_TRUE(fs::is_directory(P("a/b/c")));
    EXPECT_FALSE(CreateFolder(U("a/b/c")));
    EXPECT_TRUE(CreateFolderTree(U("a/b/c")));
    EXPECT_TRUE(CreateFolderTree(U("a/x/y")));
    EXPECT_FALSE(CreateFolderTree(u"relative-without-parent"));

    fs::create_directories(P("list/.x"));
    Write("list/f", "1");
    std::vector<Path> entries;
    ASSERT_TRUE(ListFolder(U("list/"), &entries));
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<Path>{U("list/.x"), U("list/f")}));
    EXPECT_FALSE(ListFolder(U("missing"), &entries));

    Write("src/one", "1");
    fs::create_directories(P("dst"));
    EXPECT_FALSE(MoveFolder(U("src"), U("dst")));
    EXPECT_TRUE(fs::exists(P("src/one")));
    EXPECT_FALSE(MoveFolder(U("nothing"), U("new")));
    EXPECT_TRUE(MoveFolder(U("src"), U("new")));
    EXPECT_TRUE(fs::exists(P("new/one")));
    EXPECT_FALSE(fs::exists(P("src")));

    EXPECT_TRUE(RemoveFolder(U("a/x/y")));
    EXPECT_FALSE(RemoveFolder(U("new")));
}

// Files: the head read pads with zeros, an empty file is an empty buffer,
// a read-only file is deleted, a folder is no file.
TEST_F(TreeTest, Files)
{
    Write("short", std::string(100, 'x'));
    Bytes bytes;
    ASSERT_TRUE(ReadFileHead(U("short"), &bytes, 4096));
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 100, 'x'), 100);
    EXPECT_EQ(std::count(bytes.begin() + 100, bytes.end(), 0), 3996);
    Write("empty", "");
    EXPECT_TRUE(ReadFileHead(U("empty"), &bytes, 4096));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(ReadFileHead(U("missing"), &bytes, 10));
    EXPECT_TRUE(ReadWholeFile(U("short"), &bytes));
    EXPECT_EQ(bytes.size(), 100u);

    EXPECT_TRUE(WriteWholeFile(U("out"), Bytes{'a', 'b'}));
    EXPECT_TRUE(WriteWholeFile(U("out"), Bytes{'c'}));
    EXPECT_EQ(Read("out"), "c");
    {
        zereviz::filesupport::testing::ScopedSafeSaveFailure failing(
            zereviz::filesupport::testing::SafeSaveStep::Rename);
        EXPECT_FALSE(WriteWholeFile(U("out"), Bytes{'d', 'e'}));
    }
    EXPECT_EQ(Read("out"), "c");
    // A link in the file's place is replaced, not written through.
    Write("target", "kept");
    fs::create_symlink(P("target"), P("link"));
    EXPECT_TRUE(WriteWholeFile(U("link"), Bytes{'n'}));
    EXPECT_EQ(Read("target"), "kept");
    EXPECT_EQ(Read("link"), "n");
    EXPECT_FALSE(fs::is_symlink(P("link")));
    uint32_t length = 0;
    EXPECT_TRUE(GetFileLength(U("short"), &length));
    EXPECT_EQ(length, 100u);
    fs::create_directories(P("dir"));
    EXPECT_FALSE(GetFileLength(U("dir"), &length));

    fs::permissions(P("short"), fs::perms::owner_read);
    EXPECT_TRUE(DeleteFileForced(U("short")));
    EXPECT_FALSE(fs::exists(P("short")));
    EXPECT_FALSE(DeleteFileForced(U("dir")));
    EXPECT_FALSE(DeleteFileForced(U("missing")));

    bool folder = false;
    EXPECT_TRUE(PathExists(U("dir"), &folder));
    EXPECT_TRUE(folder);
    EXPECT_TRUE(FileExists(U("out")));
    EXPECT_FALSE(FileExists(U("missing")));
}

} // namespace
