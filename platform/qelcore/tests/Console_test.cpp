/*
 * Checks CommandRegistry with two stub commands, one echoing its name and arguments and one
 * throwing. A creator registered under a name receives that name and the help text and returns a
 * new command, which writes to the stream handed to Execute. The registry is static and outlives a
 * test, so both tests unregister what they added; the second compares the complete name list and
 * would fail on leftovers.
 */
#include "qelcore/Console.h"

#include <gtest/gtest.h>

using namespace zereviz;
using namespace zereviz::console;

namespace {

struct Echo : Command {
    using Command::Command;
    void Execute(const UTF16String& arguments, UTF16OutputStream& out) override
    {
        // The brackets make empty arguments visible, so a name typed alone gives "[]" after it.
        out << GetName() << u"[" << arguments << u"]";
    }
};

struct Thrower : Command {
    using Command::Command;
    void Execute(const UTF16String&, UTF16OutputStream&) override { throw std::runtime_error("bad"); }
};

// A typed line finds its command, which gets the rest of the line.
TEST(ConsoleTest, RunsRegisteredCommands)
{
    CommandRegistry::RegisterCommand(
        u"QVT.SearchPreset",
        u"QVT.SearchPreset <string[Use % as wildcard]> - Command to search presets containing some text.",
        [](const UTF16String& n, const UTF16String& h) { return new Echo(n, h); });
    CommandRegistry::RegisterCommand(u"Bad.Command", u"fails",
                                     [](const UTF16String& n, const UTF16String& h) { return new Thrower(n, h); });
    struct Case {
        UTF16String line;
        bool found;
        UTF16String out;
    };
    // Blanks before the name and between name and arguments are dropped. Case is ignored in
    // matching, yet the command sees the registered spelling. A mere prefix of a name finds
    // nothing. A command that throws still counts as found, and its error becomes output text.
    const Case cases[] = {
        {u"QVT.SearchPreset  h264 %web%", true, u"QVT.SearchPreset[h264 %web%]"},
        {u"  qvt.searchpreset", true, u"QVT.SearchPreset[]"},
        {u"QVT.Search", false, u""},
        {u"", false, u""},
        {u"Bad.Command x", true, u"Command \"Bad.Command\" failed: bad\n"},
    };
    for (const Case& c : cases) {
        oUTF16StringStream out;
        EXPECT_EQ(CommandRegistry::Execute(c.line, out), c.found) << utility::UTF16to8(c.line);
        EXPECT_EQ(out.str(), c.out) << utility::UTF16to8(c.line);
    }
    oUTF16StringStream help;
    EXPECT_TRUE(CommandRegistry::Execute(u"help", help));
    EXPECT_NE(help.str().find(u"Use % as wildcard"), UTF16String::npos);
    EXPECT_EQ(CommandRegistry::GetHelp(u"Bad.Command"), u"fails");
    EXPECT_TRUE(CommandRegistry::UnregisterCommand(u"Bad.Command"));
    EXPECT_FALSE(CommandRegistry::IsRegistered(u"Bad.Command"));
    EXPECT_TRUE(CommandRegistry::UnregisterCommand(u"QVT.SearchPreset"));
}

// Registering a name again replaces the creator.
TEST(ConsoleTest, ReRegistrationReplaces)
{
    // The tag is added to the name, so the output shows which creator ran.
    auto make = [](const char16_t* tag) {
        return [tag](const UTF16String& n, const UTF16String& h) -> Command* { return new Echo(n + tag, h); };
    };
    CommandRegistry::RegisterCommand(u"QT.VOutGetAllComponents", u"h", make(u"1"));
    CommandRegistry::RegisterCommand(u"QT.VOutGetAllComponents", u"h", make(u"2"));
    oUTF16StringStream out;
    CommandRegistry::Execute(u"QT.VOutGetAllComponents", out);
    EXPECT_EQ(out.str(), u"QT.VOutGetAllComponents2[]");
    // The built-in help command is not in this list, although Execute accepts it.
    EXPECT_EQ(CommandRegistry::GetCommandNames(), std::vector<UTF16String>{u"QT.VOutGetAllComponents"});
    CommandRegistry::UnregisterCommand(u"QT.VOutGetAllComponents");
}

} // namespace
