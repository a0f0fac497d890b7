// Undoable changes gathered in numbered parts (one compound action per
// part, numbered by the caller, e.g. by parameter) and combined, in part
// order and without the empty parts, into one step.
#pragma once

#include <vector>

#include "BE/Action.h"

namespace Zq {

class __attribute__((visibility("default"))) MultiCompoundAction {
public:
    MultiCompoundAction() = default;
    MultiCompoundAction(const MultiCompoundAction&) = delete;
    MultiCompoundAction& operator=(const MultiCompoundAction&) = delete;
    virtual ~MultiCompoundAction() = default;

    // Adds the action to part `index`, making the parts up to it.
    void AppendAction(unsigned int index, QDR::InterfaceRef<BE::IAction> action);
    unsigned int GetCount() const { return unsigned(mParts.size()); }
    // The part, or a new empty compound action (not stored) past the end.
    QDR::InterfaceRef<BE::ICompoundAction> GetCompoundAction(unsigned int index) const;
    // The non-empty parts in order; they stay shared with this object.
    QDR::InterfaceRef<BE::ICompoundAction> GetCombinedCompoundAction() const;
    // Every part becomes empty; the count stays.
    void Clear();

private:
    std::vector<QDR::InterfaceRef<BE::ICompoundAction>> mParts;
};

} // namespace Zq
