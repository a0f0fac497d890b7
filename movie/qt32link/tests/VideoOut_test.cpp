// The video-out and importable-extension operations against the scripted
// server, each case in a child process: one table of (what the server does
// -> what the caller gets), and the blitted frame's publication.
#include <filesystem>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "FrameKit/FrameKit.h"
#include "LinkFixture.h"
#include "ProcessCoordination/BinaryData.h"
#include "qt32link/QT32DataStructuresJSONSupport.h"
#include "qt32link/QT32Link.h"
#include "qt32link/QT32LinkTesting.h"

namespace {

using namespace QT32Link;
namespace lt = QT32Link::testing;
using zereviz::utility::UTF16to8;

std::string Value(const std::string& json) { return "{\"kind\":\"value\",\"value\":" + json + "}"; }
const std::string kError = "{\"kind\":\"error\"}";
const std::string kHold = "{\"kind\":\"hold\"}";
const std::string kNoValue = "{\"kind\":\"raw\",\"result\":{}}";

std::map<std::string, std::string> Present(const std::map<std::string, std::string>& more = {})
{
    std::map<std::string, std::string> s = {{"IsQuicktimePresent", Value("true")}};
    for (auto& [k, v] : more)
        s[k] = v;
    return s;
}

std::string Result(int op, const std::string& name, int code)
{
    return "{\"inOperationResult.mOperationResult\":" + std::to_string(op) +
           ",\"inOperationResult.mApplicationUsingComponentName\":\"" + name +
           "\",\"inOperationResult.mQTResultCode\":" + std::to_string(code) + "}";
}

const std::string kComponents =
    "{\"QTVOutComponents\":[{\"inQTVOutComponent.mVOutComponentName\":\"Out\",\"inQTVOutComponent.mDisplayModes\":"
    "[{\"inQTVOutDisplayModeInfo.mWidth\":720},{\"inQTVOutDisplayModeInfo.mWidth\":1920}]}]}";
const std::string kExtensions = "[{\"inImportableFileExtensionItem.extension\":\"mov\","
                                "\"inImportableFileExtensionItem.description\":\"Movie\"}]";

class VideoOut : public LinkFixture {};

struct Case {
    const char* scenario;
    std::map<std::string, std::string> script;
    std::string expected;
    std::vector<std::string> methods; // after the start-up requests and before any closing call
};

std::string Line(const QTVOutOperationResult& r)
{
    return std::to_string(r.mOperationResult) + " '" + UTF16to8(r.mApplicationUsingComponentName) + "' " +
           std::to_string(r.mQTResultCode);
}

TEST_F(VideoOut, OperationsAgainstTheScriptedServer)
{
    const Case cases[] = {
        // A pending codec dialog: nothing but the extensions is asked.
        {"dialog-pending",
         Present({{"DisplayVideoCodecPrefsDialog", kHold}, {"QTGetImportableFileExtensions", Value(kExtensions)}}),
         "use 4 'keep' 7\nend 9 'keep' 8\ncomponents 1\nmode 0\nblit 9 'keep' 8\nextensions mov\n",
         {"DisplayVideoCodecPrefsDialog", "QTGetImportableFileExtensions"}},
        // Absent framework: the components and use are not asked; the extensions are.
        {"vout-absent",
         {{"IsQuicktimePresent", Value("false")}, {"QTGetImportableFileExtensions", Value(kExtensions)}},
         "components 1\nuse 4 'keep' 7\nextensions mov\n",
         {"QTGetImportableFileExtensions"}},
        {"empty-frame", Present(), "blit 1 'keep' 8\nblit 1 'keep' 8\n", {}},
        {"begin-using",
         Present({{"QTVOutBeginUsingComponent", kError}}),
         "use 3 'keep' 7 mode 5\n",
         {"QTVOutBeginUsingComponent"}},
        {"begin-using",
         Present({{"QTVOutBeginUsingComponent",
                   Value("{\"inUseComponentData.mVOutOperationResult\":" + Result(1, "x", 2) + "}")}}),
         "use 3 'keep' 7 mode 5\n",
         {"QTVOutBeginUsingComponent"}},
        {"begin-using",
         Present({{"QTVOutBeginUsingComponent",
                   Value("{\"inUseComponentData.mDisplayModeID\":6,\"inUseComponentData.mVOutOperationResult\":" +
                         Result(2, "Other App", -5) + "}")}}),
         "use 2 'Other App' -5 mode 6\n",
         {"QTVOutBeginUsingComponent"}},
        {"begin-using",
         Present({{"QTVOutBeginUsingComponent", kNoValue}}),
         "use 0 '' 0 mode 0\n",
         {"QTVOutBeginUsingComponent"}},
        {"end-using",
         Present({{"QTVOutEndUsingComponent", kError}, {"QTVOutEndBlitting", kNoValue}}),
         "end-using 1 '' 0\nend-blitting 0 '' 0\n",
         {"QTVOutEndUsingComponent", "QTVOutEndBlitting"}},
        {"end-using",
         Present(
             {{"QTVOutEndUsingComponent", Value(Result(0, "", 3))}, {"QTVOutEndBlitting", Value(Result(5, "a", 1))}}),
         "end-using 0 '' 3\nend-blitting 5 'a' 1\n",
         {"QTVOutEndUsingComponent", "QTVOutEndBlitting"}},
        {"components", Present({{"GetQTVOutComponents", Value("{}")}}), "components 0\n", {"GetQTVOutComponents"}},
        {"components", Present({{"GetQTVOutComponents", kError}}), "components 1 Kept\n", {"GetQTVOutComponents"}},
        {"components",
         Present({{"GetQTVOutComponents", Value(kComponents)}}),
         "components 1 Out 720 1920\n",
         {"GetQTVOutComponents"}},
        {"mode",
         Present({{"QTVOutGetActiveDisplayModeData", kError}}),
         "mode 0 1\n",
         {"QTVOutGetActiveDisplayModeData"}},
        {"mode",
         Present({{"QTVOutGetActiveDisplayModeData", kNoValue}}),
         "mode 0 0\n",
         {"QTVOutGetActiveDisplayModeData"}},
        {"mode",
         Present({{"QTVOutGetActiveDisplayModeData",
                   Value("{\"inDisplayMode.mDisplayModeInfo\":{\"inQTVOutDisplayModeInfo.mWidth\":720},"
                         "\"inDisplayMode.mOperationResult\":" +
                         Result(0, "", 0) + "}")}}),
         "mode 720 0\n",
         {"QTVOutGetActiveDisplayModeData"}},
        {"extensions",
         Present({{"QTGetImportableFileExtensions", kError}}),
         "extensions keep\n",
         {"QTGetImportableFileExtensions"}},
        {"extensions",
         Present({{"QTGetImportableFileExtensions", kNoValue}}),
         "extensions\n",
         {"QTGetImportableFileExtensions"}},
        // The scripted server takes the published frame while it answers and
        // answers its byte size: the 64-byte header and 4 x 3 BGRA pixels.
        {"blit",
         Present({{"QTVOutBeginBlitting", "{\"kind\":\"map\"}"}, {"QTVOutBlitFrame", kError}}),
         "begin 0 '' 112\nblit 1 '' 0\n",
         {"QTVOutBeginBlitting", "QTVOutBlitFrame"}},
    };
    for (const Case& c : cases) {
        Script(c.script);
        std::filesystem::remove(dir + "/calls.log");
        std::string out;
        ASSERT_EQ(RunChild(c.scenario, out), 0) << c.scenario << "\n" << out;
        EXPECT_EQ(out, c.expected) << c.scenario << " " << c.script.rbegin()->second;
        std::vector<std::string> methods;
        for (const std::string& m : Methods())
            if (m.rfind("QT32Test.", 0) != 0 && m != "IsQuicktimePresent" && m != "GetQuicktimeExportVideoCodecs" &&
                m != "GetQuicktimeExportAudioCodecs" && m != "GetQTServerProcessID")
                methods.push_back(m);
        EXPECT_EQ(methods, c.methods) << c.scenario;
        if (const uint32_t pid = RecordedServer())
            servers.push_back(pid);
    }
}

// The blitted frame's block is gone once the call has returned, whether the
// server took it or only failed.
TEST_F(VideoOut, PublishedFrameIsGoneAfterTheReply)
{
    Script(Present({{"QTVOutBeginBlitting", "{\"kind\":\"map\"}"}, {"QTVOutBlitFrame", kError}}));
    std::string out;
    ASSERT_EQ(RunChild("blit", out), 0) << out;
    int blits = 0;
    for (const auto& [method, params] : Calls()) {
        if (method != "QTVOutBeginBlitting" && method != "QTVOutBlitFrame")
            continue;
        ++blits;
        auto guid = zereviz::utility::Guid::Parse(params.substr(2, 36));
        ASSERT_TRUE(guid) << params;
        const int fd = ::shm_open(processcoordination::SharedMemoryName(*guid).c_str(), O_RDONLY, 0);
        EXPECT_LT(fd, 0) << params;
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_EQ(blits, 2);
}

// --- the child side ---

QTVOutOperationResult Kept() { return QTVOutOperationResult{9, u"keep", 8}; }

QTVOutUseComponentData KeptUse()
{
    QTVOutUseComponentData use;
    use.mDisplayModeID = 5;
    use.mApplicationName = u"me";
    use.mVOutOperationResult = QTVOutOperationResult{3, u"keep", 7};
    return use;
}

QDR::InterfaceRef<QDR::QDRUnknown> Frame()
{
    FK::VideoFrameRef frame;
    EXPECT_EQ(FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, 4, 3, qelmediatypes::PixelAspectRatio(1, 1),
                                   true, true),
              0);
    return QDR::InterfaceRef<QDR::QDRUnknown>(frame.Get());
}

const ChildScenarios dialogPending("dialog-pending", [] {
    auto c = Create();
    c->DisplayVideoCodecPrefsDialog(QT32VideoCodecDialogData(), [](const QT32VideoCodecDialogData&) {});
    QTVOutUseComponentData use = KeptUse();
    c->QTVOutBeginUsingComponent(use);
    ChildWrite("use " + Line(use.mVOutOperationResult));
    QTVOutOperationResult end = Kept();
    c->QTVOutEndBlitting(end);
    ChildWrite("end " + Line(end));
    std::vector<QTVOutComponent> components(1);
    c->GetQTVOutComponents(components);
    ChildWrite("components " + std::to_string(components.size()));
    QTVGetActiveDisplayModeData mode;
    c->QTVOutGetActiveDisplayModeData(mode);
    ChildWrite("mode " + std::to_string(mode.mOperationResult.mOperationResult));
    QTVOutOperationResult blit = Kept();
    c->QTVOutBlitFrame(Frame(), blit);
    ChildWrite("blit " + Line(blit));
    std::vector<QTImportableFileExtensionItem> items;
    c->QTGetImportableFileExtensions(items);
    ChildWrite("extensions " + (items.empty() ? std::string() : UTF16to8(items[0].extension)));
    lt::SynchronousCall(c.Get(), "QT32Test.ReleaseHeld", qelmarshal::MakeArray());
});

const ChildScenarios absent("vout-absent", [] {
    auto c = Create();
    std::vector<QTVOutComponent> components(1);
    c->GetQTVOutComponents(components);
    ChildWrite("components " + std::to_string(components.size()));
    QTVOutUseComponentData use = KeptUse();
    use.mVOutOperationResult.mQTResultCode = 7;
    c->QTVOutBeginUsingComponent(use);
    ChildWrite("use " + Line(use.mVOutOperationResult));
    std::vector<QTImportableFileExtensionItem> items;
    c->QTGetImportableFileExtensions(items);
    ChildWrite("extensions " + (items.empty() ? std::string() : UTF16to8(items[0].extension)));
});

const ChildScenarios emptyFrame("empty-frame", [] {
    auto c = Create();
    QTVOutOperationResult a = Kept(), b = Kept();
    c->QTVOutBeginBlitting(QDR::InterfaceRef<QDR::QDRUnknown>(), a);
    c->QTVOutBlitFrame(QDR::InterfaceRef<QDR::QDRUnknown>(), b);
    ChildWrite("blit " + Line(a));
    ChildWrite("blit " + Line(b));
});

const ChildScenarios beginUsing("begin-using", [] {
    QTVOutUseComponentData use = KeptUse();
    Create()->QTVOutBeginUsingComponent(use);
    ChildWrite("use " + Line(use.mVOutOperationResult) + " mode " + std::to_string(use.mDisplayModeID));
});

const ChildScenarios endUsing("end-using", [] {
    auto c = Create();
    QTVOutOperationResult a = Kept(), b = Kept();
    c->QTVOutEndUsingComponent(a);
    c->QTVOutEndBlitting(b);
    ChildWrite("end-using " + Line(a));
    ChildWrite("end-blitting " + Line(b));
});

const ChildScenarios components("components", [] {
    std::vector<QTVOutComponent> list(1);
    list[0].mVOutComponentName = "Kept";
    Create()->GetQTVOutComponents(list);
    std::string line = "components " + std::to_string(list.size());
    for (const QTVOutComponent& c : list) {
        line += " " + c.mVOutComponentName;
        for (const QTVOutDisplayModeInfo& m : c.mDisplayModes)
            line += " " + std::to_string(m.mWidth);
    }
    ChildWrite(line);
});

const ChildScenarios mode("mode", [] {
    QTVGetActiveDisplayModeData mode;
    mode.mDisplayModeInfo.mWidth = 99;
    mode.mOperationResult.mOperationResult = 9;
    Create()->QTVOutGetActiveDisplayModeData(mode);
    ChildWrite("mode " + std::to_string(mode.mDisplayModeInfo.mWidth) + " " +
               std::to_string(mode.mOperationResult.mOperationResult));
});

const ChildScenarios extensions("extensions", [] {
    std::vector<QTImportableFileExtensionItem> items{{u"keep", u""}};
    Create()->QTGetImportableFileExtensions(items);
    std::string line = "extensions";
    for (auto& i : items)
        line += " " + UTF16to8(i.extension);
    ChildWrite(line);
});

const ChildScenarios blit("blit", [] {
    auto c = Create();
    QTVOutOperationResult a = Kept(), b = Kept();
    c->QTVOutBeginBlitting(Frame(), a);
    c->QTVOutBlitFrame(Frame(), b);
    ChildWrite("begin " + Line(a));
    ChildWrite("blit " + Line(b));
});

} // namespace
