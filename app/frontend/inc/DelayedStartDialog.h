// The delayed-start dialog: the user picks or types how long the queue
// waits before it starts, and may turn the dialog off for later starts.
#pragma once

#include <cstdint>

#include "qelcore/String.h"
#include "qelui/controls/Controls.h"
#include "qelui/ui/Layout.h"

namespace QVT::Frontend {

// The delay a text gives, in milliseconds: leading blanks and tabs, the
// digits (none gives 0), then hours when the next other character is "h" or
// "H", else minutes. Longer delays than 4,294,967,294 ms are held at that:
// the all-ones value means no delay.
uint32_t ParseDelayText(const zereviz::UTF16String& text);

inline constexpr uint32_t kLongestDelay = 4294967294u;

class DelayedStartDialog : public qelui::ui::UI_ArchivedDialog {
public:
    explicit DelayedStartDialog(qelui::ui::UI_Node* parent);
    ~DelayedStartDialog() override;

    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnStartImmediatelyChanged();
    uint32_t GetDelay() const { return mDelayMilliseconds; }

private:
    qelui::ui::NodeRef<qelui::controls::UI_Popup> mTimePopup;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mStartImmediatelyCheckbox;
    uint32_t mDelayMilliseconds = 0;
};

using DelayedStartDialogRef = qelui::ui::NodeRef<DelayedStartDialog>;

} // namespace QVT::Frontend
