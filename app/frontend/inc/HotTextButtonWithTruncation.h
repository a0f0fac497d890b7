// The toolkit's hot-text button drawn through the toolkit's hot-text
// routine with a truncation mode of its own, so a preset, project or
// output name shortens to its cell. Clicks and focus stay the toolkit's.
#pragma once

#include "qelui/controls/HotText.h"

namespace QVT::Frontend {

class HotTextButtonWithTruncation : public qelui::controls::UI_HotTextButton {
public:
    using UI_HotTextButton::UI_HotTextButton;
    const char* UI_GetClassName() const override { return "HotTextButtonWithTruncation"; }

    // Every creator sets it right after construction.
    void SetTextTruncation(int32_t mode) { mTruncation = mode; }
    int32_t GetTextTruncation() const { return mTruncation; }

    // The label through the hot-text routine (nothing for an empty one),
    // then the node's own drawing.
    void UI_Draw(qelui::paintrig::Paintrig& draw) override;

private:
    int32_t mTruncation = 0;
};

} // namespace QVT::Frontend
