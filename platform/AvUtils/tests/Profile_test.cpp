/*
 * Drives the profile lookup end to end: QVT_PREFS_DIR is pointed at a fresh temporary folder, one
 * lookup runs before QVT.ini exists, then the file is written and a table of lookups shares one
 * buffer. The variable has to be set before the first lookup, and the folder lives until the test
 * returns.
 */
#include "AvUtils/AvUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "TestFiles.h"

using namespace avtest;

// Values are found by section and key without regard to case, trimmed, and
// cut to the buffer; anything missing gives the default.
TEST(PrivateProfile, Lookups)
{
    TempDir dir;
    ASSERT_EQ(::setenv("QVT_PREFS_DIR", dir.Path().c_str(), 1), 0);
    char buffer[100];
    EXPECT_EQ(CwlGetPrivateProfileString("codec", "WAVACMCodecExclude", "", buffer, sizeof buffer), 0u)
        << "no file yet";

    // WAVACMCodecExclude stands in both sections with different values, so a lookup that ignored
    // the section would fail one of the cases.
    const std::string ini =
        "; comment\n[General]\nWAVACMCodecExclude=1\n\n[ Codec ]\n  wavacmcodecexclude =  49, 85 ,,2  \n"
        "# another\nLong=0123456789\n";
    WriteFile(dir.File("QVT.ini"), Bytes(ini.begin(), ini.end()));
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        uint32_t size;
        const char* expected;
    } cases[] = {
        {"codec", "WAVACMCodecExclude", "", 100, "49, 85 ,,2"},
        {"general", "wavacmcodecexclude", "", 100, "1"},
        {"codec", "Missing", "fallback", 100, "fallback"},
        {"nosection", "Long", nullptr, 100, ""},
        {"codec", "Long", "", 5, "0123"},
        {"codec", "Missing", "fallback", 4, "fal"},
    };
    for (const Case& c : cases) {
        // The result counts characters without the terminator: size 5 leaves room for "0123" and
        // gives 4.
        const uint32_t n = CwlGetPrivateProfileString(c.section, c.key, c.def, buffer, c.size);
        EXPECT_STREQ(buffer, c.expected) << c.section << "/" << c.key;
        EXPECT_EQ(n, std::strlen(c.expected)) << c.section << "/" << c.key;
    }
    EXPECT_EQ(CwlGetPrivateProfileString("codec", "Long", "", nullptr, 10), 0u);
    EXPECT_EQ(CwlGetPrivateProfileString("codec", "Long", "", buffer, 0), 0u);
}
