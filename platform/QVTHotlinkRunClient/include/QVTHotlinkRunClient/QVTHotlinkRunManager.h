// The media-link manager: the server of a linked application and the
// making of a queue entry for a linked source.
#pragma once

#include <memory>
#include <vector>

#include "batch/BatchModel.h"
#include "hotlink/MediaLinkTypes.h"

namespace QVTHLClient {

class QVTHotlinkRunManager {
public:
    static QVTHotlinkRunManager& Instance();

    // The server of the application type: negative when no linked
    // application answers (on this platform, unless a test installed one).
    int32_t GetServer(int32_t applicationType, std::shared_ptr<hotlink::ServerInfo>& server,
                      hotlink::Launcher& launcher);

    // Makes a group for the source with one output and appends it to the
    // queue; negative on failure. The output's module, path, preset and
    // project are the factory's own choices when empty.
    int32_t AddProject(const hotlink::SourceInfo& source, QVTBatch::IBatchItemGroupRef& group,
                       QVTBatch::IBatchItemRef& item, Zq::IExporterModuleRef module,
                       const zereviz::UTF16String& outputPath, TranscodeCore::IPresetRef preset,
                       const TranscodeCore::SkyloomProject& project, const zereviz::utility::Guid& itemID,
                       int32_t priority, uint32_t flags);

private:
    QVTHotlinkRunManager() = default;
};

// The failure AddProject answers.
inline constexpr int32_t kResultAddProjectFailed = int32_t(0xA0250001);
// GetServer's answer without a linked application.
inline constexpr int32_t kResultNoServer = int32_t(0xA0250002);

namespace testing {
// Installs a server for the application type (GetServer answers 0 for it).
void InstallServer(int32_t applicationType);
// Sources whose AddProject fails, by ID.
void FailAddProject(const zereviz::utility::Guid& sourceID);
// Drops every installed server and failure.
void Reset();
} // namespace testing

} // namespace QVTHLClient
