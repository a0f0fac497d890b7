#include "qelcore/SafeSave.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TestFolder.h"

using namespace zereviz;
using namespace zereviz::filesupport;
namespace hook = zereviz::filesupport::testing;
using hook::SafeSaveStep;

namespace {

class SafeSaveTest : public qelcore_test::TestFolder {};

// A commit replaces the target and leaves no temporary file behind.
TEST_F(SafeSaveTest, CommitReplacesTarget)
{
    WriteText("f.xml", "old");
    SafeSaveBytes(Path16("f.xml"), "new content");
    EXPECT_EQ(ReadText("f.xml"), "new content");
    SafeSaveBytes(Path16("g.xml"), "fresh");
    EXPECT_EQ(ReadText("g.xml"), "fresh");
    EXPECT_EQ(CountEntries(""), 2u);
}

// The temporary file sits beside the target and may be written by path.
TEST_F(SafeSaveTest, TemporaryFileBesideTargetWrittenByPath)
{
    WriteText("dir/f.xml", "old");
    SafeSave save(Path16("dir/f.xml"));
    File temp(save.GetTempFile());
    EXPECT_TRUE(temp.Exists());
    EXPECT_EQ(temp.Parent(), File(Path16("dir/f.xml")).Parent());
    EXPECT_NE(temp.FullPath(), save.GetTarget());
    {
        std::ofstream(utility::UTF16to8(temp.FullPath()), std::ios::trunc) << "by path";
    }
    EXPECT_EQ(ReadText("dir/f.xml"), "old");
    save.Commit();
    EXPECT_EQ(ReadText("dir/f.xml"), "by path");
    EXPECT_FALSE(temp.Exists());
    EXPECT_NO_THROW(save.Commit());
}

// Destroyed without Commit, the target stays and the temporary file goes.
TEST_F(SafeSaveTest, AbandonedSaveLeavesTarget)
{
    WriteText("f.xml", "old");
    UTF16String temp;
    {
        SafeSave save(Path16("f.xml"));
        temp = save.GetTempFile();
        OPlatformByteStream(File(temp), 1).Write("partial", 7);
    }
    EXPECT_EQ(ReadText("f.xml"), "old");
    EXPECT_FALSE(File(temp).Exists());
    EXPECT_EQ(CountEntries(""), 1u);
}

// Whichever step fails before the rename, the old file stays whole, the
// failure is reported and no temporary file stays behind.
TEST_F(SafeSaveTest, FailedStepLeavesOldFileWhole)
{
    for (SafeSaveStep step : {SafeSaveStep::Create, SafeSaveStep::Write, SafeSaveStep::Flush, SafeSaveStep::Rename}) {
        WriteText("f.xml", "old content");
        {
            hook::ScopedSafeSaveFailure fail(step);
            EXPECT_THROW(SafeSaveBytes(Path16("f.xml"), "new"), file_exception) << int(step);
        }
        EXPECT_EQ(ReadText("f.xml"), "old content") << int(step);
        EXPECT_EQ(CountEntries(""), 1u) << int(step);
    }
    // A failed folder sync is reported even though the new file is in place.
    hook::ScopedSafeSaveFailure fail(SafeSaveStep::SyncFolder);
    EXPECT_THROW(SafeSaveBytes(Path16("f.xml"), "new"), file_exception);
    EXPECT_EQ(CountEntries(""), 1u);
}

// A missing folder is reported by Commit, not thrown from the constructor.
TEST_F(SafeSaveTest, MissingFolderReportedAtCommit)
{
    std::optional<SafeSave> save;
    ASSERT_NO_THROW(save.emplace(Path16("missing/f.xml")));
    EXPECT_THROW(save->Commit(), file_exception);
    save.reset();
    EXPECT_FALSE(Dir(Path16("missing")).Exists());
}

// A target that is a folder is refused and kept.
TEST_F(SafeSaveTest, FolderTargetRefused)
{
    Dir(Path16("d")).Create();
    EXPECT_THROW(SafeSaveBytes(Path16("d"), "x"), file_exception);
    EXPECT_TRUE(Dir(Path16("d")).Exists());
}

// The new file keeps the permissions of the one it replaces.
TEST_F(SafeSaveTest, KeepsModeOfReplacedFile)
{
    WriteText("f", "old");
    ASSERT_EQ(chmod(Path("f").c_str(), 0640), 0);
    SafeSaveBytes(Path16("f"), "new");
    struct stat st;
    ASSERT_EQ(stat(Path("f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

} // namespace
