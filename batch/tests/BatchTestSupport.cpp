/*
 * Prepares the surroundings and inputs that the batch tests share. A static object makes a fresh
 * folder under /tmp and points the QVT_ folder variables into it before main starts, then deletes
 * it at normal exit. Within a test, TempDir gives a folder of shorter life, the write helpers fill
 * files with sources or clips, and presets are built in memory. RunQueueToTheEnd starts an encoder
 * and alternates the UI loop with its callback until the queue is idle.
 */
#include "BatchTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ExporterPlugin.h"
#include "BuiltInSources.h"
#include "QDR/UILoop.h"
#include "plugloader/Plugin.h"
#include "writerhost/ExporterModule.h"

namespace batchtest {

namespace {
// Every folder the libraries look at lives under one temporary home.
struct Environment {
    Environment()
    {
        // mkdtemp writes the chosen name over the six X's, so the template has to be a writable
        // array.
        char tmpl[] = "/tmp/batch-home-XXXXXX";
        home = ::mkdtemp(tmpl);
        // Each value is the home plus a suffix: QVT_PREFS_DIR becomes home + "/prefs", and
        // QVT_HOME, with an empty suffix, is the home itself. The final 1 overwrites a value
        // inherited from the shell.
        for (const auto& [name, sub] :
             std::vector<std::pair<const char*, const char*>>{{"QVT_HOME", ""},
                                                              {"QVT_PREFS_DIR", "/prefs"},
                                                              {"QVT_GLOBAL_PREFS_DIR", "/globalprefs"},
                                                              {"QVT_APP_DIR", "/app"},
                                                              {"QVT_COMMON_FILES_DIR", "/common"},
                                                              {"QVT_PLUGINS_DIR", "/plugins"},
                                                              {"QVT_USER_PLUGINS_DIR", "/userplugins"},
                                                              {"QVT_MEDIA_CACHE_DIR", "/mediacache"},
                                                              {"QVT_REGISTRY_DIR", "/registry"}})
            ::setenv(name, (home + sub).c_str(), 1);
        std::filesystem::create_directories(home + "/prefs");
        ::setenv("QVT_HEADLESS", "1", 1);
    }
    ~Environment()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the process.
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    std::string home;
};
const Environment sEnvironment;
} // namespace

// Widens byte by byte without decoding UTF-8, so the text has to be ASCII.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TempDir::TempDir()
{
    char tmpl[] = "/tmp/batch-test-XXXXXX";
    mPath = ::mkdtemp(tmpl);
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
}

void WriteToneWav(const std::string& path, double seconds)
{
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // caller opens it.
    std::ofstream(path, std::ios::binary) << qvthost::MakeToneWav(seconds, 48000, 2, 16000.0 / 32767.0);
}

void WriteBarsTiff(const std::string& path, int width, int height)
{
    std::ofstream(path, std::ios::binary) << qvthost::MakeBarsTiff(width, height);
}

std::string WriteClip(const TempDir& dir, const std::string& name, const std::string& settings)
{
    std::string path = dir.File(name);
    std::ofstream(path) << "QVTTESTCLIP\n" << settings;
    return path;
}

QDR::InterfaceRef<Zq::IPluginModuleFactory> LoadFakeExporters()
{
    auto factory = Zq::CreateExporterModuleFactory();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_GT(LoadExporterPlugin(*factory, QVT_FAKE_EXPORTER_PATH), 0);
    return factory;
}

} // namespace batchtest

#include "writerhost/ExporterParamContainer.h"
#include "writerhost/ExporterParams.h"

namespace batchtest {

TranscodeCore::IPresetRef MakePreset(const std::u16string& name, uint32_t classID, uint32_t fileType)
{
    QDR::InterfaceRef<Kvx::IExporterParamContainer> container;
    Zq::GetExporterParamContainerFactory()->CreateContainer(container);
    auto param = Zq::CreateExporterParamOfType(Kvx::IExporterParam::Type_int);
    auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(param);
    editor->SetIdentifier(u"P");
    Kvx::ParamValue<int32_t> v(1);
    editor->SetValue(&v);
    container->AddParam(param);
    auto preset = TranscodeCore::CreatePreset();
    auto own = QDR::QueryInterfaceRef<TranscodeCore::IPresetClass>(preset);
    preset->SetPresetName(name);
    own->SetExporterClassID(classID);
    own->SetExporterFileType(fileType);
    own->SetExportParamContainer(container);
    return preset;
}

} // namespace batchtest

namespace batchtest {

bool RunQueueToTheEnd(const QVTBatch::IBatchEncoderRef& encoder, const QVTBatch::IBatchRef& queue)
{
    encoder->Start();
    auto next = encoder->GetProgressCallback();
    // With 2 ms of loop time a round, a queue that never ends is given up after about 40 seconds.
    for (int round = 0; round < 20000; ++round) {
        QDR::UILoop::RunFor(std::chrono::milliseconds(2));
        next();
        bool pending = false;
        for (uint64_t g = 0; g < queue->GetBatchItemGrCount(); ++g) {
            auto group = queue->GetBatchItemGr(g);
            for (uint32_t i = 0; i < group->GetBatchItemCount(); ++i)
                pending |= QVTBatch::IsActiveStatus(group->GetBatchItem(i)->GetStatus());
        }
        // Neither test is enough alone: the encoder can be stopped while items still wait, and no
        // item may be active while the encoder has yet to stop.
        if (!pending && encoder->GetState() == QVTBatch::BatchEncoder::kStopped) {
            // Messages still posted are delivered, the callback runs once more, and what that call
            // posts is delivered too, so the caller sees the final state.
            QDR::UILoop::DeliverPosted();
            next();
            QDR::UILoop::DeliverPosted();
            return true;
        }
    }
    return false;
}

} // namespace batchtest
