// The device controller's settings dialog: the video standard, brand and
// device type lists that cascade, the timecode format, the device status
// and the maker's device-information page.
#include <string>

#include "Dialogs/Runners.h"
#include "Win32/Process.h"
#include "framewellui/FramewellUI.h"
#include "framewellui/RequesterDataExchanges.h"
#include "qelcore/Localizer.h"
#include "qelui/controls/Controls.h"

namespace Frw::UI {
namespace {

// Lets the user choose a device by video standard, brand and type, each list depending on the one
// before. The exchange supplies the lists and stores each choice as it is made, so OK and Cancel
// add just the outcome flag. SetupView fills the popups from top to bottom, and a later change
// runs down the same chain through the change handlers. An Update call must come before the Fill
// that reads its list.
constexpr const char* kSource = "Src/Dialogs/FWDeviceControlDialog";

// Fixed here, never taken from the requester: the page cannot be turned
// into another address or program.
constexpr const char* kDeviceInfoAddress = "https://www.tollanware.com/framewell/devicecontrol/devices";

using qelui::controls::ChangedMessage;
using qelui::controls::UI_Button;
using qelui::controls::UI_Popup;
using qelui::controls::UI_StaticText;
using zereviz::UTF16String;
using zereviz::config::Localize;

using Exchange = IFWDeviceControlDialogDataExchange;

// The calls that describe one list: its length, the name at an index and the name now chosen. With
// them Fill and SelectCurrent serve all three popups.
struct ListOps {
    int32_t (Exchange::*count)();
    UTF16String (Exchange::*name)(int32_t);
    UTF16String (Exchange::*current)();
};
constexpr ListOps kStandards{&Exchange::GetVideoStandardCount, &Exchange::GetVideoStandardName,
                             &Exchange::GetVideoStandard};
constexpr ListOps kBrands{&Exchange::GetDeviceBrandCount, &Exchange::GetDeviceBrandName, &Exchange::GetDeviceBrand};
constexpr ListOps kTypes{&Exchange::GetDeviceTypeCount, &Exchange::GetDeviceTypeName, &Exchange::GetDeviceType};

// An index outside the list, such as -1 or one equal to the item count, gives an empty text
// instead of reading past the items.
UTF16String ItemText(const UI_Popup& popup, int32_t index)
{
    const auto& items = popup.GetItems();
    return index >= 0 && size_t(index) < items.size() ? items[size_t(index)].text : UTF16String();
}

} // namespace

// Keeps no copy of the choices: the popups show them and the exchange stores them. Handlers look a
// popup up by name when they need it.
class FWDeviceControlDialogImpl : public qeleve::UI_Eve {
public:
    FWDeviceControlDialogImpl(std::string viewName, paintrig::Ref<paintrig::Supplier> supplier,
                              qelui::ui::UI_Node* parent, QDR::InterfaceRef<Exchange> exchange)
        : UI_Eve(std::move(viewName), std::move(supplier), ParentFor(parent)), mDataExchange(std::move(exchange))
    {
    }

    void SetupView() override
    {
        auto view = GetView();
        CheckInputContract(view.get() != nullptr, "dialog != NULL", kSource, __LINE__);
        Bind(RequireControl<UI_Button>(*this, "cancelButton", "cancelButton", kSource, __LINE__),
             &FWDeviceControlDialogImpl::OnCancel);
        Bind(RequireControl<UI_Button>(*this, "okButton", "okButton", kSource, __LINE__),
             &FWDeviceControlDialogImpl::OnOK);
        Bind(RequireControl<UI_Popup>(*this, "videoStandard", "videoStandardPopup", kSource, __LINE__),
             &FWDeviceControlDialogImpl::OnVideoStandardChanged);
        Bind(RequireControl<UI_Popup>(*this, "deviceBrand", "deviceBrandPopup", kSource, __LINE__),
             &FWDeviceControlDialogImpl::OnDeviceBrandChanged);
        Bind(RequireControl<UI_Popup>(*this, "deviceType", "deviceTypePopup", kSource, __LINE__),
             &FWDeviceControlDialogImpl::OnDeviceTypeChanged);
        Bind(RequireControl<UI_Popup>(*this, "timecodeFormat", "timeCodeFormatPopup", kSource, __LINE__),
             &FWDeviceControlDialogImpl::OnTimecodeFormatChanged);
        Bind(RequireControl<UI_Button>(*this, "goOnlineForDeviceInfo", "goOnlineButton", kSource, __LINE__),
             &FWDeviceControlDialogImpl::OnGoOnline);
        Bind(RequireControl<UI_Button>(*this, "checkStatus", "checkStatusButton", kSource, __LINE__),
             &FWDeviceControlDialogImpl::ShowDeviceStatus);

        Exchange& device = Use(mDataExchange);
        // The exchange builds its list first, then the popup is filled, then the current entry is
        // selected; SelectCurrent compares item texts and needs the filled popup.
        device.UpdateVideoStandards();
        Fill(*Popup("videoStandard"), kStandards);
        SelectCurrent(*Popup("videoStandard"), kStandards);
        // The initial fill passes standard index 0, whatever standard it
        // selected; the change handlers pass the chosen one.
        device.UpdateDeviceBrands(0);
        Fill(*Popup("deviceBrand"), kBrands);
        // The selected brand's index is kept because the type list is requested for it.
        const int32_t brand = SelectCurrent(*Popup("deviceBrand"), kBrands);
        device.UpdateDeviceTypes(0, brand);
        Fill(*Popup("deviceType"), kTypes);
        SelectCurrent(*Popup("deviceType"), kTypes);
        FillTimecode();
        ShowDeviceStatus();
    }

    void SetupPostCloseCallback() override
    {
        InstallPostClosed(
            *this, [this](int32_t& response) { return HandlePostClosed(mDataExchange.Get_NoThrow(), response); });
    }

    void OnOK()
    {
        // The choices were stored when they were made, so just the outcome is left to write.
        Use(mDataExchange).SetCancelled(false);
        GetView()->PostClose();
    }
    void OnCancel()
    {
        Use(mDataExchange).SetCancelled(true);
        GetView()->PostClose();
    }

    void OnTimecodeFormatChanged()
    {
        // The popup order differs from the exchange's codes: item 0, Non Drop-Frame, is 1; item 1,
        // Drop-Frame, is 0; item 2, Auto Detect, is 2. FillTimecode holds the reverse mapping, and
        // both must change together.
        switch (Popup("timecodeFormat")->GetValue()) {
        case 0: Use(mDataExchange).SetTimecodeFormat(1); break;
        case 1: Use(mDataExchange).SetTimecodeFormat(0); break;
        case 2: Use(mDataExchange).SetTimecodeFormat(2); break;
        default: break;
        }
    }

    void OnVideoStandardChanged()
    {
        Exchange& device = Use(mDataExchange);
        auto popup = Popup("videoStandard");
        const int32_t v = popup->GetValue();
        const UTF16String text = ItemText(*popup, v);
        // Choosing the same standard again must not clear the brand and type below it.
        if (text == device.GetVideoStandard())
            return;
        // Stored before FillTimecode, which reads the standard back from the exchange to decide
        // which formats to offer.
        device.SetVideoStandard(text);
        FillTimecode();
        // Clears the stored brand so that a brand of the same name in the new list still counts as
        // a change; otherwise OnDeviceBrandChanged would return early and leave the type list of
        // the old standard.
        device.SetDeviceBrand(UTF16String());
        device.UpdateDeviceBrands(v);
        Fill(*Popup("deviceBrand"), kBrands);
        OnDeviceBrandChanged();
    }

    void OnDeviceBrandChanged()
    {
        Exchange& device = Use(mDataExchange);
        auto popup = Popup("deviceBrand");
        const int32_t b = popup->GetValue();
        const UTF16String text = ItemText(*popup, b);
        if (text == device.GetDeviceBrand())
            return;
        device.SetDeviceBrand(text);
        // The old type belonged to the previous brand, so it is cleared before the new type list
        // is requested.
        device.SetDeviceType(UTF16String());
        // Here the index comes from the standard popup itself, so the types match both the
        // standard and the brand on show.
        device.UpdateDeviceTypes(Popup("videoStandard")->GetValue(), b);
        Fill(*Popup("deviceType"), kTypes);
        OnDeviceTypeChanged();
    }

    // The end of the chain: nothing depends on the type, so it is stored without comparing it to
    // the old one.
    void OnDeviceTypeChanged()
    {
        auto popup = Popup("deviceType");
        Use(mDataExchange).SetDeviceType(ItemText(*popup, popup->GetValue()));
    }

    // Runs once during set-up and again for each press of the status button. Codes other than 0, 1
    // and 2 show Not Detected.
    void ShowDeviceStatus()
    {
        const char* key;
        switch (Use(mDataExchange).GetDeviceStatus()) {
        case 0: key = "$$$/FramewellUI/FWDeviceControlSettings/kDeviceStatusOnline=Online"; break;
        case 1: key = "$$$/FramewellUI/FWDeviceControlSettings/kDeviceStatusOffline=Offline"; break;
        case 2: key = "$$$/FramewellUI/FWDeviceControlSettings/kDeviceStatusDetected=Detected"; break;
        default: key = "$$$/FramewellUI/FWDeviceControlSettings/kDeviceStatusNotDetected=Not Detected"; break;
        }
        RequireControl<UI_StaticText>(*this, "checkStatusText", "checkStatusText", kSource, __LINE__)
            ->SetValue(Localize(key));
    }

    // The result of the opener is ignored, as the dialog has nothing to
    // tell the user.
    void OnGoOnline() { (void)Win32::OpenUrl(kDeviceInfoAddress); }

private:
    // Set-up required every popup, so a later look-up finds it; checked all the same, as it is used at once.
    qelui::ui::NodeRef<UI_Popup> Popup(const char* name) const
    {
        // The control's name also serves as the member name in the contract text, so a failure
        // names the popup that is missing.
        return RequireControl<UI_Popup>(*this, name, name, kSource, __LINE__);
    }

    // Joins a button's or popup's change report to a member function. The closure holds a plain
    // this pointer, so the dialog must be alive whenever a control reports.
    template <class Control>
    void Bind(const qelui::ui::NodeRef<Control>& control, void (FWDeviceControlDialogImpl::*handler)())
    {
        control->NotifyWhenChanged([this, handler](const ChangedMessage&) { (this->*handler)(); });
    }

    void Fill(UI_Popup& popup, const ListOps& ops)
    {
        Exchange& device = Use(mDataExchange);
        popup.DeleteAllItems();
        const int32_t count = (device.*ops.count)();
        // An empty list still gets one item, Other, which gives SelectCurrent an item 0 to fall
        // back on.
        if (count < 1) {
            popup.AddItem(Localize("$$$/FramewellUI/FWDeviceControlSettings/kOther=Other"));
            return;
        }
        for (int32_t i = 0; i < count; ++i)
            popup.AddItem((device.*ops.name)(i));
    }

    // The index of the item naming the current entry, else item 0.
    int32_t SelectCurrent(UI_Popup& popup, const ListOps& ops)
    {
        Exchange& device = Use(mDataExchange);
        const UTF16String current = (device.*ops.current)();
        // With a count of 0 the loop does not run, and the lone Other item is selected below.
        for (int32_t i = 0; i < (device.*ops.count)(); ++i)
            if (ItemText(popup, i) == current) {
                popup.SetSelectedIndex(i);
                return i;
            }
        popup.SetSelectedIndex(0);
        return 0;
    }

    void FillTimecode()
    {
        Exchange& device = Use(mDataExchange);
        auto popup = Popup("timecodeFormat");
        popup->DeleteAllItems();
        // The standard is recognised by its displayed name, so the exchange must report PAL in the
        // same localized form as this string.
        const bool pal =
            device.GetVideoStandard() == Localize("$$$/FramewellUI/FWDeviceControlSettings/kVideoTypePAL=PAL");
        popup->AddItem(Localize("$$$/FramewellUI/FWDeviceControlSettings/kTimeCodeFormatNonDropFrame=Non Drop-Frame"));
        // PAL offers the single Non Drop-Frame item, and the exchange's format is not consulted.
        if (pal) {
            popup->SetSelectedIndex(0);
            return;
        }
        const int32_t format = device.GetTimecodeFormat();
        // Each selection follows the adding of its own item, so the index exists by then. Format
        // 0, for example, selects index 1 once Drop-Frame has been added.
        if (format == 1)
            popup->SetSelectedIndex(0);
        popup->AddItem(Localize("$$$/FramewellUI/FWDeviceControlSettings/kTimeCodeFormatDropFrame=Drop-Frame"));
        if (format == 0)
            popup->SetSelectedIndex(1);
        popup->AddItem(Localize("$$$/FramewellUI/FWDeviceControlSettings/kTimeCodeFormatAuto=Auto Detect"));
        if (format == 2)
            popup->SetSelectedIndex(2);
    }

    QDR::InterfaceRef<Exchange> mDataExchange;
};

FRW_DIALOG_RUNNER(RunFWDeviceControlDialog)
{
    CheckInputContract(dialogID == kFWDeviceControlDialogID, "inDialogID == kFWDeviceControlDialogID", kSource,
                       __LINE__);
    auto exchange = QueryDataExchange<Exchange>(dataExchange, Exchange::kIID);
    // Reports a null object and one lacking the interface alike, before a dialog is built that
    // would call it.
    CheckInputContract(exchange.Get_NoThrow() != nullptr, "dataExchange != NULL", kSource, __LINE__);
    RunScriptedDialog<FWDeviceControlDialogImpl>(u"FWDeviceControl.eve", "FWDeviceControl", SupplierFor(supplier),
                                                 parent, exchange);
}

} // namespace Frw::UI
