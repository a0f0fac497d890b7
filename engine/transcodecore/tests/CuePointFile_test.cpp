// Cue-point files: the bytes the editor writes, what it reads back and
// refuses, and what applying a file does to the sequence.
#include "CuePointFileHandler.h"
#include "KillDuringSave.h"
#include "TestSupport.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include "QDR/ClassFactory.h"
#include "qelcore/SafeSave.h"
#include "transcodecore/CuePoint.h"

namespace {

using namespace TranscodeCore;
using qelmediatypes::TickTime;
using tctest::U16;

// 254016000 ticks make one millisecond. The number divides evenly by 2 and by 3, so kMs / 2 and
// kMs / 3 in the rounding cases are exact.
constexpr int64_t kMs = 254016000;
const std::string kBOM = "\xEF\xBB\xBF";
// Has to stay below kBOM: strings at namespace scope in one source file are initialised in the
// order of their definitions.
const std::string kHead = kBOM + "<?xml version='1.0' encoding='UTF-8' ?>";

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // string and no error, so a comparison with known text is what exposes it.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

CuePoint Cue(const char16_t* name, int64_t ticks, uint32_t type,
             std::vector<std::pair<std::u16string, std::u16string>> params = {})
{
    CuePoint c;
    c.name = name;
    c.time = TickTime::TicksToTime(ticks);
    c.type = type;
    c.parameters = std::move(params);
    return c;
}

// Puts its arguments in unescaped, so a caller passes text already escaped, and can also pass a
// time or type the reader must refuse. Time, Type, Name, then rest is the order expected from the
// writer.
std::string CuePointXML(const std::string& time, const std::string& type, const std::string& name,
                        const std::string& rest = "")
{
    return "<CuePoint><Time>" + time + "</Time><Type>" + type + "</Type><Name>" + name + "</Name>" + rest +
           "</CuePoint>";
}
// An empty body gives an opening and a closing root tag. The reader accepts that, but the writer
// is expected to produce a self-closed root for an empty list.
std::string File(const std::string& body) { return kHead + "<FLVCoreCuePoints>" + body + "</FLVCoreCuePoints>"; }

class CuePointFileTest : public tctest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CuePointEditor::Create(mObject);
        mEditor = ICuePointEditorRef(mObject);
        ASSERT_TRUE(mEditor);
        BE::IMasterClipRef clip = ClipOf("frames=300\n");
        mSequence = CreateProxySequenceForMasterClip(clip, 0);
        ASSERT_TRUE(mSequence);
        ASSERT_EQ(AddMasterClipToSequence(clip, mSequence), 0);
        ASSERT_EQ(mEditor->SetSequence(mSequence), 0);
        mEndMs = mSequence->GetEndTime().GetTicks() / kMs;
        // The latest cue points meant to fit, in the read-back and killed-save cases, sit at 2000
        // ms.
        ASSERT_GT(mEndMs, 2000);
    }
    void TearDown() override
    {
        mEditor.Reset();
        mObject.Reset();
        mSequence.Reset();
        EngineTest::TearDown();
    }
    // Saves the given cue points through a sequence of their own.
    std::string Save(const std::vector<CuePoint>& cuePoints, const std::string& name = "out.xml")
    {
        EXPECT_EQ(mEditor->RemoveAllCuePoints(), 0);
        // Adds a copy, so the caller's list can be compared afterwards, whatever AddCuePoint does
        // to its argument.
        for (CuePoint c : cuePoints)
            EXPECT_EQ(mEditor->AddCuePoint(c), 0);
        const std::string path = mDir.File(name);
        EXPECT_EQ(mEditor->SaveCuePointsToFile(U16(path)), 0);
        return ReadFile(path);
    }
    QDR::Result Load(const std::string& text, CuePointList& out, bool apply)
    {
        // Counting mFiles up gives in1.xml, in2.xml and so on, so a case cannot pass by reading
        // the text of an earlier one.
        const std::string path = mDir.File("in" + std::to_string(++mFiles) + ".xml");
        WriteFile(path, text);
        return mEditor->LoadCuePointsFromFile(U16(path), out, apply);
    }

    QDR::InterfaceRef<QDR::QDRUnknown> mObject;
    ICuePointEditorRef mEditor;
    BE::ISequenceRef mSequence;
    int64_t mEndMs = 0;
    int mFiles = 0;
};

// The written bytes, case by case: byte-order mark, the declaration-like
// instruction, one line, elements in their order, text escaped, times in
// whole milliseconds rounded half up; xmllint accepts every file.
TEST_F(CuePointFileTest, WritesTheFileByteForByte)
{
    struct Case {
        const char* what;
        std::vector<CuePoint> cuePoints;
        std::string body;
    };
    // Times between milliseconds pin the rounding: 7 1/3 ms is written as 7, 8 2/3 as 9, and 12
    // 1/2 as 13. The quarter second uses the library's tick rate and must give 250, which ties kMs
    // to it. The last row adds the later cue point first, so the order in the file has to come
    // from the times.
    const Case cases[] = {
        {"nothing", {}, ""},
        {"event with a parameter",
         {Cue(u"go", 1500 * kMs, 0, {{u"speed", u"fast"}})},
         CuePointXML("1500", "event", "go",
                     "<Parameters><Parameter><Name>speed</Name><Value>fast</Value></Parameter></Parameters>")},
        {"navigation without parameters", {Cue(u"ch1", 0, 1)}, CuePointXML("0", "navigation", "ch1")},
        {"escapes and non-ASCII",
         {Cue(u"a&b<c\u00e9\u4e2d", 5 * kMs, 0, {{u"<k>", u"x&y"}})},
         CuePointXML("5", "event", "a&amp;b&lt;c\xC3\xA9\xE4\xB8\xAD",
                     "<Parameters><Parameter><Name>&lt;k&gt;</Name><Value>x&amp;y</Value></Parameter></Parameters>")},
        {"quarter second", {Cue(u"q", qelmediatypes::kTicksPerSecond / 4, 0)}, CuePointXML("250", "event", "q")},
        {"between two milliseconds",
         {Cue(u"b", 7 * kMs + kMs / 3, 0), Cue(u"c", 9 * kMs - kMs / 3, 0)},
         CuePointXML("7", "event", "b") + CuePointXML("9", "event", "c")},
        {"exactly half a millisecond", {Cue(u"h", 12 * kMs + kMs / 2, 0)}, CuePointXML("13", "event", "h")},
        {"sorted by time",
         {Cue(u"late", 900 * kMs, 0), Cue(u"early", 100 * kMs, 1)},
         CuePointXML("100", "navigation", "early") + CuePointXML("900", "event", "late")},
    };
    const std::string xmllint = QVT_XMLLINT;
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "case" + std::to_string(++n) + ".xml";
        const std::string bytes = Save(c.cuePoints, name);
        const std::string expected = c.body.empty() ? kHead + "<FLVCoreCuePoints/>" : File(c.body);
        EXPECT_EQ(bytes, expected) << c.what;
        ASSERT_EQ(bytes.substr(0, 3), kBOM) << c.what;
        if (!xmllint.empty()) {
            EXPECT_EQ(std::system((xmllint + " --noout '" + mDir.File(name) + "'").c_str()), 0) << c.what;
        }
    }
    // The editor keeps only navigation (1) and event (0); the writer takes
    // every type but 0 as navigation.
    EXPECT_EQ(SerializeCuePointDocument({Cue(u"t", 10 * kMs, 2), Cue(u"u", 11 * kMs, 0)}),
              File(CuePointXML("10", "navigation", "t") + CuePointXML("11", "event", "u")));
}

// An empty path writes nothing and succeeds; a failed save reports
// 0xA0140067 and leaves the old file byte for byte.
TEST_F(CuePointFileTest, EmptyPathAndFailedSave)
{
    CuePoint c = Cue(u"a", 100 * kMs, 0);
    ASSERT_EQ(mEditor->AddCuePoint(c), 0);
    EXPECT_EQ(mEditor->SaveCuePointsToFile(u""), 0);

    const std::string path = mDir.File("keep.xml");
    WriteFile(path, "old bytes");
    using zereviz::filesupport::testing::SafeSaveStep;
    // The save is made to fail at one step after another, from Create to Rename. The target must
    // keep its bytes even when the failure comes at the last one.
    for (SafeSaveStep step : {SafeSaveStep::Create, SafeSaveStep::Write, SafeSaveStep::Flush, SafeSaveStep::Rename}) {
        // Lives for one pass of the loop, so the failure is gone before the next step and before
        // the save that has to succeed below.
        zereviz::filesupport::testing::ScopedSafeSaveFailure failure(step);
        EXPECT_EQ(mEditor->SaveCuePointsToFile(U16(path)), kCuePointResultNotWritten) << int(step);
        EXPECT_EQ(ReadFile(path), "old bytes") << int(step);
    }
    // Same path and cue point as in the failed passes: a failure must leave nothing behind that
    // blocks the next save.
    EXPECT_EQ(mEditor->SaveCuePointsToFile(U16(path)), 0);
    EXPECT_EQ(ReadFile(path), File(CuePointXML("100", "event", "a")));
    // A folder that does not exist cannot take the file.
    EXPECT_EQ(mEditor->SaveCuePointsToFile(U16(mDir.File("no/such/folder.xml"))), kCuePointResultNotWritten);
}

// A written file reads back with the same cue points, without and with
// applying.
TEST_F(CuePointFileTest, ReadsBackWhatItWrote)
{
    // An empty value, an empty parameter name, an ampersand and a non-ASCII name must survive the
    // round trip. Both times are whole milliseconds, since the file holds nothing finer and a
    // remainder would be lost.
    const std::vector<CuePoint> written = {Cue(u"n\u00e9", 100 * kMs, 1, {{u"a", u""}, {u"", u"b&"}}),
                                           Cue(u"e", 2000 * kMs, 0)};
    Save(written, "round.xml");
    for (bool apply : {false, true}) {
        CuePointList out;
        ASSERT_EQ(mEditor->LoadCuePointsFromFile(U16(mDir.File("round.xml")), out, apply), 0) << apply;
        ASSERT_EQ(out.size(), 2u);
        // Without applying the list is in reverse file order.
        const CuePoint& first = apply ? out[0] : out[1];
        const CuePoint& second = apply ? out[1] : out[0];
        EXPECT_EQ(first.name, u"n\u00e9");
        EXPECT_EQ(first.type, 1u);
        EXPECT_EQ(first.time.GetTicks(), 100 * kMs);
        EXPECT_EQ(first.parameters, written[0].parameters);
        EXPECT_EQ(second.name, u"e");
        EXPECT_EQ(second.type, 0u);
        EXPECT_TRUE(second.parameters.empty());
        EXPECT_EQ(mEditor->GetCuePoints().size(), apply ? 2u : 0u);
    }
}

// The reader's element rules and texts, case by case, with the code each
// gives and, when it loads, the one cue point's time, type and name.
TEST_F(CuePointFileTest, ReadsAndRefusesByTheElementRules)
{
    struct Case {
        const char* what;
        std::string text;
        QDR::Result result;
        // A negative value marks a file that loads but holds no cue point, as the empty root does.
        // Refused rows leave this and the next two fields at their defaults, which are then not
        // looked at.
        int64_t ms = 0;
        uint32_t type = 0;
        const char16_t* name = u"n";
    };
    const std::string ok = CuePointXML("5", "event", "n");
    // Type must match exactly, so a capital or a leading blank is refused, while actionscript
    // reads as 0 like event. Time skips leading white space and takes digits up to the first other
    // character: 12abc gives 12, while abc, -5 and an empty text give 0. A repeated Time or Name
    // replaces the earlier one, 8 over 1 and n over x, but a repeated Type is refused. The cut at
    // 60 bytes falls right after the opening root tag: 3 for the mark, 39 for the instruction, 18
    // for the tag.
    const Case cases[] = {
        {"plain", File(ok), 0, 5},
        {"capital E", File(CuePointXML("5", "Event", "n")), kCuePointResultBadFile},
        {"leading blank", File(CuePointXML("5", " event", "n")), kCuePointResultBadFile},
        {"actionscript", File(CuePointXML("5", "actionscript", "n")), 0, 5, 0},
        {"navigation", File(CuePointXML("5", "navigation", "n")), 0, 5, 1},
        {"digits then letters", File(CuePointXML("12abc", "event", "n")), 0, 12},
        {"leading white space", File(CuePointXML(" \t\n42", "event", "n")), 0, 42},
        {"letters only", File(CuePointXML("abc", "event", "n")), 0, 0},
        {"empty time", File(CuePointXML("", "event", "n")), 0, 0},
        {"signed time", File(CuePointXML("-5", "event", "n")), 0, 0},
        {"second Type", File("<CuePoint><Time>1</Time><Type>event</Type><Type>event</Type><Name>n</Name></CuePoint>"),
         kCuePointResultBadFile},
        {"second Time", File("<CuePoint><Time>1</Time><Type>event</Type><Name>n</Name><Time>8</Time></CuePoint>"), 0,
         8},
        {"second Name", File("<CuePoint><Name>x</Name><Time>1</Time><Type>event</Type><Name>n</Name></CuePoint>"), 0,
         1},
        {"no Time", File("<CuePoint><Type>event</Type><Name>n</Name></CuePoint>"), kCuePointResultBadFile},
        {"no Type", File("<CuePoint><Time>1</Time><Name>n</Name></CuePoint>"), kCuePointResultBadFile},
        {"no Name", File("<CuePoint><Time>1</Time><Type>event</Type></CuePoint>"), kCuePointResultBadFile},
        {"unknown element", File(CuePointXML("5", "event", "n", "<Extra/>")), kCuePointResultBadFile},
        {"unknown root", kHead + "<CuePoints>" + ok + "</CuePoints>", kCuePointResultBadFile},
        {"element out of place", File("<Time>1</Time>"), kCuePointResultBadFile},
        {"Parameter without Value",
         File(CuePointXML("5", "event", "n", "<Parameters><Parameter><Name>k</Name></Parameter></Parameters>")),
         kCuePointResultBadFile},
        {"empty Parameters", File(CuePointXML("5", "event", "n", "<Parameters/>")), 0, 5},
        {"empty root", kHead + "<FLVCoreCuePoints/>", 0, -1},
        {"two roots", File(ok) + "<FLVCoreCuePoints/>", kCuePointResultUnreadable},
        {"not XML", "this is not xml", kCuePointResultUnreadable},
        {"not well formed", File(ok).substr(0, 60), kCuePointResultUnreadable},
        {"external entity",
         "<!DOCTYPE FLVCoreCuePoints [<!ENTITY e SYSTEM 'file://" + mDir.File("secret.txt") + "'>]><FLVCoreCuePoints>" +
             CuePointXML("5", "event", "&e;") + "</FLVCoreCuePoints>",
         kCuePointResultUnreadable},
        // Past the tick range a time reads as the largest whole millisecond.
        {"30 digits", File(CuePointXML("123456789012345678901234567890", "event", "n")), 0, int64_t(INT64_MAX / kMs)},
    };
    // The file the entity points to exists, so that row's refusal cannot come from a missing
    // target.
    WriteFile(mDir.File("secret.txt"), "secret");
    for (const Case& c : cases) {
        // Starting with an entry in the list shows both outcomes: a successful load has to replace
        // it, even with nothing, and a refused one has to leave it alone.
        CuePointList out = {Cue(u"keep", 0, 0)};
        const QDR::Result result = Load(c.text, out, false);
        EXPECT_EQ(result, c.result) << c.what;
        if (c.result != 0) {
            // Nothing is returned on failure.
            ASSERT_EQ(out.size(), 1u) << c.what;
            EXPECT_EQ(out[0].name, u"keep") << c.what;
            continue;
        }
        if (c.ms < 0) {
            EXPECT_TRUE(out.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(out.size(), 1u) << c.what;
        // The product cannot overflow: the largest ms in the table is INT64_MAX / kMs, rounded
        // down to 36310201077.
        EXPECT_EQ(out[0].time.GetTicks(), c.ms * kMs) << c.what;
        EXPECT_EQ(out[0].type, c.type) << c.what;
        EXPECT_EQ(out[0].name, c.name) << c.what;
        EXPECT_TRUE(out[0].id.IsNull()) << c.what;
    }
}

// A missing file cannot be read; a failed file changes neither the
// sequence nor the result.
TEST_F(CuePointFileTest, NothingIsAppliedOnFailure)
{
    CuePoint c = Cue(u"old", 100 * kMs, 0);
    ASSERT_EQ(mEditor->AddCuePoint(c), 0);
    CuePointList out;
    EXPECT_EQ(mEditor->LoadCuePointsFromFile(U16(mDir.File("missing.xml")), out, true), kCuePointResultUnreadable);
    // The first cue point of this file is valid and the second lacks Type and Name. A reader that
    // applied while it parsed would have put n on the sequence, or removed old, before finding the
    // error.
    EXPECT_EQ(Load(File(CuePointXML("5", "event", "n") + "<CuePoint><Time>1</Time></CuePoint>"), out, true),
              kCuePointResultBadFile);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(mEditor->GetCuePoints().size(), 1u);
    EXPECT_EQ(mEditor->GetCuePoints()[0].name, u"old");
}

// Applying: an empty file removes every cue point; cue points past the
// end are dropped with 0xA01401F8 while the others are added and returned
// sorted; two at one time stop at 0xA01401F7 after the later one of the
// file; a saturated time counts as past the end.
TEST_F(CuePointFileTest, ApplyingAFile)
{
    CuePoint old = Cue(u"old", 100 * kMs, 0);
    ASSERT_EQ(mEditor->AddCuePoint(old), 0);
    CuePointList out = {Cue(u"x", 0, 0)};
    EXPECT_EQ(Load(File(""), out, true), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(mEditor->GetCuePoints().empty());

    // The division in SetUp drops less than a millisecond from the end, so 1000 more is past it
    // whatever was dropped.
    const std::string past = std::to_string(mEndMs + 1000);
    // Unlike a refused file, this result comes with the list filled: b at 900 and a at 100 are
    // returned as a, b, and late is left out.
    EXPECT_EQ(Load(File(CuePointXML("900", "event", "b") + CuePointXML("100", "event", "a") +
                        CuePointXML(past, "event", "late")),
                   out, true),
              kCuePointResultBeyondEnd);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].name, u"a");
    EXPECT_EQ(out[1].name, u"b");
    EXPECT_EQ(mEditor->GetCuePoints().size(), 2u);

    out = {Cue(u"x", 0, 0)};
    // Here the list and the sequence part ways: the list keeps x, though two cue points of the
    // file are already on the sequence and those of the previous load are gone. After this code
    // the sequence has to be read again to know what it holds.
    EXPECT_EQ(Load(File(CuePointXML("300", "event", "first") + CuePointXML("300", "event", "second") +
                        CuePointXML("50", "event", "earlier")),
                   out, true),
              kCuePointResultTimeTaken);
    // Taken last first: "earlier" and "second" are on, "first" is not.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, u"x");
    const CuePointList on = mEditor->GetCuePoints();
    ASSERT_EQ(on.size(), 2u);
    EXPECT_EQ(on[0].name, u"earlier");
    EXPECT_EQ(on[1].name, u"second");

    // The 30 digits read as the largest whole millisecond, about 36 billion, so the first cue
    // point is dropped and the one at 7 ms stays.
    EXPECT_EQ(Load(File(CuePointXML("123456789012345678901234567890", "event", "far") + CuePointXML("7", "event", "n")),
                   out, true),
              kCuePointResultBeyondEnd);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, u"n");
}

} // namespace

namespace {

// Killed 200 times while it saves, the cue-point file reads back whole as
// one saved list, and the next save leaves no temporary beside it.
TEST_F(CuePointFileTest, KilledSavesLeaveAWholeFile)
{
    const std::string path = mDir.File("killed.xml");
    const auto nameOf = [](int n) { return U16("g" + std::to_string(n)); };
    // Spaced 50 ms apart from 50, the 40 cue points end at 2000 ms, which SetUp made sure lies
    // inside the sequence.
    constexpr int kCount = 40;
    const qvttest::KilledSaves r = qvttest::KillDuringSaves(
        mDir.Path(), "killed.xml",
        [&](int n) {
            mEditor->RemoveAllCuePoints();
            for (int k = 0; k < kCount; ++k) {
                CuePoint c = Cue(u"", (k + 1) * 50 * kMs, k % 2);
                // All 40 cue points carry the number of their save, g17 for save 17, so a file
                // mixed from two saves gives itself away.
                c.name = nameOf(n);
                mEditor->AddCuePoint(c);
            }
            mEditor->SaveCuePointsToFile(U16(path));
        },
        [&] {
            // Returns the number of the save the file came from, or -1 for a file that does not
            // load, has a count other than 40, or holds differing names.
            CuePointList out;
            if (mEditor->LoadCuePointsFromFile(U16(path), out, false) != 0 || out.size() != size_t(kCount))
                return -1;
            // Skips the leading g, so g17 gives 17. The size check above guarantees that there is
            // a first entry.
            const int n = std::atoi(zereviz::utility::UTF16to8(out.front().name).c_str() + 1);
            for (const CuePoint& c : out)
                if (c.name != nameOf(n))
                    return -1;
            return n;
        });
    EXPECT_EQ(r.failure, "");
    EXPECT_GT(r.lastGeneration, 200);
}

} // namespace
