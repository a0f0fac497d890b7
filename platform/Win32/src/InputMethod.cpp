#include "Win32/InputMethod.h"

#include <atomic>

namespace Win32 {

namespace {
std::atomic<std::int32_t> gNotify{0};
std::atomic<std::int32_t> gCancels{0};
std::atomic<std::int32_t> gDestroys{0};
} // namespace

bool ImmNotifyIME(HIMC, std::uint32_t action, std::uint32_t index, std::uint32_t)
{
    ++gNotify;
    if (action == NI_COMPOSITIONSTR && index == CPS_CANCEL)
        ++gCancels;
    return false;
}

bool ImmDestroyContext(HIMC)
{
    ++gDestroys;
    return false;
}

testing::InputMethodCalls testing::InputMethodCallCounts()
{
    return InputMethodCalls{gNotify.load(), gCancels.load(), gDestroys.load()};
}

void testing::ResetInputMethodCalls()
{
    gNotify = 0;
    gCancels = 0;
    gDestroys = 0;
}

} // namespace Win32
