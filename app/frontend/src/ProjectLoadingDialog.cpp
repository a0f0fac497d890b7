#include "ProjectLoadingDialog.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>

#include "DrawSupplier.h"
#include "HotlinkRunMedia/HotlinkRunMedia.h"
#include "HotlinkRunMedia/LinkedMediaCreator.h"
#include "QDR/Exceptions.h"
#include "QDR/Station.h"
#include "QDR/UILoop.h"
#include "batch/BatchEncoder.h"
#include "qelcore/Localizer.h"
#include "qelcore/Threads.h"
#include "qelui/paintrig/Paintrig.h"
#include "zeph/app/App.h"

namespace QVT::Frontend {

namespace {
qelui::ui::UI_Node* MainTopLevelWindow()
{
    zeph::app::AppBase* app = zeph::app::App::GetApp();
    return app ? app->GetWorkspace()->GetMainTopLevelWindow() : nullptr;
}

// One filter for every loading dialog of the process.
QVTBatch::ProgressDispatchTester& SharedProgressFilter()
{
    static QVTBatch::ProgressDispatchTester tester;
    return tester;
}
} // namespace

ProjectLoadingDialog::ProjectLoadingDialog(zereviz::UTF16String projectPath)
    : UI_ProgressDialog(
          SupplierOf(MainTopLevelWindow()),
          zereviz::config::Localize("$$$/QVT/HLClient/LoadProjectMessageBoxTitle=Hotlink Connection"),
          zereviz::config::Localize(
              "$$$/QVT/HLClient/LoadingProjectMessageBoxText=Loading Project. This may take a few minutes."),
          MainTopLevelWindow(), false, true),
      mProjectPath(std::move(projectPath))
{
    UI_SetIdentifier("ProjectLoadingDialog");
    QDR::StationUtils::AddListener(HotlinkRunMedia::GetProgressStation(), this);
}

ProjectLoadingDialog::~ProjectLoadingDialog()
{
    QDR::StationUtils::RemoveListener(HotlinkRunMedia::GetProgressStation(), this);
}

void ProjectLoadingDialog::HandleMessage(const QDR::Message& message)
{
    if (!HotlinkRunMedia::HotlinkRunProgress::Matches(message))
        return;
    const auto& progress = static_cast<const HotlinkRunMedia::HotlinkRunProgress&>(message);
    if (progress.GetPath() != mProjectPath)
        return;
    const double value = progress.GetValue();
    if (!SharedProgressFilter().CanDispatchProgress(progress.GetKey(), progress.GetPath(), progress.GetID(), value))
        return;
    SetExtraText(zereviz::config::Localize(progress.GetKey(), progress.GetArguments()));
    if (std::fabs(value + 1.0) < std::numeric_limits<double>::epsilon())
        SetUnknownProgress();
    else
        SetProgress(static_cast<int32_t>(value * 1000), 1000, {});
}

int32_t RunProjectLoadWithProgress(const QDR::InterfaceRef<QDR::QDRUnknown>& mediaCreator,
                                   std::function<int32_t()> load)
{
    auto linked = QDR::QueryInterfaceRef<HotlinkRunMedia::ILinkedMediaCreator>(mediaCreator);
    if (!linked)
        throw QDR::NullInterfaceException();
    const zereviz::UTF16String path = linked->GetProjectFile().FullPath();

    // The worker keeps the cell alive, so a load that outlives the dialog
    // still writes into live memory.
    struct Cell {
        std::atomic<int32_t> value{0};
        // Written before the close call is posted, read after it ran.
        std::exception_ptr error;
    };
    auto result = std::make_shared<Cell>();
    qelui::ui::NodeRef<ProjectLoadingDialog> dialog(new ProjectLoadingDialog(path));
    // Made here on the UI thread and run, then deleted, there: the worker
    // only hands it over, so the dialog's last reference never goes on the
    // worker.
    auto* close = new std::function<void()>([dialog] {
        dialog->SetResponse(1);
        dialog->PostClose();
    });
    auto executor = zereviz::threads::CreateIOBoundExecutor();
    // The task keeps its executor: a sub-executor dropped before its call
    // started would never run it.
    const bool posted = executor && executor->CallAsync([executor, result, close, load = std::move(load)] {
        try {
            result->value.store(load ? load() : 0);
        } catch (...) {
            result->error = std::current_exception();
        }
        QDR::UILoop::Post([close] {
            (*close)();
            delete close;
        });
    });
    if (!posted) {
        delete close;
        return kResultProjectLoadClosed;
    }
    const int32_t response = dialog->RunModal();
    if (response == 0)
        return kResultProjectLoadClosed;
    // A load that raised raises here, on the caller's thread.
    if (result->error)
        std::rethrow_exception(result->error);
    return result->value.load();
}

} // namespace QVT::Frontend
