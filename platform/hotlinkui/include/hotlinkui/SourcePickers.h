// The two source pickers of the media link: sources of a linked
// application's open project, and sources of a project file.
#pragma once

#include <memory>
#include <vector>

#include "hotlink/MediaLinkTypes.h"
#include "qelcore/PropList.h"
#include "qelui/ui/Node.h"

namespace hotlinkui {

// Fills `sources` with the user's picks (empty when cancelled).
bool ImportHotlinkRunSource(const std::shared_ptr<hotlink::ServerInfo>& server, const hotlink::Launcher& launcher,
                            qelui::ui::UI_Node* root, zereviz::proplist::PropList* settings,
                            std::shared_ptr<hotlink::Server>& connected, zereviz::filesupport::File& projectFile,
                            std::vector<hotlink::SourceInfo>& sources);
bool SelectSourcesFromProject(const std::shared_ptr<hotlink::ServerInfo>& server, const hotlink::Launcher& launcher,
                              qelui::ui::UI_Node* root, const zereviz::filesupport::File& projectFile,
                              zereviz::proplist::PropList* settings, std::vector<hotlink::SourceInfo>& sources,
                              bool flag);

namespace testing {
// The sources the next pickers answer (every picker until changed).
void SetPickedSources(std::vector<hotlink::SourceInfo> sources);
// What the last picker was given.
struct LastPick {
    int32_t applicationType = -1;
    qelui::ui::UI_Node* root = nullptr;
    zereviz::proplist::PropList* settings = nullptr;
    zereviz::UTF16String projectFile;
    int count = 0;
};
LastPick GetLastPick();
void Reset();
} // namespace testing

} // namespace hotlinkui
