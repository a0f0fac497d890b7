// The audio driver's settings dialog: the output and input wave devices on
// two tabs, each row with a check box (or a radio button when one device
// per direction is allowed), the 32-bit sample choices and the buffer size.
// Device clicks are written at once; the rest when OK is accepted.
#include <cmath>
#include <map>
#include <string>

#include "Dialogs/Runners.h"
#include "asiooverwave/AsioOverWaveSettings.h"
#include "framewellui/FramewellUI.h"
#include "qelcore/Localizer.h"
#include "qelui/controls/Controls.h"
#include "qelui/controls/MultiColumnTree.h"
#include "qelui/controls/Views.h"
#include "qelui/dialogs/Dialogs.h"
#include "qelui/paintrig/Paintrig.h"
#include "qelui/ui/TextMetrics.h"

namespace Frw::UI {
namespace {

// Shows the wave devices of an audio driver and carries the user's choices back through a
// data-exchange interface. The runner checks its arguments, then has the layout script build the
// dialog; SetupView reads the exchange and fills the controls. Device rows start empty: the tree's
// visibility callback gives a row its control when it comes into view and drops it when it leaves.
// A device click goes straight to the exchange, while the sample types, buffer size and front tab
// wait for OnOK. The single-device flag must be read before rows are appended, because row
// creation depends on it.
constexpr const char* kSource = "Src/Dialogs/AsioOverWaveSettingsDialog";

using asiooverwave::IAsioOverWaveSettingsDialogDataExchange;
using namespace qelui::controls;
using qelui::ui::NodeRef;
using zereviz::config::Localize;

constexpr float kColumnMargin = 30;
constexpr float kRowControlHeight = 14;

// A check box has two states, so on OK an unchecked box is written as kSampleTypeInt16, whatever
// type the exchange reported when the dialog opened.
int32_t SampleType(const UI_Checkbox& box)
{
    return box.IsChecked() ? asiooverwave::kSampleTypeFloat32 : asiooverwave::kSampleTypeInt16;
}

// One device tree and the controls of its visible rows, in both modes: a
// row's control and a control's row, each entry holding both.
struct RowEntry {
    UI_MultiColumnTreeRowPtr row;
    NodeRef<UI_Checkbox> control; // a UI_RadioButton in single-device mode
};
// Just one pair of maps is in use during a run: the radio pair in single-device mode, the checkbox
// pair otherwise. Both maps of a pair must change together, since one serves row visibility and
// the other serves clicks. The keys are plain pointers, so an entry has to go when its row is
// hidden.
struct DeviceTree {
    NodeRef<UI_MultiColumnTree> tree;
    std::map<const UI_MultiColumnTreeRow*, RowEntry> rowToCheckbox, rowToRadio;
    std::map<const UI_Node*, RowEntry> checkboxToRow, radioToRow;
};

// Sets the width of column 0, the one column SetUpTree creates. A tree without a header row is
// left as it is.
void SetColumnWidth(UI_MultiColumnTree& tree, float width)
{
    if (auto* header = tree.GetHeaderRow())
        header->SetColumnWidth(0, width);
}

} // namespace

// The exchange is the dialog's model: SetupView reads from it and the handlers write to it. The
// control members are empty until SetupView has run, so no handler may be called before that.
class AsioOverWaveSettingsDialogImpl : public qeleve::UI_Eve {
public:
    AsioOverWaveSettingsDialogImpl(std::string viewName, paintrig::Ref<paintrig::Supplier> supplier,
                                   qelui::ui::UI_Node* parent,
                                   QDR::InterfaceRef<IAsioOverWaveSettingsDialogDataExchange> exchange)
        : UI_Eve(std::move(viewName), std::move(supplier), ParentFor(parent)), mDataExchange(std::move(exchange))
    {
    }
    ~AsioOverWaveSettingsDialogImpl() override
    {
        // The rows' controls first: the trees may still hold their cells.
        mInput = {};
        mOutput = {};
    }

    void SetupView() override
    {
        auto view = GetView();
        CheckInputContract(view.get() != nullptr, "dialog != NULL", kSource, __LINE__);
        // Looked up without a contract, unlike the other controls: a layout without a tab
        // container leaves this reference empty, and the later uses test it first.
        mTabContainer = NodeRef<UI_TabContainer>(dynamic_cast<UI_TabContainer*>(GetUINodePtr("TabContainer").get()));

        IAsioOverWaveSettingsDialogDataExchange& settings = Use(mDataExchange);
        // Read before any row exists, because RowVisibility picks the control class and the map
        // pair from this flag as soon as rows are appended.
        mSingleDevicePerDirection = settings.GetSingleDevicePerDirection();
        const bool firstTabHidden = settings.GetFirstTabHidden();
        const bool firstTabFrontmost = settings.GetFirstTabFrontmost();
        if (mTabContainer) {
            if (firstTabHidden) {
                // The tab and its view are separate lists, so both lose entry 0. The former second
                // tab then has index 0, which is why 0 is selected.
                mTabContainer->RemoveTab(0);
                mTabContainer->RemoveTabView(0);
                mTabContainer->SelectTab(0);
            } else {
                int32_t index = firstTabFrontmost ? 0 : 1;
                // With a single tab, a wanted index of 1 fails the test 1 >= 1 and falls back to
                // 0.
                if (size_t(index) >= mTabContainer->CountTabs())
                    index = 0;
                mTabContainer->SelectTab(index);
            }
        }

        mInputEnableDevicesGB = RequireControl<UI_OutlineBox>(*this, "AsioOverWaveInputSettingsTab_enableDevices",
                                                              "mInputEnableDevicesGB", kSource, __LINE__);
        if (mSingleDevicePerDirection)
            mInputEnableDevicesGB->GetCaption()->SetValue(
                Localize("$$$/FramewellUI/AsioOverWaveInputSettingsTab/EnableDevice=Enable Device"));
        mOutputEnableDevicesGB = RequireControl<UI_OutlineBox>(*this, "AsioOverWaveOutputSettingsTab_enableDevices",
                                                               "mOutputEnableDevicesGB", kSource, __LINE__);
        if (mSingleDevicePerDirection)
            mOutputEnableDevicesGB->GetCaption()->SetValue(
                Localize("$$$/FramewellUI/AsioOverWaveOutputSettingsTab/EnableDevice=Enable Device"));

        mInput.tree = RequireControl<UI_MultiColumnTree>(*this, "AsioOverWaveInputSettingsTab_inputDevicesTree",
                                                         "mInputDevicesTree", kSource, __LINE__);
        // The tree reference and its header must be in place before the callback goes in, since
        // RowVisibility uses side.tree and the row's first cell.
        SetUpTree(*mInput.tree);
        mInput.tree->SetRowVisibilityChangedCallback(
            [this](const UI_MultiColumnTreeRowPtr& row) { OnInputDeviceRowVisibility(row); });
        // A negative count becomes 0 before the cast; -1 converted to size_t would otherwise ask
        // for an enormous number of rows.
        mInput.tree->AppendEmptyRows(size_t(std::max(0, settings.GetInputDeviceCount())));

        mOutput.tree = RequireControl<UI_MultiColumnTree>(*this, "AsioOverWaveOutputSettingsTab_outputDevicesTree",
                                                          "mOutputDevicesTree", kSource, __LINE__);
        SetUpTree(*mOutput.tree);
        // The toolkit reports the rows that become visible as they are
        // appended, so the callback goes in first here too: installed after
        // the rows, the visible output rows would get no controls.
        mOutput.tree->SetRowVisibilityChangedCallback(
            [this](const UI_MultiColumnTreeRowPtr& row) { OnOutputDeviceRowVisibility(row); });
        mOutput.tree->AppendEmptyRows(size_t(std::max(0, settings.GetOutputDeviceCount())));

        m32BitRecordingCB = RequireControl<UI_Checkbox>(*this, "AsioOverWaveInputSettingsTab_recording32Bit",
                                                        "m32BitRecordingCB", kSource, __LINE__);
        m32BitRecordingCB->SetValue(settings.GetSampleType(true) == asiooverwave::kSampleTypeFloat32 ? 1 : 0);
        m32BitPlaybackCB = RequireControl<UI_Checkbox>(*this, "AsioOverWaveOutputSettingsTab_playback32Bit",
                                                       "m32BitPlaybackCB", kSource, __LINE__);
        m32BitPlaybackCB->SetValue(settings.GetSampleType(false) == asiooverwave::kSampleTypeFloat32 ? 1 : 0);

        mBufferSizeSL = RequireControl<UI_Slider>(*this, "bufferSize", "mBufferSizeSL", kSource, __LINE__);
        int32_t minimum = 0, maximum = 0, defaultSize = 0, granularity = 0;
        settings.GetBufferSizeLimits(minimum, maximum, defaultSize, granularity);
        mBufferSizeSL->SetExtent({double(minimum), double(maximum)});
        // Page and line size both take the driver's granularity. OnBufferSizeChanged reads the
        // line size back as its rounding step, so changing it here changes which sizes can be
        // chosen.
        mBufferSizeSL->SetPageSize(granularity);
        mBufferSizeSL->SetLineSize(granularity);
        mBufferSizeSL->SetValue(settings.GetBufferSize());
        mBufferSizeSL->NotifyWhenChangedInteractively(
            [this](const UI_InteractiveControlChangedMessage&) { OnBufferSizeChanged(); });
        mBufferSizeSL->SetDirection(0);
        qelui::ui::Rect frame = mBufferSizeSL->UI_GetLocalRectF(true);
        // A slider taller than 16 is cut to 16 and centred in its old frame: a height of 30 moves
        // the top down by (30 - 16) / 2 = 7. A lower one keeps its frame.
        if (frame.height > 16) {
            frame.top += (frame.height - 16) / 2;
            frame.height = 16;
            mBufferSizeSL->UI_SetLocalRectF(frame);
        }

        mSamplesText = RequireControl<UI_StaticText>(*this, "samples", "mSamplesText", kSource, __LINE__);
        // Shows the stored size as reported. Rounding to the granularity starts with the first
        // slider move or the Default button.
        mSamplesText->SetValue(zereviz::utility::NumberToString(settings.GetBufferSize()));

        mDefaultButton = RequireControl<UI_TextButton>(*this, "defaultButton", "mDefaultButton", kSource, __LINE__);
        mDefaultButton->NotifyWhenChanged([this](const ChangedMessage&) { OnDefault(); });
        auto cancel = RequireControl<UI_Button>(*this, "cancelButton", "cancelButton", kSource, __LINE__);
        cancel->NotifyWhenChanged([this](const ChangedMessage&) { OnCancel(); });
        auto ok = RequireControl<UI_Button>(*this, "okButton", "okButton", kSource, __LINE__);
        ok->NotifyWhenChanged([this](const ChangedMessage&) { OnOK(); });
    }

    void SetupPostCloseCallback() override
    {
        // Responses 0 and 1 set the cancelled flag once more after closing; any other response
        // leaves what OnOK or OnCancel wrote.
        InstallPostClosed(
            *this, [this](int32_t& response) { return HandlePostClosed(mDataExchange.Get_NoThrow(), response); });
    }

    // The included tab layouts, read from the layout-script folder.
    std::shared_ptr<char[]> GetLayoutStream(const std::string& layoutName) override
    {
        const UTF16String fileName = zereviz::utility::UTF8to16(layoutName + ".eve");
        // The size already includes 4 spare bytes, and the array is zero-filled, so the text ends
        // in zeros. A missing file gives size 0; one zero byte is then allocated, and the caller
        // receives an empty text instead of a null pointer.
        const uint32_t size = uint32_t(GetLayoutScriptFileSize(fileName));
        std::shared_ptr<char[]> text(new char[size ? size : 1]());
        (void)ReadLayoutScriptFile(text.get(), size, fileName);
        return text;
    }

    // The side and the flag passed here must agree: the side selects the tree and maps, the flag
    // selects the input or output calls of the exchange.
    void OnInputDeviceRowVisibility(const UI_MultiColumnTreeRowPtr& row) { RowVisibility(mInput, row, true); }
    void OnOutputDeviceRowVisibility(const UI_MultiColumnTreeRowPtr& row) { RowVisibility(mOutput, row, false); }

    void OnInputDeviceControlChanged(const ChangedMessage& message) { DeviceControlChanged(mInput, message, true); }
    void OnOutputDeviceControlChanged(const ChangedMessage& message) { DeviceControlChanged(mOutput, message, false); }

    void OnBufferSizeChanged()
    {
        const int32_t value = int32_t(mBufferSizeSL->GetValue());
        // A line size below 1 would divide by zero: it counts as 1.
        const int32_t line = std::max(1, int32_t(mBufferSizeSL->GetLineSize()));
        // Rounds up to the next multiple of the line size. With a line of 64, 500 gives 64 * 7 =
        // 448 plus 64, so 512; 512 itself has no remainder and stays.
        const int32_t rounded = line * (value / line) + (value % line != 0 ? line : 0);
        // The slider is moved to the rounded value so that OnOK, which reads the slider and not
        // the label, passes on the number the user sees.
        mBufferSizeSL->SetValue(rounded);
        mSamplesText->SetValue(zereviz::utility::NumberToString(rounded));
    }

    void OnDefault()
    {
        int32_t minimum = 0, maximum = 0, defaultSize = 0, granularity = 0;
        Use(mDataExchange).GetBufferSizeLimits(minimum, maximum, defaultSize, granularity);
        mBufferSizeSL->SetValue(defaultSize);
        // Called by hand because a value set by the program raises no change report; without it
        // the label would keep the old number.
        OnBufferSizeChanged();
    }

    void OnCancel()
    {
        // Device clicks have reached the exchange by now, while the sample types and buffer size
        // have not been written. The flag tells the exchange's owner how the dialog ended.
        Use(mDataExchange).SetCancelled(true);
        GetView()->PostClose();
    }

    void OnOK()
    {
        IAsioOverWaveSettingsDialogDataExchange& settings = Use(mDataExchange);
        const int32_t outputs = settings.GetOutputDeviceCount();
        // With no output device at all the check is skipped, so a system without outputs can still
        // accept the dialog.
        if (outputs > 0) {
            bool anyEnabled = false;
            // Asks the exchange and not the row controls, because rows out of view have no control
            // while the exchange knows every device.
            for (int32_t i = 0; i < outputs && !anyEnabled; ++i)
                anyEnabled = settings.GetOutputDeviceEnabled(i);
            if (!anyEnabled) {
                auto view = GetView();
                qelui::dialogs::UI_MessageBox box(
                    GetDrawSupplier(),
                    Localize("$$$/FramewellUI/AsioOverWaveInputSettingsTab/EnableDevicesError=Enable Devices Error"),
                    Localize("$$$/FramewellUI/AsioOverWaveInputSettingsTab/EnableOutputDevicesErrorMsg=At least one "
                             "output device must be enabled."),
                    qelui::dialogs::kButtonOK, 1, qelui::dialogs::kIconQuestion, qelui::ui::UI_NodeRef(view.get()));
                box.RunModal();
                // Leaves before anything is written and without closing, so the user can enable a
                // device and press OK again.
                return;
            }
        }
        // The dialog's one write of the buffer size; it goes through the exchange's clamping call.
        settings.ClampBufferSize(int32_t(mBufferSizeSL->GetValue()));
        settings.SetSampleType(true, SampleType(*m32BitRecordingCB));
        settings.SetSampleType(false, SampleType(*m32BitPlaybackCB));
        settings.SetCancelled(false);
        // With one tab left, the front index is 0 by necessity and says nothing about the user's
        // preference, so the stored choice is kept.
        if (mTabContainer && mTabContainer->CountTabs() > 1)
            settings.SetFirstTabFrontmost(mTabContainer->GetTabWell()->GetFrontmost() == 0);
        GetView()->PostClose();
    }

private:
    static void SetUpTree(UI_MultiColumnTree& tree)
    {
        tree.SetChildRowsAllowed(false);
        tree.SetFocusIndicated(true);
        tree.SetUserSelectable(false);
        tree.SetAllowEmptySelection(true);
        tree.SetClickOnEmptyDeselects(true);
        tree.SetMultipleSelection(false);
        tree.SetNonArrowKeysSelect(true);
        zereviz::utility::RefPtr<UI_MultiColumnTreeHeaderRow> header(new UI_MultiColumnTreeHeaderRow());
        // One untitled column, narrower than the tree by the margin: a tree 300 wide gets a column
        // of 270. RowVisibility starts from the same figure.
        header->AppendColumn(u"", tree.UI_GetLocalRectF(true).width - kColumnMargin);
        tree.SetHeaderRow(header);
    }

    // Called by the toolkit when a row comes into or leaves view. Leaving drops the map entries;
    // entering builds a control, fills it from the exchange and puts it into the row's cell. The
    // device index is the row's index in the tree, so rows must stay in the exchange's order.
    void RowVisibility(DeviceTree& side, const UI_MultiColumnTreeRowPtr& row, bool input)
    {
        if (!row)
            return;
        auto& rowMap = mSingleDevicePerDirection ? side.rowToRadio : side.rowToCheckbox;
        auto& controlMap = mSingleDevicePerDirection ? side.radioToRow : side.checkboxToRow;
        UI_MultiColumnTree& tree = *side.tree;
        const float treeWidth = tree.UI_GetLocalRectF(true).width;
        if (!row->IsVisible()) {
            if (auto it = rowMap.find(row.get()); it != rowMap.end()) {
                // The control's entry goes first, as its key is read through the iterator that the
                // next line invalidates.
                controlMap.erase(it->second.control.get());
                rowMap.erase(it);
            }
            return;
        }
        if (!input)
            SetColumnWidth(tree, treeWidth - kColumnMargin);
        const int32_t index = tree.GetRowIndex(row.get());
        if (index < 0)
            return;
        // The output side has just reset its column, so the cell's own width is read there; the
        // input side computes the width from the tree.
        const float baseWidth = input ? treeWidth - kColumnMargin : row->GetCellRect(0).width;

        IAsioOverWaveSettingsDialogDataExchange& settings = Use(mDataExchange);
        // A radio button is also a UI_Checkbox, which lets one reference type and one map layout
        // serve both modes.
        NodeRef<UI_Checkbox> control(mSingleDevicePerDirection ? new UI_RadioButton() : new UI_Checkbox());
        const RowEntry entry{row, control};
        rowMap[row.get()] = entry;
        controlMap[control.get()] = entry;
        const UTF16String name = input ? settings.GetInputDeviceName(index) : settings.GetOutputDeviceName(index);
        control->SetText(name);

        const paintrig::Font font(qelui::ui::GetFontName(0), control->UI_GetFontSize(), u"");
        // Adds room for the button beside the text, 30 for a radio button and 20 for a check box.
        // The control is at least as wide as the column, so short names still give a full-width
        // row.
        const float measured = font.GetTextWidth(name) + (mSingleDevicePerDirection ? 30.0f : 20.0f);
        const float width = std::max(measured, baseWidth);
        // Centres the control in the row and rounds up to a whole unit: a row height of 19 gives
        // (19 - 14) * 0.5 = 2.5, so 3.
        const float top = std::ceil((tree.GetRowHeight() - kRowControlHeight) * 0.5f);
        control->UI_SetLocalRectF({4, top, width - 4, kRowControlHeight});
        const bool enabled = input ? settings.GetInputDeviceEnabled(index) : settings.GetOutputDeviceEnabled(index);
        control->SetValue(enabled ? 1 : 0);
        if (input)
            control->NotifyWhenChanged([this](const ChangedMessage& m) { OnInputDeviceControlChanged(m); });
        else
            control->NotifyWhenChanged([this](const ChangedMessage& m) { OnOutputDeviceControlChanged(m); });
        if (qelui::ui::UI_Node* cell = row->GetCellView(0))
            cell->ChildPushBack(qelui::ui::UI_NodeRef(control.get()));
        control->UI_Show();
        // Widens the column for a long name. In a tree 300 wide, a control of 270 needs 280 and
        // changes nothing; one of 320 sets the column to 330.
        if (treeWidth < width + 10)
            SetColumnWidth(tree, width + 10);
    }

    // Turns a click into writes to the exchange. Check boxes are independent, so one write is
    // enough; in single-device mode the other radio buttons with an entry are switched off as
    // well.
    void DeviceControlChanged(DeviceTree& side, const ChangedMessage& message, bool input)
    {
        IAsioOverWaveSettingsDialogDataExchange& settings = Use(mDataExchange);
        auto write = [&](int32_t index, bool on) {
            if (input)
                settings.SetInputDeviceEnabled(index, on);
            else
                settings.SetOutputDeviceEnabled(index, on);
        };
        qelui::ui::UI_Node* sender = message.GetSender();
        if (!mSingleDevicePerDirection) {
            auto* box = dynamic_cast<UI_Checkbox*>(sender);
            if (!box)
                ThrowConversionError();
            // A box whose row has left view has no entry any more, and its message is dropped
            // without a write.
            if (auto it = side.checkboxToRow.find(box); it != side.checkboxToRow.end())
                write(side.tree->GetRowIndex(it->second.row.get()), box->IsChecked());
            return;
        }
        auto* radio = dynamic_cast<UI_RadioButton*>(sender);
        if (!radio)
            ThrowConversionError();
        auto it = side.radioToRow.find(radio);
        if (it == side.radioToRow.end())
            return;
        const UI_MultiColumnTreeRow* clicked = it->second.row.get();
        // The clicked device is written before the others are switched off. Clicking row 2 of
        // three visible rows writes 2 as on, then 0 and 1 as off, in the map's pointer order and
        // not by index.
        write(side.tree->GetRowIndex(clicked), radio->IsChecked());
        // The toolkit reports no change the program makes, so each button
        // switched off here is written as disabled too.
        for (auto& [row, entry] : side.rowToRadio) {
            if (row == clicked)
                continue;
            entry.control->SetValue(0);
            write(side.tree->GetRowIndex(row), false);
        }
    }

    [[noreturn]] static void ThrowConversionError()
    {
        zereviz::config::ThrowError("$$$/zereviz/utility/Error/InvalidTypeConversion=Invalid type conversion.", 1, 105,
                                    21, true, {}, {}, {}, {});
        // Keeps the [[noreturn]] promise should ThrowError come back; returning from such a
        // function is undefined behaviour.
        throw QDR::NullInterfaceException();
    }

    // Calls go through Use, which throws on an empty reference; the post-close handler takes the
    // raw pointer and leaves the null test to HandlePostClosed.
    QDR::InterfaceRef<IAsioOverWaveSettingsDialogDataExchange> mDataExchange;
    NodeRef<UI_TabContainer> mTabContainer;
    NodeRef<UI_Slider> mBufferSizeSL;
    NodeRef<UI_Checkbox> m32BitRecordingCB, m32BitPlaybackCB;
    NodeRef<UI_TextButton> mDefaultButton;
    NodeRef<UI_StaticText> mSamplesText;
    NodeRef<UI_OutlineBox> mInputEnableDevicesGB, mOutputEnableDevicesGB;
    DeviceTree mInput, mOutput;
    bool mSingleDevicePerDirection = false;
};

// The runners' shared form takes its own reference (some drop it early).
FRW_DIALOG_RUNNER(RunAsioOverWaveSettingsDialog) // NOLINT(performance-unnecessary-value-param)
{
    CheckInputContract(dialogID == kAsioOverWaveSettingsDialogID, "inDialogID == kAsioOverWaveSettingsDialogID",
                       kSource, __LINE__);
    // A null object and one without this interface both give an empty reference, which the next
    // contract reports as an error.
    auto exchange = QueryDataExchange<IAsioOverWaveSettingsDialogDataExchange>(
        dataExchange, IAsioOverWaveSettingsDialogDataExchange::kIID);
    CheckInputContract(exchange.Get_NoThrow() != nullptr, "dataExchange != NULL", kSource, __LINE__);
    // The dialog is built when the script could be loaded; otherwise the runner returns without
    // having called the exchange.
    RunScriptedDialog<AsioOverWaveSettingsDialogImpl>(u"AsioOverWaveSettings.eve", "AsioOverWaveSettings",
                                                      SupplierFor(supplier), parent, exchange);
}

} // namespace Frw::UI
