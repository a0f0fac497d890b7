/*
 * Brings projects from another application into the batch over a hotlink connection. Both public
 * imports take the same path: get the picker's settings list, connect to a server for the
 * application type, let a picker fill a list of sources, then add those sources one by one. A
 * failed connection ends the import with its negative result after a message has been shown.
 * Failures to add a source are shown to the user but do not change the return value.
 */
#include "LinkedProject.h"

#include "CommandSupport.h"
#include "FrontendConstants.h"
#include "QVTHotlinkRunClient/QVTHotlinkRunManager.h"
#include "hotlinkui/SourcePickers.h"
#include "qelcore/Debug.h"
#include "qelcore/Localizer.h"
#include "qelui/dialogs/Dialogs.h"
#include "zeph/app/App.h"

namespace QVT::Frontend {

namespace {
constexpr char kTitle[] = "$$$/QVT/Frontend/HotlinkRun/Title=Hotlink Error";
// Both @0 marks take the application name, so type 5 reads "Could not connect to Tollan Cutwell
// Pro. Please verify that Tollan Cutwell Pro and Tollan Hotlink components are installed."
constexpr char kNamedError[] = "$$$/QVT/Frontend/HotlinkRun/GetServerErrorFormatString=Could not connect to @0. "
                               "Please verify that @0 and Tollan Hotlink components are installed.";
constexpr char kGenericError[] =
    "$$$/QVT/Frontend/HotlinkRun/GetServerGenericError=Could not connect to the selected application.";
constexpr char kAddProjectError[] = "$$$/QVT/Frontend/HotlinkRun/AddProjectError=An error occurred while trying to "
                                    "add the selected project to the batch.";

void ShowStop(qelui::ui::UI_Node* parent, const zereviz::UTF16String& title, const zereviz::UTF16String& text)
{
    // The parent may be null; the draw supplier is then null too, rather than being read through
    // it.
    qelui::dialogs::messagebox::ShowStop(parent ? parent->UI_GetDrawSupplier() : nullptr, title, text, parent);
}

// The settings list of that name in the application's settings, made when
// missing; none without an application.
zereviz::proplist::PropList* PickerSettings(const UTF8String& name)
{
    zeph::app::AppBase* app = zeph::app::App::GetApp();
    if (!app)
        return nullptr;
    return app->GetAppSettings()->CreateSubList(name);
}

// Filled by GetServer and handed to a picker. It is a local of each import, so its shared
// reference to the server lasts until the sources have been added.
struct Connection {
    std::shared_ptr<hotlink::ServerInfo> server;
    hotlink::Launcher launcher;
};

// Steps shared by both imports: the server, or the connection message and
// its negative result.
int32_t Connect(qelui::ui::UI_Node* parent, int32_t applicationType, Connection& connection)
{
    const zereviz::UTF16String name = LinkedApplicationName(applicationType);
    const zereviz::UTF16String title = Localized(kTitle);
    const int32_t result = QVTHLClient::QVTHotlinkRunManager::Instance().GetServer(applicationType, connection.server,
                                                                                   connection.launcher);
    if (result < 0) {
        // An empty name means the type has no entry in LinkedApplicationName, so the text without
        // a name is used; type 3, for example, ends up here.
        const zereviz::UTF16String text =
            name.empty() ? Localized(kGenericError) : zereviz::config::Localize(kNamedError, {name});
        ShowStop(parent, title, text);
        // Drops whatever GetServer may have stored before failing, so the caller gets back an
        // empty connection.
        connection = {};
    }
    return result;
}

// Adds each source; the link's mark on the output is cleared. Failures
// show one message each and the others go on.
void AddSources(qelui::ui::UI_Node* parent, const std::vector<hotlink::SourceInfo>& sources, AddedPairs* added)
{
    for (const hotlink::SourceInfo& source : sources) {
        QVTBatch::IBatchItemGroupRef group;
        QVTBatch::IBatchItemRef item;
        const int32_t result = QVTHLClient::QVTHotlinkRunManager::Instance().AddProject(
            source, group, item, {}, {}, {}, TranscodeCore::SkyloomProject(), zereviz::utility::Guid::CreateUnique(), 0,
            0);
        // Tests the item and not the result, so an item handed back along with a failure is
        // changed too. The info is read first and written back whole, which keeps its other
        // fields; mFrameBlending is the one cleared.
        if (item) {
            QVTBatch::BatchItemInfo info;
            item->GetBatchItemInfo(info);
            info.mFrameBlending = false;
            item->SetBatchItemInfo(info);
        }
        if (result < 0) {
            ShowStop(parent, Localized(kTitle), Localized(kAddProjectError));
            continue;
        }
        // Only sources that did not fail get this far, so the list can end up shorter than the
        // sources: three sources with one failure append two pairs. Without a list, the source's
        // id and name are traced instead, if tracing is on.
        if (added) {
            added->emplace_back(group, item);
        } else if (zereviz::debug::TraceEnabled("QueueShell", 1)) {
            zereviz::debug::Trace(zereviz::debug::FormatTraceLine(
                "QueueShell", 1, source.id.AsStdString() + " " + zereviz::utility::UTF16to8(source.name)));
        }
    }
}
} // namespace

// Connect relies on the empty result for unlisted types to choose its message.
zereviz::UTF16String LinkedApplicationName(int32_t applicationType)
{
    switch (applicationType) {
    case 1: return u"Tollan Stagehand";
    case 5: return u"Tollan Cutwell Pro";
    default: return {};
    }
}

// Zero means that the server was reached, not that anything was added: an empty choice or failed
// additions also return zero. The picker supplies the project file as well as the sources, but
// only the sources are used afterwards.
int32_t ImportFromLinkedApplication(qelui::ui::UI_Node* parent, int32_t applicationType)
{
    zereviz::proplist::PropList* settings = PickerSettings(kHotlinkRunUISettings);
    Connection connection;
    const int32_t result = Connect(parent, applicationType, connection);
    if (result < 0)
        return result;
    std::shared_ptr<hotlink::Server> connected;
    zereviz::filesupport::File projectFile;
    std::vector<hotlink::SourceInfo> sources;
    hotlinkui::ImportHotlinkRunSource(connection.server, connection.launcher, parent, settings, connected, projectFile,
                                      sources);
    AddSources(parent, sources, nullptr);
    return 0;
}

// The project file is given by the caller, so the picker only has to choose sources within it. New
// pairs are appended to those already in the list, and a failed connection leaves the list
// untouched.
int32_t AddLinkedProjectFile(qelui::ui::UI_Node* parent, int32_t applicationType,
                             const zereviz::filesupport::File& projectFile, AddedPairs& added)
{
    zereviz::proplist::PropList* settings = PickerSettings(kHotlinkRunSourceUISettings);
    Connection connection;
    const int32_t result = Connect(parent, applicationType, connection);
    if (result < 0)
        return result;
    std::vector<hotlink::SourceInfo> sources;
    hotlinkui::SelectSourcesFromProject(connection.server, connection.launcher, parent, projectFile, settings, sources,
                                        false);
    AddSources(parent, sources, &added);
    return 0;
}

} // namespace QVT::Frontend
