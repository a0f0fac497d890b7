// The media link's memory panes: the shared-memory setting with a number
// field, and the balancer's details as static texts. Both are toolkit
// nodes built by code, with natural sizes of their own.
#pragma once

#include "memorybalancer/MemoryBalancer.h"
#include "qelui/controls/Controls.h"
#include "qelui/ui/Dialog.h"

namespace hotlinkui {

class SharedMemoryPrefPane : public qelui::ui::UI_SubView {
public:
    static constexpr float kNaturalWidth = 432;
    static constexpr float kNaturalHeight = 107;

    SharedMemoryPrefPane(qelui::ui::UI_Dialog* dialog, memorybalancer::MemoryBalancerPtr balancer);
    const char* UI_GetClassName() const override { return "SharedMemoryPrefPane"; }

    // Stores the edited value in the balancer.
    void Save();
    qelui::controls::UI_NumberEdit* GetField() const { return mField.get(); }

    // The edited value, in gigabytes; the field's changes land here.
    double mValue = 0;

private:
    qelui::ui::UI_Dialog* mDialog;
    memorybalancer::MemoryBalancerPtr mBalancer;
    qelui::ui::NodeRef<qelui::controls::UI_NumberEdit> mField;
};

class SharedMemoryDetailsPane : public qelui::ui::UI_SubView {
public:
    SharedMemoryDetailsPane(qelui::ui::UI_Dialog* dialog, const memorybalancer::MemoryBalancerPtr& balancer);
    const char* UI_GetClassName() const override { return "SharedMemoryDetailsPane"; }
};

namespace testing {
// Saves of every pref pane so far.
int GetSaveCount();
// The natural size of the next pref panes (the default when not set).
void SetPrefPaneNaturalSize(float width, float height);
void ResetPrefPaneNaturalSize();
} // namespace testing

} // namespace hotlinkui
