// The pop-up list wrapper: its own entries beside the toolkit's items, the
// selected index, and the selection callback for the user's choices.
#include "Factories.h"
#include "tunedeck/Exceptions.h"
#include "tunedeck/QVTWindowImpls.h"

namespace QVT {

namespace {
// Keeps a list of entries in mItems parallel to the toolkit's pop-up items, so that an index means
// the same entry in both. Adding and removing touch the two lists together, while inserting in the
// middle rebuilds the toolkit's list from mItems. mSelected holds the last known selection, and
// comparing it with the toolkit's index decides whether a change is news for the callback.
constexpr uint32_t kNotFound = 0xFFFFFFFFu;

// The toolkit's own separator item, so the list looks the same whether it
// was built item by item or rebuilt whole.
qelui::controls::PopupItemDescriptor Descriptor(const PopUpItem& item, size_t index)
{
    if (item.isSeparator)
        return {u"-", -1, true, true};
    // The number is the position among all entries, separators included: "A", a separator and "B"
    // get 0, -1 and 2.
    return {item.text, static_cast<int32_t>(index), false, false};
}
} // namespace

QVTPopUpWindowImpl::QVTPopUpWindowImpl(uint32_t id, qelui::ui::UI_Node* parent) : QVTWindowKind(id)
{
    const QVTRect zero;
    mWindow->SetBounds(&zero);
    // Attached before the change notice is registered, since OnControlChanged ignores messages
    // while the window is not attached.
    Attach(parent);
    UI_SetFontSize(kControlFontSize);
    SetWantsKeyboardFocus(true);
    // Every change of the toolkit's value, the program's too: the stored
    // index tells them apart.
    NotifyWhenChanged([this](const qelui::controls::ChangedMessage&) { OnControlChanged(); });
}

QVTPopUpWindowImpl::~QVTPopUpWindowImpl() { mItems.clear(); }

uint32_t QVTPopUpWindowImpl::SetBounds(const QVTRect* bounds)
{
    if (bounds == nullptr)
        return kResultNullArgument;
    return mWindow->SetBounds(bounds);
}

// Adds at the end alone; the item's number is the toolkit's size before the addition, so the first
// one gets 0.
void QVTPopUpWindowImpl::AppendToToolkit(const PopUpItem& item)
{
    if (item.isSeparator)
        UI_Popup::AddSeparator();
    else
        UI_Popup::AddItem(item.text, static_cast<int32_t>(UI_Popup::Size()));
}

// Hands over the complete list in one call, numbering the entries afresh from their places in
// mItems.
void QVTPopUpWindowImpl::RebuildToolkitList()
{
    std::vector<qelui::controls::PopupItemDescriptor> items;
    items.reserve(mItems.size());
    for (size_t i = 0; i < mItems.size(); ++i)
        items.push_back(Descriptor(*mItems[i], i));
    UI_Popup::SetItems(items);
    ++mRebuilds;
}

uint32_t QVTPopUpWindowImpl::AddItem(const char16_t* text, uint64_t id, bool isSeparator)
{
    // A separator may come without text; its stored text then stays empty.
    if (text == nullptr && !isSeparator)
        return kResultNullArgument;
    // Held by pointer, so an entry keeps its address while the vector grows. What GetItem returned
    // therefore stays valid until that entry is removed.
    auto item = std::make_unique<PopUpItem>();
    if (text != nullptr)
        item->text = text;
    item->id = id;
    item->isSeparator = isSeparator;
    AppendToToolkit(*item);
    mItems.push_back(std::move(item));
    return 0;
}

uint32_t QVTPopUpWindowImpl::AppendItem(const PopUpItem* item)
{
    if (item == nullptr)
        return kResultNullArgument;
    // The values are copied into a new entry; the caller keeps its own item.
    return AddItem(item->text.c_str(), item->id, item->isSeparator);
}

uint32_t QVTPopUpWindowImpl::InsertItem(const PopUpItem* item, uint32_t index)
{
    // Stricter than AddItem: an empty text is refused too, unless the entry is a separator.
    if (item == nullptr || (item->text.empty() && !item->isSeparator))
        return kResultNullArgument;
    // With four entries, index 4 or 9 both append, which spares the rebuild.
    if (index >= mItems.size())
        return AppendItem(item);
    mItems.insert(mItems.begin() + index, std::make_unique<PopUpItem>(*item));
    RebuildToolkitList();
    return 0;
}

uint32_t QVTPopUpWindowImpl::RemoveItem(uint32_t index)
{
    if (index >= mItems.size())
        return kResultIndexOutOfRange;
    UI_Popup::DeleteItem(index);
    mItems.erase(mItems.begin() + index);
    return 0;
}

// The pointer is lent: the list goes on owning the entry, and the caller must not delete it.
PopUpItem* QVTPopUpWindowImpl::GetItem(uint32_t index) { return index < mItems.size() ? mItems[index].get() : nullptr; }

uint32_t QVTPopUpWindowImpl::RemoveAllItems()
{
    mItems.clear();
    UI_Popup::DeleteAllItems();
    // -1 stands for no selection, for which GetSelectedItem returns null.
    mSelected = -1;
    return 0;
}

uint32_t QVTPopUpWindowImpl::SetSelectedIndex(uint32_t index)
{
    // The kNotFound that FindItemByText may return is also caught here, so its result can be
    // passed on directly.
    if (index >= mItems.size())
        return kResultIndexOutOfRange;
    // Stored first, so the toolkit's change that follows is known as ours.
    mSelected = index;
    UI_Popup::SetSelectedIndex(static_cast<int32_t>(index));
    return 0;
}

uint32_t QVTPopUpWindowImpl::SelectItemByID(uint32_t id)
{
    // Stored ids have 64 bits and the argument 32, so an entry with id 0x100000001 is not found by
    // 1. Among equal ids the first wins.
    const uint64_t wide = id;
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i]->id == wide)
            return SetSelectedIndex(static_cast<uint32_t>(i));
    return kResultNoSuchEntry;
}

uint32_t QVTPopUpWindowImpl::SetItemText(uint32_t index, const char16_t* text)
{
    if (index >= mItems.size())
        return kResultIndexOutOfRange;
    if (text == nullptr)
        return kResultNullArgument;
    mItems[index]->text = text;
    return 0;
}

const char16_t* QVTPopUpWindowImpl::GetItemText(uint32_t index)
{
    // Points into the stored text, so it is good until that text is changed or the entry removed.
    return index < mItems.size() ? mItems[index]->text.c_str() : nullptr;
}

PopUpItem* QVTPopUpWindowImpl::GetSelectedItem()
{
    // An index past the end also gives null instead of a read beyond the list.
    return mSelected >= 0 && static_cast<size_t>(mSelected) < mItems.size() ? mItems[mSelected].get() : nullptr;
}

uint32_t QVTPopUpWindowImpl::FindItemByText(const char16_t* text)
{
    // A string view cannot be built from null. The search below is exact, case included, and
    // returns the first match.
    if (text == nullptr)
        return kNotFound;
    const std::u16string_view wanted(text);
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i]->text == wanted)
            return static_cast<uint32_t>(i);
    return kNotFound;
}

uint32_t QVTPopUpWindowImpl::SetSelectionChangedCallback(ControlCallback callback, void* context)
{
    mSelection = callback;
    mSelectionContext = context;
    return 0;
}

void QVTPopUpWindowImpl::OnControlChanged()
{
    if (!Attached())
        return;
    const int64_t shown = UI_Popup::GetSelectedIndex();
    // After SetSelectedIndex(2) both sides say 2 and nothing is reported; when the user then picks
    // 3, the indices differ and the callback runs.
    if (shown == mSelected)
        return;
    // Stored before the call, so GetSelectedItem inside the callback gives the new entry.
    mSelected = shown;
    if (mSelection != nullptr)
        mSelection(this, mSelectionContext);
}

bool QVTPopUpWindowImpl::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    return HandleMouse(target, event);
}

bool QVTPopUpWindowImpl::UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) { return HandleKeyboard(event); }

uint32_t CreatePopUpWindow(QVTPopUpWindow** out, uint32_t id, qelui::ui::UI_Node* parent)
{
    // Unlike the other wrappers' factories, a failed construction throws PopupException, after
    // *out has been set to null.
    return detail::CreateOrThrow<QVTPopUpWindowImpl, PopupException>(out, id, parent);
}

} // namespace QVT
