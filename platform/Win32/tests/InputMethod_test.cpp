// The input method's face counts its calls and acts on nothing.
#include "Win32/InputMethod.h"

#include <gtest/gtest.h>

namespace {

TEST(InputMethod, CallsCountThemselvesAndOnlyACompositionCancelIsACancel)
{
    Win32::testing::ResetInputMethodCalls();
    int context = 0;
    EXPECT_FALSE(Win32::ImmNotifyIME(&context, Win32::NI_COMPOSITIONSTR, Win32::CPS_CANCEL, 0));
    EXPECT_FALSE(Win32::ImmNotifyIME(&context, Win32::NI_COMPOSITIONSTR, 0x0001, 0)); // complete, not cancel
    EXPECT_FALSE(Win32::ImmNotifyIME(nullptr, 0x0010, Win32::CPS_CANCEL, 0));
    EXPECT_FALSE(Win32::ImmDestroyContext(&context));
    const Win32::testing::InputMethodCalls calls = Win32::testing::InputMethodCallCounts();
    EXPECT_EQ(calls.notify, 3);
    EXPECT_EQ(calls.cancels, 1);
    EXPECT_EQ(calls.destroys, 1);
    Win32::testing::ResetInputMethodCalls();
    EXPECT_EQ(Win32::testing::InputMethodCallCounts().notify, 0);
}

} // namespace
