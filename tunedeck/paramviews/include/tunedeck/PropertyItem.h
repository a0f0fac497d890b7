// One row of a parameter view's tree: a small counted node with an
// identifier, ordered child rows, a shown flag and an indentation level.
// Widget rows and group rows derive from it; the list view lays rows out,
// shows, hides, enables and draws them through these slots. UI thread only:
// the count is a plain counter.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tunedeck/IVUnknown.h"
#include "tunedeck/TuneDeck.h"

namespace paintrig {
class Paintrig;
}

namespace QVT {

inline constexpr uint32_t kNoItemID = 0xFFFFFFFF;

class TUNEDECK_EXPORT PropertyItem : public IVUnknown {
public:
    PropertyItem() = default;
    PropertyItem(const PropertyItem&) = delete;
    PropertyItem& operator=(const PropertyItem&) = delete;

    // Answers 1 for every request; `out` is left alone.
    uint32_t QueryInterface(const QDR::IID& iid, void** out) override;
    uint32_t AddRef() override;
    // At 0 the row destroys itself.
    uint32_t Release() override;

    // ---- slots, in order ----
    // 0 widget rows, 2 group rows, 3 constrained group rows.
    virtual uint32_t GetKind() = 0;
    virtual float GetLabelWidth() = 0;
    virtual void SetLabelWidth(float width) = 0;
    virtual uint32_t GetID();
    // 0 with a new reference in *out (its old one released), 1 when the
    // subtree holds no row `id`.
    virtual uint32_t FindItem(uint32_t id, PropertyItem** out);
    // After the direct child `afterID`; kNoItemID appends, an unknown
    // identifier puts the row first. The row takes its own reference.
    virtual void InsertChild(PropertyItem* item, uint32_t afterID);
    virtual void Layout(uint32_t level, float top, float width) = 0;
    virtual float GetHeight() = 0;
    virtual float GetControlRight();
    virtual bool IsGroup();
    virtual bool IsExpanded();
    virtual bool IsShown();
    virtual bool IsChecked();
    virtual bool IsOptionalGroup();
    virtual bool HasChildren();
    virtual void Show();
    virtual bool IsDisabled();
    virtual void Hide();
    virtual void Enable() = 0;
    virtual void Disable() = 0;
    virtual void Draw(paintrig::Paintrig& draw);
    // Releases every child.
    ~PropertyItem() override;

    // On a root row: 0 when the row `id` is in the root's subtree, with
    // *out (kNoItemID from the caller) set to the identifier the row
    // stands after; 1 otherwise.
    uint32_t GetAnchorID(uint32_t id, uint32_t* out);
    // On a root row: removes the descendant `id` (never the root itself);
    // 0 when removed, 1 when there is none.
    uint32_t RemoveItem(uint32_t id);

    void SetID(uint32_t id) { mID = id; }
    uint32_t GetLevel() const { return mLevel; }
    const std::vector<PropertyItem*>& GetChildren() const { return mChildren; }

protected:
    bool mShown = false;
    std::vector<PropertyItem*> mChildren;
    uint32_t mID = kNoItemID;
    uint32_t mRefCount = 0;
    uint32_t mLevel = 0;
};

inline void intrusive_ptr_add_ref(PropertyItem* item) { item->AddRef(); }
inline void intrusive_ptr_release(PropertyItem* item) { item->Release(); }
using PropertyItemRef = boost::intrusive_ptr<PropertyItem>;

} // namespace QVT
