// Text style text against a parent: the character, paragraph and extra
// property tables, and the face step that registers fonts.
#include "writer_test_support.h"

#include "Typewell/Typewell.h"

#include <functional>

namespace {

// One row of a table test: change edits a default style, and text is the exact string expected
// from it, empty when the change must not be written.
struct StyleCase {
  const char* what;
  std::function<void(SVGTextStyle&)> change;
  const char* text;
};

// Replaces the base SetUp instead of extending it, so it starts the broker and the services
// itself; the inherited TearDown still drops the writer and ends the services.
class TextStyleTest : public WriterTest {
protected:
  void SetUp() override {
    setenv("QVT_FONT_DIRS", SVGWRITER_TYPEWELL_FIXTURES, 1);
    ::KuxLookupProc lookup = Kux::Start();
    ASSERT_TRUE(Typewell::Start(lookup));
    ASSERT_EQ(KuxServicesInit(lookup), 1);
  }
};

}  // namespace

// Nothing is saved on the writer, so each style is measured against the defaults. A number without
// a keyword in its property's table gives no declaration at all.
TEST_F(TextStyleTest, CharacterDeclarationsOnlyWhereTheStyleDiffers) {
  const StyleCase cases[] = {
      {"nothing", [](SVGTextStyle&) {}, ""},
      {"size", [](SVGTextStyle& s) { s.font_size = 12.5f; }, "font-size:12.5;"},
      {"rendering 3", [](SVGTextStyle& s) { s.text_rendering = 3; }, "text-rendering:optimizeLegibility;"},
      {"rendering 2 has no keyword", [](SVGTextStyle& s) { s.text_rendering = 2; }, ""},
      {"horizontal orientation", [](SVGTextStyle& s) { s.glyph_orientation_horizontal = "90"; },
       "glyph-orientation-horizontal:90;"},
      {"vertical orientation in horizontal text", [](SVGTextStyle& s) { s.glyph_orientation_vertical = "0"; }, ""},
      {"vertical orientation in mode 2",
       [](SVGTextStyle& s) {
         // The same orientation gives nothing in the row above, where the writing mode keeps its
         // default; the vertical mode is what lets it through.
         s.glyph_orientation_vertical = "0";
         s.writing_mode = 2;
       },
       "glyph-orientation-vertical:0;writing-mode:tb-rl;"},
      {"dominant baseline 8", [](SVGTextStyle& s) { s.dominant_baseline = 8; }, "dominant-baseline:inherit;"},
      {"dominant baseline 9", [](SVGTextStyle& s) { s.dominant_baseline = 9; }, ""},
      {"alignment baseline 15", [](SVGTextStyle& s) { s.alignment_baseline = 15; }, "alignment-baseline:text-bottom;"},
      {"anchor", [](SVGTextStyle& s) { s.text_anchor = 2; }, "text-anchor:end;"},
      {"anchor outside its table", [](SVGTextStyle& s) { s.text_anchor = 3; }, ""},
      {"empty baseline shift", [](SVGTextStyle& s) { s.baseline_shift = ""; }, ""},
      {"baseline shift", [](SVGTextStyle& s) { s.baseline_shift = "super"; }, "baseline-shift:super;"},
      {"writing mode outside its table", [](SVGTextStyle& s) { s.writing_mode = 6; }, ""},
      {"direction", [](SVGTextStyle& s) { s.direction = 1; }, "direction:rtl;"},
      {"bidi", [](SVGTextStyle& s) { s.unicode_bidi = 2; }, "unicode-bidi:bidi-override;"},
      {"bidi outside its table", [](SVGTextStyle& s) { s.unicode_bidi = -1; }, ""},
  };
  SVGWriter& w = NewWriter();
  for (const StyleCase& c : cases) {
    SVGTextStyle s;
    c.change(s);
    XPString out;
    w.PrepareCharStyleString(s, &out);
    EXPECT_EQ(out, c.text) << c.what;
  }
}

// Limits differ by property: a minimum of -1 is dropped for word spacing but written for letter
// spacing, and a maximum equal to its default of 2 is left out like an unchanged value.
TEST_F(TextStyleTest, ParagraphDeclarationsAndTheirRanges) {
  const StyleCase cases[] = {
      {"word spacing minimum -1 never", [](SVGTextStyle& s) { s.word_spacing_min = -1; }, ""},
      {"letter spacing minimum -1", [](SVGTextStyle& s) { s.letter_spacing_min = -1; },
       "tollan-justification-letter-spacing-min:-1;"},
      {"word spacing maximum 2 is the default", [](SVGTextStyle& s) { s.word_spacing_max = 2; }, ""},
      {"word spacing maximum 1.5", [](SVGTextStyle& s) { s.word_spacing_max = 1.5f; },
       "tollan-justification-word-spacing-max:1.5;"},
      {"texts",
       [](SVGTextStyle& s) {
         s.letter_spacing = "2px";
         s.line_height = "";
         s.word_spacing = "1em";
       },
       "letter-spacing:2px;word-spacing:1em;"},
      {"align and last",
       [](SVGTextStyle& s) {
         s.text_align = 3;
         s.text_align_last = 4;
       },
       "text-align:justify;"},
      {"indents and spaces in order",
       [](SVGTextStyle& s) {
         // Assigned in the reverse of the expected text, since the order of the declarations is
         // fixed by the method.
         s.space_after = 5;
         s.space_before = 4;
         s.end_indent = 3;
         s.start_indent = 2;
         s.text_indent = 1;
       },
       "text-indent:1;start-indent:2;end-indent:3;space-before:4;space-after:5;"},
  };
  SVGWriter& w = NewWriter();
  for (const StyleCase& c : cases) {
    SVGTextStyle s;
    c.change(s);
    XPString out;
    w.PrepareParaStyleString(s, &out);
    EXPECT_EQ(out, c.text) << c.what;
  }
}

// Save pushes the parent style, and BuildTextExtrasString lists where the current style differs
// from that saved one. It answers 0 when it had a saved style to compare with, and otherwise
// leaves the string empty.
TEST_F(TextStyleTest, ExtrasAgainstTheSavedState) {
  SVGWriter& w = NewWriter();
  SVGTextStyle parent;
  parent.underline = true;
  parent.kerning = "auto";
  w.SetTextStyle(parent);
  w.Save();
  SVGTextStyle s = parent;
  s.underline = false;  // turning an inherited underline off lists it too
  s.line_through = true;
  // An empty kerning still differs from the parent's auto, so it is written as "kerning:;", unlike
  // the empty baseline shift and line height in the tests above.
  s.kerning = "";
  s.locked = true;
  s.visible = false;
  s.fill_pattern_id = "p1";
  s.multi_lingual = 13;  // outside the table
  s.kinsoku_shori = 1;
  s.hyphenate = 2;
  // 1001 yields no declaration, whereas the 0 on the next line counts as a real value and is
  // written.
  s.hyphenation_remain_count = 1001;
  s.consecutive_hyphens = 0;
  s.horizontal_scale = 0.5f;
  s.hanging_roman = true;
  w.SetTextStyle(s);
  XPString out;
  EXPECT_EQ(w.BuildTextExtrasString(&out), 0);
  EXPECT_EQ(out,
            "visible:false;locked:true;text-decoration: underline line-through;fillPatternID:p1;"
            "tollan-horizontal-scale:0.5;kerning:;tollan-hanging-roman:true;kinsokuShori:hard;"
            "hyphenate:inherit;tollan-consecutive-hyphens:0;");
  // Without a saved state: 7 and nothing.
  while (w.StackSize() > 0) w.Restore();
  XPString none;
  EXPECT_EQ(w.BuildTextExtrasString(&none), 7);
  EXPECT_TRUE(none.Empty());
}

TEST_F(TextStyleTest, FaceRegistersFontsAndNestedTextSelectsThem) {
  SVGWriterOptions o;
  o.font_embedding = 2;
  SVGWriter& w = NewWriter();
  w.SetOptions(o);
  SVGStyleArray array;
  w.SetStyleArray(&array);
  SVGTextStyle s;
  s.font_family = "Fixture Sans";
  s.font_script = 1;
  w.SetTextStyle(s);
  XPString outer;
  // With a style array set, this call both writes the face declarations and registers the family
  // in the array's font list as the current font. Nothing is saved yet, so family and script both
  // appear.
  w.CurrentFaceStyleString(&outer);
  EXPECT_EQ(outer, "font-family:'Fixture Sans';tollan-font-script:japanese;");
  w.Save();
  // Another family, then back: the inner text with the same family as its
  // parent writes nothing and makes the font current again.
  SVGTextStyle other = s;
  other.font_family = "Fixture CFF";
  XPString o2;
  // The style goes in as an argument and the writer's own stays Fixture Sans; only the current
  // font moves, which the next call has to undo.
  w.PrepareFaceStyleString(other, &o2);
  EXPECT_EQ(array.GetFontList().CurrentFont().name, "Fixture CFF");
  XPString inner;
  w.CurrentFaceStyleString(&inner);
  EXPECT_EQ(inner, "");
  EXPECT_EQ(array.GetFontList().CurrentFont().name, "Fixture Sans");
  // Selected twice but counted once: the inner text, which wrote no family, adds no use.
  EXPECT_EQ(array.GetFontList().CurrentFont().useCount, 1);
  EXPECT_EQ(array.GetFontList().FindFont(XPString("Fixture CFF"))->optionWord, 2u);  // OpenType CFF
  // Vertical: the suffix goes on the current style and stays.
  SVGTextStyle v = s;
  v.writing_mode = 5;
  w.SetTextStyle(v);
  XPString vertical;
  w.CurrentFaceStyleString(&vertical);
  // The script equals the saved parent's and is left out; the suffixed family differs from the
  // parent's and is written.
  EXPECT_EQ(vertical, "font-family:'Fixture Sans_SVGVertStyle';");
  SVGTextStyle now;
  w.GetTextStyle(&now);
  EXPECT_EQ(now.font_family, "Fixture Sans_SVGVertStyle");
  XPString again;
  w.CurrentFaceStyleString(&again);
  EXPECT_EQ(again, "font-family:'Fixture Sans_SVGVertStyle';");  // the suffix is not doubled
  EXPECT_NE(array.GetFontList().CurrentFont().font.Get(), nullptr);
  // Without a style array nothing is registered, the text is the same.
  SVGWriter& bare = NewWriter();
  // NewWriter has destroyed the earlier writer, so w must not be used from here on.
  SVGTextStyle u;
  u.font_family = "No Such Family";
  XPString text;
  bare.PrepareFaceStyleString(u, &text);
  EXPECT_EQ(text, "font-family:'No Such Family';");
}

// Text output through the current font: its encoding converts the bytes,
// each unit is recorded unless embedding is off or whole.
TEST_F(TextStyleTest, TextOutputRecordsGlyphsInTheCurrentFont) {
  for (int32_t mode : {1, 2, 7}) {
    for (int32_t encoding = 1; encoding <= 3; ++encoding) {
      SCOPED_TRACE(std::to_string(mode) + "/" + std::to_string(encoding));
      SVGWriterOptions o;
      o.font_embedding = mode;
      o.encoding = encoding;
      SVGWriter& w = NewWriter();
      w.SetOptions(o);
      SVGStyleArray array;
      w.SetStyleArray(&array);
      SVGTextStyle s;
      s.font_family = "Fixture Sans";
      w.SetTextStyle(s);
      XPString face;
      // Must come before the text output: it registers the font and makes it current, and the
      // glyphs are recorded in that entry.
      w.CurrentFaceStyleString(&face);
      FontEntry* e = array.GetFontList().CurrentFontIfAny();
      ASSERT_NE(e, nullptr);
      w.TextOut("Va\xE9", 3);
      const char16_t units[] = {u'f', u'o'};
      w.TextOutW(units, 2);
      const std::string out = Take();
      // The literal is split because a hex escape takes every hex digit that follows, and f is
      // one. UTF-16 is compared separately, since its zero bytes would end a plain literal.
      const std::string want = encoding == 1   ? "Va&#xE9;fo"
                               : encoding == 2 ? "Va\xC3\xA9"
                                                 "fo"
                                               : "";
      if (encoding != 3) {
        EXPECT_EQ(out, want);
      } else {
        EXPECT_EQ(out, Utf16LE("Va") + std::string("\xE9\0", 2) + Utf16LE("fo"));
      }
      std::string recorded;
      // The five units fit in the low byte of their keys, so the list reads back as text in the
      // order of output.
      for (uint32_t k : e->GlyphList()) recorded += char(k & 0xFF);
      EXPECT_EQ(recorded, mode == 2 ? "Va\xE9"
                                      "fo"
                                    : "");
      const float width = w.GetCurrentSpacingWidth();
      EXPECT_GT(width, 0);
      EXPECT_EQ(e->spaceWidth, width);
    }
  }
}
