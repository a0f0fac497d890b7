// The child of the crash-safety test: loads the queue file named by its
// argument, changes it (the first group's client-application value counts
// the saves) and saves it back, over and over until it is killed. It runs
// in its parent's environment (home, preferences), so it leaves nothing
// behind when killed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ExporterPlugin.h"
#include "BE/XMLFile.h"
#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"
#include "QDR/UILoop.h"
#include "batch/Batch.h"
#include "batch/BatchQueue.h"
#include "transcodecore/EngineConstants.h"
#include "plugloader/Plugin.h"
#include "plugloader/PluginInterfaces.h"
#include "writerhost/ExporterModule.h"
#include "writerhost/WriterHost.h"

namespace {

std::u16string U16(const char* s) { return zereviz::utility::UTF8to16(s); }

// The fake exporter's modules, as the tests load them.
QDR::InterfaceRef<Zq::IPluginModuleFactory> LoadFakeExporters()
{
    auto factory = Zq::CreateExporterModuleFactory();
    LoadExporterPlugin(*factory, QVT_FAKE_EXPORTER_PATH);
    return factory;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace QVTBatch;
    if (argc != 2)
        return 2;
    const std::u16string path = U16(argv[1]);
    setenv("FAKEEXPORTER_POSTPROCESS", "0", 1);
    Zq::WriterHost::Initialize();
    auto exporters = LoadFakeExporters();
    Initialize();
    if (IngestHost::LoadImporter(U16(QVT_WAVIN_PATH)) != QDR::kSuccess)
        return 3;
    // Held, so the engine's factory is not rebuilt for every item read.
    auto encoders = QDR::CreateClassInstanceRef<QDR::QDRUnknown>(TranscodeCore::kEncoderFactoryClassID);
    [[maybe_unused]] QDR::UILoop loop; // posted messages come to this thread
    // Tells the parent that the saves begin now, and later that one save is
    // whole; a parent that stopped listening must not end the saves.
    std::signal(SIGPIPE, SIG_IGN);
    std::fputs("r", stdout);
    std::fflush(stdout);
    for (bool told = false;;) {
        IBatchRef queue = Batch::GetInstance();
        auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
        reader->SetAllowedClasses(Batch::AllowedClasses());
        if (reader->ReadFromFile(path) < 0)
            return 4;
        QDR::QueryInterfaceRef<Batch>(queue)->Read(2, *reader->GetDataReader());
        IBatchItemGroupRef first = queue->GetBatchItemGr(uint64_t(0));
        if (!first)
            return 5;
        first->SetClientApp(first->GetClientApp() + 1);
        if (queue->Save(path) < 0)
            return 6;
        if (!told) {
            std::fputs("s", stdout);
            std::fflush(stdout);
            told = true;
        }
        while (queue->GetBatchItemGrCount() > 0)
            queue->RemoveAt(0);
        QDR::UILoop::DeliverPosted();
    }
}
