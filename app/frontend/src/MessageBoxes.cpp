/*
 * Shows modal message boxes over the main window and translates between the frontend's own box
 * types and responses and the toolkit's button codes. Both public functions go through RunBox, but
 * they differ without a main window: the general box still appears, while the stop box is dropped.
 */
#include "qelui/dialogs/Dialogs.h"
#include "qelui/paintrig/Paintrig.h"
#include "queueshell/Dialogs.h"
#include "queueshell/Frontend.h"

namespace QVT::Frontend::Dialogs {

namespace {
using namespace qelui::dialogs;

// The default button is the affirmative one in each case. An unknown type falls through to a
// single OK button, so a box can always be answered.
void ButtonsFor(MessageBoxType type, uint32_t& buttons, uint32_t& defaultButton)
{
    switch (type) {
    case kMessageBoxOKCancel:
        buttons = kButtonOK | kButtonCancel;
        defaultButton = kButtonOK;
        break;
    case kMessageBoxYesNo:
        buttons = kButtonYes | kButtonNo;
        defaultButton = kButtonYes;
        break;
    case kMessageBoxYesNoCancel:
        buttons = kButtonYes | kButtonNo | kButtonCancel;
        defaultButton = kButtonYes;
        break;
    case kMessageBoxOK:
    default:
        buttons = kButtonOK;
        defaultButton = kButtonOK;
        break;
    }
}

Response ToResponse(uint32_t answer)
{
    switch (answer) {
    case kButtonYes: return kResponseYes;
    case kButtonNo: return kResponseNo;
    case kButtonOK: return kResponseOK;
    // Any answer other than yes, no or OK counts as cancel, so callers never receive an unknown
    // code.
    default: return kResponseCancel;
    }
}

uint32_t RunBox(qelui::ui::UI_Node* parent, const zereviz::UTF16String& title, const zereviz::UTF16String& text,
                uint32_t buttons, uint32_t defaultButton, int32_t icon)
{
    // Without a parent the box draws with a supplier of its own.
    ::paintrig::Ref<::paintrig::Supplier> own;
    const ::paintrig::Supplier* supplier = parent ? parent->UI_GetDrawSupplier() : nullptr;
    if (!supplier) {
        own = qelui::paintrig::NewOSSupplier();
        supplier = own.Get();
    }
    auto box = std::make_unique<UI_MessageBox>(supplier, title, text, buttons, defaultButton, icon,
                                               qelui::ui::UI_NodeRef(parent), 0, 0.0f, 0.0f);
    box->RunModal();
    return box->GetResponse();
}
} // namespace

Response DisplayMessageBox(const zereviz::UTF16String& title, const zereviz::UTF16String& text, MessageBoxType type,
                           Icon icon)
{
    uint32_t buttons = 0, defaultButton = 0;
    ButtonsFor(type, buttons, defaultButton);
    return ToResponse(RunBox(GetMainWindowParent(), title, text, buttons, defaultButton, icon));
}

void DisplayStopMessageBox(const zereviz::UTF16String& title, const zereviz::UTF16String& text)
{
    qelui::ui::UI_Node* parent = GetMainWindowParent();
    // With no main window the message is silently discarded, and the caller is not told.
    if (!parent)
        return;
    RunBox(parent, title, text, kButtonOK, kButtonOK, kIcon1);
}

} // namespace QVT::Frontend::Dialogs
