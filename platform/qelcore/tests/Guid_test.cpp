/*
 * Checks that a GUID survives its text form, that malformed text is refused, and that created
 * GUIDs differ and can be ordered.
 */
#include "qelcore/Guid.h"

#include <gtest/gtest.h>
#include <set>

using zereviz::utility::Guid;

// The text form is 36 upper-case characters and parses back to the same GUID.
TEST(Guid, TextRoundTrip)
{
    // The last eight bytes print as two, a dash, then six. Parsing also takes braces and lower
    // case.
    Guid g(0x814DDA28, 0x5B41, 0x4F12, {0xB6, 0x7A, 0x74, 0x50, 0xBF, 0xA3, 0x19, 0x1E});
    EXPECT_EQ(g.AsStdString(), "814DDA28-5B41-4F12-B67A-7450BFA3191E");
    EXPECT_EQ(Guid::Parse(g.AsString()), g);
    EXPECT_EQ(Guid::Parse("{814dda28-5b41-4f12-b67a-7450bfa3191e}"), g);
    for (const char* bad : {"", "814DDA28-5B41-4F12-B67A-7450BFA3191", "814DDA28x5B41-4F12-B67A-7450BFA3191E",
                            "G14DDA28-5B41-4F12-B67A-7450BFA3191E"})
        EXPECT_FALSE(Guid::Parse(bad).has_value()) << bad;
}

TEST(Guid, UniqueAndOrdered)
{
    std::set<Guid> seen;
    // A repeated GUID would make insert report false.
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(seen.insert(Guid::CreateUnique()).second);
    EXPECT_TRUE(Guid().IsNull());
    EXPECT_LT(Guid(1, 0, 0, {}), Guid(2, 0, 0, {}));
}
