// The one alert per process (per flag) for an exception caught at a plug-in
// or library boundary. No dialog is shown: the text goes to the installed
// alert handler (by default standard error), and the configured answer says
// whether the caller rethrows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "qelcore/String.h"

namespace QDR {

// When alertShown is false: reports the text, sets the flag, and answers
// the configured choice (default: do not rethrow). When it is already set:
// reports nothing and answers false.
bool ThrowAfterUnhandledExceptionAlert(bool& alertShown, const std::string& text);
bool ThrowAfterUnhandledExceptionAlert(bool& alertShown, const zereviz::UTF16String& text);

// For the host and tests: where alerts go, and whether callers rethrow.
using UnhandledExceptionAlertHandler = std::function<void(const std::string& text)>;
void SetUnhandledExceptionAlertHandler(UnhandledExceptionAlertHandler handler);
void SetRethrowAfterUnhandledExceptionAlert(bool rethrow);

// A readable name for a processor exception code ("EXCEPTION_ACCESS_VIOLATION").
zereviz::UTF16String Win32ExceptionCodeToString(uint32_t code);

} // namespace QDR
