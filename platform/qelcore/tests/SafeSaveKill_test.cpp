// Saves killed part-way: the file stays one whole save, the temporaries the
// killed saves leave go with the next save, and a host's sweep at start
// removes those of processes that have ended and keeps those of live ones.
#include "qelcore/SafeSave.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "KillDuringSave.h"
#include "TestFolder.h"
#include "qelcore/PropList.h"

using namespace zereviz;
using namespace zereviz::filesupport;
using namespace zereviz::proplist;

namespace {

class SafeSaveKillTest : public qelcore_test::TestFolder {
protected:
    // A temporary of the file left by a process that ended without
    // committing, as a kill leaves it.
    UTF16String LeaveTemporaryOfEndedProcess(const std::string& name)
    {
        int pipeEnds[2];
        EXPECT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            auto* save = new SafeSave(Path16(name)); // never destroyed: _exit keeps its temporary
            const std::string temp = utility::UTF16to8(save->GetTempFile());
            [[maybe_unused]] ssize_t w = ::write(pipeEnds[1], temp.data(), temp.size());
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
        char buffer[4096];
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        ::close(pipeEnds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        return utility::UTF8to16(std::string(buffer, size_t(std::max<ssize_t>(n, 0))));
    }
};

// Plain bytes and the preferences' property list, killed 200 times each
// while saving: each kill leaves one whole generation.
TEST_F(SafeSaveKillTest, KilledSavesLeaveOneWholeGeneration)
{
    struct Case {
        const char* file;
        std::function<void(const UTF16String&, int)> save;
        std::function<int(const UTF16String&)> read;
    };
    // Large enough that a kill often lands inside the write.
    const auto bytesOf = [](int n) { return std::string(1 << 18, char('a' + n % 26)) + std::to_string(n); };
    const Case cases[] = {
        {"bytes.bin", [&](const UTF16String& p, int n) { SafeSaveBytes(p, bytesOf(n)); },
         [&](const UTF16String& p) {
             std::string text;
             try {
                 text = ReadAllBytes(File(p));
             } catch (const std::exception&) {
                 return -1;
             }
             const size_t at = 1 << 18;
             if (text.size() <= at)
                 return -1;
             const int n = std::atoi(text.c_str() + at);
             return text == bytesOf(n) ? n : -1;
         }},
        {"QVTPrefs.xml",
         [](const UTF16String& p, int n) {
             PropList list;
             for (int k = 0; k < 300; ++k)
                 list.CreateSubList("Key" + std::to_string(k))->SetValue("generation", n);
             utils::SavePropList(p, list);
         },
         [](const UTF16String& p) {
             PropList list;
             try {
                 utils::LoadPropList(p, list, false);
             } catch (const std::exception&) {
                 return -1;
             }
             int first = -1;
             for (int k = 0; k < 300; ++k) {
                 int32_t n = -2;
                 const PropList* sub = list.FindSubList("Key" + std::to_string(k));
                 if (!sub || !sub->GetValue("generation", n) || (first >= 0 && n != first))
                     return -1;
                 first = n;
             }
             return first;
         }},
    };
    for (const Case& c : cases) {
        const UTF16String path = Path16(c.file);
        const qvttest::KilledSaves r = qvttest::KillDuringSaves(
            mRoot, c.file, [&](int n) { c.save(path, n); }, [&] { return c.read(path); });
        EXPECT_EQ(r.failure, "") << c.file;
        EXPECT_GT(r.lastGeneration, 200) << c.file;
    }
}

// The next save of the file removes the temporary a killed save left; one
// of a save still running (this process's) stays.
TEST_F(SafeSaveKillTest, NextSaveRemovesTheKilledSavesTemporary)
{
    WriteText("f.xml", "old");
    const UTF16String stale = LeaveTemporaryOfEndedProcess("f.xml");
    ASSERT_TRUE(File(stale).Exists()) << utility::UTF16to8(stale);
    SafeSave running(Path16("f.xml"));
    SafeSaveBytes(Path16("f.xml"), "new");
    EXPECT_FALSE(File(stale).Exists());
    EXPECT_TRUE(File(running.GetTempFile()).Exists());
    EXPECT_EQ(ReadText("f.xml"), "new");
}

// The sweep at start: ended processes' temporaries in the folder and below
// go; a live save's temporary and other hidden files stay.
TEST_F(SafeSaveKillTest, SweepRemovesOnlyEndedProcessesTemporaries)
{
    WriteText("a.xml", "a");
    WriteText("sub/b.xml", "b");
    WriteText(".a.xml.save-notanumber", "x");
    WriteText(".hidden", "h");
    const UTF16String staleA = LeaveTemporaryOfEndedProcess("a.xml");
    const UTF16String staleB = LeaveTemporaryOfEndedProcess("sub/b.xml");
    SafeSave running(Path16("a.xml"));
    EXPECT_EQ(RemoveStaleSaveTemporaries(Path16("sub"), false), 1u);
    EXPECT_FALSE(File(staleB).Exists());
    EXPECT_TRUE(File(staleA).Exists());
    EXPECT_EQ(RemoveStaleSaveTemporaries(Path16(""), true), 1u);
    EXPECT_FALSE(File(staleA).Exists());
    EXPECT_TRUE(File(running.GetTempFile()).Exists());
    EXPECT_EQ(ReadText(".a.xml.save-notanumber"), "x");
    EXPECT_EQ(ReadText(".hidden"), "h");
}

} // namespace
