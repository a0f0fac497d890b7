// The movie exporter's wait dialog: closed by the exporter's finish
// message on its station, and asking the movie server, through the
// process's link client, to bring its codec dialog to the front. The
// link client is the process's own, so each server case runs in a child
// process against the scripted movie server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "LinkFixture.h"
#include "QDR/Directory.h"
#include "QDR/Station.h"
#include "RequesterFixtures.h"
#include "framewellui/FramewellUI.h"
#include "qelui/testing/UIDriver.h"
#include "qt32link/QT32Link.h"
#include "qt32link/QT32LinkTesting.h"

using namespace Frw::UI;
using qelui::testing::UIDriver;
using qelui::ui::OS_Dialog;

namespace {

class OtherMessage : public QDR::MessageImpl<OtherMessage> {};

class ExporterRequester final : public frwtest::Requester<IExporterQuickTimePrefsDialogDataExchange> {
public:
    ExporterRequester() : station(QDR::StationRegistry::RegisterUniqueStation()) {}
    ~ExporterRequester() override { QDR::StationRegistry::DisposeStation(station); }
    QDR::ImmutableString GetStationID() override
    {
        calls.push_back("GetStationID");
        return station;
    }
    QDR::StationID station;
};

// Runs the dialog on a new exporter with the script; true when it closed.
bool RunDialog(ExporterRequester& exporter, std::function<void(OS_Dialog&)> script)
{
    bool closed = false;
    QDR::DirectoryRegistry::RegisterDirectory(u"eve.scripts.obsolete",
                                              zereviz::utility::UTF8to16(FRAMEWELLUI_SCRIPTS_DIR));
    UIDriver::QueueModalScript([&](OS_Dialog& d) {
        script(d);
        closed = d.IsClosed();
        if (!closed)
            UIDriver::CloseDialog(d, 0);
    });
    EXPECT_TRUE(DispatchDialog(kExporterQuickTimePrefsDialogID, exporter.Ref(), nullptr, nullptr));
    EXPECT_EQ(exporter.count, 1u);
    EXPECT_EQ(UIDriver::UnscriptedCount(), 0u);
    return closed;
}

void Post(const QDR::StationID& station, const QDR::Message& message)
{
    QDR::StationUtils::PostMessageToUIThread(station, message);
    UIDriver::Settle();
}

// In the child: clicks, then the finish message; the server has read every
// notification once the echo is answered.
void ClickThrice()
{
    UIDriver::Reset();
    ExporterRequester exporter;
    const bool closed = RunDialog(exporter, [&](OS_Dialog& d) {
        for (int i = 0; i < 3; ++i)
            UIDriver::Click(d, "bringToFront");
        ChildWrite(std::string("open ") + (d.IsClosed() ? "0" : "1"));
        Post(exporter.station, QuickTimeDialogFinishedMessage());
    });
    ChildWrite(std::string("closed ") + (closed ? "1" : "0"));
}
void Flush(QT32Link::IQT32Link* link)
{
    QT32Link::testing::SynchronousCall(link, "QT32Test.Echo", qelmarshal::MakeArray());
}

const ChildScenarios pending("dialog-pending", [] {
    auto link = QT32Link::Create();
    link->DisplayVideoCodecPrefsDialog(QT32Service::QT32VideoCodecDialogData(),
                                       [](const QT32Service::QT32VideoCodecDialogData&) {});
    ClickThrice();
    Flush(link.Get());
    QT32Link::testing::SynchronousCall(link.Get(), "QT32Test.ReleaseHeld", qelmarshal::MakeArray());
});
const ChildScenarios idle("no-dialog", [] {
    auto link = QT32Link::Create();
    ClickThrice();
    Flush(link.Get());
});
const ChildScenarios serverless("no-server", [] { ClickThrice(); });

std::string Value(const std::string& json) { return "{\"kind\":\"value\",\"value\":" + json + "}"; }
std::map<std::string, std::string> Present()
{
    return {{"IsQuicktimePresent", Value("true")},
            {"GetQuicktimeExportVideoCodecs", Value("[]")},
            {"GetQuicktimeExportAudioCodecs", Value("[]")},
            {"GetQTServerProcessID", Value("4242")},
            {"DisplayVideoCodecPrefsDialog", "{\"kind\":\"hold\"}"}};
}

} // namespace

class LinkChild : public LinkFixture {};

TEST_F(LinkChild, Run)
{
    const std::string scenario = ChildScenario();
    if (scenario.empty())
        GTEST_SKIP() << "runs only as a child of an exporter dialog test";
    ASSERT_TRUE(ChildScenarios::Run(scenario)) << scenario;
}

class ExporterDialog : public LinkFixture {};

// The finish message closes the dialog before any click; another message
// on the station leaves it open; the listener leaves the station with the
// dialog.
TEST_F(ExporterDialog, TheFinishMessageClosesIt)
{
    UIDriver::Reset();
    ExporterRequester exporter;
    EXPECT_TRUE(RunDialog(exporter, [&](OS_Dialog&) { Post(exporter.station, QuickTimeDialogFinishedMessage()); }));
    EXPECT_FALSE(RunDialog(exporter, [&](OS_Dialog&) { Post(exporter.station, OtherMessage()); }));
    // Added in the set-up, removed by the destructor, each time.
    EXPECT_EQ(exporter.calls, std::vector<std::string>(4, "GetStationID"));
    // A finish message after the run finds no dialog to close.
    Post(exporter.station, QuickTimeDialogFinishedMessage());
    EXPECT_EQ(QuickTimeDialogFinishedMessage::MessageID(),
              QDR::HashMessageTypeNameToMessageID(typeid(QuickTimeDialogFinishedMessage).name()));
}

// With a codec dialog pending, each click sends one notification; with
// none pending, or with no server, a click sends nothing and the dialog
// stays open until the finish message.
TEST_F(ExporterDialog, EachClickAsksTheServerWhileItsDialogIsPending)
{
    struct Case {
        const char* scenario;
        bool server;
        size_t notifications;
    };
    for (const Case& c : {Case{"dialog-pending", true, 3}, Case{"no-dialog", true, 0}, Case{"no-server", false, 0}}) {
        SCOPED_TRACE(c.scenario);
        UseServer(c.server ? QT32_TEST_SERVER : "");
        Script(Present());
        std::filesystem::remove(dir + "/calls.log");
        std::string out;
        ASSERT_EQ(RunChild(c.scenario, out), 0) << out;
        EXPECT_EQ(out, "open 1\nclosed 1\n");
        const auto methods = Methods();
        EXPECT_EQ(size_t(std::count(methods.begin(), methods.end(), "BringVideoCodecDialogToForeground")),
                  c.notifications);
        if (const uint32_t pid = RecordedServer())
            servers.push_back(pid);
    }
}
