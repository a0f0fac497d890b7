// The radio-button group wrapper: one toolkit radio button and one base
// implementation per entry, laid out in two columns.
#include <cmath>

#include "Factories.h"
#include "tunedeck/Exceptions.h"
#include "tunedeck/QVTWindowImpls.h"

namespace QVT {

using qelui::controls::kChangeFinish;
using qelui::controls::UI_InteractiveControlChangedMessage;

// ---- One button ----

QVTRadioButtonWindowImpl::QVTRadioButtonWindowImpl(uint32_t controlID, uint64_t entryID)
    : mEntryID(entryID), mControlID(controlID)
{
    UI_Show(true);
    SetWantsKeyboardFocus(true);
    UI_SetFontSize(kControlFontSize);
    // The control reports each stage of a user's change; OnChange sorts out the stage that counts
    // as a click.
    NotifyWhenChangedInteractively([this](const UI_InteractiveControlChangedMessage& m) { OnChange(m); });
}

void QVTRadioButtonWindowImpl::OnChange(const UI_InteractiveControlChangedMessage& message)
{
    // A button that DropButtons has taken out of the tree has no parent, so a late message from it
    // stops here. Intermediate changes are dropped too, so one click gives one callback.
    if (UI_GetParentNode() == nullptr || message.GetChangeMessage() != kChangeFinish)
        return;
    if (mClick != nullptr)
        mClick(mEntryID, mControlID, true, mClickData);
}

// ---- The group ----

QVTRadioButtonGroupWindowImpl::QVTRadioButtonGroupWindowImpl(uint32_t id, qelui::ui::UI_Node* parent)
    : mID(id), mGroup(new qelui::controls::UI_RadioGroup())
{
    // The fault check stands before mWindow is made and before the parent takes the node, so a
    // throw here leaves nothing of this body to undo.
    detail::CheckConstructionFault();
    // The base implementation wraps the group's own node, so bounds, state and tooltip set through
    // mWindow act on the group itself.
    mWindow = new QVTWindowImpl(this, id);
    const QVTRect zero;
    mWindow->SetBounds(&zero);
    // The parent must not be null. Its child list now holds a counted reference to the group, the
    // one that Release gives up later.
    parent->ChildPushBack(qelui::ui::UI_NodeRef(this));
    UI_Show(true);
    SetWantsKeyboardFocus(true);
}

QVTRadioButtonGroupWindowImpl::~QVTRadioButtonGroupWindowImpl()
{
    mWindow->Release();
    mItems.clear();
    DropButtons();
}

// Empties the button side for the destructor and RemoveAllItems. The wrappers are released first;
// mButtons is cleared last, so its references keep every button valid while it leaves the radio
// group and the child list.
void QVTRadioButtonGroupWindowImpl::DropButtons()
{
    for (QVTWindowImpl* w : mButtonWindows)
        w->Release();
    mButtonWindows.clear();
    for (const auto& button : mButtons) {
        mGroup->RemoveRadio(button.get());
        ChildRemove(button.get());
    }
    mButtons.clear();
}

void* QVTRadioButtonGroupWindowImpl::ReservedB() { return mWindow->GetOSWindow()->UI_GetParentNode(); }

uint32_t QVTRadioButtonGroupWindowImpl::Release()
{
    // The count is copied to a local because removing the group from its parent can destroy this
    // object. At zero the group does not delete itself: it leaves the parent, whose reference kept
    // it alive.
    const uint32_t count = --mRefCount;
    if (count == 0)
        if (qelui::ui::UI_Node* parent = UI_GetParentNode())
            parent->ChildRemove(this);
    return count;
}

uint32_t QVTRadioButtonGroupWindowImpl::SetBounds(const QVTRect* bounds)
{
    if (bounds == nullptr)
        return kResultNullArgument;
    mBounds = *bounds;
    mWindow->SetBounds(bounds);
    Layout();
    return 0;
}

// Places the buttons in cells relative to the group's own corner, filling each row from left to
// right. An empty group returns early, which also keeps the row count from being a zero divisor.
void QVTRadioButtonGroupWindowImpl::Layout()
{
    const size_t n = mButtonWindows.size();
    if (n == 0)
        return;
    // Rounds up, so an odd last button gets a row of its own: 3 buttons make 2 rows, 4 also make
    // 2, 5 make 3.
    const size_t rows = (n + 1) / 2;
    float rowHeight = std::floor((mBounds.bottom - mBounds.top) / static_cast<float>(rows));
    const float columnWidth = std::floor((mBounds.right - mBounds.left) * 0.5f);
    float offset = 0;
    // Tall rows are cut to kRowHeight. The offset is half the spare height of one row, taken
    // before the cut and added once to the whole block, so a single row ends up centred.
    if (rowHeight > kRowHeight) {
        offset = std::floor((rowHeight - kRowHeight) * 0.5f);
        rowHeight = kRowHeight;
    }
    for (size_t i = 0; i < n; ++i) {
        // Two buttons a row.
        const size_t column = i % 2, row = i / 2;
        const float x = std::floor(static_cast<float>(column) * columnWidth);
        const float y = std::floor(static_cast<float>(row) * rowHeight + offset);
        const QVTRect cell{x, y, x + columnWidth, y + rowHeight};
        mButtonWindows[i]->SetBounds(&cell);
    }
}

uint32_t QVTRadioButtonGroupWindowImpl::SetState(uint32_t state)
{
    // Kept as well as passed on, because AddItem gives mState to buttons that are added later.
    mState = state;
    mWindow->SetState(state);
    for (QVTWindowImpl* w : mButtonWindows)
        w->SetState(state);
    return 0;
}

uint32_t QVTRadioButtonGroupWindowImpl::SetMouseCallback(MouseCallback callback, void* context)
{
    mMouse = callback;
    mMouseContext = context;
    mWindow->SetMouseCallback(callback, context);
    // mButtonWindows and mButtons run in step: the same index means the same entry in both, and in
    // mItems too.
    for (size_t i = 0; i < mButtonWindows.size(); ++i) {
        mButtonWindows[i]->SetMouseCallback(callback, context);
        mButtons[i]->SetSecondCallback(&IgnoreClick, this);
    }
    return 0;
}

uint32_t QVTRadioButtonGroupWindowImpl::SetToolTip(const char16_t* text)
{
    // A null text clears the tooltip. The stored copy also serves buttons added later.
    mToolTip = text != nullptr ? text : u"";
    mWindow->SetToolTip(mToolTip.c_str());
    for (QVTWindowImpl* w : mButtonWindows)
        w->SetToolTip(mToolTip.c_str());
    return 0;
}

// Adds one entry to mItems, mButtons and mButtonWindows at the same index, then lays out the group
// again. The text is copied, and ids are not checked for duplicates.
uint32_t QVTRadioButtonGroupWindowImpl::AddItem(const char16_t* text, uint64_t id)
{
    if (text == nullptr)
        return kResultNullArgument;
    auto entry = std::make_unique<PopUpItem>();
    entry->text = text;
    entry->id = id;
    // The entry lives on the heap, so this reference stays good after the pointer moves into the
    // vector.
    PopUpItem& item = *entry;
    mItems.push_back(std::move(entry));

    qelui::ui::NodeRef<QVTRadioButtonWindowImpl> button(new QVTRadioButtonWindowImpl(mID, id));
    mGroup->AddRadio(button.get());
    ChildPushBack(qelui::ui::UI_NodeRef(button));
    button->UI_Show(true);
    button->UI_SetToolTip(mToolTip, kToolTipWidth);
    button->SetClickCallback(&ButtonClicked, this);
    button->SetSecondCallback(&IgnoreClick, this);
    mButtons.push_back(button);

    // The toolkit group already holds the button: its base implementation
    // is not attached again.
    auto* window = new QVTWindowImpl(button.get(), 0);
    mButtonWindows.push_back(window);
    // The wrapper's constructor shows and enables the node, so the group's state has to be applied
    // after it.
    window->SetState(mState);
    if (mMouse != nullptr)
        window->SetMouseCallback(mMouse, mMouseContext);
    if (!mToolTip.empty())
        window->SetToolTip(mToolTip.c_str());

    button->SetText(item.text);
    // A new button can change the row count, as the third one turns 1 row into 2, so all cells are
    // placed again within the same bounds.
    const QVTRect bounds = mBounds;
    SetBounds(&bounds);
    // Sets the new button to off and confirms the chosen one. With no selection, -1 becomes
    // 4294967295, which SetSelectedIndex turns down as out of range, and nothing changes.
    SetSelectedIndex(static_cast<uint32_t>(mSelected));
    return 0;
}

uint32_t QVTRadioButtonGroupWindowImpl::AppendItem(const PopUpItem* item)
{
    if (item == nullptr)
        return kResultNullArgument;
    return AddItem(item->text.c_str(), item->id);
}

PopUpItem* QVTRadioButtonGroupWindowImpl::GetItem(uint32_t index)
{
    // The group keeps ownership. The pointer survives further AddItem calls, since each entry is
    // its own allocation, but not RemoveAllItems.
    return index < mItems.size() ? mItems[index].get() : nullptr;
}

uint32_t QVTRadioButtonGroupWindowImpl::RemoveAllItems()
{
    mItems.clear();
    DropButtons();
    mSelected = -1;
    return 0;
}

// Turns on the button at the index and turns off the others. It does not call mSelection itself;
// ButtonClicked does that for a user's choice.
uint32_t QVTRadioButtonGroupWindowImpl::SetSelectedIndex(uint32_t index)
{
    if (index >= mItems.size())
        return kResultIndexOutOfRange;
    mSelected = index;
    for (size_t i = 0; i < mButtons.size(); ++i)
        mButtons[i]->SetValue(i == index ? 1 : 0);
    return 0;
}

uint32_t QVTRadioButtonGroupWindowImpl::SelectItemByID(uint64_t id)
{
    // The first match wins: with ids 5, 7, 7, asking for 7 selects index 1.
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i]->id == id)
            return SetSelectedIndex(static_cast<uint32_t>(i));
    return kResultNoSuchEntry;
}

uint32_t QVTRadioButtonGroupWindowImpl::SetItemText(uint32_t index, const char16_t* text)
{
    if (index >= mItems.size())
        return kResultIndexOutOfRange;
    if (text == nullptr)
        return kResultNullArgument;
    mItems[index]->text = text;
    mButtons[index]->SetText(mItems[index]->text);
    return 0;
}

const char16_t* QVTRadioButtonGroupWindowImpl::GetItemText(uint32_t index)
{
    // The pointer refers to the entry's own text, so it is good only until that text is set again
    // or the entry is removed.
    return index < mItems.size() ? mItems[index]->text.c_str() : nullptr;
}

PopUpItem* QVTRadioButtonGroupWindowImpl::GetSelectedItem()
{
    // The sign is tested before the cast, as -1 stands for no selection.
    return mSelected >= 0 && static_cast<size_t>(mSelected) < mItems.size() ? mItems[mSelected].get() : nullptr;
}

uint32_t QVTRadioButtonGroupWindowImpl::SetSelectionChangedCallback(ControlCallback callback, void* context)
{
    mSelection = callback;
    mSelectionContext = context;
    return 0;
}

void QVTRadioButtonGroupWindowImpl::ButtonClicked(uint64_t entryID, uint32_t, bool, void* data)
{
    auto* group = static_cast<QVTRadioButtonGroupWindowImpl*>(data);
    // The selection callback may release the group, so a counted reference holds it until this
    // function ends.
    const auto keep = qelui::ui::KeepAlive(group);
    // The selection changes before the callback runs, so the callback already reads the new entry
    // from GetSelectedItem.
    group->SelectItemByID(entryID);
    // Also for the button already on: the user chose it again.
    if (group->mSelection != nullptr)
        group->mSelection(group, group->mSelectionContext);
}

bool QVTRadioButtonGroupWindowImpl::UI_DoMouseEvent(qelui::ui::UI_Node*, const qelui::ui::MouseEvent& event)
{
    if (UI_GetParentNode() == nullptr)
        return true;
    // The mouse callback may release the group, and mWindow with it, so the group is held for the
    // rest of the call.
    const auto keep = qelui::ui::KeepAlive(this);
    if (event.IsAction(qelui::ui::MouseAction::Press)) {
        // Repeated presses without a release between them are reported once. The callback receives
        // the group as its window, not the inner mWindow.
        if (!mPressed) {
            mPressed = true;
            mWindow->CallMouseCallback(kMousePressed, this);
        }
    } else if (event.IsAction(qelui::ui::MouseAction::Release)) {
        mPressed = false;
        mWindow->CallMouseCallback(kMouseReleased, this);
    }
    // Not handled, so the buttons under the pointer still get it.
    return false;
}

bool QVTRadioButtonGroupWindowImpl::UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent&)
{
    // Keys are swallowed only while the group is out of the tree; otherwise they go on unhandled.
    return UI_GetParentNode() == nullptr;
}

uint32_t CreateRadioButtonGroupWindow(QVTRadioButtonGroupWindow** out, uint32_t id, qelui::ui::UI_Node* parent)
{
    return detail::CreateOrThrow<QVTRadioButtonGroupWindowImpl, RadioGroupException>(out, id, parent);
}

} // namespace QVT
