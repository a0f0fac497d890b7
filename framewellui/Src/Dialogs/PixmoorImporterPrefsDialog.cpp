// The layered-image importer's settings dialog: the file's layers as rows
// of a check box, the name and a thumbnail, the import mode and the
// dimensions choice. Every change is written to the importer at once.
#include <cmath>
#include <string>
#include <vector>

#include "Dialogs/Runners.h"
#include "framewellui/FramewellUI.h"
#include "pixmoor/PixmoorPrefsDialogDataExchange.h"
#include "qelcore/Localizer.h"
#include "qelui/controls/Controls.h"
#include "qelui/controls/Views.h"
#include "qelui/paintrig/Paintrig.h"
#include "qelui/ui/TextMetrics.h"

namespace Frw::UI {
namespace {

// Shows the importer's layers as check box rows and keeps the importer's mode, selection and
// dimensions choice in step with the controls. SetupView binds the buttons and popups, builds the
// rows and then sizes the window around them. The handlers that change the selection or the mode
// end in ApplyLayerSelection, which stores the selected indices and enables or disables the
// buttons to suit. OK and Cancel only set the cancelled flag and close. A layer is known
// throughout by its index in GetLayers, which is also the index of its check box.
constexpr const char* kSource = "Src/Dialogs/PixmoorImporterPrefsDialog";

using namespace qelui::controls;
using pixmoor::IImporterPixmoorPrefsDialogDataExchange;
using pixmoor::PixmoorLayerEntry;
using qelui::ui::NodeRef;
using qelui::ui::UI_ArrangementView;

using Selection = std::vector<uint32_t>;

// Halves go up on both sides of zero: 10.5 gives 11 and -10.5 gives -10.
float RoundEdge(float x) { return std::floor(x + 0.5f); }

} // namespace

class PixmoorImporterPrefsDialogImpl : public qeleve::UI_Eve {
public:
    PixmoorImporterPrefsDialogImpl(std::string viewName, paintrig::Ref<paintrig::Supplier> supplier,
                                   qelui::ui::UI_Node* parent, QDR::InterfaceRef<QDR::QDRUnknown> requester)
        : UI_Eve(std::move(viewName), std::move(supplier), ParentFor(parent)), mRequester(std::move(requester))
    {
        mLayerData = QueryDataExchange<IImporterPixmoorPrefsDialogDataExchange>(
            mRequester, IImporterPixmoorPrefsDialogDataExchange::kIID);
    }
    ~PixmoorImporterPrefsDialogImpl() override
    {
        // The check boxes before the list that holds their rows.
        mLayerCheckboxes.clear();
    }

    // The order matters. BuildLayerList ends by calling ApplyLayerSelection, which uses the OK,
    // selection and dimensions controls without checking them, so they must be found first. The
    // window is measured last, when the rows are in place.
    void SetupView() override
    {
        auto view = GetView();
        CheckInputContract(view.get() != nullptr, "dialog != NULL", kSource, __LINE__);
        view->UI_SetTitle(
            zereviz::config::Localize("$$$/FramewellUI/ImportLayeredFileDialog/"
                                      "kResFramewellUIImportLayeredFileDialogTitle=Import Layered File: ") +
            Layers().GetFileName());

        mCancelButton = RequireControl<UI_Button>(*this, "cancelButton", "mCancelButton", kSource, __LINE__);
        Bind(*mCancelButton, &PixmoorImporterPrefsDialogImpl::OnCancel);
        mOkButton = RequireControl<UI_Button>(*this, "okButton", "mOkButton", kSource, __LINE__);
        Bind(*mOkButton, &PixmoorImporterPrefsDialogImpl::OnOK);
        mSelectAllButton = RequireControl<UI_Button>(*this, "selectAllButton", "mSelectAllButton", kSource, __LINE__);
        Bind(*mSelectAllButton, &PixmoorImporterPrefsDialogImpl::OnSelectAll);
        mSelectNoneButton =
            RequireControl<UI_Button>(*this, "selectNoneButton", "mSelectNoneButton", kSource, __LINE__);
        Bind(*mSelectNoneButton, &PixmoorImporterPrefsDialogImpl::OnSelectNone);
        mResetSelectionButton =
            RequireControl<UI_Button>(*this, "resetSelectionButton", "mResetSelectionButton", kSource, __LINE__);
        Bind(*mResetSelectionButton, &PixmoorImporterPrefsDialogImpl::OnResetSelection);
        mImportAsPopup = RequireControl<UI_Popup>(*this, "importAs", "mImportAsPopup", kSource, __LINE__);
        Bind(*mImportAsPopup, &PixmoorImporterPrefsDialogImpl::OnImportAsChanged);
        // The popup's value is the importer's mode number itself; OnImportAsChanged passes it back
        // unconverted.
        mImportAsPopup->SetValue(int32_t(Layers().GetImportAs()));
        mDimensionsPopup = RequireControl<UI_Popup>(*this, "dimensions", "mDimensionsPopup", kSource, __LINE__);
        Bind(*mDimensionsPopup, &PixmoorImporterPrefsDialogImpl::OnDimensionsChanged);
        mDimensionsPopup->SetValue(Layers().GetDimensionsChoice() ? 1 : 0);

        BuildLayerList();

        if (auto root = GetUINodePtr("rootArrangement")) {
            qelui::ui::DynamicGroup::InvalidateAll(*root);
            const qelui::ui::Size best = qelui::ui::DynamicGroup::BestSize(*root);
            const qelui::ui::Rect frame = view->UI_GetLocalRectF(true);
            const float left = RoundEdge(frame.left), top = RoundEdge(frame.top);
            // Edges are rounded, not the width, so both sides land on whole units. A left of 10.4
            // and a full width of 300.3 give edges 10 and 311, and so a width of 301.
            const float right = RoundEdge(frame.left + best.width + 2 * qelui::ui::kWindowFrameWidth + 10);
            const float bottom = RoundEdge(frame.top + best.height + qelui::ui::kWindowCaptionHeight + 10);
            view->UI_SetLocalRectF({left, top, right - left, bottom - top});
            if (qelui::ui::UI_SubView* content = view->GetContentView())
                content->UI_SetLocalRectF({0, 0, right - left, bottom - top});
            view->SetMinimumSize(best);
        }
    }

    void SetupPostCloseCallback() override
    {
        // The interface pointer is read when the callback runs, not when it is installed, so the
        // dialog must still exist then.
        InstallPostClosed(*this,
                          [this](int32_t& response) { return HandlePostClosed(mLayerData.Get_NoThrow(), response); });
    }

    void OnOK()
    {
        Layers().SetCancelled(false);
        GetView()->PostClose();
    }
    void OnCancel()
    {
        // Mode, selection and dimensions were written as they changed and are not put back here;
        // the flag is all that marks the run as cancelled.
        Layers().SetCancelled(true);
        GetView()->PostClose();
    }

    // Rebuilds the whole selection from the boxes instead of patching the old one. With boxes 0
    // and 2 ticked out of three it gives {0, 2}. The indices always come out ascending, which the
    // comparison with mInitialSelection relies on.
    void OnLayerCheckboxChanged()
    {
        Selection selection;
        for (size_t i = 0; i < mLayerCheckboxes.size(); ++i)
            if (mLayerCheckboxes[i]->IsChecked())
                selection.push_back(uint32_t(i));
        ApplyLayerSelection(selection);
    }
    void OnSelectAll()
    {
        Selection selection;
        for (size_t i = 0; i < mLayerCheckboxes.size(); ++i) {
            mLayerCheckboxes[i]->SetValue(1);
            selection.push_back(uint32_t(i));
        }
        // The full list is passed once more at the end, so the result does not depend on whether
        // SetValue reports a change.
        ApplyLayerSelection(selection);
    }
    void OnSelectNone()
    {
        for (auto& box : mLayerCheckboxes)
            box->SetValue(0);
        ApplyLayerSelection({});
    }
    // Clears every box before ticking the initial ones, so no later choice survives. An index
    // without a check box ticks nothing. BuildLayerList also uses this to set the first state.
    void OnResetSelection()
    {
        for (auto& box : mLayerCheckboxes)
            box->SetValue(0);
        for (uint32_t index : mInitialSelection)
            if (index < mLayerCheckboxes.size())
                mLayerCheckboxes[index]->SetValue(1);
        ApplyLayerSelection(mInitialSelection);
    }
    void OnImportAsChanged()
    {
        const int32_t mode = mImportAsPopup->GetValue();
        // Stored before ApplyLayerSelection runs, since that method asks the importer for the
        // mode.
        Layers().SetImportAs(uint32_t(mode));
        if (mLayerList)
            mLayerList->UI_SetEnabled(mode != 0);
        // A copy, so the list given to SetSelectedLayers cannot be the importer's own storage. The
        // selection itself is unchanged; it is applied again because the button states depend on
        // the mode.
        const Selection current = Layers().GetSelectedLayers();
        ApplyLayerSelection(current);
    }
    void OnDimensionsChanged() { Layers().SetDimensionsChoice(mDimensionsPopup->GetValue() != 0); }

    // Stores the selection, then derives each button's state from the mode and the number of
    // selected layers. In mode 0 layers are not chosen, so the three selection buttons are off and
    // OK needs no selection.
    void ApplyLayerSelection(const Selection& selection)
    {
        IImporterPixmoorPrefsDialogDataExchange& layers = Layers();
        layers.SetSelectedLayers(selection);
        const uint32_t mode = layers.GetImportAs();
        const size_t n = selection.size();
        // Any mode but 0 needs at least one layer.
        mOkButton->UI_SetEnabled(!(mode != 0 && n == 0));
        // Mode 1 offers the dimensions choice for exactly one layer; with two it is off. Modes
        // above 1 offer it whatever the count.
        mDimensionsPopup->UI_SetEnabled(!(mode == 0 || (mode == 1 && n != 1)));
        // Compares counts only, so it expects the selection to hold no duplicates.
        mSelectAllButton->UI_SetEnabled(!(mode == 0 || n == mLayerCheckboxes.size()));
        mSelectNoneButton->UI_SetEnabled(!(mode == 0 || n == 0));
        // Vector equality also compares order: {2, 0} would not equal {0, 2}.
        mResetSelectionButton->UI_SetEnabled(!(mode == 0 || selection == mInitialSelection));
    }

private:
    IImporterPixmoorPrefsDialogDataExchange& Layers() const { return Use(mLayerData); }

    // Drops the change message and calls a plain member function. The callback holds this unowned,
    // so the dialog must outlive any notification.
    template <class Control>
    void Bind(Control& control, void (PixmoorImporterPrefsDialogImpl::*handler)())
    {
        control.NotifyWhenChanged([this, handler](const ChangedMessage&) { (this->*handler)(); });
    }

    // Goes over the layers twice: first for the largest thumbnail width and height, then to build
    // the rows. Every row reserves that largest size, so the thumbnail columns match.
    void BuildLayerList()
    {
        mLayerList = GetControl<UI_ListBox>(*this, "layerSelection");
        // Without the list control there are no check boxes, and mInitialSelection stays empty.
        if (!mLayerList)
            return;
        IImporterPixmoorPrefsDialogDataExchange& layers = Layers();
        const std::vector<PixmoorLayerEntry>& entries = layers.GetLayers();
        const uint32_t bytesPerPixel = layers.GetLayerOption();
        uint32_t thumbWidth = 0, thumbHeight = 0;
        for (const PixmoorLayerEntry& e : entries) {
            // Width and height are taken separately: thumbnails of 40x30 and 30x40 give a 40x40
            // box.
            thumbWidth = std::max(thumbWidth, e.thumbnailWidth);
            thumbHeight = std::max(thumbHeight, e.thumbnailHeight);
        }
        const float listWidth = mLayerList->UI_GetLocalRectF(true).width;
        for (const PixmoorLayerEntry& entry : entries) {
            UI_ListBoxItemPtr item(new UI_ListBoxItem());
            // The row itself cannot be selected; a layer is chosen through its check box alone.
            item->SetSelectable(false);

            NodeRef<UI_ArrangementView> row(new UI_ArrangementView({}, UI_ArrangementView::kColumn));
            row->SetInsets({5, 5, 2, 2});
            NodeRef<UI_ArrangementView> content(new UI_ArrangementView({}, UI_ArrangementView::kRow));
            content->SetSpacing(10);
            NodeRef<UI_Divider> divider(new UI_Divider());
            divider->UI_SetLocalRectF({0, 0, 2, 2});
            // The flag is added to the binding the divider already has, so its other bindings are
            // kept.
            divider->UI_SetLayoutBinding(divider->UI_GetLayoutBinding() | qelui::ui::kBindStretchWidth);

            NodeRef<UI_Checkbox> box(new UI_Checkbox());
            box->UI_SetLocalRectF({0, 0, 14, 14});
            Bind(*box, &PixmoorImporterPrefsDialogImpl::OnLayerCheckboxChanged);
            mLayerCheckboxes.push_back(box);

            NodeRef<UI_StaticText> name(new UI_StaticText({}, entry.name));
            name->UI_SetLayoutBinding(name->UI_GetLayoutBinding() | qelui::ui::kBindStretchWidth);
            // The name is measured in its own font size to give the text a width. The height is
            // rounded up so that no part of a line is cut: 11.2 + 2.9 gives 15.
            const paintrig::Font font(qelui::ui::GetFontName(0), name->UI_GetFontSize(), u"");
            name->UI_SetLocalRectF(
                {0, 0, font.GetTextWidth(entry.name), std::ceil(font.GetAscent() + font.GetDescent())});

            NodeRef<qelui::ui::UI_SubView> thumbnailBox(new qelui::ui::UI_SubView());
            thumbnailBox->UI_SetLocalRectF({0, 0, float(thumbWidth), float(thumbHeight)});
            NodeRef<UI_StaticImage> image(new UI_StaticImage());
            image->UI_SetLocalRectF({0, 0, float(entry.thumbnailWidth), float(entry.thumbnailHeight)});
            // Centres a thumbnail smaller than the shared box instead of stretching it.
            image->UI_SetLayoutBinding(qelui::ui::kBindCentreHorizontally | qelui::ui::kBindCentreVertically);
            UI_ListBox* list = mLayerList.get();
            // The picture is made when the image asks for it, not while the rows are built. The
            // entry is captured by value, but its thumbnailPixels is still a pointer, so the pixel
            // buffer must live as long as the image may ask. The list is captured as a plain
            // pointer, since it holds the row this callback belongs to.
            image->SetPictureSupply([this, list, entry, bytesPerPixel](UI_StaticImage&) {
                return ThumbnailImage(list, entry, bytesPerPixel);
            });
            thumbnailBox->ChildPushBack(qelui::ui::UI_NodeRef(image.get()));

            content->ChildPushBack(qelui::ui::UI_NodeRef(box.get()));
            content->ChildPushBack(qelui::ui::UI_NodeRef(name.get()));
            content->ChildPushBack(qelui::ui::UI_NodeRef(thumbnailBox.get()));
            row->ChildPushBack(qelui::ui::UI_NodeRef(content.get()));
            row->ChildPushBack(qelui::ui::UI_NodeRef(divider.get()));
            // The content gets its size first, because the row's best height is worked out from
            // what it contains.
            content->UI_SetLocalRectF({0, 0, listWidth, content->UI_GetBestSize().height});
            row->UI_SetLocalRectF({0, 0, listWidth, row->UI_GetBestSize().height});
            item->SetRow(qelui::ui::UI_NodeRef(row.get()));
            // The last entry ends on top; check box i stays entry i.
            mLayerList->InsertItem(item, 0);
        }
        // Taken before OnResetSelection, which ticks these layers and sets the buttons for the
        // first time.
        mInitialSelection = layers.GetSelectedLayers();
        if (layers.GetImportAs() == 0)
            mLayerList->UI_SetEnabled(false);
        OnResetSelection();
    }

    // The thumbnail's last buffer row is its top row: the image walks the
    // buffer backwards from there.
    paintrig::Ref<paintrig::Image> ThumbnailImage(UI_ListBox* list, const PixmoorLayerEntry& entry,
                                                  uint32_t bytesPerPixel) const
    {
        // A height of 0 must stop here: the last row's offset would be negative and point before
        // the buffer.
        if (!entry.thumbnailPixels || entry.thumbnailWidth == 0 || entry.thumbnailHeight == 0)
            return {};
        // The list's own draw supplier comes first and the dialog's is the fallback; with neither
        // there is no image.
        paintrig::Supplier* supplier = list->UI_GetDrawSupplier();
        if (!supplier)
            supplier = GetDrawSupplier();
        if (!supplier)
            return {};
        // Widened to 64 bits before multiplying, so large sizes do not overflow. A 40x30 thumbnail
        // at 4 bytes a pixel has 160-byte rows; its last row starts at 4640 and the image steps by
        // -160.
        const int64_t rowBytes = int64_t(entry.thumbnailWidth) * bytesPerPixel;
        const uint8_t* lastRow = entry.thumbnailPixels + rowBytes * (int64_t(entry.thumbnailHeight) - 1);
        return supplier->NewImage(int32_t(entry.thumbnailWidth), int32_t(entry.thumbnailHeight), -int32_t(rowBytes),
                                  paintrig::kPixelLayoutBGRA32, lastRow);
    }

    QDR::InterfaceRef<QDR::QDRUnknown> mRequester;
    QDR::InterfaceRef<IImporterPixmoorPrefsDialogDataExchange> mLayerData;
    NodeRef<UI_Button> mOkButton, mCancelButton, mSelectAllButton, mSelectNoneButton, mResetSelectionButton;
    NodeRef<UI_Popup> mImportAsPopup, mDimensionsPopup;
    // May be empty, unlike the required buttons and popups, so code that uses it checks first.
    NodeRef<UI_ListBox> mLayerList;
    // The selection found when the rows were built. It does not change afterwards: Reset returns
    // to it, and the Reset button is off while the current selection equals it.
    Selection mInitialSelection;
    // Box i belongs to layer i, though the rows are shown in reverse order. Adding or removing a
    // box out of step would select the wrong layers.
    std::vector<NodeRef<UI_Checkbox>> mLayerCheckboxes;
};

FRW_DIALOG_RUNNER(RunPixmoorImporterPrefsDialog)
{
    // Checked before any dialog object is made.
    CheckInputContract(dialogID == kPixmoorImporterPrefsDialogID, "inDialogID == kPixmoorImporterPrefsDialogID",
                       kSource, __LINE__);
    // The class asks for its interface itself.
    RunScriptedDialog<PixmoorImporterPrefsDialogImpl>(u"PixmoorImporterPrefs.eve", "PixmoorImporterPrefs",
                                                      SupplierFor(supplier), parent, dataExchange);
}

} // namespace Frw::UI
