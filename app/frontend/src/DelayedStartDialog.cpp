/*
 * Asks whether to start at once or after a delay, and turns the chosen text into milliseconds. The
 * constructor finds the controls by name in the dialog resource, fills the popup and shows the
 * stored preferences. OK writes the preferences back and sets the delay, while Cancel leaves both
 * as they were. The text itself is stored and not the number, so it is parsed again each time the
 * dialog is confirmed.
 */
#include "DelayedStartDialog.h"

#include <cmath>

#include "FrontendConstants.h"
#include "appground/Preferences.h"
#include "qelcore/Localizer.h"
#include "queueshell/Frontend.h"

namespace QVT::Frontend {

namespace {

using zereviz::UTF16String;
using zereviz::config::Localize;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Shares the parent's supplier where there is one and otherwise makes a new one. Retain adds the
// reference that Adopt then takes over without adding another, so the two calls must stay paired.
qelui::paintrig::Ref<qelui::paintrig::Supplier> SupplierOf(qelui::ui::UI_Node* parent)
{
    qelui::paintrig::Supplier* supplier = parent ? parent->UI_GetDrawSupplier() : nullptr;
    if (supplier == nullptr)
        return qelui::paintrig::Make<qelui::paintrig::Supplier>();
    supplier->Retain();
    return qelui::paintrig::Ref<qelui::paintrig::Supplier>::Adopt(supplier);
}

// A missing name and a node of another type both end as null and raise the same error, so a
// mismatch between the resource and the code shows as soon as the dialog is built.
template <class T>
qelui::ui::NodeRef<T> Named(qelui::ui::UI_ArchivedDialog& dialog, const char* id)
{
    auto it = dialog.GetNamedNodes().find(id);
    T* node = it != dialog.GetNamedNodes().end() ? dynamic_cast<T*>(it->second.get()) : nullptr;
    if (node == nullptr)
        qelui::ui::UI_Node::RaiseInvalidTypeConversion();
    return qelui::ui::NodeRef<T>(node);
}

} // namespace

// Reads blanks, digits, blanks and then one letter: h or H means hours, and anything else, or
// nothing, means minutes. So "30 minute(s)" gives 1800000 and "2 hour(s)" gives 7200000. Text with
// no leading number gives 0.
uint32_t ParseDelayText(const UTF16String& text)
{
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    // Held at a bound far above the longest delay, so that many digits
    // cannot wrap around to a short one.
    constexpr uint64_t kHeld = uint64_t(1) << 40;
    uint64_t number = 0;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
        // At the bound of 2^40 the next step, times 10 plus a digit, still fits in 64 bits. So
        // does the later product with 3600000, which is about 4 * 10^18.
        number = std::min<uint64_t>(kHeld, number * 10 + uint64_t(text[at] - u'0'));
        ++at;
    }
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    const bool hours = at < text.size() && (text[at] == u'h' || text[at] == u'H');
    const uint64_t milliseconds = number * (hours ? 3600000u : 60000u);
    // The limit is applied to the 64-bit value before the cast; casting first could cut a long
    // delay down to a short one.
    return milliseconds > kLongestDelay ? kLongestDelay : static_cast<uint32_t>(milliseconds);
}

DelayedStartDialog::DelayedStartDialog(qelui::ui::UI_Node* parent)
    : UI_ArchivedDialog(SupplierOf(parent), GetModuleResourceManager(), "DelayedStartDialog",
                        Localize("$$$/QVT/DelayedStart/DialogTitle=Delayed Start"), parent)
{
    using namespace qelui::controls;
    mStartImmediatelyCheckbox = Named<UI_Checkbox>(*this, "UI_CheckboxStartImmediately");
    mTimePopup = Named<UI_Popup>(*this, "UI_PopupTime");
    mTimePopup->SetPopupType(1);

    // The number stands first in these texts as written here, and the unit follows it, which is
    // the form ParseDelayText reads back.
    for (int minutes : {15, 30, 45})
        mTimePopup->AddItem(Localize("$$$/QVT/Frontend/DelayedStart/XMinutes=@0 minute(s)",
                                     {zereviz::utility::AsciiToUTF16(std::to_string(minutes))}));
    for (int hours : {1, 2})
        mTimePopup->AddItem(Localize("$$$/QVT/Frontend/DelayedStart/XHours=@0 hour(s)",
                                     {zereviz::utility::AsciiToUTF16(std::to_string(hours))}));

    auto ok = Named<UI_TextButton>(*this, "UI_TextButtonOK");
    auto cancel = Named<UI_TextButton>(*this, "UI_TextButtonCancel");
    mStartImmediatelyCheckbox->NotifyWhenChanged([this](const ChangedMessage&) { OnStartImmediatelyChanged(); });
    ok->NotifyWhenChanged([this](const ChangedMessage&) { OnOK(); });
    cancel->NotifyWhenChanged([this](const ChangedMessage&) { OnCancel(); });
    SetButtons(ok.get(), cancel.get());

    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    // Preset to true, so the delayed start is what shows if the call below leaves the value
    // unchanged.
    bool delayed = true;
    prefs.GetBoolValue(kPrefDelayedStart.c_str(), delayed);
    // The preference and the checkbox have opposite senses: a delayed start is stored as true and
    // shown as an unticked box. OnOK turns it round again.
    mStartImmediatelyCheckbox->SetValue(delayed ? 0 : 1);
    UTF16String delayText;
    prefs.GetStringValue(kPrefDelayStartTime.c_str(), delayText);
    mTimePopup->SetValueString(delayText, true);

    // Wide enough for the box's text: the dialog grows by what it lacks.
    const float preferred = mStartImmediatelyCheckbox->UI_GetRecommendedSize().width;
    const float current = mStartImmediatelyCheckbox->UI_GetLocalRectF(true).width;
    if (current < std::ceil(preferred)) {
        qelui::ui::Rect frame = UI_GetLocalRectF(true);
        // Rounded up so that the width grows by whole units: a preferred 120.4 against a current
        // 100 adds 21.
        frame.width += std::ceil(preferred - current);
        UI_SetLocalRectF(frame);
    }
}

DelayedStartDialog::~DelayedStartDialog()
{
    mTimePopup = {};
    mStartImmediatelyCheckbox = {};
}

// The delay is parsed even when the box is ticked, so the number alone does not tell whether to
// wait; the stored preference does.
void DelayedStartDialog::OnOK()
{
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetBoolValue(kPrefDelayedStart.c_str(), mStartImmediatelyCheckbox->GetValue() != 1);
    const UTF16String text = mTimePopup->GetValueString();
    mDelayMilliseconds = ParseDelayText(text);
    // Stored as it was entered, before any limit, so the next dialog shows the same text even if
    // the delay was cut to the longest one.
    prefs.SetStringValue(kPrefDelayStartTime.c_str(), text);
}

void DelayedStartDialog::OnCancel() {}

void DelayedStartDialog::OnStartImmediatelyChanged() {}

} // namespace QVT::Frontend
