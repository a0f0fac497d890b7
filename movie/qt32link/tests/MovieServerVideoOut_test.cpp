// Video out through the movie server itself: its component and modes, one
// use from start to end with the blitted frames arriving in its file, a
// second process finding the component busy, and the console listing.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "FrameKit/SharedFrame.h"
#include "LinkFixture.h"
#include "qelcore/Console.h"
#include "qt32link/QT32Link.h"

namespace {

using namespace QT32Link;
using namespace QT32Service;
using zereviz::utility::UTF16to8;

// Empty when the test run names no folder (a test then fails on its paths).
std::string Dir()
{
    const char* dir = std::getenv("QT32LINK_TEST_DIR");
    return dir ? dir : "";
}

// Waits for the other process's file; false after two minutes, so that a
// process whose partner failed ends instead of holding the runner.
bool WaitFor(const std::string& path)
{
    // The steady clock does not move when the system time is changed, so the limit stays two
    // minutes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Just the file's existence is the signal; its content is not read.
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Sets the video-out folder in this process's environment before a child is started, so that the
// processes started from here inherit it. TearDown removes it again, so that later tests in the
// same run do not see it.
class MovieServerVideoOut : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        UseServer(QT32_MOVIE_SERVER);
        std::filesystem::create_directories(dir + "/vout");
        ::setenv("QVT_MOVIE_SERVER_VOUT_DIR", (dir + "/vout").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("QVT_MOVIE_SERVER_VOUT_DIR");
        if (const uint32_t pid = RecordedServer())
            servers.push_back(pid);
        LinkFixture::TearDown();
    }
};

// Two child processes overlap here, kept in order by two files. The first writes first-using once
// it holds the component and then waits; the second tries and ends; then second-done lets the
// first go on to blit and finish.
TEST_F(MovieServerVideoOut, UseBlitAndListThroughTheServer)
{
    // The first process uses the component until the second has tried.
    auto first = std::async(std::launch::async, [this] {
        std::string out;
        const int code = RunChild("vout-first", out);
        return std::make_pair(code, out);
    });
    // If this fails, the test still does not return until the first process has ended, because the
    // destructor of a future from std::async waits for its thread. The time limit in WaitFor keeps
    // that wait bounded.
    ASSERT_TRUE(WaitFor(dir + "/first-using")) << "the first process never began to use the component";
    std::string second;
    ASSERT_EQ(RunChild("vout-second", second), 0) << second;
    // Written after the second process has ended, so the first still held the component during the
    // whole of its attempt.
    std::ofstream(dir + "/second-done") << "done";
    const auto [code, out] = first.get();
    ASSERT_EQ(code, 0) << out;
    // The refusal carries the name of the application that holds the component, not of the one
    // that asked.
    EXPECT_EQ(second, "busy 2 'First App'\n");
    // The two numbers after "blits" count the failed calls out of 11; they are not result codes.
    EXPECT_EQ(out,
              "components 1 QVT Null Video Out modes 2 720x486 1920x1080\nuse 0 'First App'\nmode 720 486 0\n"
              "blits 0 0\nend 0 0\nfile-equal 1\nextensions mov\n"
              "QT32Link->GetQTVOutComponents returned a container of 1 components\n"
              "Component [0] - QVT Null Video Out\nDisplay Modes Total [2] - \n"
              "---------------------------------------------------\nDisplay Mode NTSC 720 x 486 - [ 0 ]\n"
              "Display Width - 720\nDisplay Height - 486\nDisplay Resolution X (float) - 72\n"
              "Display Resolution Y (float) - 72\nDisplay Refresh (float) - 29.97\nDisplay PixelType (QT) - 846624121\n"
              "---------------------------------------------------\nDisplay Mode HD 1920 x 1080 - [ 1 ]\n"
              "Display Width - 1920\nDisplay Height - 1080\nDisplay Resolution X (float) - 72\n"
              "Display Resolution Y (float) - 72\nDisplay Refresh (float) - 25\nDisplay PixelType (QT) - 846624121\n"
              "\n\n");
}

// A 32x18 picture whose bytes depend on n alone, so a second call with the same n gives the same
// content. Byte i is i * 7 + n * 31 modulo 256: for n = 1, byte 2 is 14 + 31 = 45. The fill covers
// the whole buffer, so no byte is left to chance when blocks are compared.
QDR::InterfaceRef<QDR::QDRUnknown> Frame(int n)
{
    FK::VideoFrameRef frame;
    EXPECT_EQ(FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, 32, 18, qelmediatypes::PixelAspectRatio(1, 1),
                                   false, true),
              0);
    auto* p = static_cast<uint8_t*>(frame->GetPixels());
    for (uint64_t i = 0; i < frame->GetBufferSize(); ++i)
        p[i] = uint8_t(i * 7 + n * 31);
    return QDR::InterfaceRef<QDR::QDRUnknown>(frame.Get());
}

// Holds the component from the begin call until the end call near the bottom, with the second
// process's attempt in between.
const ChildScenarios voutFirst("vout-first", [] {
    auto c = Create();
    std::vector<QTVOutComponent> components;
    c->GetQTVOutComponents(components);
    ASSERT_EQ(components.size(), 1u);
    std::string line = "components 1 " + components[0].mVOutComponentName + " modes " +
                       std::to_string(components[0].mDisplayModes.size());
    for (const auto& m : components[0].mDisplayModes)
        line += " " + std::to_string(m.mWidth) + "x" + std::to_string(m.mHeight);
    ChildWrite(line);
    QTVOutUseComponentData use;
    // The description and both mode identifiers are copied from the listing, so they name the
    // component and its first mode as the server knows them.
    use.mQTComponentDescription = components[0].mQTComponentDescription;
    use.mQTAtomIDForDisplayMode = components[0].mDisplayModes[0].mQTAtomIDForMode;
    use.mDisplayModeID = components[0].mDisplayModes[0].mDisplayModeID;
    use.mApplicationName = u"First App";
    // The same record carries the request in and the outcome back, in mVOutOperationResult.
    c->QTVOutBeginUsingComponent(use);
    ChildWrite("use " + std::to_string(use.mVOutOperationResult.mOperationResult) + " '" +
               UTF16to8(use.mVOutOperationResult.mApplicationUsingComponentName) + "'");
    QTVGetActiveDisplayModeData mode;
    c->QTVOutGetActiveDisplayModeData(mode);
    ChildWrite("mode " + std::to_string(mode.mDisplayModeInfo.mWidth) + " " +
               std::to_string(mode.mDisplayModeInfo.mHeight) + " " +
               std::to_string(mode.mOperationResult.mOperationResult));
    // This must come after the begin call has returned; a file written earlier could let the
    // second process in before the component is taken.
    std::ofstream(Dir() + "/first-using") << "using";
    ASSERT_TRUE(WaitFor(Dir() + "/second-done")) << "the second process never ended";
    int failed = 0, results = 0;
    std::string expected;
    // The first frame goes with the call that begins blitting and is delivered like the others, so
    // the file should hold 11 blocks.
    for (int n = 0; n < 11; ++n) {
        QTVOutOperationResult r;
        if (n == 0)
            c->QTVOutBeginBlitting(Frame(n), r);
        else
            c->QTVOutBlitFrame(Frame(n), r);
        failed += r.mOperationResult != 0;
        results += r.mQTResultCode != 0;
        // The block as FrameKit publishes it: what the server's file should hold.
        processcoordination::WritableBinaryReference block;
        // The picture is built again and published under a new identifier, so its block is
        // separate from the one the link made for the blit. The whole block is appended, in blit
        // order.
        FK::PublishFrame(Frame(n), zereviz::utility::Guid::CreateUnique(), block);
        expected.append(static_cast<const char*>(block.GetData()), block.GetSize());
    }
    ChildWrite("blits " + std::to_string(failed) + " " + std::to_string(results));
    QTVOutOperationResult endBlit, endUse;
    c->QTVOutEndBlitting(endBlit);
    c->QTVOutEndUsingComponent(endUse);
    ChildWrite("end " + std::to_string(endBlit.mOperationResult) + " " + std::to_string(endUse.mOperationResult));
    // Read after blitting and use have both ended, when no more frames are to come.
    std::ifstream in(Dir() + "/vout/blits.raw", std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    ChildWrite("file-equal " + std::to_string(file.str() == expected));
    std::vector<QTImportableFileExtensionItem> items;
    c->QTGetImportableFileExtensions(items);
    ChildWrite("extensions " + (items.empty() ? std::string() : UTF16to8(items[0].extension)));
    std::basic_ostringstream<char16_t> listing;
    // The command writes UTF-16 text into the stream it is given, which is turned into UTF-8 for
    // the parent's comparison.
    zereviz::console::CommandRegistry::Execute(u"QT.VOutGetAllComponents", listing);
    ChildWrite(UTF16to8(listing.str()));
});

// Runs while the first process holds the component. It asks for the second mode, 1920x1080, where
// the first uses 720x486, so the refusal concerns the component as a whole and not one mode.
const ChildScenarios voutSecond("vout-second", [] {
    auto c = Create();
    std::vector<QTVOutComponent> components;
    c->GetQTVOutComponents(components);
    ASSERT_EQ(components.size(), 1u);
    QTVOutUseComponentData use;
    use.mQTComponentDescription = components[0].mQTComponentDescription;
    use.mQTAtomIDForDisplayMode = components[0].mDisplayModes[1].mQTAtomIDForMode;
    use.mDisplayModeID = components[0].mDisplayModes[1].mDisplayModeID;
    use.mApplicationName = u"Second App";
    c->QTVOutBeginUsingComponent(use);
    ChildWrite("busy " + std::to_string(use.mVOutOperationResult.mOperationResult) + " '" +
               UTF16to8(use.mVOutOperationResult.mApplicationUsingComponentName) + "'");
});

} // namespace
