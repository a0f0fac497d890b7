#include "qelcore/Localizer.h"

#include <gtest/gtest.h>

using namespace zereviz;
using namespace zereviz::config;

namespace {

// The built-in localiser answers the default text of a key.
TEST(Localizer, DefaultTextOfKeys)
{
    struct Case {
        const char* key;
        UTF16String text;
    };
    const Case cases[] = {
        {"$$$/QVT/batch/ExportError=Export Error", u"Export Error"},
        {"$$$/a/b=x=y", u"x=y"},
        {"$$$/a/b=", u""},
        {"$$$/a/NoDefault", u""},
        {"Plain text", u"Plain text"},
        {"$$/not/a/key=z", u"$$/not/a/key=z"},
        {"", u""},
        {"$$$/u=caf\xc3\xa9", u"caf\u00e9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Localizer::Get().Localize(c.key), c.text) << c.key;
}

// Placeholders take their arguments; arguments are not rescanned.
TEST(Localizer, FillsPlaceholders)
{
    EXPECT_EQ(Localize("$$$/x/y=Queue starts in @0 min @1 sec", {u"1", u"40"}), u"Queue starts in 1 min 40 sec");
    EXPECT_EQ(Localize("$$$/x/y=@1-@0-@1", {u"a", u"b"}), u"b-a-b");
    EXPECT_EQ(Localize("$$$/x/y=@0 and @1", {u"@1"}), u"@1 and @1");
    EXPECT_EQ(Localize("$$$/x/y=mail@", {u"z"}), u"mail@");
    EXPECT_EQ(Localize("$$$/x/y=@0"), u"@0");
}

struct Upper : Localizer {
    UTF16String Localize(std::string_view) const override { return u"T @0"; }
};

// An installed localiser is used until it is taken out again.
TEST(Localizer, InstalledLocalizerIsUsed)
{
    Upper upper;
    Localizer::Set(&upper);
    EXPECT_EQ(Localize("$$$/a/b=c", {u"x"}), u"T x");
    Localizer::Set(nullptr);
    EXPECT_EQ(Localize("$$$/a/b=c"), u"c");
}

} // namespace
