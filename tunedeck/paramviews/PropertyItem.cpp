/*
 * Implements a tree of reference-counted rows in which every parent holds one reference on each of
 * its children. Lookups walk the tree depth first by id and return 0 when the row was found and 1
 * when it was not, so a caller can stop at the first 0. The state queries give plain defaults,
 * apart from those on visibility and children.
 */
#include "tunedeck/PropertyItem.h"

#include <algorithm>

#include "qelcore/Error.h"

namespace QVT {

namespace {
constexpr const char* kSourceFile = "PropertyItem";
}

uint32_t PropertyItem::QueryInterface(const QDR::IID&, void**) { return 1; }

uint32_t PropertyItem::AddRef() { return ++mRefCount; }

uint32_t PropertyItem::Release()
{
    const uint32_t count = --mRefCount;
    if (count == 0)
        delete this;
    return count;
}

uint32_t PropertyItem::GetID() { return mID; }

uint32_t PropertyItem::FindItem(uint32_t id, PropertyItem** out)
{
    // On success the caller owns a reference. *out must be null or a valid row on entry, as its
    // old reference is released; AddRef comes first in case it is this same row.
    if (id == mID) {
        AddRef();
        if (*out)
            (*out)->Release();
        *out = this;
        return 0;
    }
    for (PropertyItem* child : mChildren)
        if (child->FindItem(id, out) == 0)
            return 0;
    return 1;
}

// With kNoItemID the item goes last; with an id that no direct child has, it goes first.
void PropertyItem::InsertChild(PropertyItem* item, uint32_t afterID)
{
    zereviz::config::CheckInputContract(item != nullptr, "inItem!=NULL", kSourceFile, __LINE__);
    item->AddRef();
    if (afterID == kNoItemID) {
        mChildren.push_back(item);
        return;
    }
    auto it = std::find_if(mChildren.begin(), mChildren.end(),
                           [afterID](PropertyItem* child) { return child->GetID() == afterID; });
    mChildren.insert(it == mChildren.end() ? mChildren.begin() : it + 1, item);
}

float PropertyItem::GetControlRight() { return 0; }
bool PropertyItem::IsGroup() { return false; }
bool PropertyItem::IsExpanded() { return false; }
bool PropertyItem::IsShown() { return mShown; }
bool PropertyItem::IsChecked() { return false; }
bool PropertyItem::IsOptionalGroup() { return false; }
bool PropertyItem::HasChildren() { return !mChildren.empty(); }
void PropertyItem::Show() { mShown = true; }
bool PropertyItem::IsDisabled() { return false; }
void PropertyItem::Hide() { mShown = false; }
void PropertyItem::Draw(paintrig::Paintrig&) {}

PropertyItem::~PropertyItem()
{
    // Last row first: each row's widgets then leave the end of the
    // content view's children.
    for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it)
        (*it)->Release();
}

// Expects *out to be kNoItemID on entry. Among children 10, 20, 30, asking for 20 gives 10. A
// first child has no earlier sibling, so the level above fills in its own: the first child of 30
// gives 20.
uint32_t PropertyItem::GetAnchorID(uint32_t id, uint32_t* out)
{
    if (id == mID)
        return 0;
    for (size_t k = 0; k < mChildren.size(); ++k) {
        if (mChildren[k]->GetAnchorID(id, out) != 0)
            continue;
        // Set deeper down: the nearest earlier sibling was found there.
        if (*out != kNoItemID)
            return 0;
        *out = k > 0 ? mChildren[k - 1]->GetID() : kNoItemID;
        return 0;
    }
    return 1;
}

uint32_t PropertyItem::RemoveItem(uint32_t id)
{
    for (auto it = mChildren.begin(); it != mChildren.end(); ++it) {
        if ((*it)->GetID() == id) {
            PropertyItem* child = *it;
            // Erasing invalidates the iterator, hence the saved pointer and the immediate return.
            mChildren.erase(it);
            child->Release();
            return 0;
        }
        if ((*it)->RemoveItem(id) == 0)
            return 0;
    }
    return 1;
}

} // namespace QVT
