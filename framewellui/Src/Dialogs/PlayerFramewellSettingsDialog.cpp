// The player's playback settings dialog: where video and audio go, the
// aspect-ratio correction, the export device, the frame mode and the
// background switch. Every change is written to the player at once.
#include <string>

#include "Dialogs/Runners.h"
#include "framewellui/FramewellUI.h"
#include "framewellui/RequesterDataExchanges.h"
#include "qelcore/Localizer.h"
#include "qelui/controls/Controls.h"

namespace Frw::UI {
namespace {

// The path handed to the contract checks together with __LINE__, so that a report can tell where a
// check stood.
constexpr const char* kSource = "Src/Dialogs/PlayerFramewellSettingsDialog";

using qelui::controls::ChangedMessage;
using qelui::controls::UI_Button;
using qelui::controls::UI_Checkbox;
using qelui::controls::UI_Popup;
using qelui::controls::UI_RadioButton;

} // namespace

// Keeps no copy of the settings and no control members: the handlers look their controls up by
// name and read or write the exchange directly. SetupView has to run first, because it opens the
// settings session and binds the handlers; OnOK or OnCancel ends that session.
class PlayerFramewellSettingsDialogImpl : public qeleve::UI_Eve {
public:
    PlayerFramewellSettingsDialogImpl(std::string viewName, paintrig::Ref<paintrig::Supplier> supplier,
                                      qelui::ui::UI_Node* parent,
                                      QDR::InterfaceRef<IPlayerFramewellSettingsDialogDataExchange> exchange)
        : UI_Eve(std::move(viewName), std::move(supplier), ParentFor(parent)), mDataExchange(std::move(exchange))
    {
    }

    // Works in a fixed order: open the session, find the controls, fill in values and lists, bind
    // the handlers, then settle what is enabled. Nothing is bound while the first values go in, so
    // filling them cannot run a handler and write them back to the player.
    void SetupView() override
    {
        auto view = GetView();
        CheckInputContract(view.get() != nullptr, "dialog != NULL", kSource, __LINE__);
        IPlayerFramewellSettingsDialogDataExchange& player = Use(mDataExchange);
        // The session is opened before the first getter is called. Its counterpart is
        // AcceptSettings in OnOK or CancelSettings in OnCancel.
        player.BeginSettingsDialog(true);

        auto cancel = Find<UI_Button>("cancelButton");
        auto ok = Find<UI_Button>("okButton");
        auto desktopVideo = Find<UI_Checkbox>("desktopVideoCheck");
        auto externalDevice = Find<UI_Popup>("externalDevicePopup");
        auto aspect = Find<UI_Popup>("aspectRatioPopup");
        auto externalAudio = Find<UI_RadioButton>("externalAudioRadio");
        auto desktopAudio = Find<UI_RadioButton>("desktopAudioRadio");
        auto exportDevice = Find<UI_Popup>("exportDevicePopup");
        auto repeatFrame = Find<UI_RadioButton>("repeatFrameRadio");
        auto interlacedFrame = Find<UI_RadioButton>("interlacedFrameRadio");
        auto background = Find<UI_Checkbox>("backgroundDisableCheck");

        desktopVideo->SetValue(player.GetDesktopVideo() ? 1 : 0);
        background->SetValue(player.GetBackgroundDisable() ? 1 : 0);
        // Device 0 is treated as no external output. With device 2 and desktop audio off, the
        // external radio is set; with device 0 and the same flag, the desktop radio is set instead
        // and the external one is locked.
        const int32_t device = player.GetExternalDevice();
        if (device != 0 && !player.GetDesktopAudio())
            externalAudio->SetValue(1);
        else
            desktopAudio->SetValue(1);
        if (device == 0)
            externalAudio->UI_SetEnabled(false);
        if (player.GetInterlacedFrame())
            interlacedFrame->SetValue(1);
        else
            repeatFrame->SetValue(1);

        using zereviz::config::Localize;
        // The stored correction is a number that picks one of these entries, and
        // OnAspectRatioChanged sends the popup's number back. The order of the three entries is
        // therefore part of the setting's meaning, and they must exist before SetValue.
        aspect->DeleteAllItems();
        aspect->AddItem(Localize("$$$/FramewellUI/PlayerFramewellSettings/kAspectCorrectionNone=None"));
        aspect->AddItem(
            Localize("$$$/FramewellUI/PlayerFramewellSettings/kAspectCorrectionHardware=Hardware (If Supported)"));
        aspect->AddItem(Localize("$$$/FramewellUI/PlayerFramewellSettings/kAspectCorrectionSoftware=Software"));
        aspect->SetValue(player.GetAspectRatioCorrection());
        FillDevices(*externalDevice, &IPlayerFramewellSettingsDialogDataExchange::GetExternalDeviceName);
        externalDevice->SetValue(device);
        FillDevices(*exportDevice, &IPlayerFramewellSettingsDialogDataExchange::GetExportDeviceName);
        exportDevice->SetValue(player.GetExportDevice());

        Bind(*cancel, &PlayerFramewellSettingsDialogImpl::OnCancel);
        Bind(*ok, &PlayerFramewellSettingsDialogImpl::OnOK);
        Bind(*desktopVideo, &PlayerFramewellSettingsDialogImpl::OnDesktopVideoChanged);
        Bind(*externalDevice, &PlayerFramewellSettingsDialogImpl::OnExternalDeviceChanged);
        Bind(*aspect, &PlayerFramewellSettingsDialogImpl::OnAspectRatioChanged);
        Bind(*externalAudio, &PlayerFramewellSettingsDialogImpl::OnAudioDestinationChanged);
        Bind(*desktopAudio, &PlayerFramewellSettingsDialogImpl::OnAudioDestinationChanged);
        Bind(*exportDevice, &PlayerFramewellSettingsDialogImpl::OnExportDeviceChanged);
        Bind(*repeatFrame, &PlayerFramewellSettingsDialogImpl::OnFrameModeChanged);
        Bind(*interlacedFrame, &PlayerFramewellSettingsDialogImpl::OnFrameModeChanged);
        Bind(*background, &PlayerFramewellSettingsDialogImpl::OnBackgroundDisableChanged);

        // Matches the device 0 branch of OnExternalDeviceChanged: with no external output the
        // desktop is the one place left for video, so the box is shown checked and locked.
        if (externalDevice->GetSelectedIndex() == 0) {
            desktopVideo->SetValue(1);
            desktopVideo->UI_SetEnabled(false);
        } else {
            desktopVideo->UI_SetEnabled(true);
        }
        // A further limit for a real device: the radio is locked, but its selection is left as it
        // was set above.
        if (player.IsExternalAudioDisabled(device))
            externalAudio->UI_SetEnabled(false);

        view->SetOkButton(ok.get());
        view->SetCancelButton(cancel.get());
    }

    // The changes have already reached the player, so this confirms the session and then asks the
    // dialog to close.
    void OnOK()
    {
        Use(mDataExchange).AcceptSettings();
        GetView()->PostClose();
    }
    // The dialog keeps no old values to put back; undoing the changes is left to the player
    // through CancelSettings.
    void OnCancel()
    {
        Use(mDataExchange).CancelSettings();
        GetView()->PostClose();
    }
    void OnDesktopVideoChanged()
    {
        Use(mDataExchange).SetDesktopVideo(Find<UI_Checkbox>("desktopVideoCheck")->IsChecked());
    }
    void OnBackgroundDisableChanged()
    {
        Use(mDataExchange).SetBackgroundDisable(Find<UI_Checkbox>("backgroundDisableCheck")->IsChecked());
    }
    void OnAspectRatioChanged()
    {
        Use(mDataExchange).SetAspectRatioCorrection(Find<UI_Popup>("aspectRatioPopup")->GetValue());
    }
    void OnExportDeviceChanged()
    {
        Use(mDataExchange).SetExportDevice(Find<UI_Popup>("exportDevicePopup")->GetValue());
    }
    // Both audio radios are bound here, so the handler looks at their state and not at which one
    // reported. The player's flag is kept from the desktop side: external stores false, desktop
    // stores true. With neither checked, nothing is written.
    void OnAudioDestinationChanged()
    {
        if (Find<UI_RadioButton>("externalAudioRadio")->IsChecked())
            Use(mDataExchange).SetDesktopAudio(false);
        else if (Find<UI_RadioButton>("desktopAudioRadio")->IsChecked())
            Use(mDataExchange).SetDesktopAudio(true);
    }
    // Same scheme as the audio pair: repeat stores false, interlaced stores true, and with neither
    // checked the player keeps its mode.
    void OnFrameModeChanged()
    {
        if (Find<UI_RadioButton>("repeatFrameRadio")->IsChecked())
            Use(mDataExchange).SetInterlacedFrame(false);
        else if (Find<UI_RadioButton>("interlacedFrameRadio")->IsChecked())
            Use(mDataExchange).SetInterlacedFrame(true);
    }
    void OnExternalDeviceChanged()
    {
        IPlayerFramewellSettingsDialogDataExchange& player = Use(mDataExchange);
        const int32_t device = Find<UI_Popup>("externalDevicePopup")->GetValue();
        // Written before the queries below, so that the player answers them with the new device in
        // place.
        player.SetExternalDevice(device);
        auto externalAudio = Find<UI_RadioButton>("externalAudioRadio");
        auto desktopAudio = Find<UI_RadioButton>("desktopAudioRadio");
        auto desktopVideo = Find<UI_Checkbox>("desktopVideoCheck");
        // Controls and player are set side by side here, so they agree without depending on a
        // change notification. Both audio and video fall back to the desktop and the alternatives
        // are locked.
        if (device == 0) {
            desktopAudio->SetValue(1);
            externalAudio->SetValue(0);
            externalAudio->UI_SetEnabled(false);
            player.SetDesktopAudio(true);
            desktopVideo->SetValue(1);
            desktopVideo->UI_SetEnabled(false);
            player.SetDesktopVideo(true);
            return;
        }
        externalAudio->UI_SetEnabled(true);
        desktopVideo->UI_SetEnabled(true);
        // The box may still show the 1 forced on it by device 0, so it is set again from what the
        // player reports.
        desktopVideo->SetValue(player.GetDesktopVideo() ? 1 : 0);
        // Both radios are written, one with 1 and the other with 0, so the pair shows a single
        // choice whatever stood there before.
        if (player.GetDesktopAudio()) {
            desktopAudio->SetValue(1);
            externalAudio->SetValue(0);
            if (player.IsExternalAudioDisabled(device))
                externalAudio->UI_SetEnabled(false);
        } else {
            externalAudio->SetValue(1);
            desktopAudio->SetValue(0);
        }
    }

private:
    // No contracts: the layout must define every control.
    template <class T>
    qelui::ui::NodeRef<T> Find(const char* name) const
    {
        return GetControl<T>(*this, name);
    }
    template <class Control>
    void Bind(Control& control, void (PlayerFramewellSettingsDialogImpl::*handler)())
    {
        // The handler is captured by value because the parameter is gone once Bind returns. The
        // dialog is captured as a plain pointer, so it must outlive the notifications of its
        // controls.
        control.NotifyWhenChanged([this, handler](const ChangedMessage&) { (this->*handler)(); });
    }
    // Asks for names from index 0 upwards until the getter returns false; the member pointer lets
    // one loop serve both device lists. With the names "", "Deck" and then false, the popup gets
    // "None" and "Deck", so entry 1 stands for device 1. Skipping an index would break that match.
    void FillDevices(UI_Popup& popup,
                     bool (IPlayerFramewellSettingsDialogDataExchange::*name)(int32_t, zereviz::UTF16String&))
    {
        popup.DeleteAllItems();
        IPlayerFramewellSettingsDialogDataExchange& player = Use(mDataExchange);
        zereviz::UTF16String text;
        for (int32_t i = 0; (player.*name)(i, text); ++i) {
            popup.AddItem(text.empty()
                              ? zereviz::config::Localize("$$$/FramewellUI/PlayerFramewellSettings/kVideoModeNone=None")
                              : text);
            // Without this, a getter that returns true but leaves the text alone would repeat the
            // previous device's name.
            text.clear();
        }
    }

    QDR::InterfaceRef<IPlayerFramewellSettingsDialogDataExchange> mDataExchange;
};

FRW_DIALOG_RUNNER(RunPlayerFramewellSettingsDialog)
{
    CheckInputContract(dialogID == kPlayerFramewellSettingsDialogID, "inDialogID == kPlayerFramewellSettingsDialogID",
                       kSource, __LINE__);
    // The interface is queried and checked before the dialog is built, as the dialog uses it from
    // the first lines of SetupView on.
    auto exchange = QueryDataExchange<IPlayerFramewellSettingsDialogDataExchange>(
        dataExchange, IPlayerFramewellSettingsDialogDataExchange::kIID);
    CheckInputContract(exchange.Get_NoThrow() != nullptr, "dataExchange != NULL", kSource, __LINE__);
    RunScriptedDialog<PlayerFramewellSettingsDialogImpl>(u"PlayerFramewellSettings.eve", "PlaybackSettings",
                                                         SupplierFor(supplier), parent, exchange);
}

} // namespace Frw::UI
