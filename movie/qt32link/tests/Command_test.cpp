// The video-out listing command: its registration, and its output byte for
// byte from the scripted server's lists.
#include <sstream>

#include "LinkFixture.h"
#include "qelcore/Console.h"
#include "qt32link/QT32Link.h"

namespace {

using zereviz::utility::UTF16to8;

std::string Value(const std::string& json) { return "{\"kind\":\"value\",\"value\":" + json + "}"; }

std::string Mode(const std::string& name, int w, int h, const std::string& x, const std::string& refresh, int type)
{
    return "{\"inQTVOutDisplayModeInfo.mWidth\":" + std::to_string(w) +
           ",\"inQTVOutDisplayModeInfo.mHeight\":" + std::to_string(h) +
           ",\"inQTVOutDisplayModeInfo.mResolution_XFloat\":" + x +
           ",\"inQTVOutDisplayModeInfo.mResolution_YFloat\":72.0,\"inQTVOutDisplayModeInfo.mRefresh_Float\":" +
           refresh + ",\"inQTVOutDisplayModeInfo.mQTPixelType\":" + std::to_string(type) +
           ",\"inQTVOutDisplayModeInfo.mRefresh_Fixed\":99,\"inQTVOutDisplayModeInfo.mDisplayModeName\":\"" + name +
           "\"}";
}

std::string Component(const std::string& name, const std::string& modes)
{
    return "{\"inQTVOutComponent.mVOutComponentName\":\"" + name + "\",\"inQTVOutComponent.mDisplayModes\":[" + modes +
           "]}";
}

std::string ModeText(const std::string& name, int j, int w, int h, const std::string& x, const std::string& refresh,
                     int type)
{
    return "---------------------------------------------------\nDisplay Mode " + name + " - [ " + std::to_string(j) +
           " ]\nDisplay Width - " + std::to_string(w) + "\nDisplay Height - " + std::to_string(h) +
           "\nDisplay Resolution X (float) - " + x + "\nDisplay Resolution Y (float) - 72\nDisplay Refresh (float) - " +
           refresh + "\nDisplay PixelType (QT) - " + std::to_string(type) + "\n";
}

class VOutCommand : public LinkFixture {};

TEST_F(VOutCommand, OutputFromTheScriptedServer)
{
    const std::string first = "QT32Link->GetQTVOutComponents returned a container of ";
    struct Case {
        bool server;
        std::string components; // the "QTVOutComponents" array
        std::string expected;
    };
    const Case cases[] = {
        {false, "", first + "0 components\n\n"},
        {true, "[" + Component("Solo", "") + "]",
         first + "1 components\nComponent [0] - Solo\nDisplay Modes Total [0] - \n\n"},
        {true,
         "[" +
             Component("Card \xC3\xA9",
                       Mode("NTSC", 720, 486, "72.5", "59.94", 32) + "," + Mode("PAL", 720, 576, "72.0", "50.0", -2)) +
             "," +
             Component("Second", Mode("1080i", 1920, 1080, "96.0", "29.97", 2) + "," +
                                     Mode("720p", 1280, 720, "0.0", "60.0", 0)) +
             "]",
         first + "2 components\nComponent [0] - Card \xC3\xA9\nDisplay Modes Total [2] - \n" +
             ModeText("NTSC", 0, 720, 486, "72.5", "59.94", 32) + ModeText("PAL", 1, 720, 576, "72", "50", -2) +
             "Component [1] - Second\nDisplay Modes Total [2] - \n" +
             ModeText("1080i", 0, 1920, 1080, "96", "29.97", 2) + ModeText("720p", 1, 1280, 720, "0", "60", 0) + "\n"},
    };
    for (const Case& c : cases) {
        UseServer(c.server ? QT32_TEST_SERVER : "");
        Script({{"IsQuicktimePresent", Value("true")},
                {"GetQTVOutComponents", Value("{\"QTVOutComponents\":" + c.components + "}")}});
        std::string out;
        ASSERT_EQ(RunChild("vout-command", out), 0) << out;
        EXPECT_EQ(out, "registered 1\nhelp-ok 1\n" + c.expected + "\n") << c.components;
        if (const uint32_t pid = RecordedServer())
            servers.push_back(pid);
    }
}

const ChildScenarios command("vout-command", [] {
    const zereviz::UTF16String name = u"QT.VOutGetAllComponents";
    zereviz::console::CommandRegistry::UnregisterCommand(name);
    auto manager = QT32Link::CreateServerManagerInstance();
    ChildWrite("registered " + std::to_string(zereviz::console::CommandRegistry::IsRegistered(name)));
    ChildWrite("help-ok " + std::to_string(zereviz::console::CommandRegistry::GetHelp(name) ==
                                           u"QT.VOutGetAllComponents - List the available QT VOut components. Can be "
                                           u"used before calling other commands which needs to know which component "
                                           u"you want to work with."));
    std::basic_ostringstream<char16_t> out;
    zereviz::console::CommandRegistry::Execute(u"qt.voutgetallcomponents ignored words", out);
    ChildWrite(UTF16to8(out.str()));
});

} // namespace
