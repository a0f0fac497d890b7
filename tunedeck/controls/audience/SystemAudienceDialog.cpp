/*
 * Runs the modal dialog that offers the predefined targets with a checkbox each, and copies the
 * ticked ones into the transcoder's targets when it closes with a non-zero response. The
 * checkboxes are children of the list's content view rather than of the rows, so they are placed
 * by row index and placed again when the layout changes. A singleton controller handles the space
 * key and the layout messages for the list it currently points to. CreateSystemAudienceDialog
 * builds and fills the dialog; the copying itself waits for the closing callback, which DoModal's
 * run leads to.
 */
#include "QDR/Exceptions.h"
#include "qelcore/Localizer.h"
#include "qelui/ui/NodeManager.h"
#include "tunedeck/AudienceDialogs.h"

#include "AudienceDialogSupport.h"
#include "tunedeck/Exceptions.h"
#include "tunedeck/MessageBox.h"
#include "tunedeck/TuneDeck.h"

namespace QVTUI {

using qelui::controls::UI_Checkbox;
using qelui::controls::UI_TextButton;
using qelui::ui::NodeRef;
using qelui::ui::Rect;
using zereviz::UTF16String;
using zereviz::config::Localize;

namespace {

using namespace audience;

// Works once: the next CreateSystemAudienceDialog clears it and raises an error, and the call
// after that succeeds again.
bool sFailNext = false;

// Returns the rows in their present list order. The pointers carry no reference, so they are good
// only while the list keeps its rows.
std::vector<SysAudienceListData*> Rows(zeph::UIMultiTreeList& list)
{
    std::vector<SysAudienceListData*> rows;
    zeph::UIMultiTreeListNode* root = list.GetView()->GetRootEntry();
    for (size_t i = 0; i < root->CountChildEntries(); ++i) {
        auto* row = dynamic_cast<SysAudienceListData*>(root->GetChildEntry(i));
        if (row == nullptr)
            qelui::ui::UI_Node::RaiseInvalidTypeConversion();
        rows.push_back(row);
    }
    return rows;
}

} // namespace

namespace testing {
void FailNextSystemAudienceDialog() { sFailNext = true; }
} // namespace testing

// ---- rows --------------------------------------------------------------------------------------

SysAudienceListData::SysAudienceListData(zeph::UIMultiTreeList* list, uint32_t rowID, QVT::TargetRef target,
                                         bool ticked, UTF16String name, UTF16String bitRateText)
    : zeph::UIMultiTreeListNode(list->GetView(), rowID, false, nullptr), mTarget(std::move(target)), mTicked(ticked),
      mName(std::move(name)), mBitRateText(std::move(bitRateText)), mList(list)
{
    // AddRow constructs a row before inserting it, so the present count is the index the row is
    // about to get.
    const size_t before = list->GetView()->GetRootEntry()->CountChildEntries();
    mCheckbox = NodeRef<UI_Checkbox>(new UI_Checkbox("SysAudienceTick"));
    mCheckbox->UI_Show(true);
    // The value is set before the handler is attached, so the initial state cannot trigger a
    // selection of a row that is not in the list yet.
    mCheckbox->SetValue(ticked ? 1 : 0);
    // A click on the box updates the row's flag, which OnClosing reads, and selects the row; any
    // value other than 1 counts as not ticked.
    mCheckbox->NotifyWhenChanged([this](const qelui::controls::ChangedMessage&) {
        mTicked = mCheckbox->GetValue() == 1;
        mList->GetTreeControl()->SelectEntry(this, false);
    });
    list->GetContentView()->ChildPushBack(qelui::ui::UI_NodeRef(mCheckbox.get()));
    PlaceCheckbox(before);
}

// The box belongs to the content view and would stay there after its row is gone, so the row
// removes it.
SysAudienceListData::~SysAudienceListData()
{
    if (mCheckbox && mCheckbox->UI_GetParentNode() != nullptr)
        mCheckbox->UI_GetParentNode()->ChildRemove(mCheckbox.get());
}

void SysAudienceListData::PlaceCheckbox(size_t index)
{
    // Each row adds 19 units: index 0 puts the box at y = 4, index 3 at 3 * 19 + 4 = 61.
    mCheckbox->UI_SetLocalRectF(Rect{2, 19.0f * static_cast<float>(index) + 4, 17, 17});
}

void SysAudienceListData::GetColumnText(int32_t columnID, UTF16String& text) const
{
    if (columnID == kNameColumn)
        text = mName;
    else if (columnID == kBitRateColumn)
        text = mBitRateText;
}

// ---- the controller ---------------------------------------------------------------------------------

SysAudienceController& SysAudienceController::GetInstance()
{
    static SysAudienceController sController;
    return sController;
}

void SysAudienceController::OnItemClicked(zeph::UIMultiTreeListView*, zeph::UIMultiTreeListNode*) {}

// Space without modifiers toggles the selected row and is reported as handled even when no list or
// no row is there to toggle; other keys report false.
bool SysAudienceController::OnKeyEvent(const qelui::ui::KeyboardEvent& event)
{
    if (event.kind != qelui::ui::kKeyDown || event.code != qelui::ui::KeyboardCode::Space || event.modifiers != 0)
        return false;
    if (mList != nullptr) {
        const zeph::UIMultiTreeListEntries selected = mList->GetTreeControl()->GetSelectedEntries();
        if (!selected.empty())
            if (auto* row = dynamic_cast<SysAudienceListData*>(selected.front().get())) {
                // The flag changes before the box does, so if setting the box calls its change
                // handler, that handler arrives at the same state.
                row->mTicked = !row->mTicked;
                row->mCheckbox->SetValue(row->mTicked ? 1 : 0);
            }
    }
    return true;
}

void SysAudienceController::ListenToMessage(const zeph::hierarchyview::ColumnStateChangeMessage& message)
{
    // The controller is shared, so messages from a view other than the current list's are ignored,
    // as are other kinds of change.
    if (message.kind != zeph::hierarchyview::kColumnLayoutChanged || mList == nullptr ||
        message.view != mList->GetView())
        return;
    const std::vector<SysAudienceListData*> rows = Rows(*mList);
    // Indices come from the order the rows have now, not from the one they had when they were
    // created.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->PlaceCheckbox(i);
}

// ---- the dialog ------------------------------------------------------------------------------------------

QVTSystemAudienceDialogImpl::QVTSystemAudienceDialogImpl(boost::shared_ptr<QVT::Transcoder> transcoder,
                                                         qelui::ui::UI_Node* parent)
    : qelui::ui::UI_ArchivedDialog(SupplierOf(parent), GetModuleResourceManager(), "SystemAudiences",
                                   u"System Audience Dialog", parent, 0, {}, ListFactory()),
      mTranscoder(std::move(transcoder)), mParent(parent)
{
    auto targets = mTranscoder ? mTranscoder->GetTargets() : nullptr;
    UI_SetTitle(Localize("$$$/QVTTuneDeck/SystemAudienceDlgCaption=System @0",
                         {targets ? targets->GetTargetName() : UTF16String()}));
    mOKButton = FindNode<UI_TextButton>(*this, "OK");
    mOKButton->SetText(Localize("$$$/QVTTuneDeck/OK=OK"));
    mOKButton->SetWantsKeyboardFocus(true);
    NodeRef<UI_TextButton> cancel = FindNode<UI_TextButton>(*this, "Cancel");
    cancel->SetText(Localize("$$$/QVTTuneDeck/Cancel=Cancel"));
    cancel->SetWantsKeyboardFocus(true);
    SetButtons(mOKButton.get(), cancel.get());
    // The ticked targets are copied from this callback, so the rows must still be in the list when
    // it runs.
    SetPostCloseCallback([this](int32_t response) { return OnClosing(response); });
    mSysAudienceList = FindNode<zeph::UIMultiTreeList>(*this, "SysAudienceView");
    mSysAudienceList->GetTreeControl()->SetIsSingleSelect(true);
    SysAudienceController& controller = SysAudienceController::GetInstance();
    mSysAudienceList->GetView()->SetController(&controller);
    controller.mList = mSysAudienceList.get();
    // The controller is attached twice, for input and for layout messages, and the destructor has
    // to undo both.
    mSysAudienceList->GetView()->AddListener(&controller);
}

QVTSystemAudienceDialogImpl::~QVTSystemAudienceDialogImpl()
{
    SysAudienceController& controller = SysAudienceController::GetInstance();
    if (mSysAudienceList) {
        // The listener goes first, so no layout message reaches the controller while the rows are
        // being removed.
        mSysAudienceList->GetView()->RemoveListener(&controller);
        mSysAudienceList->GetView()->SetController(nullptr);
        mSysAudienceList->GetView()->RemoveItems();
    }
    // Cleared only if it still points to this list; another dialog may have taken the controller
    // over.
    if (controller.mList == mSysAudienceList.get())
        controller.mList = nullptr;
}

uint32_t QVTSystemAudienceDialogImpl::DoModal()
{
    RunModal();
    return static_cast<uint32_t>(GetResponse());
}

void QVTSystemAudienceDialogImpl::InitializeDialog()
{
    ShowCursor(2);
    // The cursor is put back on leaving the scope, also when SetupColumns throws for a missing
    // transcoder.
    struct Restore {
        ~Restore() { ShowCursor(0); }
    } restore;
    mOKButton->UI_GainKeyboardFocus();
    Center();
    SetupColumns();
    FillList();
}

void QVTSystemAudienceDialogImpl::SetupColumns()
{
    if (!mTranscoder)
        throw QVT::QVTNullArgumentException();
    auto targets = mTranscoder->GetTargets();
    if (!targets || !targets->HasMultiplexer())
        return;
    audience::AddColumns(*mSysAudienceList, *targets, 15.0f);
}

void QVTSystemAudienceDialogImpl::FillList()
{
    // An error ends the filling but does not keep the dialog from opening. If the third of five
    // predefined targets is null, AddRow throws and the list shows the first two.
    try {
        auto targets = mTranscoder ? mTranscoder->GetTargets() : nullptr;
        if (!targets || !targets->HasMultiplexer())
            return;
        const int32_t count = targets->GetPredefinedTargetCount();
        for (int32_t i = 0; i < count; ++i)
            AddRow(targets->GetPredefinedTarget(i), false);
    } catch (...) {
        // The rows made so far stay.
    }
}

void QVTSystemAudienceDialogImpl::AddRow(const QVT::TargetRef& target, bool ticked)
{
    if (!target)
        throw QVT::QVTNullArgumentException();
    auto targets = mTranscoder->GetTargets();
    UTF16String name;
    uint32_t id = 0, bitRate = 0;
    targets->DescribeTarget(target, name, id, bitRate);
    const UTF16String rate = audience::BitRateText(*targets, bitRate);
    // The row is complete, checkbox included, before it is inserted; its constructor depends on
    // not being counted yet.
    zereviz::utility::RefPtr<SysAudienceListData> row(
        new SysAudienceListData(mSysAudienceList.get(), id, target, ticked, name, rate));
    mSysAudienceList->GetView()->InsertItem(zeph::UIMultiTreeListNodePtr(row.get()));
}

// Returns true after a failure that was shown to the user, and false when the targets were copied
// or there was nothing to do.
bool QVTSystemAudienceDialogImpl::OnClosing(int32_t response)
{
    // A zero response leaves the targets as they are, whatever is ticked.
    if (response == 0)
        return false;
    ShowCursor(2);
    try {
        const std::vector<SysAudienceListData*> rows = Rows(*mSysAudienceList);
        auto targets = mTranscoder->GetTargets();
        if (!targets)
            throw QDR::NullInterfaceException();
        // All ticks are counted before the first copy is made, so exceeding the limit adds none of
        // them.
        int32_t ticked = 0;
        for (const SysAudienceListData* row : rows)
            ticked += row->mTicked ? 1 : 0;
        const int32_t maximum = targets->GetMaximumCount();
        // A maximum of -1 means there is no limit. With a maximum of 8 and 6 targets present, 2
        // ticks give 8 and pass, while 3 give 9 and throw.
        if (maximum != -1 && targets->GetTargetCount() + ticked > maximum)
            throw QVT::MaxTargetExceeded(static_cast<uint32_t>(maximum), targets->GetTargetName());
        // Copies are made in row order, and the predefined target itself stays with its row.
        for (const SysAudienceListData* row : rows)
            if (row->mTicked)
                targets->DuplicateTarget(row->mTarget);
    } catch (const QVT::QVTMessageException& e) {
        // The message box is shown first and the normal cursor comes back after it.
        QVTMessageBox(UI_GetDrawSupplier(), this, Localize(kCaption), e.GetMessage(), kMessageBoxType_OK,
                      kIcon_Question);
        ShowCursor(0);
        return true;
    } catch (const QVT::QVTException& e) {
        QVTMessageBox(UI_GetDrawSupplier(), this, Localize(kCaption), zereviz::utility::UTF8to16(e.what()),
                      kMessageBoxType_OK, kIcon_Question);
        ShowCursor(0);
        return true;
    }
    ShowCursor(0);
    return false;
}

bool QVTSystemAudienceDialogImpl::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    // Without a parent, each mouse event is reported as handled.
    if (mParent == nullptr)
        return true;
    if (event.IsAction(qelui::ui::MouseAction::Press) && event.GetButton() == 1) {
        qelui::ui::UI_Node* root = GetContentView() != nullptr ? GetContentView()->UI_GetChild(0) : nullptr;
        qelui::ui::UI_Node* rootFirst = root != nullptr ? root->UI_GetChild(0) : nullptr;
        // A press on the background moves the keyboard focus to the content's first node;
        // everything else is reported as unhandled.
        if (target == this || target == UI_GetChild(0) || (rootFirst != nullptr && target == rootFirst)) {
            if (rootFirst != nullptr)
                rootFirst->UI_GainKeyboardFocus();
            return true;
        }
    }
    return false;
}

qelui::ui::UI_NodeRef CreateSystemAudienceDialog(boost::shared_ptr<QVT::Transcoder> transcoder,
                                                 qelui::ui::UI_Node* parent)
{
    if (sFailNext) {
        // Cleared before the error is raised, since control does not come back here afterwards.
        sFailNext = false;
        qelui::ui::UI_Node::RaiseInvalidTypeConversion();
    }
    // The reference exists before the set-up starts, so an exception from InitializeDialog
    // releases the half-prepared dialog.
    NodeRef<QVTSystemAudienceDialogImpl> dialog(new QVTSystemAudienceDialogImpl(std::move(transcoder), parent));
    dialog->InitializeDialog();
    return qelui::ui::UI_NodeRef(dialog.get());
}

} // namespace QVTUI
