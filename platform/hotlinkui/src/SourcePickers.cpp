/*
 * Answers both pickers from one preset list instead of asking a user. Each picker passes its
 * arguments to Pick, which notes them in gLast and copies gPicked to the caller. The testing
 * functions set, read and clear that same state, under the same mutex.
 */
#include "hotlinkui/SourcePickers.h"

#include <mutex>

namespace hotlinkui {

namespace {
std::mutex gMutex;
// No linked project exists here: nothing to pick unless a test says so.
std::vector<hotlink::SourceInfo> gPicked;
testing::LastPick gLast;

bool Pick(const std::shared_ptr<hotlink::ServerInfo>& server, qelui::ui::UI_Node* root,
          zereviz::proplist::PropList* settings, const zereviz::UTF16String& projectFile,
          std::vector<hotlink::SourceInfo>& sources)
{
    std::lock_guard lock(gMutex);
    gLast.applicationType = server ? server->applicationType : -1;
    // Root and settings are kept as bare pointers and never followed here; they may outlive what
    // they point to, so they serve only for comparison.
    gLast.root = root;
    gLast.settings = settings;
    gLast.projectFile = projectFile;
    ++gLast.count;
    // Replaces whatever the caller had in sources. The preset list stays, so the next picker gets
    // it too; an empty list returns false, like a cancelled pick.
    sources = gPicked;
    return !sources.empty();
}
} // namespace

bool ImportHotlinkRunSource(const std::shared_ptr<hotlink::ServerInfo>& server, const hotlink::Launcher& launcher,
                            qelui::ui::UI_Node* root, zereviz::proplist::PropList* settings,
                            std::shared_ptr<hotlink::Server>& connected, zereviz::filesupport::File& projectFile,
                            std::vector<hotlink::SourceInfo>& sources)
{
    // Runs before Pick takes the mutex, so a launcher may use the testing functions without a
    // deadlock. The callback writes through a reference to the caller's variable and must not be
    // called once that is gone.
    if (launcher)
        launcher(
            [&connected](hotlink::ConnectionStatus, std::shared_ptr<hotlink::Server> s) { connected = std::move(s); },
            projectFile);
    return Pick(server, root, settings, projectFile.FullPath(), sources);
}

bool SelectSourcesFromProject(const std::shared_ptr<hotlink::ServerInfo>& server, const hotlink::Launcher&,
                              qelui::ui::UI_Node* root, const zereviz::filesupport::File& projectFile,
                              zereviz::proplist::PropList* settings, std::vector<hotlink::SourceInfo>& sources, bool)
{
    return Pick(server, root, settings, projectFile.FullPath(), sources);
}

namespace testing {
void SetPickedSources(std::vector<hotlink::SourceInfo> sources)
{
    std::lock_guard lock(gMutex);
    gPicked = std::move(sources);
}
LastPick GetLastPick()
{
    std::lock_guard lock(gMutex);
    return gLast;
}
void Reset()
{
    std::lock_guard lock(gMutex);
    gPicked.clear();
    gLast = {};
}
} // namespace testing

} // namespace hotlinkui
