// The box cache: what it keeps and when it starts over (the hyphenation
// snapshot), how an edit is widened to whole boxes, how boxes are cut (the
// paragraph mark, tabs, tate-chu-yoko in vertical and horizontal text),
// the queries, a box that takes no character, and an edit sequence whose
// every step equals a fresh cache; then the paragraph's composition state
// and the segment's direct fill from it.
#include "TXKBoxCache.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "FontDocumentKit.h"
#include "ParagraphBoxKit.h"
#include "TestFixtures.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"
#include "Zplg/Zplg.h"

#include "TXKComposer.h"
#include "TXKDocument.h"
#include "TXKException.h"
#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKNormalBox.h"
#include "TXKParagraphComposition.h"
#include "TXKSegmentStrike.h"
#include "TXKTCYBox.h"
#include "TXKTextObject.h"
#include "TXKVirtualFile.h"
#include "TXKWariChuBox.h"

namespace {

using TXK::AutoPtr;
using TXK::BoxCache;
using TXK::NormalBox;
using TXK::ParagraphBox;
using TXK::Real;
using TXK::TextModelIterator;
using TXK::TextRange;
using Settings = TXK::StyleSheet::Features;
using Spans = std::vector<std::pair<int, int>>;

// A stand-in for the tate-chu-yoko box: it takes the whole range it is
// given, so the test sees the stretch the cache hands it.
class StandInTCYBox : public NormalBox {
public:
  StandInTCYBox(bool layout, TXK::DocumentContext* document, TXK::StoryContext* story,
                const AutoPtr<TXK::HyphenationParameters>& settings)
      : NormalBox(layout, document, story, settings) {
    tcy = true;
  }
  std::int32_t BuildContents(std::int32_t boxStart, const TXK::BoxEndRange& range, TextModelIterator&,
                             const TXK::InputOutputMapping*, TXK::ComposerBox*, bool, std::int32_t) override {
    SetRange(TextRange{boxStart, range.limit, false}, false);
    return consumes ? range.limit : boxStart;
  }
  bool IsCrossOrientation() const override { return !layoutFlag; }
  static inline bool consumes = true;
};

AutoPtr<ParagraphBox> MakeStandInTCY(bool layout, TXK::DocumentContext* document, TXK::StoryContext* story,
                                     const AutoPtr<TXK::HyphenationParameters>& settings, std::int32_t, std::int32_t) {
  return AutoPtr<ParagraphBox>(new StandInTCYBox(layout, document, story, settings));
}

struct BoxFacts {
  int start, end, trailing;
  Real penalty;
  bool tcy;
  bool operator==(const BoxFacts&) const = default;
};

std::ostream& operator<<(std::ostream& os, const BoxFacts& b) {
  return os << "[" << b.start << "," << b.end << " t" << b.trailing << " p" << b.penalty << (b.tcy ? " tcy" : "")
            << "]";
}

std::vector<BoxFacts> FactsOf(const BoxCache& cache) {
  std::vector<BoxFacts> facts;
  for (std::int32_t i = 0; i < cache.Boxes().Length(); ++i) {
    const ParagraphBox& box = *cache.Boxes()[i];
    facts.push_back({box.start, box.end, box.TrailingLength, box.breakPenalty, box.tcy});
  }
  return facts;
}

Spans SpansOf(const BoxCache& cache) {
  Spans spans;
  for (const BoxFacts& f : FactsOf(cache)) spans.emplace_back(f.start, f.end);
  return spans;
}

// The boxes, held so that a box made again cannot take a dropped one's
// address.
struct Objects {
  explicit Objects(const BoxCache& cache) {
    for (std::int32_t i = 0; i < cache.Boxes().Length(); ++i) held.push_back(cache.Boxes()[i]);
  }
  size_t size() const { return held.size(); }
  const ParagraphBox* operator[](size_t i) const { return held[i].Get(); }
  bool Holds(const ParagraphBox* box) const {
    for (const auto& h : held)
      if (h.Get() == box) return true;
    return false;
  }
  std::vector<TXK::ConstAutoPtr<ParagraphBox>> held;
};

class BoxCacheTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    ASSERT_EQ(Zplg::Start(lookup_), 1);
    ASSERT_NO_FATAL_FAILURE(txktest::OpenFontDocument(doc, sans, retriever, "FixtureSans-Regular"));
    previousTCY = TXK::SetTCYBoxMaker(&MakeStandInTCY);
    StandInTCYBox::consumes = true;
  }
  void TearDown() override {
    TXK::SetTCYBoxMaker(previousTCY);
    model = AutoPtr<TXK::TextModel>();
    sans.Clear();
    doc.reset();
    Zplg::Stop();
    FontObjectTest::TearDown();
  }
  TXK::StyleSheet::Handle Style(int baselineDirection = 2, bool noBreak = false) {
    const std::string name = "S" + std::to_string(++sheets_);
    return doc->AddStyle(name.c_str(), [&](Settings& f) {
      f.Font.Set(sans);
      f.FontSize.Set(12);
      f.BaselineDirection.Set(baselineDirection);
      f.NoBreak.Set(noBreak);
    });
  }
  TXK::ParagraphSheet::Handle Paragraph(bool autoHyphenate, Real zone) {
    const std::string name = "P" + std::to_string(++sheets_);
    return doc->AddParagraph(name.c_str(), [&](TXK::ParagraphSheet::Features& f) {
      f.AutoHyphenate.Set(autoHyphenate);
      f.Zone.Set(zone);
    });
  }
  void Make(const std::u16string& text) {
    model = doc->Model(text);
    txktest::SetStyle(*model, 0, static_cast<int>(text.size()), Style());
  }
  TXK::TextModelRange Whole() {
    TXK::TextModelRange range;
    model->MakeRange(range, 0, model->GetLength());
    return range;
  }
  void Update(BoxCache& cache, int changeStart, int changeEnd, bool horizontal = true, bool force = false,
              bool noHyphenation = false) {
    cache.Update(Whole(), nullptr, nullptr, nullptr, changeStart, changeEnd, force, horizontal, true, noHyphenation, 0);
  }
  std::vector<BoxFacts> Fresh(bool horizontal = true) {
    BoxCache fresh;
    Update(fresh, 0, model->GetLength(), horizontal);
    return FactsOf(fresh);
  }

  std::unique_ptr<txktest::ModelDocument> doc;
  TXK::ConstAutoResource<TXK::VirtualFont> sans;
  AutoPtr<TXK::TextModel> model;
  TXK::TCYBoxMaker previousTCY = nullptr;
  int sheets_ = 0;
};

const std::u16string kSixWords = u"aa bb cc dd ee ff\r";

// ---- cutting -------------------------------------------------------------------------------

// Words with their trailing spaces, the paragraph mark with the last word,
// a mark alone in one box, and a tab ending its box.
TEST_F(BoxCacheTest, BoxesAreWordsWithTheirSpacesTheMarkAndTabs) {
  const struct {
    const char* name;
    std::u16string text;
    Spans spans;
  } cases[] = {
      {"words", kSixWords, {{0, 3}, {3, 6}, {6, 9}, {9, 12}, {12, 15}, {15, 18}}},
      {"only the mark", u"\r", {{0, 1}}},
      {"tab", u"ab\tcd\r", {{0, 3}, {3, 6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.text);
    BoxCache cache;
    Update(cache, 0, 0);
    EXPECT_EQ(SpansOf(cache), c.spans);
    for (std::int32_t i = 0; i < cache.Boxes().Length(); ++i)
      EXPECT_NE(dynamic_cast<const NormalBox*>(cache.Boxes()[i].Get()), nullptr);
    EXPECT_EQ(cache.Start(), 0);
    EXPECT_EQ(cache.End(), static_cast<int>(c.text.size()));
  }
}

// A tate-chu-yoko run in vertical text is one box of its own (the mark
// left out when it ends the paragraph, a one-character run before it kept
// apart); in horizontal text the same style gives normal boxes only.
TEST_F(BoxCacheTest, TateChuYokoMakesItsOwnBoxOnlyInVerticalText) {
  const struct {
    const char* name;
    std::u16string text;
    int tcyStart, tcyEnd;
    bool horizontal;
    std::vector<std::tuple<int, int, bool>> boxes;  // start, end, made by the TCY maker
  } cases[] = {
      {"vertical", u"ab12cd\r", 2, 4, false, {{0, 2, false}, {2, 4, true}, {4, 7, false}}},
      {"vertical at the mark", u"ab12\r", 2, 5, false, {{0, 2, false}, {2, 4, true}, {4, 5, false}}},
      // The stretch ends where the box start's own run stops sharing a box,
      // even when the next glyph boundary lies in the next run.
      {"vertical after one character", u"a12cd\r", 1, 3, false, {{0, 1, false}, {1, 3, true}, {3, 6, false}}},
      {"horizontal", u"ab12cd\r", 2, 4, true, {{0, 7, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.text);
    txktest::SetStyle(*model, c.tcyStart, c.tcyEnd, Style(3));
    BoxCache cache;
    Update(cache, 0, 0, c.horizontal);
    std::vector<std::tuple<int, int, bool>> boxes;
    for (std::int32_t i = 0; i < cache.Boxes().Length(); ++i) {
      const ParagraphBox* box = cache.Boxes()[i].Get();
      boxes.emplace_back(box->start, box->end, dynamic_cast<const StandInTCYBox*>(box) != nullptr);
    }
    EXPECT_EQ(boxes, c.boxes);
  }
}

// Runs of a NoBreak and a plain sheet in turn: every box reads its own
// run's sheet, in one update and again after the runs change sheets.
TEST_F(BoxCacheTest, EachBoxReadsNoBreakFromItsOwnRunsSheet) {
  Make(kSixWords);
  const TXK::StyleSheet::Handle plain = Style();
  const TXK::StyleSheet::Handle keep = Style(2, true);
  const Real never = TXK::kNeverBreak;
  const auto restyle = [&](const TXK::StyleSheet::Handle& first, const TXK::StyleSheet::Handle& second) {
    txktest::SetStyle(*model, 0, 6, first);
    txktest::SetStyle(*model, 6, 12, second);
    txktest::SetStyle(*model, 12, 18, first);
  };
  const auto penalties = [](const BoxCache& cache) {
    std::vector<Real> out;
    for (const BoxFacts& f : FactsOf(cache)) out.push_back(f.penalty);
    return out;
  };
  BoxCache cache;
  restyle(keep, plain);
  Update(cache, 0, 0);
  // A NoBreak box followed by NoBreak text never ends a line; the last box
  // ends the paragraph.
  EXPECT_EQ(penalties(cache), (std::vector<Real>{never, 0, 0, 0, never, 0}));
  EXPECT_EQ(FactsOf(cache), Fresh());

  restyle(plain, keep);
  Update(cache, 0, 18, true, true);
  EXPECT_EQ(penalties(cache), (std::vector<Real>{0, 0, never, 0, 0, 0}));
  EXPECT_EQ(FactsOf(cache), Fresh());
}

// Boxes of one style run read what its no-break value is in their own
// paragraph (a style that leaves it to the paragraph's default style), and
// only a box at a paragraph start takes the paragraph's drop caps. The
// boxes of an update share what the runs at one box say with the boxes
// after it in the same runs; a box past a paragraph end, or over runs that
// changed since, reads them again.
TEST_F(BoxCacheTest, BoxesReadTheRunsOfTheirOwnParagraph) {
  model = doc->Model(u"aa bb\rcc dd\ree ff gg\r");
  const TXK::StyleSheet::Handle inherit = doc->AddStyle("Inherit", [&](Settings& f) {
    f.Font.Set(sans);
    f.FontSize.Set(12);
  });
  txktest::SetStyle(*model, 0, model->GetLength(), inherit);
  const auto paragraph = [&](const char* name, bool noBreak, int dropCaps) {
    return doc->AddParagraph(name, [&](TXK::ParagraphSheet::Features& f) {
      f.DefaultStyle.value.NoBreak.Set(noBreak);
      f.DefaultStyle.assigned = true;
      f.DropCaps.Set(dropCaps);
    });
  };
  txktest::SetParagraph(*model, 0, 6, paragraph("Loose", false, 1));
  txktest::SetParagraph(*model, 6, 12, paragraph("Kept", true, 3));
  txktest::SetParagraph(*model, 12, model->GetLength(), paragraph("Drop", false, 2));
  const auto facts = [](const BoxCache& cache) {
    std::ostringstream os;
    for (std::int32_t i = 0; i < cache.Boxes().Length(); ++i) {
      const auto& box = dynamic_cast<const NormalBox&>(*cache.Boxes()[i]);
      os << '[' << box.start << ',' << box.end << " p" << box.breakPenalty << " d" << box.dropCapLines << " f";
      for (std::int32_t k = 0; k < box.breakFlags.Length(); ++k) os << int(box.breakFlags[k]);
      os << ']';
    }
    return os.str();
  };
  BoxCache cache;
  Update(cache, 0, 0);
  // The mark ends its paragraph's no-break run: a break stays after it.
  EXPECT_EQ(facts(cache),
            "[0,3 p0 d1 f005][3,6 p0 d1 f005][6,9 p1.70141e+38 d3 f000][9,12 p0 d1 f005][12,15 p0 d2 f005]"
            "[15,18 p0 d1 f005][18,21 p0 d1 f005]");

  // In a scope held across an edit, what an update shared is not taken for
  // runs that changed since: the last paragraph's boxes, rebuilt from its
  // first one, read the new no-break style.
  std::string rebuilt;
  {
    const NormalBox::StyleLookScope outer;
    BoxCache kept;
    Update(kept, 0, 0);
    txktest::SetStyle(*model, 12, model->GetLength(), Style(2, true));
    Update(kept, 15, 16, true, true);
    rebuilt = facts(kept);
  }
  BoxCache fresh;
  Update(fresh, 0, 0);
  EXPECT_EQ(rebuilt, facts(fresh));
  EXPECT_NE(rebuilt, facts(cache));
}

// Each box's direction, hangs and leading come from its own runs' sheets:
// the boxes of one update over paragraphs of other sheets, style runs of
// other sizes, a paragraph whose sheet is its neighbour's again, and, in a
// look scope held across edits, runs given other sheets in place.
TEST_F(BoxCacheTest, EachBoxReadsItsOwnParagraphAndStyleSheets) {
  model = doc->Model(u"aa, bb.\rcc, dd.\ree, ff.\r");
  const auto style = [&](const char* name, Real size) {
    return doc->AddStyle(name, [&](Settings& f) {
      f.Font.Set(sans);
      f.FontSize.Set(size);
    });
  };
  const auto paragraph = [&](const char* name, bool hanging, Real factor, int direction) {
    return doc->AddParagraph(name, [&](TXK::ParagraphSheet::Features& f) {
      f.Hanging.Set(hanging);
      f.AutoLeading.Set(factor);
      f.ParagraphDirection.Set(direction);
    });
  };
  const TXK::StyleSheet::Handle small = style("Small", 10);
  const TXK::StyleSheet::Handle large = style("Large", 20);
  const TXK::ParagraphSheet::Handle hang = paragraph("Hang", true, 2.0f, 0);
  const TXK::ParagraphSheet::Handle flat = paragraph("Flat", false, 1.5f, 1);
  const TXK::ParagraphSheet::Handle tall = paragraph("Tall", true, 3.0f, 0);
  txktest::SetStyle(*model, 0, 12, small);
  txktest::SetStyle(*model, 12, model->GetLength(), large);
  txktest::SetParagraph(*model, 0, 8, hang);
  txktest::SetParagraph(*model, 8, 16, flat);
  txktest::SetParagraph(*model, 16, model->GetLength(), hang);
  const auto facts = [](const BoxCache& cache) {
    std::ostringstream os;
    for (std::int32_t i = 0; i < cache.Boxes().Length(); ++i) {
      const ParagraphBox& box = *cache.Boxes()[i];
      os << '[' << box.start << ',' << box.end << " d" << box.ParagraphDirection << " h" << box.GetEndHang() << " l"
         << box.GetLeading() << ']';
    }
    return os.str();
  };
  BoxCache cache;
  Update(cache, 0, 0);
  EXPECT_EQ(facts(cache),
            "[0,4 d0 h1 l20][4,8 d0 h1 l20][8,12 d1 h0 l15][12,16 d1 h0 l30][16,20 d0 h1 l40][20,24 d0 h1 l40]");

  struct Edit {
    int start, end;
    const TXK::StyleSheet::Handle* style;
    const TXK::ParagraphSheet::Handle* paragraph;
    const char* expected;
  };
  const Edit edits[] = {
      {8, 16, nullptr, &hang,
       "[0,4 d0 h1 l20][4,8 d0 h1 l20][8,12 d0 h1 l20][12,16 d0 h1 l40][16,20 d0 h1 l40][20,24 d0 h1 l40]"},
      {16, 24, nullptr, &tall,
       "[0,4 d0 h1 l20][4,8 d0 h1 l20][8,12 d1 h0 l15][12,16 d1 h0 l30][16,20 d0 h1 l60][20,24 d0 h1 l60]"},
      {0, 24, &small, nullptr,
       "[0,4 d0 h1 l20][4,8 d0 h1 l20][8,12 d1 h0 l15][12,16 d1 h0 l15][16,20 d0 h1 l20][20,24 d0 h1 l20]"},
      {4, 8, &large, nullptr,
       "[0,4 d0 h1 l20][4,8 d0 h1 l40][8,12 d1 h0 l15][12,16 d1 h0 l30][16,20 d0 h1 l40][20,24 d0 h1 l40]"},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.expected);
    std::string kept;
    {
      const NormalBox::StyleLookScope outer;
      BoxCache held;
      Update(held, 0, 0);
      if (edit.style) txktest::SetStyle(*model, edit.start, edit.end, *edit.style);
      if (edit.paragraph) txktest::SetParagraph(*model, edit.start, edit.end, *edit.paragraph);
      Update(held, 0, model->GetLength(), true, true);
      kept = facts(held);
    }
    EXPECT_EQ(kept, edit.expected);
    BoxCache fresh;
    Update(fresh, 0, 0);
    EXPECT_EQ(facts(fresh), edit.expected);
    // Back to the first runs for the next edit.
    txktest::SetStyle(*model, 0, 12, small);
    txktest::SetStyle(*model, 12, model->GetLength(), large);
    txktest::SetParagraph(*model, 0, 8, hang);
    txktest::SetParagraph(*model, 8, 16, flat);
    txktest::SetParagraph(*model, 16, model->GetLength(), hang);
  }

  // One paragraph of one style run, given other sheets in place: the runs'
  // new data may take the memory of the data the held scope read last.
  const std::pair<const TXK::StyleSheet::Handle*, const TXK::ParagraphSheet::Handle*> restyles[] = {
      {&large, &hang}, {&large, &flat}, {&small, &flat}, {&small, &tall}, {&large, &tall}, {&small, &hang}};
  model = doc->Model(u"aa, bb.\r");
  txktest::SetStyle(*model, 0, model->GetLength(), small);
  txktest::SetParagraph(*model, 0, model->GetLength(), hang);
  const NormalBox::StyleLookScope outer;
  BoxCache held;
  Update(held, 0, 0);
  for (const auto& [styleSheet, paragraphSheet] : restyles) {
    txktest::SetStyle(*model, 0, model->GetLength(), *styleSheet);
    txktest::SetParagraph(*model, 0, model->GetLength(), *paragraphSheet);
    Update(held, 0, model->GetLength(), true, true);
    const Real size = styleSheet == &large ? 20 : 10;
    const bool hangs = paragraphSheet != &flat;
    std::ostringstream expected;
    for (const auto& [start, end] : Spans{{0, 4}, {4, 8}})
      expected << '[' << start << ',' << end << " d" << (hangs ? 0 : 1) << " h" << (hangs ? 1 : 0) << " l"
               << size * (paragraphSheet == &hang   ? 2.0f
                          : paragraphSheet == &flat ? 1.5f
                                                    : 3.0f)
               << ']';
    EXPECT_EQ(facts(held), expected.str());
  }
}

// A box that takes no character stops the update with line 200; the boxes
// made before it stay.
TEST_F(BoxCacheTest, ABoxThatTakesNoCharacterStopsTheUpdate) {
  Make(u"ab12cd\r");
  txktest::SetStyle(*model, 2, 4, Style(3));
  StandInTCYBox::consumes = false;
  BoxCache cache;
  try {
    Update(cache, 0, 0, false);
    FAIL() << "no exception";
  } catch (const TXK::ProgrammerException& e) {
    EXPECT_EQ(e.File(), "..\\source\\TXKBoxCache");
    EXPECT_EQ(e.Line(), 200);
  }
  EXPECT_EQ(SpansOf(cache), (Spans{{0, 2}}));
}

// Without a stand-in the cache makes the real boxes: a tate-chu-yoko box
// in vertical text, and a warichu box that keeps its own copy of the
// paragraph buffer's glyphs, over which its inner boxes are cut.
TEST_F(BoxCacheTest, TheRealTateChuYokoAndWarichuBoxesAreTheDefaults) {
  TXK::SetTCYBoxMaker(nullptr);
  const std::u16string text = u"ab12cd Vaoa fa\r";
  model = doc->Model(text);
  const int n = static_cast<int>(text.size());
  txktest::SetStyle(*model, 0, n, Style());
  txktest::SetStyle(*model, 2, 4, Style(3));
  txktest::SetStyle(*model, 7, 11, doc->AddStyle("Warichu", [&](Settings& f) {
    f.Font.Set(sans);
    f.FontSize.Set(12);
    f.EnableWariChu.Set(true);
    f.WariChuLineCount.Set(2);
  }));
  TXK::GlyphRunBuffer buffer;
  TXK::Array<TXK::TabAssignment> tabs;
  TXK::GenerateGlyphs(false, buffer, Whole(), TXK::ComposerLineAdjustments(), TXK::Array<std::int32_t>(), tabs, 0, {},
                      {}, 0, false);
  ASSERT_EQ(buffer.GlyphCount(), n);

  BoxCache cache;
  cache.Update(Whole(), nullptr, nullptr, &buffer, 0, n, true, false, true, false, 0);
  std::vector<std::tuple<int, int, char>> boxes;  // start, end, kind: T, W or N
  for (std::int32_t i = 0; i < cache.Boxes().Length(); ++i) {
    const ParagraphBox* box = cache.Boxes()[i].Get();
    const char kind = dynamic_cast<const TXK::TCYBox*>(box)                ? 'T'
                      : dynamic_cast<const TXK::WariChuParagraphBox*>(box) ? 'W'
                                                                           : 'N';
    boxes.emplace_back(box->start, box->end, kind);
    if (const auto* wariChu = dynamic_cast<const TXK::WariChuParagraphBox*>(box)) {
      // One glyph a character here: the copy holds the box's glyphs.
      EXPECT_TRUE(wariChu->glyphBufferValid);
      EXPECT_EQ(wariChu->OwnGlyphBuffer().GlyphCount(), box->end - box->start);
      const TXK::BoxCache& inner = wariChu->InnerBoxes();
      ASSERT_GT(inner.Boxes().Length(), 0);
      EXPECT_EQ(inner.Boxes()[0]->start, box->start);
      EXPECT_EQ(inner.Boxes()[inner.Boxes().Length() - 1]->end, box->end);
    }
  }
  EXPECT_EQ(boxes, (std::vector<std::tuple<int, int, char>>{
                       {0, 2, 'N'}, {2, 4, 'T'}, {4, 7, 'N'}, {7, 11, 'W'}, {11, 12, 'N'}, {12, 15, 'N'}}));
}

// ---- the hyphenation snapshot ------------------------------------------------------------

// The boxes are made again when AutoHyphenate or the zone (by more than
// 0.005) changes, or when hyphenation is switched off for the update; a
// zone change of 0.004 keeps them.
TEST_F(BoxCacheTest, AChangedHyphenationSnapshotRebuildsTheParagraph) {
  const struct {
    const char* name;
    bool autoHyphenate;
    Real zone;
    bool noHyphenation;
    bool rebuilt;
  } cases[] = {
      {"same", true, 36, false, false},           {"AutoHyphenate", false, 36, false, true},
      {"zone 0.006", true, 36.006f, false, true}, {"zone 0.004", true, 36.004f, false, false},
      {"no hyphenation", true, 36, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(kSixWords);
    txktest::SetParagraph(*model, 0, model->GetLength(), Paragraph(true, 36));
    BoxCache cache;
    Update(cache, 0, 0);
    const Objects before(cache);
    ASSERT_EQ(before.size(), 6u);
    EXPECT_TRUE(cache.Settings().hyphenate);
    txktest::SetParagraph(*model, 0, model->GetLength(), Paragraph(c.autoHyphenate, c.zone));
    Update(cache, 0, 0, true, false, c.noHyphenation);
    const Objects after(cache);
    ASSERT_EQ(after.size(), 6u);
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i] != before[i], c.rebuilt) << i;
    EXPECT_EQ(cache.Settings().hyphenate, c.autoHyphenate && !c.noHyphenation);
    EXPECT_EQ(FactsOf(cache), Fresh());
  }
}

// ---- edits -------------------------------------------------------------------------------

// An edit is widened to one box before and after it: an insertion in the
// third of six boxes makes the second to the fourth again (the fifth ends
// the rebuilt range), one in the last box makes the last two again, and a
// deletion of 4 finds its old end 4 further on (the fourth box goes too).
TEST_F(BoxCacheTest, AnEditRebuildsOneBoxBeforeAndAfterIt) {
  const struct {
    const char* name;
    int at;
    std::u16string inserted;  // empty: delete [at, at + deleted)
    int deleted;
    std::vector<bool> kept;  // of the boxes before the edit
  } cases[] = {
      {"insert in the third box", 7, u"x", 0, {true, false, false, false, true, true}},
      {"insert in the last box", 16, u"x", 0, {true, true, true, true, false, false}},
      {"delete 4", 3, u"", 4, {false, false, false, false, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(kSixWords);
    BoxCache cache;
    Update(cache, 0, 0);
    const Objects before(cache);
    int changeEnd = c.at;
    if (c.inserted.empty()) {
      txktest::DeleteText(*model, c.at, c.at + c.deleted);
    } else {
      txktest::InsertText(*model, c.at, c.inserted);
      changeEnd += static_cast<int>(c.inserted.size());
    }
    Update(cache, c.at, changeEnd);
    const Objects after(cache);
    for (size_t i = 0; i < before.size(); ++i) {
      const bool found = after.Holds(before[i]);
      EXPECT_EQ(found, c.kept[i]) << "box " << i;
    }
    EXPECT_EQ(FactsOf(cache), Fresh());
  }
}

// InvalidateRange on its own: the widened range and the index where new
// boxes go, with the later boxes shifted by the delta.
TEST_F(BoxCacheTest, InvalidateRangeWidensDropsAndShifts) {
  Make(kSixWords);
  BoxCache cache;
  Update(cache, 0, 0);
  TextRange range{7, 8, false};
  EXPECT_EQ(cache.InvalidateRange(range, 2), 1);
  EXPECT_EQ(range.start, 3);
  EXPECT_EQ(range.end, 12);
  EXPECT_EQ(SpansOf(cache), (Spans{{0, 3}, {14, 17}, {17, 20}}));
}

// After every step of an edit script (insertions and deletions at the
// start, inside, at the end, of spaces, tabs and whole words) the cached
// boxes equal, start for start, those of a fresh cache.
TEST_F(BoxCacheTest, EveryStepOfAnEditScriptEqualsAFreshCache) {
  Make(u"The quick brown fox jumps over the lazy dog.\r");
  txktest::SetStyle(*model, 10, 15, Style(2, true));
  const struct {
    int at;
    std::u16string inserted;
    int deleted;
  } script[] = {
      {0, u"A ", 0}, {6, u"", 6},         {10, u"\t", 0},    {3, u"very ", 0}, {20, u"", 1},
      {0, u"", 2},   {25, u"xyz", 0},     {30, u"  ", 0},    {5, u"", 10},     {12, u"\tand\t", 0},
      {1, u"", 1},   {18, u"jumped ", 0}, {0, u"Start ", 0}, {8, u"", 4},
  };
  BoxCache cache;
  Update(cache, 0, 0);
  ASSERT_EQ(FactsOf(cache), Fresh());
  int step = 0;
  for (const auto& s : script) {
    SCOPED_TRACE("step " + std::to_string(step++));
    const int length = model->GetLength();
    ASSERT_LT(s.at + s.deleted, length);
    int changeEnd = s.at;
    if (s.deleted) {
      txktest::DeleteText(*model, s.at, s.at + s.deleted);
    } else {
      txktest::InsertText(*model, s.at, s.inserted);
      changeEnd += static_cast<int>(s.inserted.size());
    }
    Update(cache, s.at, changeEnd);
    EXPECT_EQ(FactsOf(cache), Fresh()) << txktest::TextOfModel(*model).size();
  }
}

// Every field of a box, for comparing a box made again with a new one;
// the shared settings are the cache's own.
std::string EveryField(const ParagraphBox& box, const BoxCache& cache) {
  std::ostringstream os;
  os << box.start << ' ' << box.end << ' ' << box.inclusive << box.endsInTab << box.flagC << box.flagD << box.tcy
     << box.endOfParagraph << box.layoutFlag << box.childListSet << ' ' << box.dropCapLines << ' ' << box.breakPenalty
     << ' ' << bool(box.prefix) << box.childBoxes.Length() << box.attachedBoxes.Length() << (box.cachedBreak != nullptr)
     << (box.FollowingBox() != nullptr) << ' ' << box.boxKind << ' ' << box.childrenAttached << box.measuresStale
     << box.summariesStale << " m";
  const TXK::ComposerBoxMeasures& m = box.measures;
  for (const Real v : m.metrics.m) os << ' ' << v;
  for (const TXK::ComposerWidthSummary& w : m.summaries)
    os << " s" << w.natural << ',' << w.minimum << ',' << w.maximum << ',' << w.rangeInclusive << ',' << w.overflow
       << ',' << w.spacingNatural << ',' << w.spacingMinimum << ',' << w.spacingMaximum << ',' << w.spacingFlag << ','
       << w.spare << ',' << w.letterCount << ',' << w.letterMinimum << ',' << w.letterMaximum << ',' << w.letterFlag;
  for (const TXK::ComposerRawWidths& r : m.raw) {
    os << " r";
    for (const Real v : r.m) os << v << ',';
    os << r.flag << r.subtracted;
  }
  os << " | " << box.KinsokuJoined << ' ' << box.TrailingLength << ' ' << box.Leading << ' ' << box.ParagraphDirection
     << ' ' << box.StartHang << ' ' << box.EndHang << ' ' << box.documentContext << ' ' << box.storyContext << ' '
     << box.parentBox << ' ' << box.Strike.Get() << ' ' << (box.CompositionSettings.Get() == &cache.Settings()) << ' '
     << box.Position.GetModel() << ' ' << box.Position.Position();
  if (const auto* normal = dynamic_cast<const NormalBox*>(&box)) {
    os << " | f";
    for (std::int32_t i = 0; i < normal->breakFlags.Length(); ++i) os << int(normal->breakFlags[i]);
    os << ' ' << normal->breakFlags.UsesInlineStorage() << normal->endsWithHyphen << normal->hyphenationText.Length()
       << bool(normal->strikes) << normal->strikesBuilt;
  }
  return os.str();
}

std::vector<std::string> EveryFieldOf(const BoxCache& cache) {
  std::vector<std::string> fields;
  fields.reserve(size_t(cache.Boxes().Length()));
  for (std::int32_t i = 0; i < cache.Boxes().Length(); ++i) fields.push_back(EveryField(*cache.Boxes()[i], cache));
  return fields;
}

// The cache may make the boxes it rebuilds in the memory of the boxes it
// drops. Boxes that a composition has written all over (measures, links,
// flags, contexts, more break flags than a box keeps in place), then all
// made again over the edited paragraph, equal field for field the boxes of
// a fresh cache with the same owner data, with fewer, as many or more
// boxes than before.
TEST_F(BoxCacheTest, BoxesMadeAgainEqualNewOnesFieldForField) {
  const struct {
    std::u16string text;
    bool horizontal;
    int at;
    std::u16string inserted;  // none: two characters deleted
  } cases[] = {
      {u"aa bb cc dd ee ff\r", true, 7, u"x"},
      {u"Extraordinarily long words\tand\u00A0tabs here\r", true, 0, u"Pre "},
      {u"ab cd ef gh ij kl mn\r", false, 3, u"wholly new words "},
      {u"one two three four five six seven\r", true, 12, u""},
  };
  TXK::StoryContext before, after;
  before.strike =
      AutoPtr<TXK::VirtualStrike>(new TXK::SegmentStrike({}, TXK::TransformInParent({0, 0}, 0), 0, 0, false));
  after.strike =
      AutoPtr<TXK::VirtualStrike>(new TXK::SegmentStrike({}, TXK::TransformInParent({0, 0}, 0), 0, 0, false));
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(index++));
    Make(c.text);
    txktest::SetStyle(*model, 4, 9, Style(2, true));
    BoxCache cache;
    cache.Update(Whole(), nullptr, &before, nullptr, 0, 0, false, c.horizontal, true, false, 0);
    ASSERT_GT(cache.Boxes().Length(), 2);
    auto* someBreak = reinterpret_cast<TXK::SegmentStart*>(&before);
    for (std::int32_t i = 0; i < cache.Boxes().Length(); ++i) {
      auto* box = const_cast<NormalBox*>(dynamic_cast<const NormalBox*>(cache.Boxes()[i].Get()));
      ASSERT_NE(box, nullptr);
      box->inclusive = box->endsInTab = box->flagC = box->flagD = box->tcy = box->endOfParagraph = true;
      box->layoutFlag = !c.horizontal;
      box->dropCapLines = 3;
      box->breakPenalty = 7;
      box->cachedBreak = someBreak;
      TXK::BoxLink link;
      link.counter = cache.Boxes()[0].OwnCounter();
      link.object = box;
      box->SetFollowingBox(link);
      box->boxKind = 2;
      box->measures.metrics[1] = 5;
      box->measures.summaries[2].natural = 9;
      box->measures.raw[3].m[4] = 2;
      box->childrenAttached = true;
      box->measuresStale = box->summariesStale = false;
      box->KinsokuJoined = true;
      box->TrailingLength = 4;
      box->Leading = 30;
      box->ParagraphDirection = 1;
      box->StartHang = box->EndHang = 0.5f;
      box->parentBox = box;
      box->endsWithHyphen = box->strikesBuilt = true;
      for (int k = 0; k < 12; ++k) box->breakFlags.Append(1);
    }
    if (c.inserted.empty())
      txktest::DeleteText(*model, c.at, c.at + 2);
    else
      txktest::InsertText(*model, c.at, c.inserted);
    cache.Update(Whole(), nullptr, &after, nullptr, 0, model->GetLength(), true, c.horizontal, true, false, 0);
    BoxCache fresh;
    fresh.Update(Whole(), nullptr, &after, nullptr, 0, 0, false, c.horizontal, true, false, 0);
    EXPECT_EQ(EveryFieldOf(cache), EveryFieldOf(fresh));
  }
}

// A box made again forgets whatever measures a composer wrote into it, even
// when both stale flags are set again over them. Boxes whose measures a
// composer refreshed, converted or both (some then invalidated and reset),
// made again in place, equal a fresh cache's field for field.
TEST_F(BoxCacheTest, BoxesMeasuredThenMadeAgainEqualNewOnes) {
  Make(u"Measured words\tand\u00A0more of them\r");
  txktest::SetStyle(*model, 3, 12, Style(2, true));
  TXK::StoryContext story;
  BoxCache cache;
  cache.Update(Whole(), nullptr, &story, nullptr, 0, 0, false, true, true, false, 0);
  ASSERT_GT(cache.Boxes().Length(), 3);
  const std::vector<std::string> asMade = EveryFieldOf(cache);
  TXK::Composer composer;
  for (std::int32_t i = 0; i < cache.Boxes().Length(); ++i) {
    auto* box = const_cast<ParagraphBox*>(cache.Boxes()[i].Get());
    switch (i % 3) {
      case 0:  // measured only
        box->RefreshMeasures(composer);
        break;
      case 1:  // measured and converted
        box->EnsureSummaries(composer);
        break;
      default:  // converted only
        box->measuresStale = false;
        box->EnsureSummaries(composer);
        break;
    }
    if (i % 2 == 1) {
      box->Invalidate(composer);
      box->ResetComposition(composer, true);
    }
  }
  const std::vector<std::string> measured = EveryFieldOf(cache);
  ASSERT_EQ(measured.size(), asMade.size());
  // A conversion alone of a new box's measures may leave them as they were.
  for (std::size_t i = 0; i < measured.size(); ++i) {
    if (i % 3 != 2) {
      ASSERT_NE(measured[i], asMade[i]) << "box " << i << " was not measured";
    }
  }
  ASSERT_TRUE(cache.Boxes()[1]->measuresStale && cache.Boxes()[1]->summariesStale);

  cache.Update(Whole(), nullptr, &story, nullptr, 0, model->GetLength(), true, true, true, false, 0);
  BoxCache fresh;
  fresh.Update(Whole(), nullptr, &story, nullptr, 0, 0, false, true, true, false, 0);
  EXPECT_EQ(EveryFieldOf(cache), EveryFieldOf(fresh));
}

// An empty cache has nothing to patch: an update naming a change inside
// the paragraph still makes every box (not only those from the change on).
TEST_F(BoxCacheTest, AnEmptyCacheMakesEveryBoxWhateverTheChange) {
  Make(kSixWords);
  BoxCache cache;
  Update(cache, 0, 0);
  cache.Clear();
  Update(cache, 7, 8);
  EXPECT_EQ(FactsOf(cache), Fresh());
}

// Every update hands the kept boxes the owner and its data, and new boxes
// are made with them.
TEST_F(BoxCacheTest, EveryUpdateHandsTheBoxesTheOwnerAndItsData) {
  Make(kSixWords);
  TXK::StoryContext first, second;
  BoxCache cache;
  cache.Update(Whole(), nullptr, &first, nullptr, 0, 0, false, true, true, false, 0);
  txktest::InsertText(*model, 7, u"x");
  cache.Update(Whole(), nullptr, &second, nullptr, 7, 8, false, true, true, false, 0);
  ASSERT_EQ(cache.Boxes().Length(), 6);
  for (std::int32_t i = 0; i < cache.Boxes().Length(); ++i) EXPECT_EQ(cache.Boxes()[i]->storyContext, &second) << i;
}

// A box that the update drops but that someone else still holds gets the
// owner and its data like a kept one.
TEST_F(BoxCacheTest, ADroppedBoxHeldElsewhereStillGetsTheOwner) {
  Make(kSixWords);
  TXK::StoryContext first, second;
  BoxCache cache;
  cache.Update(Whole(), nullptr, &first, nullptr, 0, 0, false, true, true, false, 0);
  TXK::Array<AutoPtr<ParagraphBox>> held;
  cache.CopyBoxesTo(held);
  ASSERT_EQ(held.Length(), 6);
  txktest::InsertText(*model, 7, u"x");
  cache.Update(Whole(), nullptr, &second, nullptr, 7, 8, false, true, true, false, 0);
  // The edit in the third box made the second to the fourth again.
  for (std::int32_t i = 1; i <= 3; ++i) EXPECT_NE(cache.Boxes()[i].Get(), held[i].Get()) << i;
  for (std::int32_t i = 0; i < held.Length(); ++i) EXPECT_EQ(held[i]->storyContext, &second) << i;
}

// The dropped boxes that only the cache held are made again in place, in
// their order, and after the update the cache alone holds every box, so the
// next update can make them again too; a dropped box held elsewhere is left
// as it was. Forced updates over the paragraph after edits that make more,
// as many and fewer boxes.
TEST_F(BoxCacheTest, BoxesMadeAgainInPlaceAreHeldByTheCacheAlone) {
  const struct {
    const char* name;
    int at;
    std::u16string inserted;  // none: three characters deleted
    int held;                 // the box held outside the cache, or -1
  } cases[] = {
      {"more", 3, u"gg hh ii ", -1}, {"as many", 3, u"x", -1},       {"fewer", 0, u"", -1},
      {"one held", 3, u"y", 2},      {"one held, fewer", 3, u"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(kSixWords);
    BoxCache cache;
    Update(cache, 0, model->GetLength());
    ASSERT_EQ(cache.Boxes().Length(), 6);
    std::vector<const ParagraphBox*> kept;
    TXK::ConstAutoPtr<ParagraphBox> outside;
    for (std::int32_t i = 0; i < cache.Boxes().Length(); ++i) {
      if (i == c.held)
        outside = cache.Boxes()[i];
      else
        kept.push_back(cache.Boxes()[i].Get());
    }
    const std::int32_t heldStart = outside ? outside->start : 0, heldEnd = outside ? outside->end : 0;
    if (c.inserted.empty())
      txktest::DeleteText(*model, c.at, c.at + 3);
    else
      txktest::InsertText(*model, c.at, c.inserted);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      Update(cache, 0, model->GetLength(), true, true);
      EXPECT_EQ(FactsOf(cache), Fresh());
      for (std::int32_t i = 0; i < cache.Boxes().Length(); ++i) {
        EXPECT_TRUE(cache.Boxes()[i].IsSoleHolder()) << i;
        EXPECT_NE(cache.Boxes()[i].Get(), outside.Get()) << i;
        if (static_cast<size_t>(i) < kept.size()) {
          EXPECT_EQ(cache.Boxes()[i].Get(), kept[static_cast<size_t>(i)]) << i;
        }
      }
      kept.clear();
      for (std::int32_t i = 0; i < cache.Boxes().Length(); ++i) kept.push_back(cache.Boxes()[i].Get());
    }
    if (outside) {
      EXPECT_EQ(outside->start, heldStart);
      EXPECT_EQ(outside->end, heldEnd);
    }
  }
}

// ---- queries -------------------------------------------------------------------------------

// FindBox, the copy to composer handles, the break opportunities (a box
// that may not end a line is not one) and the first box's hang.
TEST_F(BoxCacheTest, QueriesAnswerFromTheCachedBoxes) {
  Make(kSixWords);
  txktest::SetStyle(*model, 0, 5, Style(2, true));
  BoxCache cache;
  Update(cache, 0, 0);
  ASSERT_EQ(cache.Boxes().Length(), 6);
  EXPECT_EQ(cache.FindBox(0), 0);
  EXPECT_EQ(cache.FindBox(7), 2);
  EXPECT_EQ(cache.FindBox(17), 5);
  EXPECT_EQ(cache.FindBox(18), 6);
  EXPECT_EQ(cache.Boxes()[0]->breakPenalty, TXK::kNeverBreak);
  EXPECT_EQ(cache.BreakOpportunities(), 4);

  TXK::ComposerBoxList list{0, 8};
  list.Append(TXK::ConstAutoPtr<TXK::ComposerBox>(AutoPtr<TXK::ComposerBox>(new TXK::EndOfParagraphBox(0, true))));
  cache.CopyBoxesTo(list);
  ASSERT_EQ(list.Length(), 6);
  for (std::int32_t i = 0; i < 6; ++i) EXPECT_EQ(list[i].Get(), cache.Boxes()[i].Get());
  EXPECT_EQ(*list[0].OwnCounter(), 2);

  EXPECT_FALSE(cache.FirstBoxHasWidth());
  const_cast<ParagraphBox*>(cache.Boxes()[0].Get())->StartHang = 0.006f;
  EXPECT_TRUE(cache.FirstBoxHasWidth());
  const_cast<ParagraphBox*>(cache.Boxes()[0].Get())->StartHang = 0.004f;
  EXPECT_FALSE(cache.FirstBoxHasWidth());

  cache.Clear();
  EXPECT_TRUE(cache.IsEmpty());
  EXPECT_FALSE(cache.FirstBoxHasWidth());
  EXPECT_EQ(*list[0].OwnCounter(), 1);
}

// The next glyph boundary follows the buffer's clusters (a ligature of two
// characters is passed over); without a buffer it is the next position.
TEST_F(BoxCacheTest, NextGlyphBoundarySkipsTheInsideOfAGlyph) {
  Make(u"abcd\r");
  TXK::GlyphRunBuffer buffer;
  buffer.Mapping()->AddCharacters(5);
  buffer.Mapping()->AddGlyphs(5);
  buffer.Mapping()->RecordLigature(1, 2);
  const TextModelIterator at0(model.Get(), 0), at1(model.Get(), 1), at4(model.Get(), 4);
  EXPECT_EQ(BoxCache::NextGlyphBoundary(at0, nullptr, 0), 1);
  EXPECT_EQ(BoxCache::NextGlyphBoundary(at0, &buffer, 0), 1);
  EXPECT_EQ(BoxCache::NextGlyphBoundary(at1, &buffer, 0), 3);
  EXPECT_EQ(BoxCache::NextGlyphBoundary(at4, &buffer, 0), 5);
}

// The next glyph boundary is the first later position that is no deleted
// character and whose leading edge the mapping places on a glyph's edge,
// whatever its deletes, ligatures (one so long that its inside edges lie
// within the tolerance of its glyph's) and multiples, and wherever the
// buffer starts in the text.
TEST_F(BoxCacheTest, NextGlyphBoundaryAgreesWithTheMapping) {
  using Mapping = TXK::InputOutputMapping;
  using Step = boxtest::MappingEdit;
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"none", {}},
      {"ligatures", {{1, 2, 3}, {1, 9, 2}}},
      {"deletes", {{0, 0, 1}, {0, 4, 1}, {0, 5, 1}}},
      {"multiples", {{2, 1, 3}, {2, 6, 2}}},
      {"mixed", {{2, 0, 2}, {0, 3, 1}, {1, 5, 4}, {2, 12, 3}, {1, 14, 2}}},
      {"a long ligature", {{1, 3, 240}}},
  };
  Make(std::u16string(300, u'a') + u"\r");
  const std::int32_t length = model->GetLength();
  for (const std::int32_t base : {0, 7}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(base));
      TXK::GlyphRunBuffer buffer;
      Mapping& mapping = *buffer.Mapping();
      mapping.AddCharacters(length - base - 1);
      mapping.AddGlyphs(length - base - 1);
      boxtest::RecordEdits(mapping, c.steps);
      const std::int32_t covered = base + mapping.CharacterCount();
      for (std::int32_t p = base; p < length; ++p) {
        std::int32_t expected = p + 1;
        const auto deleted = [&](std::int32_t q) {
          for (const Step& s : c.steps)
            if (s.kind == 0 && s.index == q - base) return true;
          return false;
        };
        while (expected < length && expected < covered &&
               (deleted(expected) || !mapping.InputToOutput(expected, 1, base).IsOnBoundary()))
          ++expected;
        EXPECT_EQ(BoxCache::NextGlyphBoundary(TextModelIterator(model.Get(), p), &buffer, base),
                  std::min(expected, length))
            << p;
      }
    }
  }
}

// ---- a read text layer ---------------------------------------------------------------------

// The paragraphs of a text layer read through the document: one cache per
// paragraph, words with their spaces and marks; an edit of the read text
// patches the boxes as a fresh cache would make them.
TEST_F(BoxCacheTest, TheParagraphsOfAReadTextLayerGetTheirBoxes) {
  TXK::DocumentClientValues client{0x40000000, 0x40000000, 20};
  TXK::Document document(TXK::CreateUndoContext(), AutoPtr<TXK::MYWFontDictRetriever>(retriever), &client);
  const std::string layer = txktest::ReadFixtureText("document_layer.txt");
  TXK::MemoryFile file(layer.data(), layer.size());
  document.Read(file, nullptr, 0, 0);
  ASSERT_EQ(document.TextObjectCount(), 2);
  const struct {
    int object;
    std::vector<Spans> paragraphs;
  } cases[] = {
      {0, {{{0, 6}, {6, 12}}}},
      {1, {{{0, 7}}, {{7, 13}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object);
    model = document.TextObjectAt(c.object)->model;
    std::vector<Spans> paragraphs;
    for (int start = 0; start < model->GetLength();) {
      TextModelIterator at(model.Get(), start);
      at.SyncParagraphRunCache();
      const int end = at.ParagraphBounds().end;
      TXK::TextModelRange range;
      model->MakeRange(range, start, end);
      BoxCache cache;
      cache.Update(range, nullptr, nullptr, nullptr, start, end, false, true, true, false, start);
      paragraphs.push_back(SpansOf(cache));
      start = end;
    }
    EXPECT_EQ(paragraphs, c.paragraphs);
  }

  model = document.TextObjectAt(0)->model;
  BoxCache cache;
  Update(cache, 0, 0);
  txktest::InsertText(*model, 6, u"wide ");
  Update(cache, 6, 11);
  EXPECT_EQ(SpansOf(cache), (Spans{{0, 6}, {6, 11}, {11, 17}}));
  EXPECT_EQ(FactsOf(cache), Fresh());
  model = AutoPtr<TXK::TextModel>();
}

// ---- the composition state and the direct fill ------------------------------------------

// The direct fill is refused in mode 1, when disabled, when the first box
// hangs, and when a box composes itself or is set across the line.
TEST_F(BoxCacheTest, TheCompositionStateAllowsADirectFillOnlyForPlainBoxes) {
  const struct {
    const char* name;
    int mode;
    bool enabled;
    Real startHang;
    bool ownComposition;
    bool vertical;  // with a tate-chu-yoko run, set across the line
    bool allowed;
  } cases[] = {
      {"plain", 0, true, 0, false, false, true},           {"mode 1", 1, true, 0, false, false, false},
      {"disabled", 0, false, 0, false, false, false},      {"first box hangs", 0, true, 0.5f, false, false, false},
      {"own composition", 0, true, 0, true, false, false}, {"across the line", 0, true, 0, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(u"ab12cd\r");
    txktest::SetStyle(*model, 2, 4, Style(3));
    TXK::ParagraphCompositionState state;
    state.mode = c.mode;
    state.enabled = c.enabled;
    state.Update(Whole(), nullptr, nullptr, nullptr, 0, 0, false, !c.vertical, true, false, 0);
    ASSERT_GT(state.Boxes().Length(), 0);
    const_cast<ParagraphBox*>(state.Boxes()[0].Get())->StartHang = c.startHang;
    const_cast<ParagraphBox*>(state.Boxes()[state.Boxes().Length() - 1].Get())->flagC = c.ownComposition;
    EXPECT_EQ(state.AllowsDirectFill(), c.allowed);
  }
}

// The direct fill runs the general fill over the cached boxes: both give
// the same segment.
TEST_F(BoxCacheTest, ADirectFillEqualsTheFillFromTheListedBoxes) {
  Make(u"Direct fills of one line\r");
  TXK::ParagraphCompositionState state;
  state.Update(Whole(), nullptr, nullptr, nullptr, 0, 0, false, true, true, false, 0);
  ASSERT_TRUE(state.AllowsDirectFill());
  TXK::GlyphRunBuffer buffer;
  TXK::Array<TXK::TabAssignment> tabs;
  TXK::GenerateGlyphs(false, buffer, Whole(), TXK::ComposerLineAdjustments(), TXK::Array<std::int32_t>(), tabs, 1, {},
                      {}, 0, false);
  ASSERT_GT(buffer.GlyphCount(), 0);

  TXK::SegmentStrike direct({}, TXK::TransformInParent({0, 0}, 0), 0, 0, false);
  direct.FillFromComposition(state, buffer, TextModelIterator(model.Get(), 0));
  TXK::Array<AutoPtr<ParagraphBox>> boxes{0, 8};
  state.Cache().CopyBoxesTo(boxes);
  ASSERT_EQ(boxes.Length(), state.Boxes().Length());
  for (std::int32_t i = 0; i < boxes.Length(); ++i) EXPECT_EQ(boxes[i].Get(), state.Boxes()[i].Get()) << "box " << i;
  TXK::SegmentStrike general({}, TXK::TransformInParent({0, 0}, 0), 0, 0, false);
  Real remaining = 0;
  general.BuildFromBoxes(buffer, boxes, TextModelIterator(model.Get(), 0), false, remaining, false);

  ASSERT_GT(direct.ChildCount(), 0);
  EXPECT_EQ(direct.ChildCount(), general.ChildCount());
  EXPECT_EQ(direct.Mapping().CharacterCount(), general.Mapping().CharacterCount());
  EXPECT_EQ(direct.Mapping().GlyphCount(), general.Mapping().GlyphCount());
  EXPECT_TRUE(direct.IsEquivalent(general));
}

// A line's direct fill takes the cached boxes over its characters only, and
// is justified as the general fill of the line's boxes is: both give the
// same segment, the same glyph shares and the same width left over.
TEST_F(BoxCacheTest, ADirectFillOfALineEqualsTheFillFromItsBoxes) {
  // Boxes [0, 7) [7, 13) [13, 16) [16, 20) [20, 25).
  Make(u"Direct fills of one line\r");
  TXK::ParagraphCompositionState state;
  state.Update(Whole(), nullptr, nullptr, nullptr, 0, 0, false, true, true, false, 0);
  ASSERT_EQ(SpansOf(state.Cache()), (Spans{{0, 7}, {7, 13}, {13, 16}, {16, 20}, {20, 25}}));
  const struct {
    const char* name;
    int from, to;
    bool justify;
  } cases[] = {
      {"first line", 0, 13, false},
      {"first line justified", 0, 13, true},
      {"last line justified", 13, 25, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shaped = [&](TXK::GlyphRunBuffer& buffer) {
      TXK::TextModelRange range;
      model->MakeRange(range, c.from, c.to);
      TXK::Array<TXK::TabAssignment> tabs;
      TXK::GenerateGlyphs(false, buffer, range, TXK::ComposerLineAdjustments(), TXK::Array<std::int32_t>(), tabs, 1, {},
                          {}, 0, false);
    };
    TXK::GlyphRunBuffer directBuffer, generalBuffer;
    shaped(directBuffer);
    shaped(generalBuffer);
    ASSERT_GT(directBuffer.GlyphCount(), 2);

    TXK::SegmentStrike direct({}, TXK::TransformInParent({0, 0}, 0), 0, c.from, false);
    Real directLeft = 10;
    direct.FillFromComposition(state, directBuffer, TextModelIterator(model.Get(), c.from), c.justify, directLeft);
    TXK::Array<AutoPtr<ParagraphBox>> cached{0, 8}, line{0, 8};
    state.Cache().CopyBoxesTo(cached);
    for (std::int32_t i = 0; i < cached.Length(); ++i)
      if (cached[i]->start >= c.from && cached[i]->end <= c.to) line.Append(cached[i]);
    TXK::SegmentStrike general({}, TXK::TransformInParent({0, 0}, 0), 0, c.from, false);
    Real generalLeft = 10;
    general.BuildFromBoxes(generalBuffer, line, TextModelIterator(model.Get(), c.from), c.justify, generalLeft, false);

    EXPECT_FLOAT_EQ(directLeft, generalLeft);
    EXPECT_EQ(direct.BreakType(), general.BreakType());
    ASSERT_EQ(direct.ChildCount(), general.ChildCount());
    EXPECT_TRUE(direct.IsEquivalent(general));
    for (std::int32_t g = 0; g < directBuffer.GlyphCount(); ++g)
      EXPECT_FLOAT_EQ(directBuffer.AdjustmentsAt(g).backFixed, generalBuffer.AdjustmentsAt(g).backFixed)
          << "glyph " << g;
  }
}

}  // namespace
