// Preference reads and trace lines of the batch library.
#include "batch/BatchConstants.h"

#include "appground/Preferences.h"
#include "qelcore/Debug.h"

namespace QVTBatch {

namespace {
constexpr char kTraceCategory[] = "Batch";
// The scripting tests' trace capture sets "Batch" to this same level 6, so a change here must be
// matched there.
constexpr int kTraceLevel = 6;
} // namespace

bool ReadBoolPreference(const char* key, bool defaultValue)
{
    // Preset because the getter's result is not checked: the default survives only where the call
    // leaves the value unwritten.
    bool value = defaultValue;
    QVT::foundation::CPreferences::GetInstance().GetBoolValue(key, value);
    return value;
}

int32_t ReadIntPreference(const char* key, int32_t defaultValue)
{
    int32_t value = defaultValue;
    QVT::foundation::CPreferences::GetInstance().GetIntValue(key, value);
    return value;
}

zereviz::UTF16String ReadStringPreference(const char* key, const zereviz::UTF16String& defaultValue)
{
    zereviz::UTF16String value = defaultValue;
    QVT::foundation::CPreferences::GetInstance().GetStringValue(key, value);
    return value;
}

void BatchTrace(std::string_view text)
{
    // Checked first so that a silent category skips the formatting; callers have still built their
    // text by then.
    if (zereviz::debug::TraceEnabled(kTraceCategory, kTraceLevel))
        zereviz::debug::Trace(zereviz::debug::FormatTraceLine(kTraceCategory, kTraceLevel, text));
}

} // namespace QVTBatch
