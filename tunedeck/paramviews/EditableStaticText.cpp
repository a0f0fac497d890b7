/*
 * Shows a text that turns into an edit field when pressed. The press lays a text field over the
 * control as its child; when the edit ends, the field's text is copied back, the field is hidden
 * and a timer is started that later deletes it. There is at most one field at a time, and starting
 * a new edit clears out a hidden one first.
 */
#include "tunedeck/EditableStaticText.h"

#include <memory>

#include "qelui/ui/NodeManager.h"

namespace QVTUI {

using qelui::controls::UI_InteractiveControlChangedMessage;
using qelui::controls::UI_TextEdit;

namespace {
// The finished field stays this long, so it is never freed inside its own
// notification.
constexpr double kFieldRemovalDelay = 1.0;

void DeleteChildren(qelui::ui::UI_Node& node)
{
    while (node.UI_GetChildCount() > 0)
        node.ChildRemove(node.UI_GetChild(node.UI_GetChildCount() - 1));
}
} // namespace

EditableStaticText::EditableStaticText() : mTimerID(qelui::ui::UI_NodeManager::Get(false)->GetUniqueTimerID()) {}

bool EditableStaticText::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    // Only a press of button 1 on the control itself counts, so presses inside the open field are
    // left to the field.
    if (target != this || IsDisabled() || !event.IsAction(qelui::ui::MouseAction::Press) || event.GetButton() != 1)
        return false;
    BeginEdit();
    return true;
}

bool EditableStaticText::UI_DoTimerNotify(int32_t timerID)
{
    if (timerID != mTimerID)
        return false;
    if (UI_GetChildCount() > 0) {
        UI_RemoveTimer(mTimerID);
        DeleteChildren(*this);
    }
    return true;
}

void EditableStaticText::BeginEdit()
{
    // A hidden field from the last edit may still be waiting for its timer. The timer has to go as
    // well, or it would fire during the new edit and delete the new field.
    if (UI_GetChildCount() > 0) {
        UI_RemoveTimer(mTimerID);
        DeleteChildren(*this);
    }
    qelui::ui::NodeRef<UI_TextEdit> field(new UI_TextEdit({}, 0));
    field->SetAlignment(qelui::controls::kAlignLeft);
    field->UI_Show(true);
    field->UI_SetLocalRectF(UI_GetLocalRectF(false));
    field->SetValue(GetValue());
    field->SetWantsKeyboardFocus(true);
    ChildPushBack(qelui::ui::UI_NodeRef(field.get()));
    field->UI_GainKeyboardFocus();
    // Attached last, so that setting the first value and gaining focus do not reach OnEditChanged.
    field->NotifyWhenChangedInteractively(std::make_shared<UI_TextEdit::InteractiveHandler>(
        [this](const UI_InteractiveControlChangedMessage& message) { OnEditChanged(message); }));
}

void EditableStaticText::OnEditChanged(const UI_InteractiveControlChangedMessage& message)
{
    const int32_t kind = message.GetChangeMessage();
    // Changes while the user is still typing are ignored; only the end of the edit matters.
    if (kind != qelui::controls::kChangeFinish && kind != qelui::controls::kChangeCancel)
        return;
    auto* field = dynamic_cast<UI_TextEdit*>(message.GetSender());
    if (field == nullptr)
        qelui::ui::UI_Node::RaiseInvalidTypeConversion();
    // An emptied field is ignored and the old text stays.
    if (!field->GetValue().empty())
        SetValue(field->GetValue());
    field->UI_Show(false);
    UI_InstallTimer(kFieldRemovalDelay, mTimerID);
    UI_Invalidate(nullptr, qelui::ui::kInvalidateDefault);
    // Listeners hear of a finished edit, not of a cancelled one. The message also goes out when
    // the field was empty and the value stayed the same.
    if (kind == qelui::controls::kChangeFinish)
        SendValueChangedMessage();
}

} // namespace QVTUI
