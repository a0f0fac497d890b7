#include "QDR/SystemLibrary.h"

#include <gtest/gtest.h>

namespace SL = QDR::SystemLibrary;

namespace {
int Answer() { return 42; }
} // namespace

TEST(SystemLibrary, FindsOnlyLibrariesAlreadyPresent)
{
    // The C library is in every process; its functions are found by name.
    EXPECT_TRUE(SL::IsPresent("libc.so.6"));
    EXPECT_NE(SL::FindFunction("libc.so.6", "strlen"), nullptr);
    EXPECT_EQ(SL::FindFunction("libc.so.6", "NoSuchFunctionHere"), nullptr);
    // Missing here: the caller's path for a system without them.
    EXPECT_FALSE(SL::IsPresent("Kernel32.dll"));
    EXPECT_EQ(SL::FindFunction("Kernel32.dll", "PowerCreateRequest"), nullptr);
    // Present on the disk but not loaded: nothing is loaded by a lookup.
    EXPECT_FALSE(SL::IsPresent("libpcre2-posix.so.3"));
}

TEST(SystemLibrary, PathsAndEmptyNamesAreRefused)
{
    for (const char* name : {"", "/lib/x86_64-linux-gnu/libc.so.6", "../libc.so.6", "dir\\libc.so.6"}) {
        EXPECT_FALSE(SL::IsPresent(name)) << name;
        EXPECT_EQ(SL::FindFunction(name, "strlen"), nullptr) << name;
    }
    EXPECT_EQ(SL::FindFunction("libc.so.6", ""), nullptr);
}

TEST(SystemLibrary, InstalledLibraryIsFoundWithoutRegardToCaseUntilRemoved)
{
    SL::testing::InstallLibrary("Kernel32.dll", {{"Answer", reinterpret_cast<void*>(&Answer)}});
    EXPECT_TRUE(SL::IsPresent("KERNEL32.DLL"));
    void* address = SL::FindFunction("kernel32.dll", "Answer");
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(reinterpret_cast<int (*)()>(address)(), 42);
    EXPECT_EQ(SL::FindFunction("Kernel32.dll", "answer"), nullptr); // function names keep their case
    EXPECT_EQ(SL::FindFunction("Kernel32.dll", "Other"), nullptr);
    SL::testing::RemoveLibrary("KERNEL32.dll");
    EXPECT_FALSE(SL::IsPresent("Kernel32.dll"));
    EXPECT_EQ(SL::FindFunction("Kernel32.dll", "Answer"), nullptr);
}
