// The drawing supplier a dialog or page made over a node draws with.
#pragma once

#include "qelui/paintrig/Paintrig.h"
#include "qelui/ui/Node.h"

namespace QVT::Frontend {

// The node's own supplier (a new reference to it), else a new one of the
// platform's when there is no node or it has none.
inline ::paintrig::Ref<::paintrig::Supplier> SupplierOf(qelui::ui::UI_Node* node)
{
    if (node)
        if (::paintrig::Supplier* supplier = node->UI_GetDrawSupplier()) {
            supplier->Retain();
            return ::paintrig::Ref<::paintrig::Supplier>::Adopt(supplier);
        }
    return qelui::paintrig::NewOSSupplier();
}

} // namespace QVT::Frontend
