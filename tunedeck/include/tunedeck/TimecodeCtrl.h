// The time-code bar's current-time field: a hot-text number holding a frame
// count, shown as timecode. Drags, steps and typed entries (absolute, or
// relative with "+" and "-") change it; it tells its bar on the bar's own
// station and the dialog when a change finishes.
#pragma once

#include "QDR/Message.h"
#include "QDR/Station.h"
#include "qelmediatypes/Timecode.h"
#include "qelui/controls/HotText.h"

namespace QVTUI {

// The control's value changed (on the bar's own station).
class TimecodeChanged : public QDR::MessageImpl<TimecodeChanged> {
public:
    TimecodeChanged() = default;
};

inline constexpr float kTimecodeFontSize = 18;

class TimecodeCtrl : public qelui::controls::UI_HotTextNumber {
public:
    TimecodeCtrl(QDR::StationID ownStation, QDR::StationID dialogStation);
    const char* UI_GetClassName() const override { return "TimecodeCtrl"; }

    void BeginInPlaceEdit() override;
    void TextEditChanged(const qelui::controls::UI_InteractiveControlChangedMessage& message) override;
    void UpdateStringFromValue() override;
    void UpdateValueFromEdit() override;
    void UpdateEditFromValue() override;

    // Brings the timecode to the value; with `notify` redraws and tells the
    // bar. Does nothing while the control is busy setting up an editor.
    void UpdateTimecode(bool notify);
    QDR::Timecode& GetTimecode() { return mTimecode; }
    const QDR::Timecode& GetTimecode() const { return mTimecode; }

private:
    void OnInteractiveChange(const qelui::controls::UI_InteractiveControlChangedMessage& message);
    void BroadcastTime();

    QDR::Timecode mTimecode;
    QDR::StationID mOwnStation;
    QDR::StationID mDialogStation;
};

// The editor laid over the control while the user types: keys Up and Down
// and the wheel step its time within the bounds it was made with.
class TimecodeTextEdit : public qelui::controls::UI_TextEdit {
public:
    TimecodeTextEdit(const QDR::Timecode& timecode, double value, double minimum, double maximum);
    const char* UI_GetClassName() const override { return "TimecodeTextEdit"; }
    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    bool UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) override;
    void Step(double delta);
    double GetStepValue() const { return mValue; }

private:
    QDR::Timecode mTimecode;
    double mValue, mMinimum, mMaximum;
};

} // namespace QVTUI
