/*
 * Runs the modal dialog that lists a transcoder's targets and lets the user rename, add, duplicate
 * and remove them. Row order has to match target order, because removal turns a row index into a
 * target index. A double-click or F2 reaches the singleton controller, which lays a text edit over
 * the name cell; finishing the edit goes through the row back to the dialog, which renames the
 * target. The controller and the name editor are shared statics, so the constructor wires them to
 * its list and the destructor unhooks them. CreateAudienceDialog builds the dialog and fills it
 * before the caller runs DoModal.
 */
#include <cmath>

#include "QDR/Exceptions.h"
#include "appground/Foundation.h"
#include "qelcore/Localizer.h"
#include "qelui/ui/NodeManager.h"
#include "tunedeck/AudienceDialogs.h"

#include "AudienceDialogSupport.h"
#include "tunedeck/Exceptions.h"
#include "tunedeck/MessageBox.h"
#include "tunedeck/TuneDeck.h"

namespace QVTUI {

using qelui::controls::UI_TextButton;
using qelui::controls::UI_TextEdit;
using qelui::ui::NodeRef;
using qelui::ui::Point;
using qelui::ui::Rect;
using zereviz::UTF16String;
using zereviz::config::Localize;

namespace {

using namespace audience;

// The name editor starts this far right of the row's left edge.
constexpr float kEditorIndent = 17.0f;

// The one name editor, and the depth of its change handling.
NodeRef<UI_TextEdit>& NameEditor()
{
    // Closing the editor only takes it off its parent; this reference stays until the next edit
    // replaces it or the dialog's destructor clears it. Whether an edit is open is therefore told
    // by the parent node, not by a null test.
    static NodeRef<UI_TextEdit> sNameEditor;
    return sNameEditor;
}
// Above zero while OnNameEditChanged runs, so a change message raised from within it is dropped
// instead of starting a second rename.
int sEditNesting = 0;

// Takes the editor off the list and enables the list's scroll view again.
void CloseEditor(zeph::UIMultiTreeList* list)
{
    // A copy of the reference, so the editor stays alive while it is being removed from its
    // parent.
    NodeRef<UI_TextEdit> editor = NameEditor();
    if (editor && editor->UI_GetParentNode() != nullptr)
        editor->UI_GetParentNode()->ChildRemove(editor.get());
    // The dialog's destructor passes null: the editor is then detached and the list is left alone.
    if (list != nullptr) {
        // Undoes the disabling that OnDoubleClick did when it opened the editor.
        if (auto* scroll = list->GetScrollView())
            scroll->UI_SetDisabled(false);
        list->UI_Invalidate();
    }
}

} // namespace

namespace testing {
// The pointer carries no reference, and it can be non-null for an editor that is already closed;
// its parent node tells the difference.
UI_TextEdit* GetNameEditor() { return NameEditor().get(); }
} // namespace testing

// ---- rows -------------------------------------------------------------------------------------

AudienceListData::AudienceListData(zeph::UIMultiTreeListView* view, uint32_t nodeID, QVT::TargetRef target,
                                   UTF16String name, UTF16String bitRateText, zeph::UIMultiTreeList* list)
    : zeph::UIMultiTreeListNode(view, nodeID, false, nullptr), mTarget(std::move(target)), mName(std::move(name)),
      mBitRateText(std::move(bitRateText)), mList(list)
{
}

AudienceListData::~AudienceListData() = default;

void AudienceListData::GetColumnText(int32_t columnID, UTF16String& text) const
{
    // For any other column id the text is left as the caller passed it.
    if (columnID == kNameColumn)
        text = mName;
    else if (columnID == kBitRateColumn)
        text = mBitRateText;
}

// Finish tries the rename and then closes the editor, cancel only closes it, and other change
// messages leave it open.
void AudienceListData::OnNameEditChanged(const qelui::controls::UI_InteractiveControlChangedMessage& message)
{
    NodeRef<UI_TextEdit> editor = NameEditor();
    // Besides nested messages, this drops those that come once the editor has been detached, so a
    // closed editor cannot rename anything.
    if (sEditNesting != 0 || !editor || editor->UI_GetParentNode() == nullptr)
        return;
    ++sEditNesting;
    // The destructor lowers the count on each way out, exceptions included; a count left at one
    // would block all later edits.
    struct Nesting {
        ~Nesting() { --sEditNesting; }
    } nesting;
    // mName and mList are still used after the rename callback has run, so the row holds a
    // reference to itself for the whole call.
    const auto keep = zereviz::utility::RefPtr<AudienceListData>(this);
    if (message.GetChangeMessage() == qelui::controls::kChangeFinish) {
        const UTF16String value = editor->GetValue();
        // An unchanged name makes no call, and mName follows only when the callback accepts.
        // Editing "A" to "B" shows "B" if the rename succeeds; if it returns false the row keeps
        // "A". The editor closes in both cases.
        if (value != mName && mNameChangedCallback && *mNameChangedCallback && (*mNameChangedCallback)(mTarget, value))
            mName = value;
        CloseEditor(mList);
    } else if (message.GetChangeMessage() == qelui::controls::kChangeCancel) {
        CloseEditor(mList);
    }
}

// ---- the controller ------------------------------------------------------------------------------

AudienceListController& AudienceListController::GetInstance()
{
    static AudienceListController sController;
    return sController;
}

void AudienceListController::OnItemClicked(zeph::UIMultiTreeListView*, zeph::UIMultiTreeListNode*) {}

void AudienceListController::OnSelectionChanged(zeph::UIMultiTreeListView*,
                                                const zeph::UIMultiTreeListEntries& selected)
{
    // The pointer is reset when the dialog goes away, and the function inside it may be empty, so
    // both are tested before the call.
    if (mSelectionCallback && *mSelectionCallback)
        (*mSelectionCallback)(!selected.empty());
}

// Reports false only when there is no node or no list. A double-click outside the name cell opens
// no editor, but still goes to the base class and reports true.
bool AudienceListController::OnDoubleClick(uint32_t modifiers, Point point, zeph::UIMultiTreeListNode* node)
{
    if (node == nullptr || mList == nullptr)
        return false;
    zeph::UIMultiTreeListView& view = *mList->GetView();
    auto* row = dynamic_cast<AudienceListData*>(node);
    const Rect rect = view.GetItemRect(*node);
    const float nameWidth = view.GetColumnWidth(kNameColumn);
    // The cell includes its left and top edges but not its right and bottom ones. With left 0 and
    // a name width of 240, x = 0 is a hit and x = 240 already belongs to the next column.
    if (row != nullptr && rect.left <= point.x && point.x < rect.left + nameWidth && rect.top <= point.y &&
        point.y < rect.top + rect.height) {
        NodeRef<UI_TextEdit>& editor = NameEditor();
        // An editor still open from an earlier edit is detached first; once the static is
        // replaced, CloseEditor could no longer find it in the list.
        if (editor && editor->UI_GetParentNode() != nullptr)
            editor->UI_GetParentNode()->ChildRemove(editor.get());
        editor = NodeRef<UI_TextEdit>(new UI_TextEdit("AudienceNameEditor", 0));
        editor->SetAlignment(0);
        editor->UI_Show(true);
        editor->SetWantsKeyboardFocus(true);
        editor->SetValue(row->mName);
        // The callback shares ownership of the row, so a message that arrives after the row has
        // left the list still finds a live object.
        const zereviz::utility::RefPtr<AudienceListData> target(row);
        editor->NotifyWhenChangedInteractively(
            [target](const qelui::controls::UI_InteractiveControlChangedMessage& message) {
                target->OnNameEditChanged(message);
            });
        // The focus once the double-click is done; nothing once the editor
        // has left the list.
        NodeRef<UI_TextEdit> held = editor;
        // The captured reference keeps this editor alive until the queued call runs, even if
        // another edit has replaced it in the static by then.
        QVT::foundation::QVTSharedAsyncExecutor::GetInstance()->CallAsync([held] {
            if (held->UI_GetParentNode() != nullptr)
                held->UI_GainKeyboardFocus();
        });
        qelui::ui::UI_TransformSubView* content = mList->GetContentView();
        const Rect viewed = mList->GetScrollView()->GetViewedContentRectF();
        // The editor runs from the indent to the right edge of the visible part. A row at 0 with
        // 300 visible units gives 17 to 300, a width of 283; with only 10 visible units the
        // difference is -7 and the width is clamped to 0 below.
        const float left = rect.left + kEditorIndent, right = viewed.left + viewed.width;
        // The row's rectangle is in the content view's coordinates, while the editor becomes a
        // child of the list. Going through global coordinates takes the content's current position
        // into account.
        const Point topLeft = mList->UI_GlobalToLocalF(content->UI_LocalToGlobalF(Point{left, rect.top}));
        mList->ChildPushBack(qelui::ui::UI_NodeRef(editor.get()));
        editor->UI_SetLocalRectF(Rect{topLeft.x, topLeft.y, std::max(0.0f, right - left), rect.height});
        // The editor is not a child of the content view and would not move with the rows, so
        // scrolling is disabled until CloseEditor enables it again.
        mList->GetScrollView()->UI_SetDisabled(true);
    }
    UIMultiTreeListController::OnDoubleClick(modifiers, point, node);
    return true;
}

// F2 opens the editor by acting as a double-click on the first selected row; other keys, F2 with a
// modifier, or an empty selection report false.
bool AudienceListController::OnKeyEvent(const qelui::ui::KeyboardEvent& event)
{
    if (event.kind != qelui::ui::kKeyDown || event.code != qelui::ui::KeyboardCode::F2 || event.modifiers != 0 ||
        mList == nullptr)
        return false;
    const zeph::UIMultiTreeListEntries selected = mList->GetTreeControl()->GetSelectedEntries();
    if (selected.empty())
        return false;
    const Rect rect = mList->GetView()->GetItemRect(*selected.front());
    // The point has to pass the name cell test in OnDoubleClick: the left edge counts as inside,
    // and half the height is clear of the top and bottom. A row at top 38 with height 19 is hit at
    // y = 47.5.
    OnDoubleClick(0, Point{rect.left, rect.top + rect.height / 2}, selected.front().get());
    return true;
}

// ---- the dialog --------------------------------------------------------------------------------------

QVTAudienceDialogImpl::QVTAudienceDialogImpl(boost::shared_ptr<QVT::Transcoder> transcoder, qelui::ui::UI_Node* parent)
    : qelui::ui::UI_ArchivedDialog(SupplierOf(parent), GetModuleResourceManager(), "AddRemoveAudience",
                                   u"Audience Dialog", parent, 0, {}, ListFactory()),
      mTranscoder(std::move(transcoder)), mParent(parent)
{
    UI_SetTitle(Localize("$$$/QVTTuneDeck/AudienceDialogTitle=Select @0", {Noun()}));
    // FindNode raises an error when the layout lacks the node or has another type there, so the
    // nodes below are used without null tests.
    NodeRef<UI_TextButton> ok = FindNode<UI_TextButton>(*this, "OK");
    ok->SetText(Localize("$$$/QVTTuneDeck/OK=OK"));
    ok->SetWantsKeyboardFocus(true);
    SetOkButton(ok.get());
    NodeRef<UI_TextButton> add = FindNode<UI_TextButton>(*this, "Add");
    add->SetText(Localize("$$$/QVTTuneDeck/AudienceDialogAdd=Add..."));
    // The button handlers capture the dialog without owning it, so they are valid only while the
    // dialog lives.
    add->NotifyWhenChanged([this](const qelui::controls::ChangedMessage&) { OnAdd(); });
    add->SetWantsKeyboardFocus(true);
    mRemoveButton = FindNode<UI_TextButton>(*this, "Remove");
    mRemoveButton->SetText(Localize("$$$/QVTTuneDeck/AudienceDialogRemove=Remove"));
    mRemoveButton->NotifyWhenChanged([this](const qelui::controls::ChangedMessage&) { OnRemove(); });
    mRemoveButton->SetWantsKeyboardFocus(true);
    mDuplicateButton = FindNode<UI_TextButton>(*this, "Duplicate");
    mDuplicateButton->SetText(Localize("$$$/QVTTuneDeck/AudienceDialogDuplicate=Duplicate"));
    mDuplicateButton->NotifyWhenChanged([this](const qelui::controls::ChangedMessage&) { OnDuplicate(); });
    mDuplicateButton->SetWantsKeyboardFocus(true);
    mAudienceList = FindNode<zeph::UIMultiTreeList>(*this, "AudienceListView");

    // The controller is shared, so from here on it serves this dialog's list, and a dialog built
    // later takes it over.
    AudienceListController& controller = AudienceListController::GetInstance();
    mAudienceList->GetView()->SetController(&controller);
    controller.mList = mAudienceList.get();
    // The callback captures this dialog, which is why the destructor has to reset it.
    controller.mSelectionCallback =
        boost::make_shared<boost::function<void(bool)>>([this](bool selected) { UpdateButtonsForSelection(selected); });
    mAudienceList->GetTreeControl()->SetIsSingleSelect(true);
    // Rows are never reordered: row i shows target i.
    mAudienceList->GetView()->SetDefaultCompareFxn(
        [](const zeph::UIMultiTreeListNode& a, const zeph::UIMultiTreeListNode& b) {
            if (dynamic_cast<const AudienceListData*>(&a) == nullptr ||
                dynamic_cast<const AudienceListData*>(&b) == nullptr)
                qelui::ui::UI_Node::RaiseInvalidTypeConversion();
            // False in both directions makes any two rows equivalent to the sort. OnRemove depends
            // on the resulting order when it uses a row's index to find the target.
            return false;
        });

    // Buttons as wide as their texts; those after a widened one move right.
    float shift = 0;
    bool first = true;
    // The array has to follow the buttons' order from left to right, because the shift is only
    // carried forward to later buttons.
    for (UI_TextButton* button : {add.get(), mDuplicateButton.get(), mRemoveButton.get()}) {
        const float recommended = button->UI_GetRecommendedSize().width;
        Rect frame = button->UI_GetLocalRectF();
        if (first) {
            // The first button keeps its left edge and only grows. A width of 60 with a
            // recommended 70.2 becomes 71, and the shift is 11.
            if (frame.width < recommended) {
                const float width = std::ceil(recommended);
                shift = width - frame.width;
                frame.width = width;
            }
            first = false;
        } else if (frame.width < recommended || std::fabs(shift) > 0.000001f) {
            // The shift at this point comes from the earlier buttons only; this button's own
            // growth is added after its left edge is set.
            frame.left += shift;
            const float width = std::ceil(recommended);
            // A button is never narrowed: when the text needs less than the present width, the
            // frame is only moved.
            if (!(width < frame.width - 0.000001f)) {
                // Only Duplicate passes its growth on, as Remove is the last in the loop. After a
                // shift of 11, Duplicate growing from 80 to 91 makes it 22, and Remove moves by
                // 22.
                if (button == mDuplicateButton.get())
                    shift += width - frame.width;
                frame.width = width;
            }
        }
        button->UI_SetLocalRectF(frame);
    }
}

QVTAudienceDialogImpl::~QVTAudienceDialogImpl()
{
    // The rows carry rename callbacks that capture this dialog, so they are taken out of the list
    // while the dialog still exists.
    if (mAudienceList)
        mAudienceList->GetView()->RemoveItems();
    CloseEditor(nullptr);
    // Releasing the editor also releases its callback, and with it the reference to the row last
    // edited.
    NameEditor() = {};
    AudienceListController& controller = AudienceListController::GetInstance();
    // If another dialog has taken over the shared controller since, its list and callback must
    // stay in place.
    if (controller.mList == mAudienceList.get()) {
        controller.mList = nullptr;
        controller.mSelectionCallback.reset();
    }
    if (mAudienceList)
        mAudienceList->GetView()->SetController(nullptr);
}

// Fills the @0 placeholder in the dialog's texts; it is empty when there is no transcoder or the
// transcoder has no targets.
UTF16String QVTAudienceDialogImpl::Noun() const
{
    auto targets = mTranscoder ? mTranscoder->GetTargets() : nullptr;
    return targets ? targets->GetTargetName() : UTF16String();
}

uint32_t QVTAudienceDialogImpl::DoModal()
{
    RunModal();
    return static_cast<uint32_t>(GetResponse());
}

void QVTAudienceDialogImpl::InitializeDialog()
{
    ShowCursor(2);
    // A destructor puts the cursor back, so this also happens when the set-up below throws.
    struct Restore {
        ~Restore() { ShowCursor(0); }
    } restore;
    if (auto* ok = GetOkButton())
        ok->UI_GainKeyboardFocus();
    mAudienceList->GetView()->UpdateLayout();
    Center();
    // The columns come before the rows, and their widths are computed from the width the list has
    // at this moment.
    SetupColumns();
    RefreshList();
}

void QVTAudienceDialogImpl::SetupColumns()
{
    if (!mTranscoder)
        throw QVT::QVTNullArgumentException();
    auto targets = mTranscoder->GetTargets();
    // Without a multiplexer the list gets no columns; RefreshList makes the same test and adds no
    // rows.
    if (!targets || !targets->HasMultiplexer())
        return;
    AddColumns(*mAudienceList, *targets, 150.0f);
}

void QVTAudienceDialogImpl::RefreshList()
{
    if (!mTranscoder)
        throw QVT::QVTNullArgumentException();
    // The old rows go first, so the early return below leaves an empty list rather than outdated
    // rows.
    mAudienceList->GetView()->RemoveItems();
    auto targets = mTranscoder->GetTargets();
    if (!targets || !targets->HasMultiplexer())
        return;
    const int32_t count = targets->GetTargetCount();
    // Rows are added in target index order. A null target makes AddRow throw, which ends the
    // filling and reaches the caller.
    for (int32_t i = 0; i < count; ++i)
        AddRow(targets->GetTarget(i));
    zeph::UIMultiTreeListNode* root = mAudienceList->GetView()->GetRootEntry();
    // Remove and Duplicate act on a selection, so they are disabled for an empty list; otherwise
    // the first row is selected and both are enabled.
    if (root->CountChildEntries() == 0) {
        mRemoveButton->UI_SetDisabled(true);
        mDuplicateButton->UI_SetDisabled(true);
    } else {
        mAudienceList->GetTreeControl()->SelectEntry(root->GetChildEntry(0), false);
        mRemoveButton->UI_SetDisabled(false);
        mDuplicateButton->UI_SetDisabled(false);
    }
}

AudienceListData* QVTAudienceDialogImpl::AddRow(const QVT::TargetRef& target)
{
    if (!target)
        throw QVT::QVTNullArgumentException();
    auto targets = mTranscoder->GetTargets();
    UTF16String name;
    uint32_t id = 0, bitRate = 0;
    targets->DescribeTarget(target, name, id, bitRate);
    zereviz::utility::RefPtr<AudienceListData> row(new AudienceListData(
        mAudienceList->GetView(), id, target, name, BitRateText(*targets, bitRate), mAudienceList.get()));
    // Links the row's editor to RenameTarget, whose result decides whether the row takes the new
    // name.
    row->mNameChangedCallback = boost::make_shared<AudienceListData::NameChangedCallback>(
        [this](const QVT::TargetRef& t, const UTF16String& n) { return RenameTarget(t, n); });
    mAudienceList->GetView()->InsertItem(zeph::UIMultiTreeListNodePtr(row.get()));
    // The local reference ends with this method, so the returned pointer is good only as long as
    // the list holds the row.
    return row.get();
}

void QVTAudienceDialogImpl::ShowError(const UTF16String& text)
{
    QVTMessageBox(UI_GetDrawSupplier(), this, Localize(kCaption), text, kMessageBoxType_OK, kIcon_Question);
}

// The result tells the row whether to show the new name. Every exception from the rename becomes a
// message and false, so none passes through the editor's change handler.
bool QVTAudienceDialogImpl::RenameTarget(const QVT::TargetRef& target, const UTF16String& name)
{
    // With no target there is nothing to rename, and the row simply accepts the text.
    if (!target)
        return true;
    // The size counts UTF-16 units, so a character outside the basic plane counts as two. A name
    // exactly at the limit is accepted.
    if (name.size() > kMaxTargetNameLength) {
        ShowError(Localize(
            "$$$/QVTTuneDeck/AudienceDialog/AudienceNameMaxLengthExceeded=The given @0 name is too long.", {Noun()}));
        return false;
    }
    try {
        mTranscoder->GetTargets()->RenameTarget(target, name);
        return true;
    } catch (const QVT::QVTMsgIDException& e) {
        ShowError(Localize(e.GetMessageKey()));
    } catch (const QVT::QVTException& e) {
        ShowError(zereviz::utility::UTF8to16(e.what()));
    } catch (...) {
        ShowError(u"Unknown Error");
    }
    return false;
}

void QVTAudienceDialogImpl::UpdateButtonsForSelection(bool selected)
{
    mRemoveButton->UI_SetDisabled(!selected);
    mDuplicateButton->UI_SetDisabled(!selected);
}

// Runs the body of a button handler and turns any exception it throws into an error box. The
// template is defined in this source file, so its users have to be here as well.
template <class Command>
void QVTAudienceDialogImpl::RunCommand(Command command)
{
    // Handlers are tried from top to bottom, so those with a localized key or a ready message
    // stand before the general one, which can only show what().
    try {
        command();
    } catch (const QVT::QVTMsgIDException& e) {
        ShowError(Localize(e.GetMessageKey()));
    } catch (const QVT::QVTMessageException& e) {
        ShowError(e.GetMessage());
    } catch (const QVT::QVTException& e) {
        ShowError(zereviz::utility::UTF8to16(e.what()));
    } catch (...) {
        ShowError(u"Unknown Error");
    }
}

void QVTAudienceDialogImpl::OnAdd()
{
    // An error of the system dialog stays in this handler.
    RunCommand([this] {
        // This reference keeps the system dialog alive until its modal run and the comparison
        // below are over.
        qelui::ui::UI_NodeRef node = CreateSystemAudienceDialog(mTranscoder, this);
        auto* dialog = dynamic_cast<QVTSystemAudiencesDialog*>(node.get());
        if (dialog == nullptr)
            qelui::ui::UI_Node::RaiseInvalidTypeConversion();
        auto targets = mTranscoder->GetTargets();
        const int32_t before = targets ? targets->GetTargetCount() : 0;
        dialog->DoModal();
        const int32_t after = targets ? targets->GetTargetCount() : 0;
        // Whether anything was added is judged by the target count, not by the dialog's response.
        // Going from 3 to 5 rebuilds the list and selects the first row; an unchanged count leaves
        // rows and selection alone.
        if (after > before)
            RefreshList();
    });
}

void QVTAudienceDialogImpl::OnDuplicate()
{
    RunCommand([this] {
        if (!mTranscoder)
            throw QVT::QVTNullArgumentException();
        const zeph::UIMultiTreeListEntries selected = mAudienceList->GetTreeControl()->GetSelectedEntries();
        if (selected.empty())
            return;
        // The list is single-select, so the first entry is the whole selection.
        auto* row = dynamic_cast<AudienceListData*>(selected.front().get());
        if (row == nullptr)
            qelui::ui::UI_Node::RaiseInvalidTypeConversion();
        if (!row->mTarget)
            return;
        auto targets = mTranscoder->GetTargets();
        const UTF16String copy = targets->MakeCopyName(row->mTarget->GetName(), mTranscoder->GetExportParams());
        // The copy's name is checked before anything is duplicated, so a name that is too long
        // leaves targets and list unchanged.
        if (copy.size() > kMaxTargetNameLength) {
            ShowError(Localize("$$$/QVTTuneDeck/AudienceDialog/DuplicateFailedLongAudienceName=Duplicate failed "
                               "because the current @0 name is too long.",
                               {Noun()}));
            return;
        }
        // A null result adds no row. Otherwise one row is added and selected, without rebuilding
        // the list.
        if (QVT::TargetRef duplicate = targets->DuplicateTarget(row->mTarget)) {
            AudienceListData* added = AddRow(duplicate);
            mAudienceList->GetTreeControl()->SelectEntry(added, false);
        }
    });
}

void QVTAudienceDialogImpl::OnRemove()
{
    RunCommand([this] {
        const zeph::UIMultiTreeListEntries selected = mAudienceList->GetTreeControl()->GetSelectedEntries();
        if (selected.empty())
            return;
        // Any answer other than Yes leaves the target in place.
        if (QVTMessageBox(UI_GetDrawSupplier(), this, Localize(kCaption),
                          Localize("$$$/QVTTuneDeck/RemoveAudiencePrompt=Are you sure you want to remove this @0? "
                                   "This cannot be undone.",
                                   {Noun()}),
                          kMessageBoxType_YesNo, kIcon_Warning) != kResponse_Yes)
            return;
        zeph::UIMultiTreeListNode* row = selected.front().get();
        auto targets = mTranscoder->GetTargets();
        const int32_t position = row->GetIndexInParent();
        zeph::UIMultiTreeListNode* root = mAudienceList->GetView()->GetRootEntry();
        // The same index is used for rows and targets, so it has to be inside both counts.
        // Position 2 passes with 3 rows and 3 targets, but returns without a change if there are
        // only 2 targets.
        if (position < 0 || static_cast<size_t>(position) >= root->CountChildEntries() ||
            position >= targets->GetTargetCount())
            return;
        QVT::TargetRef target = targets->GetTarget(position);
        if (!target)
            return;
        // The target goes before its row: if this throws, the row stays and still stands for an
        // existing target.
        targets->RemoveTarget(target);
        // The selection is moved while the row is still in the list, because "next" is relative to
        // it.
        mAudienceList->GetTreeControl()->SelectNext();
        // Holds the row until RemoveItem has returned, so the pointer passed to it cannot go stale
        // during the call.
        const zeph::UIMultiTreeListNodePtr keep(row);
        mAudienceList->GetView()->RemoveItem(row);
        // When no row is selected afterwards, for instance because the list is now empty, Remove
        // and Duplicate are disabled here directly.
        if (mAudienceList->GetTreeControl()->GetSelectedEntries().empty())
            UpdateButtonsForSelection(false);
    });
}

bool QVTAudienceDialogImpl::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    // Without a parent, each mouse event is reported as handled and nothing else happens.
    if (mParent == nullptr)
        return true;
    qelui::ui::UI_Node* root = GetContentView() != nullptr ? GetContentView()->UI_GetChild(0) : nullptr;
    qelui::ui::UI_Node* rootFirst = root != nullptr ? root->UI_GetChild(0) : nullptr;
    if (event.IsAction(qelui::ui::MouseAction::Press) && event.GetButton() == 1) {
        // These nodes are the dialog's background. A press there moves the keyboard focus to the
        // content's first node; a press on any other node is reported as unhandled.
        if (target == this || target == UI_GetChild(0) || (rootFirst != nullptr && target == rootFirst)) {
            if (rootFirst != nullptr)
                rootFirst->UI_GainKeyboardFocus();
            return true;
        }
        return false;
    }
    // A wheel turn with an open editor closes it directly, without the rename step of
    // OnNameEditChanged. The event is used up by this, so the list does not scroll on the same
    // turn.
    if (event.IsAction(qelui::ui::MouseAction::Wheel) && NameEditor() && NameEditor()->UI_GetParentNode() != nullptr) {
        CloseEditor(mAudienceList.get());
        UI_Invalidate();
        return true;
    }
    return false;
}

qelui::ui::UI_NodeRef CreateAudienceDialog(boost::shared_ptr<QVT::Transcoder> transcoder, qelui::ui::UI_Node* parent)
{
    // The reference is taken before InitializeDialog, so the dialog is released if that throws, as
    // it does for a null transcoder.
    NodeRef<QVTAudienceDialogImpl> dialog(new QVTAudienceDialogImpl(std::move(transcoder), parent));
    dialog->InitializeDialog();
    return qelui::ui::UI_NodeRef(dialog.get());
}

} // namespace QVTUI
