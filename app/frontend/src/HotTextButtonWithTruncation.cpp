#include "HotTextButtonWithTruncation.h"

namespace QVT::Frontend {

void HotTextButtonWithTruncation::UI_Draw(qelui::paintrig::Paintrig& draw)
{
    const zereviz::UTF16String& label = GetText();
    if (!label.empty())
        qelui::controls::UI_HotText::Draw(draw, label, UI_GetLocalRectF(false), UI_GetFontSize(), mTruncation,
                                          qelui::controls::kAlignLeft);
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): the button's own draw would lay the text again, untruncated
    qelui::ui::UI_Node::UI_Draw(draw);
}

} // namespace QVT::Frontend
