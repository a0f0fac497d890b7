// One input is a queue file read as the host restores its queue: through
// the batch factory's load, with the exporters and importers of the host's
// default job (WAV and JPEG out, WAV and TIFF in) loaded from disk, then
// listed as the host lists it. Each input gets a fresh factory and queue;
// nothing may escape but what the load itself reports.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"
#include "QDR/UILoop.h"
#include "batch/Batch.h"
#include "batch/BatchConstants.h"
#include "batch/BatchFactory.h"
#include "batch/BatchModel.h"
#include "plugloader/Plugin.h"
#include "plugloader/PluginInterfaces.h"
#include "qelcore/String.h"
#include "writerhost/ExporterModule.h"
#include "writerhost/WriterHost.h"

namespace {

// The input goes through a real file; it is removed when the process ends.
struct ScratchFile {
    std::string path = "/tmp/queue-fuzz-" + std::to_string(::getpid()) + ".xml";
    ~ScratchFile() { std::remove(path.c_str()); }
};

struct Started {
    std::vector<decltype(Zq::CreatePluginForFile(u""))> plugins;
    QDR::InterfaceRef<Zq::IPluginModuleFactory> exporters;
    std::unique_ptr<QDR::UILoop> loop;
    Started()
    {
        Zq::WriterHost::Initialize();
        exporters = Zq::CreateExporterModuleFactory();
        for (const char* path : {QVT_WAVOUT_PATH, QVT_JPEGOUT_PATH}) {
            auto plugin = Zq::CreatePluginForFile(zereviz::utility::UTF8to16(path));
            for (uint32_t index = 0; plugin; ++index) {
                QDR::InterfaceRef<Zq::IPluginModule> module;
                uint32_t result = 0;
                exporters->LoadModule(module, QDR::InterfaceRef<Zq::IPlugin>(plugin.Get()), index, &result);
                if (module)
                    exporters->ModuleLoaded(module);
                if (result != Zq::kPluginRecognizedAskAgain)
                    break;
            }
            plugins.push_back(plugin);
        }
        QVTBatch::Initialize();
        for (const char* path : {QVT_WAVIN_PATH, QVT_TIFFIN_PATH})
            IngestHost::LoadImporter(zereviz::utility::UTF8to16(path));
        loop = std::make_unique<QDR::UILoop>(); // the load posts to this thread
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Started started;
    static const ScratchFile file;
    if (std::FILE* f = std::fopen(file.path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    {
        auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
        if (!factory)
            return 0;
        QVTBatch::IBatchRef queue = factory->LoadBatch(zereviz::utility::UTF8to16(file.path));
        for (uint64_t g = 0; queue && g < queue->GetBatchItemGrCount(); ++g) {
            auto group = queue->GetBatchItemGr(g);
            if (!group)
                continue;
            group->GetSourceName();
            for (uint32_t i = 0; i < group->GetBatchItemCount(); ++i)
                if (auto item = group->GetBatchItem(i)) {
                    if (auto module = item->GetExporterModule())
                        module->GetName();
                    item->GetOutputFileName();
                    item->GetPresetName();
                    item->GetStatus();
                }
        }
        while (queue && queue->GetBatchItemGrCount() > 0)
            queue->RemoveAt(0);
    }
    QDR::UILoop::DeliverPosted();
    return 0;
}
