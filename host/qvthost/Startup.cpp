#include "Startup.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <memory>

#include "HoneybellSupport/HoneybellSupport.h"
#include "HostDuties/HostDuties.h"
#include "IngestHost/IngestHost.h"
#include "KLX/KLX.h"
#include "QDR/Foundation.h"
#include "QDR/OperationMessages.h"
#include "QDR/RegistryKey.h"
#include "QDR/Station.h"
#include "QDR/UILoop.h"
#include "VisionRender/VisionRender.h"
#include "appground/Foundation.h"
#include "plugloader/PlugLoader.h"
#include "qelcore/FileSupport.h"
#include "qelcore/String.h"
#include "qelcore/Threads.h"
#include "qelui/paintrig/PaintrigSuites.h"
#include "sdk/KFSuites.h"
#include "soundkit/SoundKit.h"
#include "effecthost/EffectHost.h"
#include "writerhost/WriterHost.h"
#include "zq/ZqFoundation.h"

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
            mOut << "qvthost: status: "
                 << UTF16to8(static_cast<const QDR::SetStatusTextMessage&>(message).GetText()) << "\n";
    }

private:
    std::ostream& mOut;
};

std::unique_ptr<AboutDialogStatus>& StatusListener()
{
    static std::unique_ptr<AboutDialogStatus> sListener;
    return sListener;
}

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
        // them (safe-area drawing, plug-ins).
        {"HoneybellSupport",
         [] {
             if (int err = paintrig::RegisterDrawingSuites(); err != 0)
                 throw std::runtime_error("the drawing suites could not be registered: " + std::to_string(err));
             return std::string("suite registry with the drawing suites");
         },
         [] { return std::string(); }},
        // The engine's first step: the host's application services.
        {"HostDuties",
         [] {
             HostDuties::Initialize();
             return std::string("application services");
         },
         [] {
             HostDuties::Terminate();
             return std::string();
         }},
        // The media layer starts below the plug-in loader, before the
        // application foundation; it brings the Backend up.
        {"ZqFoundation",
         [] {
             Zq::ZqFoundation::Initialize();
             return std::string("Backend, shared render queues, window and preemption managers");
         },
         [] {
             Zq::ZqFoundation::Shutdown();
             return std::string();
         }},
        // The exporter host's start would bring the video renderer, the
        // importer host and audio support up; this one starts audio only,
        // so the host starts the other two in its place.
        {"VisionRender",
         [] {
             Zq::VisionRender::Initialize();
             return std::string("export video renderer, frame renderer, Sequence Render Suite");
         },
         [] {
             Zq::VisionRender::Shutdown();
             return std::string();
         }},
        // Starts the plug-in loader (and its legacy records) below it. A
        // headless host makes no audio driver host at start-up.
        {"SoundKit",
         [] {
             Zq::SoundKit::Initialize();
             return std::string(KLX::GetIsHeadless() ? "headless: no audio driver host"
                                                     : "interactive: audio driver host at start-up");
         },
         [] {
             Zq::SoundKit::Shutdown();
             return std::string();
         }},
        // After the plug-in loader's records exist, so importers share
        // them; it stops while they are still alive, since importers get
        // their shut-down call when it stops.
        {"IngestHost",
         [] {
             IngestHost::Initialize();
             piSuites* shared = Zq::GetPluginSuitePtr();
             if (shared == nullptr)
                 throw std::runtime_error("the plug-in loader's records are missing");
             IngestHost::SetImporterSuites(shared);
             return std::string("importer host and media suites, with the plug-in loader's records");
         },
         [] {
             IngestHost::Shutdown();
             IngestHost::SetImporterSuites(nullptr);
             return std::string("importers shut down");
         }},
        {"WriterHost",
         [] {
             Zq::WriterHost::Initialize();
             return std::string("exporter factory, export suites and exporter module factory");
         },
         [] {
             Zq::WriterHost::Shutdown();
             return std::string();
         }},
        {"EffectHost",
         [] {
             // Effects forward their file registrations here; the host keeps
             // no project of files, so each call is taken and does nothing.
             static const CutwellFileRegistrationSuite kFileRegistration = {
                 [](int32_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return int32_t(0); },
                 [](int32_t, intptr_t, intptr_t, intptr_t) { return int32_t(0); },
                 [](int32_t, intptr_t) { return int32_t(0); }};
             Zq::HoneybellSupport::RegisterSuite(kCutwellFileRegistrationSuite, 1, &kFileRegistration);
             Zq::EffectHost::Initialize();
             return std::string("KF effect module factory and video filter notifier station");
         },
         [] {
             Zq::EffectHost::Shutdown();
             return std::string();
         }},
        // Counted again, as the engine does after the hosts.
        {"PlugLoader",
         [] {
             Zq::PlugLoader::Initialize();
             return std::string("plug-in loader");
         },
         [] {
             Zq::PlugLoader::Shutdown();
             return std::string();
         }},
        // Needs the Backend's preferences; its last stop saves QVTPrefs.xml.
        {"AppGround",
         [] {
             QVT::foundation::Initialize();
             return "preferences from " + UTF16to8(zereviz::filesupport::Dir::PrefDir().FullPath());
         },
         [] {
             QVT::foundation::Terminate();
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

Startup::~Startup()
{
    Stop();
}

bool Startup::Start(std::vector<LibraryStep> steps)
{
    mSteps = std::move(steps);
    mStarted = 0;
    for (const LibraryStep& step : mSteps) {
        try {
            std::string note = step.start();
            mReport << "qvthost: started " << step.name << (note.empty() ? "" : " (" + note + ")") << "\n";
        } catch (const std::exception& e) {
            mReport << "qvthost: failed to start " << step.name << ": " << e.what() << "\n";
            ReportKeyStoreProblems(mReport);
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
            mReport << "qvthost: failed to stop " << step.name << ": " << e.what() << "\n";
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
