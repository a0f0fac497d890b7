/*
 * Builds the preferences window as a paged dialog and runs it modally. The constructor adds the
 * pages first, then sizes the dialog and selects the requested page. OpenPreferenceDialog creates
 * the dialog, ties an optional listener to the general page's station for as long as the modal
 * loop runs, and afterwards refreshes the project column of the batch view.
 */
#include "PreferenceDialog.h"

#include "BatchUI.h"
#include "DrawSupplier.h"
#include "QDR/Exceptions.h"
#include "QDR/Station.h"
#include "qelcore/Debug.h"
#include "qelcore/Localizer.h"
#include "qelui/paintrig/Paintrig.h"
#include "transcodecore/SkyloomManager.h"

namespace QVT::Frontend {

using zereviz::config::Localize;

PreferenceDialog::PreferenceDialog(uint32_t initialPageID, qelui::ui::UI_Node* parent)
    : UI_PagedDialog(SupplierOf(parent), Localize("$$$/QVT/Preferences/PreferencesHeader=Preferences"), parent)
{
    UI_SetIdentifier("PreferenceDialog");
    // Kept in a member as well as in the page list, unlike the other pages.
    mGeneralPage = qelui::ui::NodeRef<GeneralPreferencePage>(new GeneralPreferencePage(kPreferencePageGeneral, parent));
    AddPage(qelui::dialogs::UI_PageBasePtr(mGeneralPage.get()));
    AddPage(qelui::dialogs::UI_PageBasePtr(new MediaPreferencePage(kPreferencePageMedia, parent)));
    AddPage(qelui::dialogs::UI_PageBasePtr(new MetadataPreferencePage(kPreferencePageMetadata, parent)));
    TranscodeCore::ISkyloomManagerRef manager = TranscodeCore::GetSkyloomManager();
    if (!manager)
        throw QDR::NullInterfaceException();
    const bool serviceOff = manager->IsLoggedIn();
    manager = nullptr;
    if (!serviceOff)
        AddPage(qelui::dialogs::UI_PageBasePtr(new SkyloomPreferencePage(kPreferencePageMetadataUpload, parent)));
    AddPage(qelui::dialogs::UI_PageBasePtr(new MemoryPreferencePage(
        this, kPreferencePageMemory, Localize("$$$/QVT/Frontend/Preferences/MemoryPageTitle=Memory"), false)));
    // The setting defaults to false, so the detailed page appears only where it has been switched
    // on.
    if (zereviz::debug::DebugDatabase::Instance().GetBool("ShowHotlinkRunMemoryPanes", false))
        AddPage(qelui::dialogs::UI_PageBasePtr(new MemoryPreferencePage(
            this, kPreferencePageMemory, Localize("$$$/QVT/Frontend/Preferences/MemoryDetailsPageTitle=Memory Details"),
            true)));
    // Sizing and page selection follow the last AddPage, so initialPageID can name a page from the
    // whole set.
    UpdateDialogSizes();
    SetActivePage(initialPageID);
}

PreferenceDialog::~PreferenceDialog() { mGeneralPage = {}; }

void OpenPreferenceDialog(uint32_t initialPageID, qelui::ui::UI_Node* parent, BatchUI* view, QDR::Listener* listener)
{
    qelui::ui::NodeRef<PreferenceDialog> dialog(new PreferenceDialog(initialPageID, parent));
    const QDR::StationID station = dialog->GetGeneralPage()->GetStation();
    if (listener)
        QDR::StationUtils::AddListener(station, listener);
    dialog->UI_Show(true);
    try {
        dialog->RunModalAndProcessResponse(true);
    } catch (...) {
        // The station must not keep the listener once this call has ended, so it comes off on the
        // throwing path as well as on the normal one below.
        if (listener)
            QDR::StationUtils::RemoveListener(station, listener);
        throw;
    }
    if (listener)
        QDR::StationUtils::RemoveListener(station, listener);
    // The modal result is not examined, so the column is refreshed whichever way the dialog was
    // closed, unless it threw.
    if (view)
        view->UpdateProjectColumn();
}

} // namespace QVT::Frontend
