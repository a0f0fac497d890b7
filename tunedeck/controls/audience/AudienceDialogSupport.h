// What the two audience dialogs share: their caption, the list's columns,
// the cursor, the draw supplier, named nodes of the archived layout and the
// node factory that builds the list.
#pragma once

#include <cstdint>
#include <string>

#include "qelcore/Localizer.h"
#include "qelui/ui/NodeManager.h"
#include "tunedeck/AudienceDialogs.h"

namespace QVTUI::audience {

using qelui::ui::NodeRef;
using zereviz::UTF16String;
using zereviz::config::Localize;

inline constexpr const char* kCaption = "$$$/QVTTuneDeck/GeneralCaption=Tollan Reelmill";
inline constexpr int32_t kNameColumn = 0;
inline constexpr int32_t kBitRateColumn = 1;

// Both dialogs show cursor 2 while they work and go back to 0 afterwards. Without a node manager
// or a resource manager the call does nothing.
inline void ShowCursor(int32_t cursor)
{
    if (auto* manager = qelui::ui::UI_NodeManager::Get(false))
        if (auto* resources = manager->GetResourceManager())
            resources->DisplayCursor(cursor);
}

// Gives a dialog its parent's draw supplier, or a new one when there is no parent or the parent
// has none.
inline paintrig::Ref<paintrig::Supplier> SupplierOf(qelui::ui::UI_Node* parent)
{
    paintrig::Supplier* supplier = parent ? parent->UI_GetDrawSupplier() : nullptr;
    if (supplier == nullptr)
        return paintrig::Make<paintrig::Supplier>();
    // Adopt takes over a count instead of adding one, so the parent's supplier is retained first;
    // otherwise the returned reference would later release a count it never had.
    supplier->Retain();
    return paintrig::Ref<paintrig::Supplier>::Adopt(supplier);
}

template <class T>
NodeRef<T> FindNode(qelui::ui::UI_ArchivedDialog& dialog, const char* id)
{
    auto it = dialog.GetNamedNodes().find(id);
    T* node = it != dialog.GetNamedNodes().end() ? dynamic_cast<T*>(it->second.get()) : nullptr;
    // A missing id and a node of another type end in the same error, so callers never receive a
    // null reference.
    if (node == nullptr)
        qelui::ui::UI_Node::RaiseInvalidTypeConversion();
    return NodeRef<T>(node);
}

inline qelui::ui::UI_NodeBuilder::NodeFactory ListFactory()
{
    return [](const std::string& className, const qelui::ui::LayoutElement& element) {
        return zeph::CreateLayoutNode(className, element);
    };
}

inline UTF16String BitRateText(const QVT::Targets& targets, uint32_t bitRate)
{
    // Follows the same switch as AddColumns: when rates are not shown there is no rate column, and
    // the text is empty.
    if (!targets.ShowsBitRates())
        return {};
    return zereviz::utility::NumberToString(static_cast<int32_t>(bitRate)) + u" " +
           Localize("$$$/QVTTuneDeck/AudienceBitrateUnit=Kbps");
}

// The shared columns of both audience lists.
inline void AddColumns(zeph::UIMultiTreeList& list, const QVT::Targets& targets, float sizeValue)
{
    const float w = list.UI_GetLocalRectF(false).width;
    zeph::UIMultiTreeListView& view = *list.GetView();
    const UTF16String noun = targets.GetTargetName();
    const bool rates = targets.ShowsBitRates();
    // The columns share the list's width: 400 units become 240 for the name and 160 for the rate,
    // or 400 for the name alone.
    view.AddColumn(kNameColumn, rates ? 0.6f * w : w, Localize("$$$/QVTTuneDeck/AudienceColHdr1=Target @0", {noun}), {},
                   sizeValue);
    if (rates)
        view.AddColumn(kBitRateColumn, 0.4f * w, Localize("$$$/QVTTuneDeck/AudienceColHdr2=Media Bit Rate"), {},
                       sizeValue);
    view.SetSortColumn(0);
    view.SetSortDirection(0);
}

} // namespace QVTUI::audience
