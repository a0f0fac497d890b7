#include "Startup.h"
#include "Streams.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>
#include <memory>

#include "HoneybellSupport/HoneybellSupport.h"
#include "IngestHost/IngestHost.h"
#include "KLX/KLX.h"
#include "QDR/Foundation.h"
#include "QDR/OperationMessages.h"
#include "QDR/RegistryKey.h"
#include "QDR/Station.h"
#include "QDR/UILoop.h"
#include "batch/Batch.h"
#include "framewellui/FramewellUI.h"
#include "framewellui/HostDialogSuite.h"
#include "plugloader/PlugLoader.h"
#include "qelcore/FileSupport.h"
#include "qelcore/String.h"
#include "qelcore/Threads.h"
#include "sdk/KFSuites.h"
#include "writerhost/WriterHost.h"

namespace qvthost {

namespace {

using zereviz::utility::UTF16to8;

// Stands in for the start-up screen: prints the status lines that libraries
// post for it (kStation_AboutDialog), such as each plug-in being loaded.
class AboutDialogStatus : public QDR::Listener {
public:
    explicit AboutDialogStatus(std::ostream& out) : mOut(out) {}
    ~AboutDialogStatus() override { QDR::StationUtils::RemoveListener(QDR::kStation_AboutDialog, this); }
    void HandleMessage(const QDR::Message& message) override
    {
        if (QDR::SetStatusTextMessage::Matches(message))
            mOut << "qvthost: status: " << UTF16to8(static_cast<const QDR::SetStatusTextMessage&>(message).GetText())
                 << "\n";
    }

private:
    std::ostream& mOut;
};

std::unique_ptr<AboutDialogStatus>& StatusListener()
{
    static std::unique_ptr<AboutDialogStatus> sListener;
    return sListener;
}

// How long the shut-down waits for a stopped export to unwind: as long as
// the window waits for a stop the user asked for.
constexpr std::chrono::seconds kStoppedExportLimit{30};

} // namespace

std::vector<LibraryStep> LibrarySteps(std::ostream& report)
{
    return {
        {"qelcore",
         [] {
             // The host's main thread is the UI thread.
             zereviz::threads::RegisterCurrentThreadAsMainThread();
             return "main thread registered, folders under " +
                    UTF16to8(zereviz::filesupport::commondirs::HomeDir().FullPath());
         },
         [] {
             zereviz::threads::UnregisterMainThread();
             return std::string();
         }},
        {"QDRFoundation",
         [] {
             if (!QDR::ResultSucceeded(QDR::Foundation::Initialize()))
                 throw std::runtime_error("QDR::Foundation::Initialize failed");
             return std::string("object model, class factory and key store");
         },
         [] {
             if (!QDR::ResultSucceeded(QDR::Foundation::Terminate()))
                 throw std::runtime_error("QDR::Foundation::Terminate failed");
             return std::string();
         }},
        {"QDRMessaging",
         [&report] {
             if (!QDR::StationRegistry::IsRegistered(QDR::kStation_AboutDialog))
                 throw std::runtime_error("the predefined stations are missing");
             StatusListener() = std::make_unique<AboutDialogStatus>(report);
             QDR::StationUtils::AddListener(QDR::kStation_AboutDialog, StatusListener().get());
             return std::string("stations and the UI loop");
         },
         [] {
             QDR::StationUtils::FlushPostedMessagesOnUIThread();
             StatusListener().reset();
             return std::string("posted messages flushed");
         }},
        // The host's suites are published before anything that acquires
        // them (safe-area drawing, plug-ins): the dialog library registers
        // the drawing suites, then the host adds its dialog suite over it.
        {"FramewellUI",
         [] {
             Frw::UI::Initialize();
             if (int err = Frw::HostDialogSuite::Register(); err != 0)
                 throw std::runtime_error("the dialog suite could not be registered: " + std::to_string(err));
             return std::string("drawing suites and the private dialog suite");
         },
         [] {
             Frw::UI::Shutdown();
             return std::string();
         }},
        // The batch library starts the engine and, below it, every library
        // from the application services to the XMP toolkit. The importers
        // then get the plug-in loader's records, so they share one record;
        // since the loader's last stop (inside the engine's) frees that
        // record before the importer host stops, the importers are unloaded
        // and the record taken back before the batch library stops.
        {"Batch",
         [] {
             // Effects forward their file registrations here; the host keeps
             // no project of files, so each call is taken and does nothing.
             static const CutwellFileRegistrationSuite kFileRegistration = {
                 [](int32_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return int32_t(0); },
                 [](int32_t, intptr_t, intptr_t, intptr_t) { return int32_t(0); },
                 [](int32_t, intptr_t) { return int32_t(0); }};
             Zq::HoneybellSupport::RegisterSuite(kCutwellFileRegistrationSuite, 1, &kFileRegistration);
             QVTBatch::Initialize();
             piSuites* shared = Zq::GetPluginSuitePtr();
             if (shared == nullptr)
                 throw std::runtime_error("the plug-in loader's records are missing");
             IngestHost::SetImporterSuites(shared);
             return "engine, exporter, effect, importer and post-encode hosts, preferences from " +
                    UTF16to8(zereviz::filesupport::Dir::PrefDir().FullPath()) +
                    (KLX::GetIsHeadless() ? ", headless: no audio driver host"
                                          : ", interactive: audio driver host at start-up");
         },
         [&report] {
             // The window's shut-down stops a running export without waiting
             // for it; the run then unwinds on its own thread through the
             // importers, the renderers and the exporter plug-in, so none of
             // them stops before it has ended.
             bool ended = true;
             if (Zq::WriterHost::ExportRunsUnderWay() > 0) {
                 report << "qvthost: waiting for the stopped export to end\n";
                 ended = Zq::WriterHost::WaitForExportRuns(kStoppedExportLimit);
             }
             IngestHost::UnloadImporters();
             IngestHost::SetImporterSuites(nullptr);
             report << "qvthost: importers unloaded\n";
             QVTBatch::Terminate();
             if (!ended)
                 throw std::runtime_error("a stopped export did not end within " +
                                          std::to_string(kStoppedExportLimit.count()) +
                                          " s; the libraries stopped under it");
             return std::string("preferences saved");
         }},
    };
}

bool ReportKeyStoreProblems(std::ostream& report)
{
    bool any = false;
    for (int32_t root : {QDR::kRegistryRoot_User, QDR::kRegistryRoot_Machine, QDR::kRegistryRoot_Classes}) {
        QDR::RegistryStoreProblem problem;
        if (!QDR::GetRegistryStoreProblem(root, problem))
            continue;
        any = true;
        report << "qvthost: the key store " << UTF16to8(problem.file) << " is damaged";
        if (problem.line)
            report << " at line " << problem.line;
        report << ": " << problem.reason << "\n"
               << "qvthost: mend " << (problem.line ? "that line" : "the file")
               << ", or move the file aside to start with an empty key store (its settings are then lost)\n";
    }
    return any;
}

Startup::~Startup() { Stop(); }

bool Startup::Start(std::vector<LibraryStep> steps)
{
    mSteps = std::move(steps);
    mStarted = 0;
    for (const LibraryStep& step : mSteps) {
        try {
            std::string note = step.start();
            mReport << "qvthost: started " << step.name << (note.empty() ? "" : " (" + note + ")") << "\n";
        } catch (const std::exception& e) {
            std::ostream& errors = ErrorStream(mReport);
            errors << "qvthost: failed to start " << step.name << ": " << e.what() << "\n";
            ReportKeyStoreProblems(errors);
            Stop();
            return false;
        }
        ++mStarted;
    }
    return true;
}

bool Startup::Stop()
{
    bool ok = true;
    while (mStarted > 0) {
        const LibraryStep& step = mSteps[--mStarted];
        try {
            std::string note = step.stop();
            mReport << "qvthost: stopped " << step.name << (note.empty() ? "" : " (" + note + ")") << "\n";
        } catch (const std::exception& e) {
            ErrorStream(mReport) << "qvthost: failed to stop " << step.name << ": " << e.what() << "\n";
            ok = false;
        }
    }
    return ok;
}

std::vector<std::string> Startup::StartedNames() const
{
    std::vector<std::string> names;
    for (size_t i = 0; i < mStarted; ++i)
        names.emplace_back(mSteps[i].name);
    return names;
}

} // namespace qvthost
