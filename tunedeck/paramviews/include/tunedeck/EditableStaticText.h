// A static text the user edits in place: a click lays a text field with the
// same text over it; when the edit ends the text takes the field's value
// and the field goes a second later.
#pragma once

#include <cstdint>

#include "qelui/controls/Controls.h"

namespace QVTUI {

class EditableStaticText : public qelui::controls::UI_StaticText {
public:
    EditableStaticText();
    const char* UI_GetClassName() const override { return "EditableStaticText"; }

    // A primary press on the enabled control itself starts an edit.
    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    // The control's own timer removes a finished field.
    bool UI_DoTimerNotify(int32_t timerID) override;

    void BeginEdit();
    void OnEditChanged(const qelui::controls::UI_InteractiveControlChangedMessage& message);

    int32_t GetTimerID() const { return mTimerID; }

private:
    int32_t mTimerID;
};

} // namespace QVTUI
