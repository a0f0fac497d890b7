// Looking up a named control of a built layout: a missing one or one of
// another kind raises "Invalid type conversion.".
#pragma once

#include <map>
#include <string>

#include "qelui/ui/Node.h"

namespace QVT::Frontend {

template <class T>
qelui::ui::NodeRef<T> RequireNamed(const std::map<std::string, qelui::ui::UI_NodeRef>& named, const std::string& id)
{
    auto it = named.find(id);
    T* node = it == named.end() ? nullptr : dynamic_cast<T*>(it->second.get());
    if (!node)
        qelui::ui::UI_Node::RaiseInvalidTypeConversion();
    return qelui::ui::NodeRef<T>(node);
}

} // namespace QVT::Frontend
