// The Windows input method's face. This platform has no input method:
// nothing creates an input-method context, so both calls do nothing and
// only count themselves for tests.
#pragma once

#include <cstdint>

namespace Win32 {

using HIMC = void*;

constexpr std::uint32_t NI_COMPOSITIONSTR = 0x0015;
constexpr std::uint32_t CPS_CANCEL = 0x0004;

// Answers false: no input method acts on it.
bool ImmNotifyIME(HIMC context, std::uint32_t action, std::uint32_t index, std::uint32_t value);
// Answers false: there is no context to destroy.
bool ImmDestroyContext(HIMC context);

namespace testing {
// The calls made since the last reset; a cancel counts only when it asks
// for NI_COMPOSITIONSTR with CPS_CANCEL.
struct InputMethodCalls {
    std::int32_t notify = 0;
    std::int32_t cancels = 0;
    std::int32_t destroys = 0;
};
InputMethodCalls InputMethodCallCounts();
void ResetInputMethodCalls();
} // namespace testing

} // namespace Win32
