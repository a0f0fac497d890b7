/*
 * Reads and writes the dialog's interface settings through the shared preferences instance,
 * turning its bool results into integer codes. The codes differ: the window position calls return
 * 0 for success and -1 for failure, while the other setters that return a code give 1 for success
 * and 0 for failure.
 */
#include "tunedeck/UIPreferences.h"

#include "appground/Preferences.h"

namespace QVT {

UIPreferences::UIPreferences() : mPreferences(&foundation::CPreferences::GetInstance()) {}

UIPreferences::~UIPreferences() = default;

int32_t UIPreferences::GetSettingsWindowPos(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom)
{
    return mPreferences->GetSettingsWindowPos(left, top, right, bottom) ? 0 : -1;
}

int32_t UIPreferences::SetSettingsWindowPos(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return mPreferences->SetSettingsWindowPos(left, top, right, bottom) ? 0 : -1;
}

bool UIPreferences::GetSummaryExpanded()
{
    // Set before the read, so the summary counts as expanded if the read leaves the variable
    // unwritten.
    bool expanded = true;
    mPreferences->GetBoolValue(kPrefSummaryExpanded, expanded);
    return expanded;
}

int32_t UIPreferences::SetSummaryExpanded(bool expanded)
{
    return mPreferences->SetBoolValue(kPrefSummaryExpanded, expanded) ? 1 : 0;
}

// Success is 0 here, unlike in SetPreviewAspect, where it is 1.
int32_t UIPreferences::GetPreviewAspect(int32_t& aspect)
{
    aspect = 0;
    return mPreferences->GetIntValue(kPrefAspect, aspect) ? 0 : kPreviewAspectMissing;
}

int32_t UIPreferences::SetPreviewAspect(int32_t aspect)
{
    return mPreferences->SetIntValue(kPrefAspect, aspect) ? 1 : 0;
}

// No success code is returned, so a caller cannot tell a stored 0 from the preset 0.
void UIPreferences::GetSourceViewPercent(int32_t& level)
{
    level = 0;
    mPreferences->GetIntValue(kPrefSourceViewPercent, level);
}

void UIPreferences::GetOutputViewPercent(int32_t& level)
{
    level = 0;
    mPreferences->GetIntValue(kPrefOutputViewPercent, level);
}

int32_t UIPreferences::SetSourceViewPercent(int32_t level)
{
    return mPreferences->SetIntValue(kPrefSourceViewPercent, level) ? 1 : 0;
}

int32_t UIPreferences::SetOutputViewPercent(int32_t level)
{
    return mPreferences->SetIntValue(kPrefOutputViewPercent, level) ? 1 : 0;
}

void UIPreferences::SetSource(const zereviz::UTF16String& name) { mPreferences->SetStringValue(kPrefSource, name); }

} // namespace QVT
