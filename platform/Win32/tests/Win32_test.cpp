/*
 * Exercises the user-language lookup, process and file helpers, the tick count and the
 * window-class registry. These parts depend on state shared by the whole process: environment
 * variables, a replaceable clock source and the registered classes. The file, clock and class
 * tests therefore put their state back at the end, and the class test also clears the registry
 * before it starts. The language test instead sets or unsets its four variables for each row.
 */
#include "Win32/Language.h"
#include "Win32/WindowClass.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Win32Language, LocaleVariablesInOrder)
{
    // The columns run from the variable that wins to the one consulted last, and a null means
    // unset. In the zh_CN row four different languages are set and the first gives 0x0804. A name
    // that is not recognised, such as xx_YY, gives 0x0409, the same as no setting.
    struct Case {
        const char* qvt;
        const char* all;
        const char* messages;
        const char* lang;
        uint16_t id;
    } cases[] = {
        {nullptr, nullptr, nullptr, "ja_JP.UTF-8", 0x0411},
        {nullptr, nullptr, nullptr, "C", 0x0409},
        {nullptr, nullptr, nullptr, nullptr, 0x0409},
        {nullptr, nullptr, nullptr, "POSIX", 0x0409},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8@euro", 0x0407},
        {nullptr, nullptr, "fr_FR.UTF-8", "ja_JP.UTF-8", 0x040C},
        {nullptr, "ko_KR.UTF-8", "fr_FR.UTF-8", "ja_JP.UTF-8", 0x0412},
        {"zh_CN", "ko_KR.UTF-8", "fr_FR", "ja_JP", 0x0804},
        {"", "", "", "ja_JP", 0x0411}, // empty values are skipped
        {nullptr, nullptr, nullptr, "xx_YY", 0x0409},
    };
    for (const auto& c : cases) {
        // A null must unset the variable, or a value from the previous row would still decide the
        // result.
        auto set = [](const char* k, const char* v) { v ? setenv(k, v, 1) : unsetenv(k); };
        set("QVT_LANGUAGE", c.qvt);
        set("LC_ALL", c.all);
        set("LC_MESSAGES", c.messages);
        set("LANG", c.lang);
        EXPECT_EQ(GetUserDefaultLangID(), c.id) << (c.lang ? c.lang : "(none)");
        // No keyboard layout on POSIX: the layout's language is the user's.
        EXPECT_EQ(GetKeyboardLayout(0) & 0xFFFF, c.id);
    }
}

} // namespace

#include "Win32/Files.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

// The process id is getpid's; the local application-data folder comes from
// its variable, else under QVT_HOME, and is made when absent.
TEST(Win32Files, ProcessIdAndLocalAppData)
{
    EXPECT_EQ(Win32::GetCurrentProcessId(), uint32_t(getpid()));
    uint32_t a = Win32::GetTickCount(), b = Win32::GetTickCount();
    // Unsigned subtraction gives the right distance even if the counter wraps to 0 between the two
    // readings.
    EXPECT_LE(b - a, 60000u); // the same clock, read twice
    // The process id in the name keeps test runs at the same time out of each other's folder.
    auto root = std::filesystem::temp_directory_path() / ("win32-files-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    // This variable takes precedence, so it has to be absent for the fallback under QVT_HOME to be
    // seen.
    unsetenv("QVT_LOCAL_APPDATA_DIR");
    setenv("QVT_HOME", root.c_str(), 1);
    std::string folder;
    ASSERT_TRUE(Win32::GetLocalAppDataFolder(&folder));
    EXPECT_EQ(folder, (root / "LocalAppData").string());
    EXPECT_TRUE(Win32::IsWritableDirectory(folder));
    setenv("QVT_LOCAL_APPDATA_DIR", (root / "own").c_str(), 1);
    ASSERT_TRUE(Win32::GetLocalAppDataFolder(&folder));
    EXPECT_EQ(folder, (root / "own").string());
    FILE* f = Win32::CreateFileExclusive(folder + "/x", true);
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(Win32::CreateFileExclusive(folder + "/x", true), nullptr); // exists
    unsetenv("QVT_LOCAL_APPDATA_DIR");
    unsetenv("QVT_HOME");
    std::filesystem::remove_all(root);
}

namespace {

// This lies 16 ticks before the 32-bit counter wraps, a value that would turn negative if it
// passed through a signed type.
uint32_t FixedTicks() { return 0xFFFFFFF0u; }

// Tests can stand in for the clock; without a stand-in it moves forward.
TEST(Win32Files, TickCountHasATestSource)
{
    Win32::SetTickCountSourceForTesting(&FixedTicks);
    EXPECT_EQ(Win32::GetTickCount(), 0xFFFFFFF0u);
    Win32::SetTickCountSourceForTesting(nullptr);
    const uint32_t a = Win32::GetTickCount();
    const uint32_t b = Win32::GetTickCount();
    EXPECT_LE(b - a, 1000u);
}

} // namespace

// A class is kept whole for the process; a second one of the same name,
// one without a name or one without a procedure is refused.
TEST(Win32WindowClasses, RegisteredOnceAndAnswered)
{
    // Registrations last for the process, so one left by an earlier test would make the first
    // lookup below succeed.
    Win32::testing::ClearWindowClasses();
    Win32::WindowClass c;
    c.name = u"testgrid";
    c.style = Win32::kClassStyleGlobal;
    c.procedure = &Win32::DefaultWindowProcedure;
    c.instance = Win32::ModuleHandleOf(reinterpret_cast<const void*>(&Win32::DefaultWindowProcedure));
    c.cursor = Win32::kArrowCursor;
    c.background = Win32::kColorButtonFace + 1;
    EXPECT_NE(c.instance, 0u);
    EXPECT_FALSE(Win32::GetWindowClassInfo(u"testgrid", nullptr));
    EXPECT_TRUE(Win32::RegisterWindowClass(c));
    Win32::WindowClass again = c;
    // The differing cursor shows which record survives: the lookup below still finds the first
    // one's 32512.
    again.cursor = 0;
    EXPECT_FALSE(Win32::RegisterWindowClass(again));
    Win32::WindowClass got;
    ASSERT_TRUE(Win32::GetWindowClassInfo(u"testgrid", &got));
    EXPECT_EQ(got.style, 0x4000u);
    EXPECT_EQ(got.cursor, 32512u);
    // The stored value is the colour index plus one, so 16 stands for index 15.
    EXPECT_EQ(got.background, 16);
    EXPECT_EQ(got.instance, c.instance);
    EXPECT_EQ(got.procedure(1, 2, 3, 4), 0);
    // Class names are compared with regard to case here.
    EXPECT_FALSE(Win32::GetWindowClassInfo(u"TestGrid", nullptr));
    Win32::WindowClass unnamed = c, noProcedure = c;
    unnamed.name.clear();
    // A name not yet taken makes the missing procedure the sole ground for refusal.
    noProcedure.name = u"other";
    noProcedure.procedure = nullptr;
    EXPECT_FALSE(Win32::RegisterWindowClass(unnamed));
    EXPECT_FALSE(Win32::RegisterWindowClass(noProcedure));
    EXPECT_FALSE(Win32::GetWindowClassInfo(u"other", nullptr));
    Win32::testing::ClearWindowClasses();
}
