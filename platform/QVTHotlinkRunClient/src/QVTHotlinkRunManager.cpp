#include "QVTHotlinkRunClient/QVTHotlinkRunManager.h"

#include <mutex>
#include <set>

#include "QDR/ClassFactory.h"
#include "batch/BatchFactory.h"
#include "batch/BatchItemInfo.h"

namespace QVTHLClient {

namespace {
std::mutex gMutex;
std::set<int32_t> gServers;
std::set<zereviz::utility::Guid> gFailing;
// The product of the last server handed out: the sources picked next are its.
int32_t gLastType = 0;

// The client application a linking product's groups carry: the editing
// application (type 5) 1, the compositing application (type 1) 2.
uint32_t ClientAppFor(int32_t applicationType) { return applicationType == 5 ? 1 : applicationType == 1 ? 2 : 0; }
} // namespace

QVTHotlinkRunManager& QVTHotlinkRunManager::Instance()
{
    static QVTHotlinkRunManager manager;
    return manager;
}

int32_t QVTHotlinkRunManager::GetServer(int32_t applicationType, std::shared_ptr<hotlink::ServerInfo>& server,
                                        hotlink::Launcher& launcher)
{
    {
        std::lock_guard lock(gMutex);
        if (!gServers.count(applicationType))
            return kResultNoServer;
        gLastType = applicationType;
    }
    server = std::make_shared<hotlink::ServerInfo>();
    server->applicationType = applicationType;
    launcher = [applicationType](const hotlink::LaunchCompletion& done, const zereviz::filesupport::File&) {
        auto connected = std::make_shared<hotlink::Server>();
        connected->applicationType = applicationType;
        if (done)
            done(hotlink::ConnectionStatus::Connected, connected);
    };
    return 0;
}

int32_t QVTHotlinkRunManager::AddProject(const hotlink::SourceInfo& source, QVTBatch::IBatchItemGroupRef& group,
                                         QVTBatch::IBatchItemRef& item, Zq::IExporterModuleRef module,
                                         const zereviz::UTF16String& outputPath, TranscodeCore::IPresetRef preset,
                                         const TranscodeCore::SkyloomProject& project,
                                         const zereviz::utility::Guid& itemID, int32_t priority, uint32_t)
{
    {
        std::lock_guard lock(gMutex);
        if (gFailing.count(source.id))
            return kResultAddProjectFailed;
    }
    auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
    if (!factory)
        return kResultAddProjectFailed;
    QVTBatch::IBatchRef queue = factory->GetBatch();
    QVTBatch::IBatchItemGroupRef made;
    if (factory->CreateBatchItemGroup(source.mediaPath, made) < 0 || !made || !queue)
        return kResultAddProjectFailed;
    int32_t applicationType = 0;
    {
        std::lock_guard lock(gMutex);
        applicationType = gLastType;
    }
    made->SetClientApp(ClientAppFor(applicationType));
    if (!module) {
        auto encoder = factory->GetBatchEncoder(queue);
        Zq::ExporterModuleList modules;
        encoder->GetExporterModules(modules);
        for (const auto& candidate : modules)
            if (candidate && !candidate->HideInUI()) {
                module = candidate;
                break;
            }
    }
    QVTBatch::IBatchItemRef output =
        factory->CreateBatchItem(made, module, outputPath, std::move(preset), project, uint32_t(priority), itemID, {});
    if (!output)
        return kResultAddProjectFailed;
    // The link marks its outputs with the record's last flag.
    QVTBatch::BatchItemInfo info;
    output->GetBatchItemInfo(info);
    info.mFrameBlending = true;
    output->SetBatchItemInfo(info);
    if (queue->Add(made) < 0 || made->Add(output) < 0)
        return kResultAddProjectFailed;
    group = made;
    item = output;
    return 0;
}

namespace testing {
void InstallServer(int32_t applicationType)
{
    std::lock_guard lock(gMutex);
    gServers.insert(applicationType);
}
void FailAddProject(const zereviz::utility::Guid& sourceID)
{
    std::lock_guard lock(gMutex);
    gFailing.insert(sourceID);
}
void Reset()
{
    std::lock_guard lock(gMutex);
    gServers.clear();
    gFailing.clear();
    gLastType = 0;
}
} // namespace testing

} // namespace QVTHLClient
