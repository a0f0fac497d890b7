#include "Win32/ModuleFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string TempFile(const std::string& bytes)
{
    char name[] = "/tmp/win32mfXXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    return name;
}

} // namespace

// The first bytes of a file: fewer when the file is short, -1 for a missing
// file or a folder; paths arrive as UTF-16.
TEST(ModuleFiles, ReadsTheStartOfAFile)
{
    std::string path = TempFile(std::string("8BPS\x00\x01rest", 10));
    char buf[4] = {};
    EXPECT_EQ(Win32::ReadFileStart(Win32::PathFromUtf8(path), buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "8BPS");
    std::string shortPath = TempFile("8BP");
    EXPECT_EQ(Win32::ReadFileStart(Win32::PathFromUtf8(shortPath), buf, 4), 3);
    EXPECT_EQ(Win32::ReadFileStart(u"/nonexistent/file.psd", buf, 4), -1);
    EXPECT_EQ(Win32::ReadFileStart(u"/tmp", buf, 4), -1);
    EXPECT_EQ(Win32::ReadFileStart(u"", buf, 4), -1);
    std::remove(path.c_str());
    std::remove(shortPath.c_str());
}

// Paths round-trip between UTF-16 and UTF-8, surrogate pairs included; an
// unpaired surrogate becomes U+FFFD.
TEST(ModuleFiles, PathTextConversion)
{
    std::u16string p = u"/tmp/画像 \U0001F600.psd";
    EXPECT_EQ(Win32::PathFromUtf8(Win32::PathToUtf8(p)), p);
    EXPECT_EQ(Win32::PathToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

// A module's path is found from an address inside it.
TEST(ModuleFiles, ModulePathOfAnAddress)
{
    std::u16string path;
    ASSERT_TRUE(Win32::GetModulePathOf(reinterpret_cast<const void*>(&Win32::ReadFileStart), &path));
    EXPECT_NE(Win32::PathToUtf8(path).find("libWin32.so"), std::string::npos) << Win32::PathToUtf8(path);
    EXPECT_FALSE(Win32::GetModulePathOf(nullptr, &path));
}

// System libraries by bare name: present ones give their functions, the
// other platform's window-system library and any path are refused.
TEST(ModuleFiles, SystemLibrariesByName)
{
    void* libm = Win32::LoadSystemLibrary("libm.so.6");
    ASSERT_NE(libm, nullptr);
    EXPECT_NE(Win32::GetLibraryFunction(libm, "cos"), nullptr);
    EXPECT_EQ(Win32::GetLibraryFunction(libm, "NoSuchFunction"), nullptr);
    Win32::FreeSystemLibrary(libm);
    EXPECT_EQ(Win32::LoadSystemLibrary("UxTheme.dll"), nullptr);
    EXPECT_EQ(Win32::LoadSystemLibrary("/lib/x86_64-linux-gnu/libm.so.6"), nullptr);
    EXPECT_EQ(Win32::LoadSystemLibrary(""), nullptr);
    EXPECT_EQ(Win32::GetLibraryFunction(nullptr, "cos"), nullptr);
}
