// The text-layer conversion through the host stand-in: engine documents
// read from hand-written engine data, one text object per case, turned into
// host text items whose units and attributes the stand-in recorded.
#include "TextLayerConverter.h"

#include "Kux/Kux.h"
#include "PixmoorReader/ImportOptions.h"
#include "PixmoorReader/PixmoorReader.h"
#include "PmrFixtures.h"
#include "TXKColor.h"
#include "TXKDocument.h"
#include "TXKDocumentResources.h"
#include "TXKRenderedStrikeTree.h"
#include "TXKRenderedText.h"
#include "TXKTextObject.h"
#include "TXKVirtualFile.h"
#include "TXKImporterServices.h"
#include "TextImportKit.h"
#include "TextResources.h"
#include "Typewell/Typewell.h"
#include "Typewell/TypewellTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace PixmoorReader;

namespace {

std::string Hex(const std::u16string& s)
{
    std::string out = "<";
    char buf[8];
    for (char16_t c : s) {
        std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
        out += buf;
    }
    return out + ">";
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// One text object: its text in one style run over one paragraph, the
// style's features below Normal, Normal's paragraph features, one frame.
struct Layer {
    std::u16string text;
    std::string style = "";
    std::string paragraph = "";
    int frameType = 0;
    int orientation = 0;
    std::vector<std::string> fonts = {"FixtureSans-Regular"};
};

std::string EngineData(const Layer& l)
{
    std::ostringstream d;
    d << "<< /VersionInfo << /StreamVersion 6 >>\n/DocumentResources <<\n  /FontSet << /Resources [\n";
    for (const std::string& f : l.fonts)
        d << "    << /Resource << /StreamTag /TypewellFont /Identifier << /Name " << Hex(Wide(f))
          << " /Type 1 >> >> >>\n";
    d << "  ] >>\n  /StyleSheetSet << /Resources [\n"
      << "    << /Resource << /Name " << Hex(u"Normal") << " /Features << /Font 0 /FontSize 12.0 >> >> >>\n"
      << "    << /Resource << /Parent 0 /Features << " << l.style << " >> >> >>\n  ] >>\n"
      << "  /ParagraphSheetSet << /Resources [\n    << /Resource << /Name " << Hex(u"Normal") << " /Features << "
      << l.paragraph << " >> >> >>\n  ] >>\n"
      << "  /TextFrameSet << /Resources [ << /Resource << /Point [ 0.0 0.0 ] /Bezier << >> /Data << /Type "
      << l.frameType << " /LineOrientation " << l.orientation << " >> >> >> ] >>\n>>\n"
      << "/DocumentObjects <<\n  /DocumentSettings << /NormalStyleSheet 0 /NormalParagraphSheet 0 >>\n"
      << "  /TextObjects [ << /Model << /Text " << Hex(l.text);
    if (!l.text.empty())
        d << " /ParagraphRun << /RunArray [ << /RunData << /ParagraphSheet 0 >> /Length " << l.text.size()
          << " >> ] >> /StyleRun << /RunArray [ << /RunData << /StyleSheet 1 >> /Length " << l.text.size()
          << " >> ] >>";
    d << " >> /View << /Frames [ << /Resource 0 >> ] >> >> ]\n>>\n>>\n";
    return d.str();
}

using Rect = TXK::Rectangle<TXK::Real>;

// Geometry the rendering would give once composed: rectangles by kind and
// the baselines.
class FixedGeometry final : public TextRenderingQueries {
public:
    Rect FrameBounds(const TXK::RenderedText&, const TXK::ConstAutoResource<TXK::TextFrame>&, int32_t kind) override
    {
        auto it = kinds.find(kind);
        return it == kinds.end() ? TXK::EmptyUnionRectangle() : it->second;
    }
    void Baselines(const TXK::RenderedText&, const TXK::ConstAutoResource<TXK::TextFrame>&,
                   TXK::BaselineRanges* out) override
    {
        out->RemoveAll();
        for (const auto& b : baselines)
            out->Append(b);
    }
    std::map<int32_t, Rect> kinds;
    std::vector<TXK::InclusiveRange<TXK::Point<TXK::Real>>> baselines;
};

// The broker, the font engine over the fixture fonts and the library's
// glue, as an import has them; a converter over the fixed geometry.
class ConverterTest : public pmrtest::ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        setenv("QVT_FONT_DIRS", PMR_FIXTURE_FONTS, 1);
        liveFonts = Typewell::testing::LiveObjects();
        ASSERT_TRUE(Typewell::Start(Kux::Start()));
        ASSERT_TRUE(EnsureLibraryInitialised());
        converter = std::make_unique<TextLayerConverter>();
        converter->SetRenderingQueriesForTesting(&geometry);
        geometry.kinds[0] = Rect{5.0f, 25.0f, 10.0f, 110.0f};
        geometry.kinds[3] = Rect{8.0f, 22.0f, 12.0f, 100.0f};
    }
    void TearDown() override
    {
        converter.reset();
        ShutdownLibrary();
        EXPECT_EQ(host.LiveHelpers(), 0);
        EXPECT_EQ(Typewell::testing::LiveObjects(), liveFonts);
        ImportTest::TearDown();
    }
    // Reads the layer; the renderings get their frames when the stream did
    // not hand them over.
    void Read(const std::string& data)
    {
        TXK::MemoryFile file(data.data(), data.size());
        ASSERT_TRUE(converter->ReadDocument(file, nullptr));
        TXK::Document& d = *converter->Document();
        TXK::ResourceSet<TXK::TextFrame>& frames = d.Resources().TextFrameSet();
        for (std::int32_t i = 0; i < d.TextObjectCount(); ++i) {
            TXK::TextObject* o = d.TextObjectAt(i).Get();
            if (o->view && o->view->GetFrames().Size() == 0 && i < frames.Entries().Length())
                o->view->ModifyFrames().Append(frames.HandleOnEntry(i));
        }
    }
    // Converts object 0 into the main timeline's frame; the item's record.
    const QRI::TextItemRecord* Convert()
    {
        QRI::Handle item = 0;
        EXPECT_EQ(converter->ConvertToText(host.ImportInfo().compositeFrame, &item, 0, 80, "Multiply"), 0);
        return host.TextItem(item);
    }
    // The trace entries of one module, as text.
    std::vector<std::string> Calls(const std::string& module, int op = -1) const
    {
        std::vector<std::string> out;
        for (const auto& e : host.Trace())
            if (e.module == module && (op < 0 || e.operation == op))
                out.push_back(e.Text());
        return out;
    }
    FixedGeometry geometry;
    std::unique_ptr<TextLayerConverter> converter;
    int32_t liveFonts = 0;
};

// The twips rule: × 20 in single precision, half away from zero.
TEST(TextLayerConversion, TwipsRoundHalfAwayFromZero)
{
    const struct {
        float points;
        int32_t twips;
    } cases[] = {{0.025f, 1},  {-0.025f, -1}, {0.0249f, 0},          {-0.0249f, 0},
                 {12.0f, 240}, {2.6f, 52},    {3.4e37f, 2147483647}, {-3.4e37f, -2147483647 - 1}};
    for (const auto& c : cases)
        EXPECT_EQ(Twips(c.points), c.twips) << c.points;
    EXPECT_EQ(RoundHalfAway(2.6f), 3);
    EXPECT_EQ(RoundHalfAway(-2.5f), -3);
}

// The language table: 0, 14, 45 and every number above 48 give English.
TEST(TextLayerConversion, LanguageCodes)
{
    const struct {
        int32_t language;
        const char* code;
    } cases[] = {{0, "en"},  {45, "en"}, {49, "en"}, {200, "en"}, {-1, "en"}, {14, "en"}, {1, "fi"},
                 {3, "fr"},  {44, "de"}, {27, "no"}, {11, "pt"},  {43, "nl"}, {31, "hr"}, {29, "zh-TW"},
                 {30, "ja"}, {38, "sk"}, {36, "lt"}, {41, "fa"},  {48, "th"}, {47, "vi"}, {39, "ar"}};
    for (const auto& c : cases) {
        WideTextBuffer b;
        LanguageCodeFor(c.language, &b);
        EXPECT_EQ(std::u16string(b.Text(), b.Length()), Wide(c.code)) << c.language;
    }
    WideTextBuffer b;
    b.Assign(u"de");
    b.Assign(nullptr);
    EXPECT_EQ(b.Text(), nullptr);
    EXPECT_EQ(b.Length(), 0u);
}

// RGB values are rounded × 255; a type without a conversion keeps the
// caller's bytes; alpha is always 255.
TEST(TextLayerConversion, HostColours)
{
    TextLayerConverter converter;
    const TXK::Real rgb[] = {1.0f, 0.2f, 0.4f, 0.6f};
    QRI::ColourBytes c{0, 0, 0, 7};
    converter.ToHostColor(TXK::Color(1, rgb), &c);
    EXPECT_EQ(c.red, 51);
    EXPECT_EQ(c.green, 102);
    EXPECT_EQ(c.blue, 153);
    EXPECT_EQ(c.alpha, 255);
    const TXK::Real other[] = {1.0f, 0.9f, 0.9f, 0.9f};
    QRI::ColourBytes black{0, 0, 0, 255};
    converter.ToHostColor(TXK::Color(9, other), &black);
    EXPECT_EQ(black.red + black.green + black.blue, 0);
    EXPECT_EQ(black.alpha, 255);
    // Channels outside 0 to 1 hold at the byte's ends.
    const TXK::Real beyond[] = {1.0f, 1.5f, -0.2f, 1.0f};
    converter.ToHostColor(TXK::Color(1, beyond), &c);
    EXPECT_EQ(c.red, 255);
    EXPECT_EQ(c.green, 0);
    EXPECT_EQ(c.blue, 255);
}

// Zero characters still make the item, dispose of the three objects
// (character, paragraph, text) and set the matrix; nothing is appended.
TEST_F(ConverterTest, ZeroCharactersStillMakeThePlacedItem)
{
    ASSERT_NO_FATAL_FAILURE(Read(EngineData(Layer{})));
    ASSERT_EQ(converter->Document()->TextObjectAt(0)->model->GetLength(), 0);
    const QRI::TextItemRecord* r = Convert();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->units.empty());
    EXPECT_TRUE(Calls("Text", 8).empty());
    EXPECT_TRUE(r->hasMatrix);
    std::vector<std::string> text = Calls("Text");
    const std::vector<std::string> disposals = {"Text.5()", "Text.3()", "Text.1()"};
    std::vector<std::string> seen;
    for (const auto& t : text)
        if (t == "Text.5()" || t == "Text.3()" || t == "Text.1()")
            seen.push_back(t);
    EXPECT_EQ(seen, disposals);
    EXPECT_EQ(r->attributes.opacity, 80);
    EXPECT_EQ(r->attributes.blendMode, "Multiply");
    EXPECT_EQ(r->attributes.mode, 3);

    // Over the engine's own rendering, which has no glyph to bound, the item
    // stays at its frame's corner, not at the empty rectangle's far extent.
    converter = std::make_unique<TextLayerConverter>();
    ASSERT_NO_FATAL_FAILURE(Read(EngineData(Layer{})));
    const QRI::TextItemRecord* engine = Convert();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->matrix.tx, 0);
    EXPECT_EQ(engine->matrix.ty, 0);
}

// U+0003 arrives as U+2028, U+000A and U+000D as U+2029, every other unit
// unchanged, one AppendText a unit.
TEST_F(ConverterTest, BreaksAreSubstitutedUnitByUnit)
{
    ASSERT_NO_FATAL_FAILURE(Read(EngineData(Layer{u"a\u0003b\nc\u00E9\r"})));
    const QRI::TextItemRecord* r = Convert();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Text(), u"a\u2028b\u2029c\u00E9\u2029");
    EXPECT_EQ(Calls("Text", 8).size(), 7u);
}

// Paragraph and character values as the host gets them, one case a row.
TEST_F(ConverterTest, AttributesArriveAsTheSheetsSetThem)
{
    const std::u16string longName(254, u'L');
    const struct Case {
        const char* name;
        Layer layer;
        std::function<void(const QRI::TextUnitRecord&)> check;
    } cases[] = {
        {"indents in twips",
         {u"x\r", "",
          "/FirstLineIndent -0.025 /StartIndent 0.0249 /EndIndent 0.025 /SpaceBefore 3.0 "
          "/SpaceAfter 1.5 /Justification 1"},
         [](const QRI::TextUnitRecord& u) {
             EXPECT_EQ(u.paragraph.firstLineIndent, -1);
             EXPECT_EQ(u.paragraph.startIndent, 0);
             EXPECT_EQ(u.paragraph.endIndent, 1);
             EXPECT_EQ(u.paragraph.spaceBefore, 60);
             EXPECT_EQ(u.paragraph.spaceAfter, 30);
             EXPECT_EQ(u.paragraph.alignment, "right");
         }},
        {"auto leading 1.2",
         {u"x\r", "/AutoLeading true", "/AutoLeading 1.2 /Justification 2"},
         [](const QRI::TextUnitRecord& u) {
             EXPECT_EQ(u.character.lineSpacing, 2400);
             EXPECT_EQ(u.paragraph.alignment, "center");
         }},
        {"leading 14.4 at 12",
         {u"x\r", "/AutoLeading false /Leading 14.4 /FontSize 12.0", "/Justification 5"},
         [](const QRI::TextUnitRecord& u) {
             EXPECT_EQ(u.character.lineSpacing, 2400);
             EXPECT_EQ(u.paragraph.alignment, "justify");
         }},
        {"shift, lines, caps 2",
         {u"x\r", "/BaselineShift 2.6 /UnderlinePosition 1 /StrikethroughPosition 2 "
                  "/FontCaps 2 /FontSize 0.025"},
         [](const QRI::TextUnitRecord& u) {
             EXPECT_EQ(u.character.baselineShift, 3);
             EXPECT_TRUE(u.character.underline);
             EXPECT_TRUE(u.character.strikethrough);
             EXPECT_EQ(u.character.caps, 2);
             EXPECT_EQ(u.character.fontSize, 1);
         }},
        {"caps 4 sets none",
         {u"x\r", "/FontCaps 4"},
         [](const QRI::TextUnitRecord& u) { EXPECT_EQ(u.character.caps, -1); }},
        {"language 29, faux styles, superscript",
         {u"x\r", "/Language 29 /FauxBold true /FauxItalic true /FontOTPosition 1 /Tracking 50 /BaselineDirection 2"},
         [](const QRI::TextUnitRecord& u) {
             EXPECT_EQ(u.character.language, u"zh-TW");
             EXPECT_TRUE(u.character.fauxBold);
             EXPECT_TRUE(u.character.fauxItalic);
             EXPECT_EQ(u.character.script, "superscript");
             EXPECT_EQ(u.character.tracking, 50);
             EXPECT_TRUE(u.character.crossStreamBaseline);
         }},
        {"font baseline 2 when no position",
         {u"x\r", "/FontBaseline 2 /Language 0 /BaselineDirection 1"},
         [](const QRI::TextUnitRecord& u) {
             EXPECT_EQ(u.character.script, "subscript");
             EXPECT_EQ(u.character.language, u"en");
             EXPECT_FALSE(u.character.crossStreamBaseline);
             EXPECT_FALSE(u.character.fauxBold);
         }},
        {"colour",
         {u"x\r", "/FillColor << /StreamTag /SimplePaint /Color << /Type 1 /Values [ 1.0 0.2 0.4 0.6 ] >> >>"},
         [](const QRI::TextUnitRecord& u) {
             ASSERT_TRUE(u.character.hasColour);
             EXPECT_EQ(u.character.colour.red, 51);
             EXPECT_EQ(u.character.colour.blue, 153);
             EXPECT_EQ(u.character.colour.alpha, 255);
         }},
        {"no fill, no colour",
         {u"x\r", "/FillFlag false"},
         [](const QRI::TextUnitRecord& u) { EXPECT_FALSE(u.character.hasColour); }},
        {"font name",
         {u"x\r"},
         [](const QRI::TextUnitRecord& u) { EXPECT_EQ(u.character.fontName, u"FixtureSans-Regular"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        converter = std::make_unique<TextLayerConverter>();
        converter->SetRenderingQueriesForTesting(&geometry);
        ASSERT_NO_FATAL_FAILURE(Read(EngineData(c.layer)));
        const QRI::TextItemRecord* r = Convert();
        ASSERT_NE(r, nullptr);
        ASSERT_FALSE(r->units.empty());
        c.check(r->units[0]);
    }
}

// Vertical text, area text and text with a missing font are placed at the
// kind-0 corner; horizontal point text at the indent-corrected x and the
// first baseline's y (plus the first character's shift), y = 0 without
// baselines. Area text also gets its box.
TEST_F(ConverterTest, PlacementFollowsTheKindOfText)
{
    geometry.baselines = {{{3.0f, 17.5f}, {90.0f, 17.5f}, true}};
    const struct Case {
        const char* name;
        Layer layer;
        bool baselines;
        int32_t x, y;
        int32_t width, height; // -1: not set
    } cases[] = {
        // kind 3 left 12, start-indent minimum 2, first-line minimum 1
        {"point",
         {u"ab\r", "/BaselineShift 0.5", "/StartIndent 2.0 /FirstLineIndent 1.0"},
         true,
         (12 - 3) * 20,
         18 * 20,
         -1,
         -1},
        {"point with a forced break",
         {u"a\u0003b\r", "", "/StartIndent 2.0 /FirstLineIndent 1.0"},
         true,
         (12 - 2) * 20,
         350,
         -1,
         -1},
        {"point without baselines", {u"ab\r"}, false, 12 * 20, 0, -1, -1},
        {"vertical 1", {u"ab\r", "", "", 0, 1}, true, 10 * 20, 5 * 20, -1, -1},
        {"vertical 2", {u"ab\r", "", "", 0, 2}, true, 10 * 20, 5 * 20, -1, -1},
        {"area", {u"ab\r", "", "", 1, 0}, true, 10 * 20, 5 * 20, 100 * 20, 20 * 20},
        {"missing font", {u"ab\r", "", "", 0, 0, {"NoSuchFont-Regular"}}, true, 10 * 20, 5 * 20, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.baselines)
            geometry.baselines.clear();
        converter = std::make_unique<TextLayerConverter>();
        converter->SetRenderingQueriesForTesting(&geometry);
        ASSERT_NO_FATAL_FAILURE(Read(EngineData(c.layer)));
        host.ClearTrace();
        const QRI::TextItemRecord* r = Convert();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->matrix.tx, c.x);
        EXPECT_EQ(r->matrix.ty, c.y);
        EXPECT_EQ(r->width, c.width);
        EXPECT_EQ(r->height, c.height);
        EXPECT_EQ(r->attributes.vertical, c.layer.orientation != 0);
        // Only the point rule asks the item's info.
        const bool pointRule = c.layer.orientation == 0 && c.layer.frameType == 0 && c.layer.fonts.size() == 1 &&
                               c.layer.fonts[0] != "NoSuchFont-Regular";
        EXPECT_EQ(Calls("Text", 17).size(), pointRule ? 1u : 0u);
    }
}

// A text index outside the document's text objects answers 2 for both
// conversions (madeShapes untouched), false for outlines and the empty box.
TEST_F(ConverterTest, AnIndexOutsideTheDocumentConvertsNothing)
{
    ASSERT_NO_FATAL_FAILURE(Read(EngineData(Layer{u"ab\r"})));
    for (int64_t index : {int64_t{1}, int64_t{-1}, int64_t{1} << 40}) {
        SCOPED_TRACE(index);
        host.ClearTrace();
        QRI::Handle item = 0;
        EXPECT_EQ(converter->ConvertToText(host.ImportInfo().compositeFrame, &item, index, 100, "Normal"), 2);
        bool made = true;
        EXPECT_EQ(converter->ConvertToShapes(host.ImportInfo().compositeFrame, &item, index, &made, 100, "Normal"), 2);
        EXPECT_TRUE(made);
        EXPECT_FALSE(converter->CanConvertToOutlines(index));
        QRI::Bounds b{1, 2, 3, 4};
        converter->GetTextBounds(index, &b);
        EXPECT_EQ(b.left + b.top + b.right + b.bottom, 0);
        EXPECT_TRUE(host.Trace().empty());
    }
    // Without a document every conversion answers 2 as well.
    TextLayerConverter none;
    QRI::Handle item = 0;
    EXPECT_EQ(none.ConvertToText(host.ImportInfo().compositeFrame, &item, 0, 100, "Normal"), 2);
    EXPECT_FALSE(none.CanConvertToOutlines(0));
}

// The union rule over kinds 1 (A) and 2 (B): A's corner, the larger width
// and height of the two, in twips; nothing composed gives the empty box.
TEST_F(ConverterTest, BoundsOfPointAndAreaText)
{
    const struct Case {
        const char* name;
        Layer layer;
        Rect a, b;
        QRI::Bounds expected;
    } cases[] = {
        {"point, B wider",
         {u"ab\r"},
         {10.0f, 30.0f, 5.0f, 45.0f},
         {8.0f, 28.0f, 4.0f, 60.0f},
         {100, 200, 100 + 56 * 20, 200 + 20 * 20}},
        {"area, A taller",
         {u"ab\r", "", "", 1},
         {-4.0f, 96.0f, 30.0f, 230.0f},
         {0.0f, 50.0f, 30.0f, 200.0f},
         {600, -80, 600 + 200 * 20, -80 + 100 * 20}},
        {"nothing composed", {u"ab\r"}, TXK::EmptyUnionRectangle(), TXK::EmptyUnionRectangle(), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        converter = std::make_unique<TextLayerConverter>();
        converter->SetRenderingQueriesForTesting(&geometry);
        geometry.kinds[1] = c.a;
        geometry.kinds[2] = c.b;
        ASSERT_NO_FATAL_FAILURE(Read(EngineData(c.layer)));
        QRI::Bounds got;
        converter->GetTextBounds(0, &got);
        EXPECT_EQ(got.left, c.expected.left);
        EXPECT_EQ(got.top, c.expected.top);
        EXPECT_EQ(got.right, c.expected.right);
        EXPECT_EQ(got.bottom, c.expected.bottom);
    }
}

// A font name below 255 units is set; one of 255 or more sets none.
TEST_F(ConverterTest, FontNamesOf255UnitsAreNotSet)
{
    for (size_t length : {size_t{254}, size_t{255}}) {
        SCOPED_TRACE(length);
        converter = std::make_unique<TextLayerConverter>();
        converter->SetRenderingQueriesForTesting(&geometry);
        Layer l{u"ab\r"};
        l.fonts = {std::string(length, 'L')};
        ASSERT_NO_FATAL_FAILURE(Read(EngineData(l)));
        const TXK::Array<unsigned short>& name =
            converter->Document()->Resources().FontSet().Entries()[0].resource->GetFontName();
        ASSERT_EQ(static_cast<size_t>(name.Length()), length);
        const QRI::TextItemRecord* r = Convert();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->units[0].character.fontName, length < 255 ? std::u16string(length, u'L') : std::u16string());
        EXPECT_EQ(Calls("CharacterAttributes", 3).empty(), length >= 255);
        host.ClearTrace();
    }
}

// Over the engine's own composition of the point and the area fixture:
// the box is kind 1's corner with the larger extents of kinds 1 and 2; the
// frame holds the whole text, one baseline a line.
TEST_F(ConverterTest, BoundsFromTheComposedFixtures)
{
    for (const char* name : {"point", "area"}) {
        SCOPED_TRACE(name);
        converter = std::make_unique<TextLayerConverter>();
        std::ifstream in(std::string(PMR_TEST_DATA) + "/text/" + name + ".txt", std::ios::binary);
        std::ostringstream data;
        data << in.rdbuf();
        ASSERT_NO_FATAL_FAILURE(Read(data.str()));
        TXK::TextObject& object = *converter->Document()->TextObjectAt(0);
        const TXK::ConstAutoResource<TXK::TextFrame> frame = TXK::GetFirstFrame(*object.view);
        const Rect a = TXK::GetFrameBounds(*object.view, frame, 1, false, TXK::Matrix());
        const Rect b = TXK::GetFrameBounds(*object.view, frame, 2, false, TXK::Matrix());
        ASSERT_LE(a.left, a.right) << "nothing composed";
        QRI::Bounds got;
        converter->GetTextBounds(0, &got);
        EXPECT_EQ(got.left, Twips(a.left));
        EXPECT_EQ(got.top, Twips(a.top));
        EXPECT_EQ(got.right - got.left, Twips(std::max(a.right - a.left, b.right - b.left)));
        EXPECT_EQ(got.bottom - got.top, Twips(std::max(std::fabs(a.bottom - a.top), std::fabs(b.bottom - b.top))));
        EXPECT_GT(got.right, got.left);
        EXPECT_GT(got.bottom, got.top);
        // The whole text fits its one frame.
        EXPECT_EQ(TXK::GetFrameStart(*object.view, frame), 0);
        EXPECT_EQ(TXK::GetFrameEnd(*object.view, frame), object.model->GetLength());
        TXK::BaselineRanges lines;
        TXK::GetBaselines(*object.view, lines, frame);
        EXPECT_EQ(lines.Length(), std::string(name) == "area" ? 2 : 1);
    }
}

// Point text over the engine's own composition: x from the kind-3 left
// (both indent minima 0 here), y from the first composed baseline.
TEST_F(ConverterTest, PointTextIsPlacedByItsComposedLine)
{
    converter = std::make_unique<TextLayerConverter>();
    std::ifstream in(std::string(PMR_TEST_DATA) + "/text/point.txt", std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    ASSERT_NO_FATAL_FAILURE(Read(data.str()));
    TXK::TextObject& object = *converter->Document()->TextObjectAt(0);
    const TXK::ConstAutoResource<TXK::TextFrame> frame = TXK::GetFirstFrame(*object.view);
    const Rect kind3 = TXK::GetFrameBounds(*object.view, frame, 3, false, TXK::Matrix());
    TXK::BaselineRanges lines;
    TXK::GetBaselines(*object.view, lines, frame);
    ASSERT_EQ(lines.Length(), 1);
    ASSERT_LE(kind3.left, kind3.right) << "nothing composed";
    const QRI::TextItemRecord* r = Convert();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->matrix.tx, Twips(kind3.left));
    EXPECT_EQ(r->matrix.ty, Twips(lines[0].minimum.y));
    EXPECT_NE(r->matrix.ty, 0);
    EXPECT_EQ(r->Text(), u"Hello\u2029");
    EXPECT_EQ(r->units[0].character.fontSize, 480);
    EXPECT_EQ(r->units[0].character.colour.green, 102);
}

// Outlines need every font present and with outlines: the fixture font has
// them, a missing one does not; without outlines ConvertToShapes makes the
// editable item and says it made no shapes.
TEST_F(ConverterTest, OutlinesOnlyWithPresentFonts)
{
    const struct Case {
        const char* font;
        bool outlines;
    } cases[] = {{"FixtureSans-Regular", true}, {"NoSuchFont-Regular", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        converter = std::make_unique<TextLayerConverter>();
        converter->SetRenderingQueriesForTesting(&geometry);
        Layer l{u"ab\r"};
        l.fonts = {c.font};
        ASSERT_NO_FATAL_FAILURE(Read(EngineData(l)));
        EXPECT_EQ(converter->CanConvertToOutlines(0), c.outlines);
        if (!c.outlines) {
            QRI::Handle item = 0;
            bool made = true;
            EXPECT_EQ(converter->ConvertToShapes(host.ImportInfo().compositeFrame, &item, 0, &made, 100, "Normal"), 0);
            EXPECT_FALSE(made);
            ASSERT_NE(host.TextItem(item), nullptr);
            EXPECT_EQ(host.TextItem(item)->Text(), u"ab\u2029");
        }
    }
}

} // namespace

namespace {

// Whole imports of the text-layer fixtures with editable text asked.
class TextImportTest : public pmrtest::TextImportFixture {
protected:
    TextImportTest() : TextImportFixture(false) {}
};

// Every fixture's text layer arrives as one host text item holding exactly
// the authored characters, paragraph ends as U+2029.
TEST_F(TextImportTest, EditableTextArrivesUnitByUnit)
{
    if (!ok)
        GTEST_SKIP() << "ImageMagick or python3 missing";
    for (const pmrtest::TextFixtureCase& c : pmrtest::kTextFixtureCases) {
        SCOPED_TRACE(c.name);
        const std::string path = pmrtest::TextLayerFixture(dir, c);
        host.Preferences()[{kPreferenceSection, "TextOptions"}] = 1;
        host.Preferences()[{kPreferenceSection, "TextAsMovieClip"}] = 0;
        const size_t before = host.OfKind(QRI::ObjectKind::Text).size();
        ASSERT_EQ(reader->Import(pmrtest::Win32Path(path).c_str(), nullptr), 0);
        const auto items = host.OfKind(QRI::ObjectKind::Text);
        ASSERT_EQ(items.size(), before + 1);
        std::u16string expected = QRI::ToUtf16(c.text);
        for (char16_t& u : expected)
            if (u == u'\r')
                u = 0x2029;
        const QRI::TextItemRecord* r = host.TextItem(items.back()->id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Text(), expected);
        EXPECT_TRUE(r->hasMatrix);
        // The area frame is 200 × 100 points.
        if (std::string(c.name) == "area") {
            EXPECT_EQ(r->width, 4000);
            EXPECT_EQ(r->height, 2000);
        }
    }
}

} // namespace
