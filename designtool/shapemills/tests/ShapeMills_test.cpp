// The plug-in frame through the test host: resources, start-up, dispatch,
// unload and reload, shut-down and failure reports.
#include <cstring>
#include <map>

#include "ConverterClient.h"
#include "ShapeMillsFixture.h"

namespace shapemills_test {
namespace {

// Drives the loaded plug-in with host messages and checks the answers against what the host
// recorded: suites acquired, effects, menu items, alerts and open blocks. The two resource tests
// read the module without starting it; the others call Start first, and failures are injected
// before the message that should meet them. A second fixture adds failing Go Live calls for the
// alert tests. The table here gives the expected acquisition order and is compared by position, so
// a suite that moves fails the test even if the set is unchanged.
const char* const kSuiteOrder[] = {
    "HB Access Suite",       "HB Plug-ins Suite",   "LW Notifier Suite",      "LW Context Suite",
    "QXM Basic Suite",       "LW Expand Suite",     "LW FO Conversion Suite", "LW Pathfinder Suite",
    "LW Art Suite",          "LW Art Style Suite",  "LW Group Suite",         "LW Legacy Text Conversion Suite",
    "LW Live Effect Suite",  "LW Mask Suite",       "LW Mesh Suite",          "LW Mesh Segment Suite",
    "LW Mesh Vertex Suite",  "LW Path Suite",       "LW Path Style Suite",    "LW Placed Suite",
    "LW Plugin Group Suite", "LW Raster Suite",     "LW Real Math Suite",     "LW Style Converter Suite",
    "LW Symbol Suite",       "LW Text Frame Suite", "LW Runtime Suite",       "HB Suites Suite"};

// Appends the value low byte first, whatever the byte order of the machine: 28 becomes 1C 00 00
// 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
// Packs exactly four characters with the first in the highest byte. After PutU32 the text
// therefore stands reversed in the data: "KSTV" is written as V, T, S, K. The casts through
// uint8_t keep a character above 127 from spreading its sign bit into the other bytes.
uint32_t Code(const char* c)
{
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
           uint32_t(uint8_t(c[3]));
}
// Writes four 32-bit words and then the data. The data is taken by value because it is padded
// here.
void PutProperty(std::vector<uint8_t>& out, const char* key, std::vector<uint8_t> data)
{
    PutU32(out, Code("KSTV"));
    PutU32(out, Code(key));
    PutU32(out, 0);
    // Padding comes before the length is written, so the length counts it: "Shape Mills v2" with
    // its null is 15 bytes and is recorded as 16.
    while (data.size() % 4)
        data.push_back(0);
    PutU32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}
// Keeps the terminating null, so "main" gives 5 bytes before padding.
std::vector<uint8_t> Text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s) + 1); }
std::vector<uint8_t> U32(uint32_t v)
{
    std::vector<uint8_t> out;
    PutU32(out, v);
    return out;
}

// Sums the host's counts over all suite names, so 0 means that as many suites were given back as
// were acquired.
int OpenAcquisitions(const LinewrightHost& host)
{
    int open = 0;
    for (const auto& [name, count] : host.acquisitions)
        open += count;
    return open;
}

// The property list read from the file holds the six properties byte for byte.
TEST_F(ShapeMillsTest, PropertyListReadFromTheFile)
{
    // The header is 10 bytes: these two, a zero word and the number of properties. That number
    // must match the PutProperty calls below.
    std::vector<uint8_t> expected = {1, 0};
    PutU32(expected, 0);
    PutU32(expected, 6);
    PutProperty(expected, "kind", U32(Code("LWSA")));
    PutProperty(expected, "ivrs", U32(2));
    PutProperty(expected, "AcpM", U32(4));
    PutProperty(expected, "wx86", Text("main"));
    PutProperty(expected, "pinm", Text("Shape Mills v2"));
    std::vector<uint8_t> exports = U32(1);
    // The 28 equals the bytes that follow it in this property: the 24-byte name field and the
    // 4-byte number after it.
    PutU32(exports, 28);
    // The name has 22 characters, so the zero-filled field leaves two nulls at its end.
    std::vector<uint8_t> name(24, 0);
    std::memcpy(name.data(), "LW Art Converter Suite", 22);
    exports.insert(exports.end(), name.begin(), name.end());
    PutU32(exports, 1);
    PutProperty(expected, "expt", exports);
    EXPECT_EQ(host->Resource("PIPL", 1), expected);
    // "main" takes 8 bytes with its padding.
    EXPECT_EQ(expected.size(), 10u + 6 * 16 + 4 + 4 + 4 + 8 + 16 + 36);
}

// Strings 16001 to 16601 are read through the dialog suite by list and index.
TEST_F(ShapeMillsTest, StringResources)
{
    struct Case {
        uint16_t id;
        const char16_t* text;
    } cases[] = {{16001, u"$$$/ShapeMills/Str/16001=Outline &Object"},
                 {16002, u"$$$/ShapeMills/Str/16002=&Path"},
                 {16003, u"$$$/ShapeMills/Str/16003=Outline Object"},
                 {16601, u"$$$/ShapeMills/Str/16601=Shape Mills Suite"}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = host->Resource("USTR", c.id);
        std::u16string text;
        // Joins byte pairs, low byte first, into UTF-16 units. Nothing is trimmed, so a
        // terminating null in the resource would make the comparison fail.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text += char16_t(bytes[i] | (bytes[i + 1] << 8));
        EXPECT_EQ(text, c.text) << c.id;
    }
    EXPECT_FALSE(host->Resource("USTR", 16602).empty());
}

// Start-up acquires the 28 suites in order and registers everything.
TEST_F(ShapeMillsTest, StartupRegistersEffectsMenuAndSuite)
{
    for (int32_t hasMenus : {1, 0}) {
        SCOPED_TRACE(hasMenus);
        // Each pass needs a host that has not seen a start, so the fixture is taken down and set
        // up again by hand. The framework's own SetUp and TearDown still pair up around the loop.
        TearDown();
        SetUp();
        host->hasMenus = hasMenus;
        ASSERT_EQ(Start(), kLWNoErr);
        ASSERT_NE(host->Globals(), nullptr);
        // At least 28, not exactly 28: only the first 28 acquisitions are held to the table, and
        // later ones are allowed.
        ASSERT_GE(host->acquireOrder.size(), 28u);
        for (size_t i = 0; i < 28; ++i)
            EXPECT_EQ(host->acquireOrder[i], kSuiteOrder[i]) << i;
        EXPECT_EQ(host->pluginName, "Shape Mills v2");
        EXPECT_EQ(host->CallsStartingWith("Notifier 0"),
                  std::vector<std::string>{
                      "Notifier 0(Shape Mills v2 App Started Notifier,LW Application Started Notifier,0)"});
        ASSERT_EQ(host->effects.size(), 2u);
        EXPECT_EQ(host->effects[0].name, "Tollan Shape Mills");
        EXPECT_EQ(host->effects[0].title, u"Tollan Shape Mills");
        // This title is the part of string 16003 after the "=". The menu item's title and category
        // below match 16001 and 16002 in the same way.
        EXPECT_EQ(host->effects[0].inputKinds, 0x800);
        EXPECT_EQ(host->effects[1].name, "Tollan Outline Type");
        EXPECT_EQ(host->effects[1].title, u"Outline Object");
        EXPECT_EQ(host->effects[1].inputKinds, 0xFFFF);
        EXPECT_EQ(host->styleConverterCalls, std::vector<std::string>{"1,0x5800,2,0"});
        if (hasMenus) {
            ASSERT_EQ(host->menuItems.size(), 1u);
            EXPECT_EQ(host->menuItems[0].text, "Outline Object");
            EXPECT_EQ(host->menuItems[0].category, u"&Path");
            EXPECT_EQ(host->menuItems[0].title, u"Outline &Object");
            EXPECT_EQ(host->menuItems[0].options, 0xF0000000u);
            EXPECT_EQ(host->CallsStartingWith("LiveEffect 2"),
                      std::vector<std::string>{"LiveEffect 2(2,Outline Object)"});
        } else {
            EXPECT_TRUE(host->menuItems.empty());
        }
        // Checked outside the menu branch: the suite is published whether or not the host has
        // menus.
        ASSERT_EQ(host->published.size(), 1u);
        EXPECT_EQ(host->published[0].name, "LW Art Converter Suite");
        EXPECT_EQ(host->published[0].version, 1);
        auto* procs = static_cast<const LWArtConverterSuite*>(host->published[0].procs);
        EXPECT_TRUE(procs->ConvertArtToPaths && procs->DuplicateArtAsPaths && procs->ConvertArtToPathsWithOptions);
        EXPECT_EQ(host->CallsStartingWith("Suites 2"),
                  std::vector<std::string>{"Suites 2(LW Art Converter Suite,1,1)"});
    }
}

// A suite the host refuses ends the start, removes the object and shows its alert.
TEST_F(ShapeMillsTest, RefusedSuiteEndsTheStart)
{
    // This suite is fifteenth in the table, so fourteen are already held when the refusal comes,
    // and all of them must be given back.
    host->refusedSuites = {"LW Mesh Suite"};
    EXPECT_EQ(Start(), kHBErrSuiteNotFound);
    EXPECT_EQ(host->Globals(), nullptr);
    EXPECT_EQ(host->openBlocks, 0);
    EXPECT_EQ(OpenAcquisitions(*host), 0);
    EXPECT_EQ(host->alerts.size(), 1u);
    EXPECT_TRUE(host->effects.empty());
}

// A failing registration after the suites ends the start the same way.
TEST_F(ShapeMillsTest, FailingRegistrationEndsTheStart)
{
    // Unlike a refused suite, this failure comes when the plug-in holds its suites, so the
    // clean-up has the full set to release.
    host->failingCalls = {"LiveEffect 0"};
    EXPECT_EQ(Start(), linewright_test::kHostInjected);
    EXPECT_EQ(host->Globals(), nullptr);
    EXPECT_EQ(OpenAcquisitions(*host), 0);
    EXPECT_EQ(host->openBlocks, 0);
    EXPECT_TRUE(host->published.empty());
}

// Every caller and selector outside the table, and the frame's default
// hooks, answer 0.
TEST_F(ShapeMillsTest, UnhandledMessagesAnswerZero)
{
    ASSERT_EQ(Start(), kLWNoErr);
    // Mixes unknown callers, known callers with unknown selectors, and messages whose default
    // hooks do nothing.
    const char* const pairs[][2] = {{"Nobody", "Anything"},
                                    {"HB Interface", "Other"},
                                    {"HB Cache", "Plug-in Purge"},
                                    {"HB Properties", "Acquire"},
                                    {"LW Menu", "LW Go"},
                                    {"LW Tool", "LW Mouse Down"},
                                    {"LW Tool", "LW Reselect"},
                                    {"LW Filter", "LW Unknown"},
                                    {"Action Manager", "Do Action"},
                                    {"Control Palette", "LW Control Palette Do Action"}};
    for (const auto& pair : pairs) {
        // Taken before each message to show that an unhandled one neither removes nor replaces the
        // plug-in object.
        auto* globals = host->Globals();
        EXPECT_EQ(host->Send(pair[0], pair[1]), kLWNoErr) << pair[0] << " / " << pair[1];
        EXPECT_EQ(host->Globals(), globals);
    }
    EXPECT_TRUE(host->alerts.empty());
}

// The about box shows strings 1 and 2 of list 16600.
TEST_F(ShapeMillsTest, AboutShowsTheSuiteNameAndCredit)
{
    ASSERT_EQ(Start(), kLWNoErr);
    EXPECT_EQ(host->Send("HB Interface", "About"), kLWNoErr);
    ASSERT_EQ(host->aboutBoxes.size(), 1u);
    EXPECT_EQ(host->aboutBoxes[0].first, u"Shape Mills Suite");
    EXPECT_FALSE(host->aboutBoxes[0].second.empty());
}

// A notifier message opens and closes an application context.
TEST_F(ShapeMillsTest, NotifierRunsInsideAContext)
{
    ASSERT_EQ(Start(), kLWNoErr);
    EXPECT_EQ(host->SendNotifier("LW Notify", "LW Application Started Notifier"), kLWNoErr);
    EXPECT_EQ(host->SendNotifier("LW Other", "Some Notifier"), kLWNoErr);
    // Four calls are one open and one close for each of the two messages, so the unknown selector
    // gets a context too. The call list is not cleared after the start, which must therefore add
    // no context calls of its own.
    EXPECT_EQ(host->CallsStartingWith("Context").size(), 4u);
    EXPECT_EQ(host->openContexts, 0);
}

// Edit Parameters hands the parameters to the live effect suite and answers 0.
TEST_F(ShapeMillsTest, EditParametersAnswersZero)
{
    ASSERT_EQ(Start(), kLWNoErr);
    Art* art = host->NewPath(host->Document(), Square(0, 0, 10, true, false));
    EXPECT_EQ(host->SendLiveEffect("LW Live Effect Edit Parameters", Effect(0), art), kLWNoErr);
    EXPECT_EQ(host->CallsStartingWith("LiveEffect 5").size(), 1u);
}

// After "Unload" only "Reload" is handled; "Reload" acquires again; "Shutdown"
// gives every suite back.
TEST_F(ShapeMillsTest, UnloadReloadAndShutdown)
{
    ASSERT_EQ(Start(), kLWNoErr);
    EXPECT_EQ(OpenAcquisitions(*host), 28);
    EXPECT_EQ(host->Send("HB Access", "Unload"), kLWNoErr);
    EXPECT_EQ(OpenAcquisitions(*host), 0);
    // "Unload" gives back the suites but keeps the plug-in object, which "Reload" needs to carry
    // on from.
    EXPECT_NE(host->Globals(), nullptr);
    // Comparing the number of calls shows that the ignored "About" does not reach the host at all,
    // beyond showing no box.
    size_t callsBefore = host->calls.size();
    EXPECT_EQ(host->Send("HB Interface", "About"), kLWNoErr);
    EXPECT_TRUE(host->aboutBoxes.empty());
    EXPECT_EQ(host->calls.size(), callsBefore);

    EXPECT_EQ(host->Send("HB Access", "Reload"), kLWNoErr);
    EXPECT_EQ(OpenAcquisitions(*host), 28);
    EXPECT_EQ(host->Send("HB Interface", "About"), kLWNoErr);
    EXPECT_EQ(host->aboutBoxes.size(), 1u);

    EXPECT_EQ(host->Send("HB Interface", "Shutdown"), kLWNoErr);
    EXPECT_EQ(host->Globals(), nullptr);
    EXPECT_EQ(OpenAcquisitions(*host), 0);
    EXPECT_EQ(host->openBlocks, 0);
}

// Adds a way to make one message fail with a chosen code, so the tests can look at the alert apart
// from the answer. The code must come back unchanged whether or not an alert is shown.
class FailureReportTest : public ShapeMillsTest {
protected:
    // Go Live fails at its first call with `code`.
    LWErr FailWith(LWErr code)
    {
        host->failingCalls = {"Art 6"};
        host->injectedError = code;
        Art* art = host->NewPath(host->Document(), Square(0, 0, 10, true, false));
        LWErr err = host->SendLiveEffect("LW Live Effect Go Live", Effect(0), art);
        // Cleared at once so that the injected failure does not reach later messages, such as the
        // "Shutdown" in TearDown.
        host->failingCalls.clear();
        return err;
    }
};

// One code twice within 5 seconds shows one alert; 5 seconds later it shows again.
TEST_F(FailureReportTest, SameCodeIsThrottledForFiveSeconds)
{
    ASSERT_EQ(Start(), kLWNoErr);
    const LWErr code = LWCode("bad!");
    EXPECT_EQ(FailWith(code), code);
    Win32::ShiftClockForTesting(4'000);
    EXPECT_EQ(FailWith(code), code);
    EXPECT_EQ(host->alerts.size(), 1u);
    // The clock now stands exactly 5000 ms after the first alert but only 1000 ms after the second
    // failure. The alert shows again, so the wait runs from the last alert shown, a held-back
    // failure does not extend it, and the limit itself counts as elapsed.
    Win32::ShiftClockForTesting(1'000);
    EXPECT_EQ(FailWith(code), code);
    EXPECT_EQ(host->alerts.size(), 2u);
    // Another code is not held back by the first.
    EXPECT_EQ(FailWith(LWCode("oth!")), LWCode("oth!"));
    EXPECT_EQ(host->alerts.size(), 3u);
}

// Silent codes are answered but show nothing.
TEST_F(FailureReportTest, SilentCodesShowNoAlert)
{
    ASSERT_EQ(Start(), kLWNoErr);
    // The codes all differ, so throttling cannot explain the missing alerts. 361 lies between 10
    // and 899, which shows that silence comes before the host's text.
    for (LWErr code : {LWCode("STOP"), LWCode("FMT?"), LWCode("skpE"), LWCode("!Acq"), LWErr(361)}) {
        EXPECT_EQ(FailWith(code), code);
    }
    EXPECT_TRUE(host->alerts.empty());
}

// The alert's text: list 16050's message for the code, else its format
// filled, else the host's own text for codes 10 to 899.
TEST_F(FailureReportTest, AlertTextFromTheErrorList)
{
    // List 16050 holds pairs: a code as text at an odd index and its message at the next. A last
    // entry without a partner is the format. With {"1", "One", "Error %d happened"}, code 4000
    // matches no pair and gives "Error 4000 happened". Code 42 gets the host's text even though
    // its list has a format.
    struct Case {
        const char* name;
        std::map<int32_t, std::u16string> list; // list 16050 by index
        std::map<int32_t, std::u16string> host; // host list 257
        LWErr code;
        std::u16string alert;
        bool zstring;
    } cases[] = {
        {"decimal code", {{1, u"1234"}, {2, u"Bad number"}}, {}, 1234, u"Bad number", false},
        {"four characters",
         {{1, u"7"}, {2, u"Seven"}, {3, u"nope"}, {4, u"No way"}},
         {},
         LWCode("nope"),
         u"No way",
         false},
        {"negative", {{1, u"-5"}, {2, u"Minus five"}}, {}, -5, u"Minus five", false},
        {"format with a number",
         {{1, u"1"}, {2, u"One"}, {3, u"Error %d happened"}},
         {},
         4000,
         u"Error 4000 happened",
         false},
        {"format with four characters",
         {{1, u"1"}, {2, u"One"}, {3, u"Error '%s'"}},
         {},
         LWCode("wxyz"),
         u"Error 'wxyz'",
         false},
        {"format not handed to printf", {{1, u"Oops %n%s%d"}}, {}, 5000, u"Oops %n5000%d", false},
        {"host text for 10 to 899",
         {{1, u"1"}, {2, u"One"}, {3, u"Error %d"}},
         {{42, u"Host says 42"}},
         42,
         u"Host says 42",
         true},
        {"host has no text", {}, {}, 500, u"", true},
    };
    // A new host for each case keeps strings, recorded calls and alerts of one case out of the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_EQ(Start(), kLWNoErr);
        // The strings are added after the start, so the plug-in must read the list when it reports
        // the failure, not keep a copy from start-up.
        for (const auto& [index, text] : c.list)
            host->extraStrings[{16050, index}] = text;
        host->hostStrings = c.host;
        // The host's text needs a suite outside the table of 28. Its count must be the same after
        // the report, so whatever was acquired for the lookup is given back.
        size_t acquiredBefore = host->acquisitions["ZString Host Init Suite"];
        EXPECT_EQ(FailWith(c.code), c.code);
        // An alert is expected even when no text is found: code 500 with both lists empty shows an
        // empty one.
        ASSERT_EQ(host->alerts.size(), 1u);
        EXPECT_EQ(host->alerts[0], c.alert);
        EXPECT_EQ(!host->CallsStartingWith("ZString 0(257,").empty(), c.zstring);
        EXPECT_EQ(host->acquisitions["ZString Host Init Suite"], int(acquiredBefore));
    }
}

// A second plug-in acquires the published suite and calls its three procedures.
TEST_F(ShapeMillsTest, SecondPluginCallsThePublishedSuite)
{
    // The start comes first because the client can acquire the suite only once it is published.
    ASSERT_EQ(Start(), kLWNoErr);
    ASSERT_TRUE(host->LoadClient(QVT_CONVERTER_CLIENT));
    LWMessageData start{};
    ASSERT_EQ(host->SendToClient("HB Interface", "Startup", &start), kLWNoErr);

    Art* group = host->NewArt(kLWGroupArt, host->Document());
    Art* text = host->NewArt(kLWTextFrameArt, group);
    text->outlines = {Square(0, 0, 5, true, false)};
    Art* line = host->NewPath(host->Document(), Line(false));
    Art* frame = host->NewArt(kLWTextFrameArt, host->Document());
    frame->outlines = {Square(0, 0, 5, true, false), Square(10, 0, 5, true, false)};

    ConverterClientMessage go{};
    go.convert = LinewrightHost::Handle(group);
    go.duplicate = LinewrightHost::Handle(line);
    go.withOptions = LinewrightHost::Handle(frame);
    // Bit 5 gives unstroked open lines a hairline stroke; the frame's outlines are filled squares.
    go.flags = 0x20;
    ASSERT_EQ(host->SendToClient("LW Menu", "LW Go", &go), kLWNoErr);
    EXPECT_EQ(go.results[0], kLWNoErr);
    EXPECT_EQ(go.results[1], kLWNoErr);
    EXPECT_EQ(go.results[2], kLWNoErr);
    // The client's message carries the handles back, so the result is looked up through
    // go.convert. The outer group stays, and its text frame has become a group of outlines.
    EXPECT_EQ(LinewrightHost::Describe(host->Find(go.convert)), "group[group[path]]");
    // The duplicate is a converted copy; the line itself keeps no stroke.
    Art* copy = host->Find(go.copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, line);
    EXPECT_TRUE(copy->pathStyle.strokeOn);
    EXPECT_FLOAT_EQ(copy->pathStyle.strokeWidth, 0.25f);
    EXPECT_FALSE(line->pathStyle.strokeOn);
    EXPECT_EQ(LinewrightHost::Describe(host->Find(go.withOptions)), "group[path,path]");

    // The client stops before TearDown shuts down the plug-in whose procedures it uses.
    LWMessageData stop{};
    EXPECT_EQ(host->SendToClient("HB Interface", "Shutdown", &stop), kLWNoErr);
}

} // namespace
} // namespace shapemills_test
