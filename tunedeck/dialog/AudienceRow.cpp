// The audience row of the settings side: the targets' pop-up and the
// button of the add/remove dialog.
#include "qelcore/Localizer.h"
#include "qelcore/String.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Theme.h"
#include "qelui/utility/ImageCache.h"
#include "tunedeck/AudienceDialogs.h"
#include "tunedeck/ExportSettingsView.h"
#include "tunedeck/SettingsDialogViews.h"
#include "tunedeck/Targets.h"
#include "tunedeck/Transcoder.h"

namespace QVTUI {

using qelui::controls::ChangedMessage;
using qelui::controls::UI_PictureButton;
using qelui::controls::UI_PictureSupplyMessage;
using qelui::controls::UI_StaticText;
using qelui::ui::NodeRef;
using zereviz::UTF16String;
using zereviz::config::Localize;

namespace {
constexpr float kToolTipWidth = 400;
constexpr char kAudienceTip[] = "$$$/QVTTuneDeck/AudiencePopupTooltip=Specifies the target connections.";

// Returns the target groups of the current encoder. A missing encoder or missing parameters throw,
// so an empty list means that the encoder has no groups.
std::vector<QVT::TargetRef> TargetGroups(QVT::Transcoder& transcoder)
{
    const TranscodeCore::IEncoderRef encoder = transcoder.GetEncoder();
    if (!encoder)
        throw QDR::NullInterfaceException();
    const auto params = encoder->GetExportParams();
    if (!params)
        throw QDR::NullInterfaceException();
    return params->GetParams();
}
} // namespace

// Builds the label, the pop-up and the button once and leaves them shown. RefreshAudiencePopup
// fills the pop-up and decides whether the row stays visible. mTranscoder must be set, as the
// button's tooltip reads the targets from it.
void SuperSettingsView::CreateAudienceRow()
{
    mAudienceLabel = NodeRef<UI_StaticText>(
        new UI_StaticText("AudienceLabel", Localize("$$$/QVTTuneDeck/AudienceLabelText=Audience:")));
    mAudienceLabel->UI_SetToolTip(Localize(kAudienceTip), kToolTipWidth);
    ChildPushBack(mAudienceLabel);
    QVT::CreatePopUpWindow(&mAudiencePopup, kAudiencePopupID, this);
    // The pop-up can be null after the factory call, so the methods that show, hide or refresh the
    // row test it as well.
    if (mAudiencePopup != nullptr) {
        mAudiencePopup->SetToolTip(Localize(kAudienceTip).c_str());
        // The callback is a static function, so the view travels as the context and must live as
        // long as the pop-up can report.
        mAudiencePopup->SetSelectionChangedCallback(&SuperSettingsView::AudiencePopupChanged, this);
        mAudiencePopup->SetState(QVT::kWindowStateShown);
    }
    mAddRemoveAudiencesButton = NodeRef<UI_PictureButton>(new UI_PictureButton("Audience"));
    // Supplies the picture for whatever state the message reports. Without a cache or resource
    // manager no image is set.
    mAddRemoveAudiencesButton->SetPictureSupply([](const UI_PictureSupplyMessage& message) {
        auto* cache = GetModuleImageCache();
        auto* resources = GetModuleResourceManager();
        if (cache == nullptr || resources == nullptr)
            return;
        const auto* node = message.GetSender();
        message.SetImage(cache->GetImage(
            node != nullptr ? node->UI_GetDrawSupplier() : nullptr, resources,
            ExportSettingsView::PictureName("P_Settings_Sm", message.GetStateFlags(), qelui::ui::GetIconType()),
            qelui::utility::kImageFilePNG));
    });
    mAddRemoveAudiencesButton->NotifyWhenChanged([this](const ChangedMessage&) { OnAddRemoveAudiences(); });
    mAddRemoveAudiencesButton->SetBorderAlwaysDrawn(true);
    mAddRemoveAudiencesButton->SetFocusOnClick(true);
    // The target name fills @0 in the tooltip; without targets an empty name is used instead.
    const auto targets = mTranscoder->GetTargets();
    mAddRemoveAudiencesButton->UI_SetToolTip(
        Localize("$$$/QVTTuneDeck/AddRemoveAudiences=Add/Remove @0...", {targets ? targets->GetTargetName() : u""}),
        kToolTipWidth);
    ChildPushBack(mAddRemoveAudiencesButton);
    ShowAudienceRow();
}

// Works the answer out from the encoder and the targets, not from the pop-up's state bit. A
// missing pop-up answers false before mTranscoder is touched.
bool SuperSettingsView::IsAudienceRowShown() const
{
    if (!mAudiencePopup)
        return false;
    const auto targets = mTranscoder->GetTargets();
    return !TargetGroups(*mTranscoder).empty() && targets && targets->HasMultiplexer();
}

void SuperSettingsView::ShowAudienceRow()
{
    if (mAudiencePopup != nullptr)
        mAudiencePopup->SetState(mAudiencePopup->GetState() | QVT::kWindowStateShown);
    if (mAudienceLabel)
        mAudienceLabel->UI_Show();
    if (mAddRemoveAudiencesButton)
        mAddRemoveAudiencesButton->UI_Show();
}

void SuperSettingsView::HideAudienceRow()
{
    if (mAudiencePopup != nullptr)
        mAudiencePopup->SetState(mAudiencePopup->GetState() & ~QVT::kWindowStateShown);
    if (mAudienceLabel)
        mAudienceLabel->UI_Hide();
    if (mAddRemoveAudiencesButton)
        mAddRemoveAudiencesButton->UI_Hide();
}

// Brings the row in line with the current encoder: hides it when it does not apply, or refills the
// pop-up and restores the selection. Each path ends with a repaint.
void SuperSettingsView::RefreshAudiencePopup()
{
    if (!mTranscoder || mAudiencePopup == nullptr) {
        UI_Invalidate();
        return;
    }
    const std::vector<QVT::TargetRef> groups = TargetGroups(*mTranscoder);
    const auto targets = mTranscoder->GetTargets();
    // The row needs at least one group, targets with a multiplexer, the visibility flag for 25,
    // and a dialog mode without kModeNoCustomPreset.
    const bool shown = !groups.empty() && targets && targets->HasMultiplexer() && Visible(25) &&
                       (mTranscoder->GetDialogMode() & QVT::Transcoder::kModeNoCustomPreset) == 0;
    if (!shown) {
        HideAudienceRow();
    } else {
        ShowAudienceRow();
        // The old entries go first, otherwise each refresh would append the groups again.
        mAudiencePopup->RemoveAllItems();
        for (size_t i = 0; i < groups.size(); ++i) {
            // A null or unnamed group is listed under its index, so the third one would appear as
            // "2".
            UTF16String name = groups[i] ? groups[i]->GetName() : UTF16String();
            if (name.empty())
                name = zereviz::utility::UTF8to16(std::to_string(i));
            // The entry's id is the group's index, which lets the selected target be found by id
            // below.
            mAudiencePopup->AddItem(name.c_str(), i, false);
        }
        mAudiencePopup->SelectItemByID(mTranscoder->GetSelectedTarget());
    }
    UI_Invalidate();
}

void SuperSettingsView::AudiencePopupChanged(QVT::QVTWindow*, void* context)
{
    static_cast<SuperSettingsView*>(context)->OnAudiencePopupChanged();
}

// Hands the chosen entry to the transcoder as an index. The pop-up is filled in group order, so
// the position of the first item with the selected text serves as the target index.
void SuperSettingsView::OnAudiencePopupChanged()
{
    const QVT::PopUpItem* selected = mAudiencePopup->GetSelectedItem();
    if (selected == nullptr)
        return;
    for (uint32_t i = 0; i < mAudiencePopup->GetItemCount(); ++i) {
        const QVT::PopUpItem* item = mAudiencePopup->GetItem(i);
        if (item != nullptr && item->text == selected->text) {
            mTranscoder->SetSelectedTarget(i);
            return;
        }
    }
}

void SuperSettingsView::OnAddRemoveAudiences()
{
    // The counted reference keeps the dialog alive while it runs. If there is no dialog of the
    // expected type, the modal part is skipped.
    const qelui::ui::UI_NodeRef dialog = CreateAudienceDialog(mTranscoder, UI_GetRootNode());
    if (auto* audience = dynamic_cast<QVTAudienceDialog*>(dialog.get()))
        audience->DoModal();
    // Runs however the dialog ended, since the groups may have changed.
    RefreshAudiencePopup();
}

} // namespace QVTUI
