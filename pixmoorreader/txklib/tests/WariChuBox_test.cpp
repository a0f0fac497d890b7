// The warichu box: its extent over the style runs, the sub-line scale, the
// width search with its line counts, the break candidates, the composer's
// alignments, the metrics and raw widths, sub-line justification into the
// glyph buffer and the strikes it emits.
#include "TXKWariChuBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontDocumentKit.h"
#include "ParagraphBoxKit.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"
#include "Zplg/Zplg.h"

#include "TXKGlyphGenerator.h"
#include "TXKGlyphStrike.h"
#include "TXKGroupGlyphStrike.h"
#include "TXKSegmentStrike.h"
#include "TXKVirtualFont.h"

namespace {

using TXK::AutoPtr;
using TXK::ComposerBox;
using TXK::ConstAutoPtr;
using TXK::ParagraphBox;
using TXK::Real;
using TXK::TextRange;
using TXK::WariChuComposedSegment;
using TXK::WariChuParagraphBox;
using TXK::WariChuSettings;
using TXK::WariChuSubLineAmount;
using Settings = TXK::StyleSheet::Features;

WariChuSettings Warichu(std::int32_t lineCount, std::int32_t justification = 0, std::int32_t widow = 0,
                        std::int32_t orphan = 0, std::int32_t gap = 0,
                        const WariChuSubLineAmount& amount = WariChuSubLineAmount()) {
  return WariChuSettings(true, lineCount, gap, amount, widow, orphan, justification);
}

// An inner box of a warichu: a word of a given width with a break after it
// unless its penalty forbids one, optionally with break candidates inside.
// A group box (a stand-in for a TCY box) answers CanSplit with false.
class Word : public ParagraphBox {
public:
  Word(std::int32_t from, std::int32_t to, Real width, Real penalty = 0, bool group = false)
      : ParagraphBox(true, nullptr, nullptr, AutoPtr<TXK::HyphenationParameters>()), width(width), group(group) {
    start = from;
    end = to;
    breakPenalty = penalty;
    lineMetrics[0] = 12;  // leading
    lineMetrics[1] = 10;  // em box
    lineMetrics[4] = 8;   // baseline below the top
  }
  void ComputeMeasures(TXK::ComposerLineMetrics& metrics, TXK::ComposerRawWidths* alone,
                       TXK::ComposerRawWidths* startWidths, TXK::ComposerRawWidths* middle,
                       TXK::ComposerRawWidths* endWidths, TXK::ComposerRawWidths* hungEnd) override {
    metrics = lineMetrics;
    for (TXK::ComposerRawWidths* raw : {alone, startWidths, middle, endWidths, hungEnd})
      if (raw) {
        raw->Clear();
        raw->m[0] = width;
      }
  }
  void CollectChildBoxes(TXK::ComposerBoxList& list) override {
    for (const auto& c : candidates) list.Append(c);
  }
  void SplitAtWidth(Real, Real, Real, Real, AutoPtr<ComposerBox>&) override {}
  bool CanSplit() const override { return !group; }
  void GetNaturalWidth(Real& w, bool, bool) override { w = width; }

  // A tail from at whose head has the given penalty.
  void AddCandidate(std::int32_t at, Real headPenalty) {
    AutoPtr<ComposerBox> head(new Word(start, at, width / 2, headPenalty));
    AutoPtr<Word> tail(new Word(at, end, width / 2));
    tail->prefix = head;
    candidates.push_back(ConstAutoPtr<ComposerBox>(AutoPtr<ComposerBox>(tail)));
  }

  Real width;
  bool group;
  TXK::ComposerLineMetrics lineMetrics;
  std::vector<ConstAutoPtr<ComposerBox>> candidates;
};

// An inner box set across the line: it logs what it is asked to emit and
// leaves a marker strike of no glyphs 5 wide (unless marker is clear).
class AcrossBox : public Word {
public:
  AcrossBox(std::int32_t from, std::int32_t to) : Word(from, to, 10, 0, true) {}
  bool IsCrossOrientation() const override { return true; }
  void EmitOwnGlyphs(TXK::VirtualStrike& parent, const TXK::GlyphRunBuffer&, const TextRange& characters,
                     const TXK::TextModelIterator&, bool isFirst, bool isLast) override {
    if (!marker) {
      asked.push_back({characters.start, characters.end, isFirst, isLast});
      return;
    }
    const Real x = parent.Children().First() == parent.Children().Sentinel()
                       ? 0
                       : TXK::StrikeList::Value(parent.Children().Last())->BoundsInParent().right;
    parent.Children().Append(AutoPtr<TXK::VirtualStrike>(new TXK::GroupGlyphStrike(
        TXK::StrikeCursor{}, TXK::TransformInParent(TXK::Point<Real>{x, 0}, 0), TXK::Rectangle<Real>{0, 1, 0, 5})));
    asked.push_back({characters.start, characters.end, isFirst, isLast});
  }
  struct Ask {
    int start, end;
    bool first, last;
    bool operator==(const Ask&) const = default;
  };
  std::vector<Ask> asked;
  bool marker = true;
};

// A warichu whose compositions are logged; with fakeLines set it answers
// that many lines whatever the width.
class WatchedWariChu : public WariChuParagraphBox {
public:
  explicit WatchedWariChu(const WariChuSettings& s)
      : WariChuParagraphBox(s, true, nullptr, nullptr, AutoPtr<TXK::HyphenationParameters>()) {}
  void ComposeAtWidth(TXK::Array<TXK::ComposedSegment>& lines, Real width, std::int32_t wanted) override {
    widths.push_back(width);
    if (widths.size() > 1000) throw std::runtime_error("the width search does not end");
    if (fakeLines < 0) {
      WariChuParagraphBox::ComposeAtWidth(lines, width, wanted);
      return;
    }
    lines.RemoveAll();
    for (int i = 0; i < fakeLines; ++i) {
      TXK::ComposedSegment line;
      line.Append(HandleOf(boxList.Boxes()[0]));
      lines.Append(line);
    }
  }
  static ConstAutoPtr<ComposerBox> HandleOf(const ConstAutoPtr<ParagraphBox>& box) {
    return ConstAutoPtr<ComposerBox>(
        AutoPtr<ComposerBox>::FromBorrowed(box.OwnCounter(), const_cast<ParagraphBox*>(box.Get())));
  }

  std::vector<Real> widths;
  int fakeLines = -1;
};

// Appends words of the given widths (each `characters` long) from `from`.
std::vector<Word*> AddWords(WariChuParagraphBox& box, std::int32_t from, const std::vector<Real>& widths,
                            std::int32_t characters = 1) {
  std::vector<Word*> words;
  std::int32_t p = from;
  for (Real w : widths) {
    auto* word = new Word(p, p + characters, w);
    box.boxList.Boxes().Append(ConstAutoPtr<ParagraphBox>(AutoPtr<ParagraphBox>(word)));
    words.push_back(word);
    p += characters;
  }
  box.start = from;
  box.end = p;
  return words;
}

std::vector<std::pair<int, int>> SubLineRanges(const TXK::Array<WariChuComposedSegment>& lines) {
  std::vector<std::pair<int, int>> out;
  out.reserve(size_t(lines.Length()));
  for (std::int32_t i = 0; i < lines.Length(); ++i)
    out.emplace_back(lines[i].GetRange().start, lines[i].GetRange().end);
  return out;
}

// ---- boxes without a text model --------------------------------------------------------

// The cell hands out one stretch of its width until the line is 100000
// down, and answers as an area cell of its layout with no bottom.
TEST(WariChuCell, OneStretchPerLineAndNoBottom) {
  const TXK::WariChuCell cell(TXK::ToFixed(30), false);
  TXK::CellRanges ranges(0, 8);
  const struct {
    Real top;
    int count;
  } cases[] = {{0, 1}, {500, 1}, {99999.99f, 0}, {100000, 0}, {250000, 0}};
  for (const auto& c : cases) {
    ranges.Append(TXK::CellRange{1, 2, true});
    cell.LineRanges(ranges, TXK::CellBand{c.top, c.top + 10, false});
    ASSERT_EQ(ranges.Length(), c.count) << c.top;
    if (c.count) {
      EXPECT_EQ(ranges[0].minimum, 0);
      EXPECT_EQ(ranges[0].maximum, TXK::ToFixed(30));
    }
  }
  EXPECT_EQ(cell.Width(), TXK::ToFixed(30));
  EXPECT_FALSE(cell.IsHorizontal());
  EXPECT_EQ(cell.FrameKind(), 1);
  EXPECT_EQ(cell.RowHeight(), 3.4028235e37f);
  EXPECT_EQ(cell.FirstBaselineAlignment().type, 1);
  EXPECT_EQ(cell.FirstBaselineAlignment().minimum, 0);
}

// Every justification code gives the composer its three alignments; codes
// outside 0 to 6 align at the start.
TEST(WariChuAlignments, FollowTheJustificationTable) {
  const struct {
    int justification;
    std::vector<int> alignments;
  } cases[] = {{0, {0, 0, 0}}, {1, {2, 2, 2}}, {2, {1, 1, 1}}, {3, {3, 0, 0}}, {4, {3, 2, 2}},
               {5, {3, 1, 1}}, {6, {3, 3, 3}}, {8, {0, 0, 0}}, {-1, {0, 0, 0}}};
  for (const auto& c : cases) {
    std::int32_t out[3] = {-9, -9, -9};
    WariChuParagraphBox::ComposerAlignments(c.justification, out);
    EXPECT_EQ(std::vector<int>(out, out + 3), c.alignments) << c.justification;
  }
}

// The wanted line count: the setting, lowered to one line more than the
// breaks the inner boxes allow, and never below one (stored counts of 0
// and below).
TEST(WariChuWidthSearch, WantedLineCountFollowsTheAllowedBreaks) {
  const Real never = TXK::kNeverBreak;
  const struct {
    const char* name;
    int lineCount;
    std::vector<Real> penalties;
    int wanted;
  } cases[] = {
      {"two of three breaks", 2, {0, 0, 0}, 2},
      {"three lines, one allowed break", 3, {never, 0, 0}, 2},
      {"no break at all", 3, {never, never, 0}, 1},
      {"the last box's penalty does not count", 2, {0, never}, 2},
      {"line count 0", 0, {0, 0, 0}, 1},
      {"line count -3", -3, {0, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedWariChu box(Warichu(c.lineCount));
    // Widths that the quotient composes into the wanted lines.
    std::vector<Real> widths(c.penalties.size(), 10);
    if (widths.size() == 3) widths[2] = 20;
    std::vector<Word*> words = AddWords(box, 0, widths);
    for (std::size_t i = 0; i < words.size(); ++i) words[i]->breakPenalty = c.penalties[i];
    EXPECT_EQ(box.WantedLineCount(), c.wanted);
    EXPECT_LE(box.GetSegments().Length(), c.wanted);
    EXPECT_GE(box.GetSegments().Length(), 1);
  }
}

// The first composition takes the total width over the wanted count, or
// the widest inner box when that is wider (equal values keep the quotient).
TEST(WariChuWidthSearch, FirstWidthIsTheQuotientOrTheWidestBox) {
  const struct {
    std::vector<Real> widths;
    int lineCount;
    Real first;
  } cases[] = {
      {{20, 10}, 2, 20}, {{10, 10, 10}, 2, 15}, {{15, 15}, 2, 15}, {{15.004f, 14.996f}, 2, 15}, {{10, 10, 10}, 5, 10}};
  for (const auto& c : cases) {
    WatchedWariChu box(Warichu(c.lineCount));
    AddWords(box, 0, c.widths);
    box.GetSegments();
    ASSERT_FALSE(box.widths.empty());
    EXPECT_FLOAT_EQ(box.widths[0], c.first) << c.widths.size() << " boxes, count " << c.lineCount;
  }
}

// Total 30, line count 2 and a widest box of 20: composed at 20 into the
// two sub-lines; their widths, ranges and starts follow the boxes.
TEST(WariChuWidthSearch, ComposesTheWidestBoxAlone) {
  WatchedWariChu box(Warichu(2));
  AddWords(box, 40, {20, 10});
  const TXK::Array<WariChuComposedSegment>& lines = box.GetSegments();
  ASSERT_EQ(box.widths.size(), 1u);
  EXPECT_FLOAT_EQ(box.widths[0], 20);
  ASSERT_EQ(lines.Length(), 2);
  EXPECT_EQ(SubLineRanges(lines), (std::vector<std::pair<int, int>>{{40, 41}, {41, 42}}));
  EXPECT_FLOAT_EQ(lines[0].GetWidth(), 20);
  EXPECT_FLOAT_EQ(lines[1].GetWidth(), 10);
  // Scale 1: the composer line's leading, em box and baseline.
  EXPECT_FLOAT_EQ(lines[0].GetAdvance(), 12);
  EXPECT_FLOAT_EQ(lines[0].GetThickness(), 10);
  EXPECT_FLOAT_EQ(lines[0].GetBaselineOffset(), 8);
  TXK::Array<std::int32_t> starts(0, 8);
  box.AppendSegmentStarts(starts);
  ASSERT_EQ(starts.Length(), 2);
  EXPECT_EQ(starts[0], 40);
  EXPECT_EQ(starts[1], 41);
  // Composed once and kept.
  box.GetSegments();
  EXPECT_EQ(box.widths.size(), 1u);
}

// A composition with more lines than wanted widens by a quarter of the
// smallest font size until the lines fit or every box fits one sub-line;
// without a usable step (no style runs here: size 0) it stops at once, and
// a composition with fewer lines than wanted stands.
TEST(WariChuWidthSearch, WideningEndsAndKeepsTheLastComposition) {
  const struct {
    const char* name;
    int fakeLines;
    std::vector<Real> widths;
    int segments;
  } cases[] = {
      {"too many lines, no step", 3, {15}, 3},
      {"fewer lines than wanted", 1, {15}, 1},
      {"as many as wanted", 2, {15}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedWariChu box(Warichu(2));
    AddWords(box, 0, {10, 10, 10});
    box.fakeLines = c.fakeLines;
    EXPECT_EQ(box.GetSegments().Length(), c.segments);
    EXPECT_EQ(box.widths, c.widths);
  }
}

// Break candidates: widow 2, orphan 3, line count 2 over 12 characters
// allow only offsets 4 to 6, both at the inner boxes' ends and at their
// own candidates; each tail holds its head (from the warichu's start) as
// prefix, and a head takes its candidate's head penalty.
TEST(WariChuBreaks, WidowAndOrphanAmountsLimitTheOffsets) {
  WatchedWariChu box(Warichu(2, 0, 2, 3));
  std::vector<Word*> words = AddWords(box, 100, {10, 10, 10, 10, 10, 10}, 2);
  words[2]->AddCandidate(105, 7);
  words[0]->AddCandidate(101, 9);
  TXK::ComposerBoxList list(0, 8);
  box.CollectChildBoxes(list);
  std::vector<int> offsets;
  std::vector<Real> headPenalties;
  for (std::int32_t i = 0; i < list.Length(); ++i) {
    const auto* tail = dynamic_cast<const WariChuParagraphBox*>(list[i].Get());
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->end, 112);
    EXPECT_EQ(tail->boxKind, 0);
    const auto* head = dynamic_cast<const WariChuParagraphBox*>(tail->prefix.Get());
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->start, 100);
    EXPECT_EQ(head->end, tail->start);
    EXPECT_EQ(head->prefix.Get(), nullptr);
    offsets.push_back(tail->start - 100);
    headPenalties.push_back(head->breakPenalty);
  }
  EXPECT_EQ(offsets, (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(headPenalties, (std::vector<Real>{0, 7, 0}));
}

// The last inner box hands its penalty to the warichu and keeps none, so
// the inner composer never pays for its last break.
TEST(WariChuBreaks, TheLastInnerBoxHandsOnItsPenalty) {
  const struct {
    Real own, last, expected;
  } cases[] = {{0, TXK::kNeverBreak, TXK::kNeverBreak}, {50, 20, 50}, {0, 0, 0}};
  for (const auto& c : cases) {
    WatchedWariChu box(Warichu(2));
    std::vector<Word*> words = AddWords(box, 0, {10, 10});
    box.breakPenalty = c.own;
    words[1]->breakPenalty = c.last;
    box.InheritLastBreakPenalty();
    EXPECT_EQ(box.breakPenalty, c.expected);
    EXPECT_EQ(words[1]->breakPenalty, 0);
  }
  WatchedWariChu empty(Warichu(2));
  empty.breakPenalty = 3;
  empty.InheritLastBreakPenalty();
  EXPECT_EQ(empty.breakPenalty, 3);
}

// A warichu without inner boxes composes nothing, offers no candidates and
// measures 0.
TEST(WariChuBreaks, AnEmptyWarichuHasNoSubLines) {
  WatchedWariChu box(Warichu(2));
  EXPECT_EQ(box.GetSegments().Length(), 0);
  EXPECT_TRUE(box.widths.empty());
  EXPECT_EQ(box.GetWidestSubLineWidth(), 0);
  const TextRange range = box.GetWidestSegmentRange();
  EXPECT_EQ(range.start, 0);
  EXPECT_EQ(range.end, 0);
  TXK::ComposerBoxList list(0, 8);
  box.CollectChildBoxes(list);
  EXPECT_EQ(list.Length(), 0);
  TXK::ComposerLineMetrics metrics;
  TXK::ComposerRawWidths alone;
  alone.m[0] = 5;
  box.ComputeMeasures(metrics, &alone, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(alone.m[0], 0);
}

// Shifting moves the inner boxes with the box; a new context reaches every
// inner box with no parent box.
TEST(WariChuBreaks, ShiftAndContextReachTheInnerBoxes) {
  WatchedWariChu box(Warichu(2));
  std::vector<Word*> words = AddWords(box, 10, {10, 10});
  box.ShiftPositions(5);
  EXPECT_EQ(box.start, 15);
  EXPECT_EQ(words[0]->start, 15);
  EXPECT_EQ(words[1]->end, 17);
  auto* document = reinterpret_cast<TXK::DocumentContext*>(&box);
  box.SetContext(document, nullptr, &box);
  EXPECT_EQ(box.parentBox, nullptr);
  for (Word* w : words) {
    EXPECT_EQ(w->documentContext, document);
    EXPECT_EQ(w->parentBox, nullptr);
  }
}

// The widest sub-line: widths compared with the tolerance, ties to the
// earlier one; none gives -1.
TEST(WariChuMetrics, WidestSegmentKeepsTheEarlierOnATie) {
  const struct {
    std::vector<Real> widths;
    int widest;
  } cases[] = {{{40, 30}, 0}, {{30, 40}, 1}, {{40, 40.004f}, 0}, {{40, 40.006f}, 1}, {{0}, 0}, {{}, -1}};
  for (const auto& c : cases) {
    TXK::Array<WariChuComposedSegment> lines(0, 8);
    for (Real w : c.widths) {
      WariChuComposedSegment s;
      s.width = w;
      lines.Append(s);
    }
    EXPECT_EQ(WariChuParagraphBox::FindWidestSegment(lines), c.widest) << c.widths.size();
  }
}

// Every raw-widths record is the widest sub-line's width with the stretch
// unit as its em extent and no spacing; the hung end is a cleared record.
TEST(WariChuMetrics, RawWidthsAreTheWidestSubLine) {
  WatchedWariChu box(Warichu(2));
  AddWords(box, 0, {20, 10});
  box.stretchComputed = true;
  box.stretchUnit = 7;
  TXK::ComposerLineMetrics metrics;
  TXK::ComposerRawWidths records[5];
  for (auto& r : records) {
    r.m[3] = 9;
    r.flag = false;
    r.subtracted = 4;
  }
  box.ComputeMeasures(metrics, &records[0], &records[1], &records[2], &records[3], &records[4]);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(records[i].m[0], 20) << i;
    EXPECT_EQ(records[i].m[1], 0) << i;
    EXPECT_FLOAT_EQ(records[i].m[2], 7) << i;
    EXPECT_EQ(records[i].m[3], 0) << i;
    EXPECT_TRUE(records[i].flag) << i;
    EXPECT_EQ(records[i].subtracted, 0) << i;
  }
  for (Real v : records[4].m) EXPECT_EQ(v, 0);
  EXPECT_TRUE(records[4].flag);
}

// ---- boxes over a text model -----------------------------------------------------------

class WariChuModelTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    ASSERT_EQ(Zplg::Start(lookup_), 1);
    ASSERT_NO_FATAL_FAILURE(txktest::OpenFontDocument(doc, sans, retriever, "FixtureSans-Regular"));
  }
  void TearDown() override {
    model = AutoPtr<TXK::TextModel>();
    sans.Clear();
    doc.reset();
    Zplg::Stop();
    FontObjectTest::TearDown();
  }
  template <class Edit>
  TXK::StyleSheet::Handle Style(Edit edit) {
    const std::string name = "S" + std::to_string(++sheets_);
    return doc->AddStyle(name.c_str(), [&](Settings& f) {
      f.Font.Set(sans);
      f.FontSize.Set(12);
      edit(f);
    });
  }
  TXK::StyleSheet::Handle WarichuStyle(int lineCount, Real size = 12) {
    return Style([&](Settings& f) {
      f.EnableWariChu.Set(true);
      f.WariChuLineCount.Set(lineCount);
      f.FontSize.Set(size);
    });
  }
  struct Run {
    int end;
    TXK::StyleSheet::Handle style;
  };
  void Make(const std::u16string& text, const std::vector<Run>& runs, int justification = 0) {
    model = doc->Model(text);
    const int n = static_cast<int>(text.size());
    txktest::SetStyle(*model, 0, n, Style([](Settings&) {}));
    int from = 0;
    for (const Run& r : runs) {
      txktest::SetStyle(*model, from, r.end, r.style);
      from = r.end;
    }
    const std::string name = "P" + std::to_string(++sheets_);
    txktest::SetParagraph(*model, 0, n, doc->AddParagraph(name.c_str(), [&](TXK::ParagraphSheet::Features& f) {
      f.Justification.Set(justification);
    }));
  }
  // A box placed over [from, to) of the model.
  void Place(WariChuParagraphBox& box, int from, int to) {
    box.SetIterator(TXK::TextModelIterator(model.Get(), from), TextRange{from, to, false});
  }
  // A box of a sub-line under test: plain text, or a box set across the line.
  struct Piece {
    int from, to;
    bool across;
  };
  // Gives the box line as its one composed sub-line (30 wide, 12 down) and
  // emits the box's own glyphs over [0, 8) into parent; answers the
  // sub-line's strike.
  TXK::VirtualStrike* EmitSubLine(WariChuParagraphBox& box, WariChuComposedSegment& line,
                                  TXK::GroupGlyphStrike& parent) {
    line.width = 30;
    line.advance = 12;
    box.segments.Append(line);
    box.segmentsComposed = true;
    box.EmitOwnGlyphs(parent, *buffer, TextRange{0, 8, false}, TXK::TextModelIterator(model.Get(), 0), true, true);
    TXK::VirtualStrike* outer = TXK::StrikeList::Value(parent.Children().First()).Get();
    return TXK::StrikeList::Value(outer->Children().First()).Get();
  }
  // The model's text shaped as one line, every style run a glyph strike of
  // its own, and the line's segment strike that boxes measure through.
  void Lay() {
    buffer.reset(new TXK::GlyphRunBuffer());
    TXK::TextModelRange range;
    model->MakeRange(range, 0, model->GetLength());
    TXK::Array<TXK::TabAssignment> tabs;
    TXK::GenerateGlyphs(true, *buffer, range, TXK::ComposerLineAdjustments(1, 0, 1), TXK::Array<std::int32_t>(), tabs,
                        1, {}, {}, 0, false);
    boxtest::EndStrikeAtEveryRun(*buffer);
    auto* segment = new TXK::SegmentStrike({}, TXK::TransformInParent({0, 0}, 0), 0, 0, false);
    root.reset(new boxtest::HandSegmentRoot(segment));
    segment->BuildFromBoxes(TXK::Array<ConstAutoPtr<ComposerBox>>(), *buffer, TXK::TextModelIterator(model.Get(), 0));
    root->Place(*buffer->Mapping());
  }
  // Composed sub-lines of the given boxes ([from, to) and width each).
  static void SetSubLines(WariChuParagraphBox& box, const std::vector<std::vector<std::pair<int, int>>>& lines,
                          const std::vector<Real>& widths) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      WariChuComposedSegment line;
      for (const auto& [from, to] : lines[i])
        line.boxes.Append(ConstAutoPtr<ComposerBox>(AutoPtr<ComposerBox>(new Word(from, to, 10))));
      line.width = widths[i];
      line.advance = 12;
      box.segments.Append(line);
    }
    box.segmentsComposed = true;
  }

  std::unique_ptr<txktest::ModelDocument> doc;
  TXK::ConstAutoResource<TXK::VirtualFont> sans;
  AutoPtr<TXK::TextModel> model;
  std::unique_ptr<TXK::GlyphRunBuffer> buffer;
  std::unique_ptr<boxtest::HandSegmentRoot> root;
  int sheets_ = 0;
};

// A warichu spans the consecutive runs with warichu on and its line count:
// it ends where the count changes, where warichu stops, or at the limit.
TEST_F(WariChuModelTest, TheBoxEndsWhereTheLineCountChanges) {
  const auto two = WarichuStyle(2);
  const auto twoOther = Style([](Settings& f) {
    f.EnableWariChu.Set(true);
    f.WariChuLineCount.Set(2);
    f.WariChuLineGap.Set(3);
  });
  const auto three = WarichuStyle(3);
  Make(u"abcdefghijkl", {{3, two}, {5, twoOther}, {8, three}});
  const struct {
    int start, lineCount, limit, end;
  } cases[] = {{0, 2, 12, 5}, {1, 2, 12, 5}, {5, 3, 12, 8}, {0, 2, 4, 4}, {8, 2, 12, 8}};
  for (const auto& c : cases) {
    WariChuParagraphBox box(Warichu(c.lineCount), true, nullptr, nullptr, AutoPtr<TXK::HyphenationParameters>());
    TXK::TextModelIterator at(model.Get(), c.start);
    EXPECT_EQ(box.FindWariChuRunEnd(TXK::BoxEndRange{c.start + 1, c.limit}, at), c.end) << c.start;
  }
  // Built as the box cache builds it: the range, a copy of the paragraph's
  // glyphs and the inner boxes over the box's text.
  TXK::TextModelRange range;
  model->MakeRange(range, 0, 12);
  TXK::GlyphRunBuffer buffer;
  TXK::Array<TXK::TabAssignment> tabs;
  TXK::GenerateGlyphs(true, buffer, range, TXK::ComposerLineAdjustments(1, 0, 1), TXK::Array<std::int32_t>(), tabs, 1,
                      {}, {}, 0, false);
  WariChuParagraphBox box(Warichu(3), true, nullptr, nullptr, AutoPtr<TXK::HyphenationParameters>());
  TXK::TextModelIterator at(model.Get(), 5);
  EXPECT_EQ(box.Build(5, TXK::BoxEndRange{6, 12}, at, buffer, 0, nullptr), 8);
  EXPECT_EQ(box.start, 5);
  EXPECT_EQ(box.end, 8);
  EXPECT_TRUE(box.glyphBufferValid);
  EXPECT_EQ(box.OwnGlyphBuffer().GlyphCount(), 3);
  const auto& inner = box.InnerBoxes().Boxes();
  ASSERT_GT(inner.Length(), 0);
  EXPECT_EQ(inner[0]->start, 5);
  EXPECT_EQ(inner[inner.Length() - 1]->end, 8);
  // The last inner box never pays for its break.
  EXPECT_EQ(inner[inner.Length() - 1]->breakPenalty, 0);
}

// The sub-line scale: the amount's scale, else its size over the font size
// at the box start; with both set the scale wins. Text of font size 0 has
// no ratio to its amount's size and keeps the full size.
TEST_F(WariChuModelTest, SubLineScaleFromTheAmount) {
  WariChuSubLineAmount both(0.3f, true);
  both.size.Set(6);
  const struct {
    const char* name;
    WariChuSubLineAmount amount;
    Real fontSize;
    Real scale;
  } cases[] = {{"size 6 in 12 points", WariChuSubLineAmount(6, false), 12, 0.5f},
               {"scale", WariChuSubLineAmount(0.3f, true), 12, 0.3f},
               {"both", both, 12, 0.3f},
               {"neither", WariChuSubLineAmount(), 12, 1.0f},
               {"size 6 in 0 points", WariChuSubLineAmount(6, false), 0, 1.0f},
               {"size 0 in 0 points", WariChuSubLineAmount(0, false), 0, 1.0f},
               {"size 0 in 12 points", WariChuSubLineAmount(0, false), 12, 0.0f},
               {"scale in 0 points", WariChuSubLineAmount(0.3f, true), 0, 0.3f}};
  for (const auto& c : cases) {
    Make(u"abcd", {{4, WarichuStyle(2, c.fontSize)}});
    WariChuParagraphBox box(Warichu(2, 0, 0, 0, 0, c.amount), true, nullptr, nullptr,
                            AutoPtr<TXK::HyphenationParameters>());
    Place(box, 0, 4);
    EXPECT_FLOAT_EQ(box.GetSubLineScale(), c.scale) << c.name;
  }
}

// Justification 7 takes the enclosing paragraph's: in a paragraph of 6 the
// sub-lines are composed with alignments (3, 3, 3).
TEST_F(WariChuModelTest, JustificationSevenFollowsTheParagraph) {
  Make(u"abcd", {{4, WarichuStyle(2)}}, 6);
  const struct { int own, effective; } cases[] = {{7, 6}, {2, 2}, {0, 0}};
  for (const auto& c : cases) {
    WariChuParagraphBox box(Warichu(2, c.own), true, nullptr, nullptr, AutoPtr<TXK::HyphenationParameters>());
    Place(box, 0, 4);
    EXPECT_EQ(box.EffectiveJustification(), c.effective) << c.own;
  }
  std::int32_t out[3];
  WariChuParagraphBox::ComposerAlignments(6, out);
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{3, 3, 3}));
}

// The widening step is a quarter of the smallest font size of the runs; a
// style of font size 0 gives no step and the search ends with the first
// composition, and the real composer sets such text in at least one line.
TEST_F(WariChuModelTest, WideningStepsByTheSmallestFontSize) {
  const struct {
    const char* name;
    std::vector<Real> sizes;
    Real minimum;
    std::vector<Real> widths;
  } cases[] = {
      {"12 and 24 points", {24, 12}, 12, {15, 18, 21, 24, 27, 30}},
      {"font size 0", {0, 0}, 0, {15}},
      {"font size 0 after 12", {12, 0}, 0, {15}},
      // No size is taken while the minimum is still 0.
      {"font size 0 before 12", {0, 12}, 12, {15, 18, 21, 24, 27, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(u"abc", {{1, WarichuStyle(2, c.sizes[0])}, {3, WarichuStyle(2, c.sizes[1])}});
    WatchedWariChu box(Warichu(2));
    Place(box, 0, 3);
    AddWords(box, 0, {10, 10, 10});
    EXPECT_FLOAT_EQ(box.GetMinimumFontSize(), c.minimum);
    box.fakeLines = 3;
    box.GetSegments();
    EXPECT_EQ(box.widths, c.widths);

    WatchedWariChu real(Warichu(2));
    Place(real, 0, 3);
    AddWords(real, 0, {10, 10, 10});
    // At 15 the three boxes take three lines: widening reaches two; with no
    // step the first composition stands.
    EXPECT_EQ(real.GetSegments().Length(), c.minimum > 0 ? 2 : 3);
    EXPECT_LE(real.widths.size(), 6u);
  }
}

// The line metrics are the maxima over the runs' fonts at their sizes; the
// leading is the runs' leading, not their font size.
TEST_F(WariChuModelTest, LineMetricsAreTheMaximaOverTheRuns) {
  Make(u"abcd", {{2, WarichuStyle(2, 12)}, {4, WarichuStyle(2, 24)}});
  WariChuParagraphBox box(Warichu(2), true, nullptr, nullptr, AutoPtr<TXK::HyphenationParameters>());
  Place(box, 0, 4);
  TXK::FontGroupInfo big;
  sans.Get()->GetFontMetrics(big, 0, 24, 1, 1);
  TXK::ComposerLineMetrics metrics;
  box.ComputeMeasures(metrics, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(metrics[0], 24 * 1.2f);
  EXPECT_FLOAT_EQ(metrics[1], big.BoxA()[1] - big.BoxA()[0]);
  EXPECT_FLOAT_EQ(metrics[2], big.NegatedBoxAFirst());
  EXPECT_FLOAT_EQ(metrics[9], big.BoxAEdge());
  EXPECT_FLOAT_EQ(metrics[10], big.MetricTwo());
  EXPECT_FLOAT_EQ(metrics[6], big.boxA[1] - big.boxA[0]);
  EXPECT_FLOAT_EQ(metrics[7], big.boxB[1] - big.boxB[0]);
  EXPECT_FLOAT_EQ(metrics[8], big.boxC[1] - big.boxC[0]);
  EXPECT_FLOAT_EQ(metrics[4], big.MetricThree(true));
  EXPECT_GT(metrics[1], 0);
  // Values 3 and 5 are left as they were.
  EXPECT_EQ(metrics[3], 0);
  EXPECT_EQ(metrics[5], 0);
}

// Justifying a sub-line spreads the missing width over its glyphs in equal
// BackFixed shares, leaving out the last glyph of a plain last box; a
// group box in the middle gives the glyph after it a FrontFixed share.
TEST_F(WariChuModelTest, JustifySubLineSpreadsTheMissingWidth) {
  Make(u"abcdefgh\r", {{8, WarichuStyle(2)}});
  TXK::TextModelRange range;
  model->MakeRange(range, 0, 9);
  const struct {
    const char* name;
    bool groupInMiddle;
    Real width;
    Real stretchRatio;
    std::vector<Real> back;
    std::vector<Real> front;
  } cases[] = {
      {"plain boxes", false, 33, 0, {1, 1, 1, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"a group in the middle", true, 34, 0, {1, 1, 1, 0, 0, 1, 1, 0}, {0, 0, 0, 0, 0, 1, 0, 0}},
      {"the ratio adds the stretch amount", false, 33, 0.5f, {2, 2, 2, 2, 2, 2, 2, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"already as wide as the widest", false, 40.004f, 0, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TXK::GlyphRunBuffer buffer;
    TXK::Array<TXK::TabAssignment> tabs;
    TXK::GenerateGlyphs(true, buffer, range, TXK::ComposerLineAdjustments(1, 0, 1), TXK::Array<std::int32_t>(), tabs, 1,
                        {}, {}, 0, false);
    ASSERT_GE(buffer.GlyphCount(), 8);
    WariChuParagraphBox box(Warichu(2, 6), true, nullptr, nullptr, AutoPtr<TXK::HyphenationParameters>());
    Place(box, 0, 8);
    WariChuComposedSegment widest;
    widest.width = 40;
    widest.boxes.Append(ConstAutoPtr<ComposerBox>(AutoPtr<ComposerBox>(new Word(0, 8, 40))));
    WariChuComposedSegment line;
    line.width = c.width;
    line.boxes.Append(ConstAutoPtr<ComposerBox>(AutoPtr<ComposerBox>(new Word(0, 3, 10))));
    auto* middle = new Word(3, 5, 10, 0, c.groupInMiddle);
    middle->Position = TXK::TextModelIterator(model.Get(), 3);
    line.boxes.Append(ConstAutoPtr<ComposerBox>(AutoPtr<ComposerBox>(middle)));
    line.boxes.Append(ConstAutoPtr<ComposerBox>(AutoPtr<ComposerBox>(new Word(5, 8, 10))));
    box.segments.Append(widest);
    box.segments.Append(line);
    box.segmentsComposed = true;
    box.stretchComputed = true;
    box.stretchAmount = 14;
    box.SetStretchRatio(c.stretchRatio);
    box.JustifySubLine(buffer, box.segments[1], 0);
    EXPECT_FLOAT_EQ(box.segments[1].extra, 40 - c.width + c.stretchRatio * 14);
    std::vector<Real> back, front;
    for (int g = 0; g < 8; ++g) {
      back.push_back(buffer.AdjustmentsAt(g).backFixed);
      front.push_back(buffer.AdjustmentsAt(g).frontFixed);
    }
    EXPECT_EQ(back, c.back);
    EXPECT_EQ(front, c.front);
  }
}

// Justification 0 is not a justified kind: the stretch amount is 0, so
// the main line's stretch ratio adds nothing to the sub-lines.
TEST_F(WariChuModelTest, JustificationZeroHasNoStretchAmount) {
  Make(u"abcd", {{4, WarichuStyle(2)}});
  for (int justification : {0, 1, 2}) {
    WatchedWariChu box(Warichu(2, justification));
    Place(box, 0, 4);
    AddWords(box, 0, {20, 10, 10, 5});
    box.GetStretchUnit();
    EXPECT_TRUE(box.stretchComputed);
    EXPECT_EQ(box.stretchAmount, 0) << justification;
    box.SetStretchRatio(10);
    TXK::GlyphRunBuffer buffer;
    ASSERT_GE(box.GetSegments().Length(), 1);
    WariChuComposedSegment line = box.GetSegments()[box.GetSegments().Length() - 1];
    box.JustifySubLine(buffer, line, 0);
    EXPECT_FLOAT_EQ(line.extra, box.GetWidestSubLineWidth() - line.GetWidth()) << justification;
  }
}

// The strikes of a warichu of sub-lines 40 and 30 wide: an outer group of
// kind 2 after the parent's last child, one group of kind 1 per sub-line,
// the shorter one shifted for its alignment or justified.
TEST_F(WariChuModelTest, SubLinesAreAlignedInTheirStrikes) {
  Make(u"ab", {{2, WarichuStyle(2)}});
  const struct {
    int justification;
    Real shift;
    Real secondWidth;
  } cases[] = {{0, 0, 30}, {2, 5, 30}, {1, 10, 30}, {3, 0, 30}, {4, 10, 30}, {5, 5, 30}, {6, 0, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.justification);
    WatchedWariChu box(Warichu(2, c.justification, 0, 0, 2));
    Place(box, 0, 2);
    AddWords(box, 0, {40, 30});
    TXK::GroupGlyphStrike parent(TXK::StrikeCursor{}, TXK::TransformInParent(), TXK::Rectangle<Real>{0, 20, 0, 15});
    parent.Children().Append(AutoPtr<TXK::VirtualStrike>(
        new TXK::GroupGlyphStrike(TXK::StrikeCursor{}, TXK::TransformInParent(), TXK::Rectangle<Real>{0, 10, 0, 15})));
    TXK::GlyphRunBuffer buffer;
    const TXK::TextModelIterator at(model.Get(), 0);
    box.EmitOwnGlyphs(parent, buffer, TextRange{0, 2, false}, at, false, true);
    ASSERT_EQ(parent.Children().Size(), 2);
    auto* outer = dynamic_cast<TXK::GroupGlyphStrike*>(TXK::StrikeList::Value(parent.Children().Last()).Get());
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->Procession(), 2);
    EXPECT_FLOAT_EQ(outer->Transform().origin.x, 15);
    // Two sub-lines of leading 12 with a gap of 2 centred on the em box.
    EXPECT_FLOAT_EQ(outer->Transform().origin.y, (box.GetMaxEmExtent() - 26) * 0.5f - box.GetMaxAscent(true));
    ASSERT_EQ(outer->Children().Size(), 2);
    std::vector<const TXK::VirtualStrike*> lines;
    for (auto* n = outer->Children().First(); n != outer->Children().Sentinel(); n = n->next)
      lines.push_back(TXK::StrikeList::Value(n).Get());
    const auto* first = dynamic_cast<const TXK::GroupGlyphStrike*>(lines[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Procession(), 1);
    EXPECT_FLOAT_EQ(lines[0]->Transform().origin.x, 0);
    EXPECT_FLOAT_EQ(lines[0]->Transform().origin.y, 8);
    EXPECT_FLOAT_EQ(lines[0]->Bounds().top, -8);
    EXPECT_FLOAT_EQ(lines[0]->Bounds().bottom, 4);
    EXPECT_FLOAT_EQ(lines[0]->Bounds().right, 40);
    EXPECT_FLOAT_EQ(lines[1]->Transform().origin.x, c.shift);
    EXPECT_FLOAT_EQ(lines[1]->Transform().origin.y, 12 + 2 + 8);
    EXPECT_FLOAT_EQ(lines[1]->Bounds().left, c.shift);
    EXPECT_FLOAT_EQ(lines[1]->Bounds().right, c.secondWidth + c.shift);
    // The sub-line's bounds and its place both carry the shift.
    EXPECT_FLOAT_EQ(outer->Bounds().right, std::max<Real>(40, c.secondWidth + 2 * c.shift));
  }
}

// The stretch unit walks the glyph strikes of the widest sub-line: each
// glyph counts its strike's size, a tate-chu-yoko strike counts once as
// the group that follows it; justified kinds keep the sum less the last
// advance as the stretch amount, the others the last advance as the unit.
TEST_F(WariChuModelTest, StretchUnitCountsTheWidestSubLinesGlyphs) {
  const auto tcy = Style([](Settings& f) {
    f.EnableWariChu.Set(true);
    f.WariChuLineCount.Set(2);
    f.FontSize.Set(20);
    f.BaselineDirection.Set(3);
  });
  const struct {
    const char* name;
    int justification;
    bool withGroup;
    Real unit, amount;
  } cases[] = {
      {"justified, plain runs", 3, false, 4 * 12, 3 * 12},
      {"justified, a group in the middle", 6, true, 2 * 12 + 20 + 12, 2 * 12 + 20},
      {"centred", 2, true, 12, 0},
      {"start", 0, false, 12, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plain = WarichuStyle(2, 12);
    if (c.withGroup)
      Make(u"abcdef", {{2, plain}, {3, tcy}, {6, plain}});
    else
      Make(u"abcdef", {{6, plain}});
    Lay();
    WariChuParagraphBox box(Warichu(2, c.justification), true, nullptr, &root->story,
                            AutoPtr<TXK::HyphenationParameters>());
    Place(box, 0, 6);
    SetSubLines(box, {{{0, 2}, {2, 3}, {3, 4}}, {{4, 6}}}, {40, 30});
    EXPECT_FLOAT_EQ(box.GetStretchUnit(), c.unit);
    EXPECT_FLOAT_EQ(box.stretchAmount, c.amount);
    // Computed once.
    box.segments[0].boxes.RemoveAll();
    EXPECT_FLOAT_EQ(box.GetStretchUnit(), c.unit);
  }
}

// Each sub-line strike gets the glyph strikes of its text cut to the
// requested range, its line end at its last glyph strike's; the outer
// strike takes the underline settings of the first glyph's strike.
TEST_F(WariChuModelTest, SubLinesRenderTheirGlyphsCutToTheRange) {
  const auto underlined = Style([](Settings& f) {
    f.EnableWariChu.Set(true);
    f.WariChuLineCount.Set(2);
    f.UnderlinePosition.Set(1);
  });
  Make(u"abcdef", {{6, underlined}});
  Lay();
  const struct {
    int start, end;
    bool endFlag;
    std::vector<int> glyphs;
  } cases[] = {
      {0, 6, false, {3, 3}}, {1, 5, false, {2, 2}}, {4, 6, false, {0, 2}}, {2, 2, false, {0, 0}}, {2, 2, true, {0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    WariChuParagraphBox box(Warichu(2), true, nullptr, &root->story, AutoPtr<TXK::HyphenationParameters>());
    Place(box, 0, 6);
    SetSubLines(box, {{{0, 3}}, {{3, 6}}}, {30, 30});
    TXK::GroupGlyphStrike parent(TXK::StrikeCursor{}, TXK::TransformInParent(), TXK::Rectangle<Real>{});
    const TXK::TextModelIterator at(model.Get(), 0);
    box.EmitOwnGlyphs(parent, *buffer, TextRange{c.start, c.end, c.endFlag}, at, false, true);
    auto* outer = dynamic_cast<TXK::GroupGlyphStrike*>(TXK::StrikeList::Value(parent.Children().First()).Get());
    ASSERT_NE(outer, nullptr);
    std::vector<int> glyphs;
    for (auto* n = outer->Children().First(); n != outer->Children().Sentinel(); n = n->next) {
      TXK::VirtualStrike* line = TXK::StrikeList::Value(n).Get();
      int count = 0;
      Real lastEnd = 0;
      for (auto* g = line->Children().First(); g != line->Children().Sentinel(); g = g->next) {
        count += TXK::GlyphCountOf(TXK::StrikeList::Value(g).Get());
        lastEnd = TXK::StrikeList::Value(g)->BoundsInParent().right;
      }
      glyphs.push_back(count);
      if (count > 0) {
        EXPECT_FLOAT_EQ(line->Bounds().right, lastEnd);
      }
    }
    EXPECT_EQ(glyphs, c.glyphs);
    auto* first = dynamic_cast<TXK::GlyphStrike*>(TXK::StrikeList::Value(root->segment->Children().First()).Get());
    ASSERT_NE(first, nullptr);
    TXK::GlyphStrikeAnnotation expected;
    TXK::TextModelIterator cursor(model.Get(), 0);
    first->MakeAnnotation(expected, cursor, false);
    EXPECT_GT(expected.width, 0);
    EXPECT_TRUE(outer->GetAnnotation() == expected);
  }
}

// Broken over real text: the tails start at the inner word boxes' ends the
// widow and orphan amounts allow; each part keeps the glyphs of its own
// text and cuts its own inner boxes over it.
TEST_F(WariChuModelTest, PartsOfABrokenWarichuKeepTheirOwnGlyphsAndBoxes) {
  Make(u"ab cd ef gh", {{11, WarichuStyle(2)}});
  TXK::TextModelRange range;
  model->MakeRange(range, 0, 11);
  TXK::GlyphRunBuffer paragraph;
  TXK::Array<TXK::TabAssignment> tabs;
  TXK::GenerateGlyphs(true, paragraph, range, TXK::ComposerLineAdjustments(1, 0, 1), TXK::Array<std::int32_t>(), tabs,
                      1, {}, {}, 0, false);
  WariChuParagraphBox box(Warichu(2, 0, 1, 1), true, nullptr, nullptr, AutoPtr<TXK::HyphenationParameters>());
  TXK::TextModelIterator at(model.Get(), 0);
  ASSERT_EQ(box.Build(0, TXK::BoxEndRange{1, 11}, at, paragraph, 0, nullptr), 11);
  std::vector<std::pair<int, int>> inner;
  inner.reserve(size_t(box.InnerBoxes().Boxes().Length()));
  for (std::int32_t i = 0; i < box.InnerBoxes().Boxes().Length(); ++i)
    inner.emplace_back(box.InnerBoxes().Boxes()[i]->start, box.InnerBoxes().Boxes()[i]->end);
  EXPECT_EQ(inner, (std::vector<std::pair<int, int>>{{0, 3}, {3, 6}, {6, 9}, {9, 11}}));
  TXK::ComposerBoxList list(0, 8);
  box.CollectChildBoxes(list);
  std::vector<int> offsets;
  for (std::int32_t i = 0; i < list.Length(); ++i) {
    const auto* tail = dynamic_cast<const WariChuParagraphBox*>(list[i].Get());
    ASSERT_NE(tail, nullptr);
    const auto* head = dynamic_cast<const WariChuParagraphBox*>(tail->prefix.Get());
    ASSERT_NE(head, nullptr);
    offsets.push_back(tail->start);
    for (const WariChuParagraphBox* part : {head, tail}) {
      SCOPED_TRACE(part->start);
      EXPECT_TRUE(part->glyphBufferValid);
      EXPECT_EQ(part->OwnGlyphBuffer().GlyphCount(), part->end - part->start);
      const auto& boxes = part->InnerBoxes().Boxes();
      ASSERT_GT(boxes.Length(), 0);
      EXPECT_EQ(boxes[0]->start, part->start);
      EXPECT_EQ(boxes[boxes.Length() - 1]->end, part->end);
      EXPECT_EQ(boxes[boxes.Length() - 1]->breakPenalty, 0);
    }
  }
  EXPECT_EQ(offsets, (std::vector<int>{3, 6, 9}));
}

// The paragraph's box cache makes a warichu box over a warichu stretch
// (its default maker) and normal boxes around it.
TEST_F(WariChuModelTest, TheBoxCacheMakesWarichuBoxes) {
  Make(u"ab cdef gh\r", {{3, Style([](Settings&) {})}, {7, WarichuStyle(2)}});
  TXK::TextModelRange range;
  model->MakeRange(range, 0, 11);
  TXK::BoxCache cache;
  cache.Update(range, nullptr, nullptr, nullptr, 0, 11, true, true, true, false, 0);
  std::vector<std::pair<int, int>> warichu;
  for (std::int32_t i = 0; i < cache.Boxes().Length(); ++i)
    if (const auto* box = dynamic_cast<const WariChuParagraphBox*>(cache.Boxes()[i].Get()))
      warichu.emplace_back(box->start, box->end);
  EXPECT_EQ(warichu, (std::vector<std::pair<int, int>>{{3, 7}}));
}

// A sub-line holding a box set across the line renders the text before
// it, then lets the box emit its own characters, then the text after it,
// each strike after the one before.
TEST_F(WariChuModelTest, ABoxAcrossTheSubLineEmitsItsOwnGlyphsInOrder) {
  Make(u"abcdefgh", {{8, WarichuStyle(2)}});
  Lay();
  const struct {
    const char* name;
    std::vector<Piece> boxes;
    std::vector<int> glyphs;  // per strike of the sub-line, -1 for the box's own
    AcrossBox::Ask asked;
  } cases[] = {
      {"in the middle", {{0, 2, false}, {2, 4, true}, {4, 8, false}}, {2, -1, 4}, {2, 4, false, false}},
      {"first", {{0, 2, true}, {2, 8, false}}, {-1, 6}, {0, 2, true, false}},
      {"last", {{0, 6, false}, {6, 8, true}}, {6, -1}, {6, 8, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WariChuParagraphBox box(Warichu(1), true, nullptr, &root->story, AutoPtr<TXK::HyphenationParameters>());
    Place(box, 0, 8);
    WariChuComposedSegment line;
    AcrossBox* across = nullptr;
    for (const Piece& p : c.boxes) {
      Word* word = p.across ? (across = new AcrossBox(p.from, p.to)) : new Word(p.from, p.to, 10);
      line.boxes.Append(ConstAutoPtr<ComposerBox>(AutoPtr<ComposerBox>(word)));
    }
    ASSERT_NE(across, nullptr);
    TXK::GroupGlyphStrike parent(TXK::StrikeCursor{}, TXK::TransformInParent(), TXK::Rectangle<Real>{});
    TXK::VirtualStrike* subLine = EmitSubLine(box, line, parent);
    std::vector<int> glyphs;
    Real right = 0;
    for (auto* n = subLine->Children().First(); n != subLine->Children().Sentinel(); n = n->next) {
      TXK::VirtualStrike* strike = TXK::StrikeList::Value(n).Get();
      glyphs.push_back(dynamic_cast<TXK::GlyphStrike*>(strike) ? TXK::GlyphCountOf(strike) : -1);
      EXPECT_NEAR(strike->Transform().origin.x, right, 0.01f) << glyphs.size();
      right = strike->BoundsInParent().right;
    }
    EXPECT_EQ(glyphs, c.glyphs);
    EXPECT_EQ(across->asked, std::vector<AcrossBox::Ask>{c.asked});
  }
}

// A sub-line that starts with plain text hangs its start-hanging
// characters out of its start, as a line does: its first glyph strike
// moves back by their width and the rest follow it. A sub-line that starts
// with a box set across the line hangs nothing, whatever that box holds.
TEST_F(WariChuModelTest, ASubLineStartingWithPlainTextHangsOutOfItsStart) {
  Make(u"AVAfoVA\r", {{8, WarichuStyle(1)}});
  Lay();
  const auto caret = [&](std::int32_t index) {
    TXK::TextModelIterator cursor(model.Get(), 0);
    return root->segment->GetCaretCoordinate(TXK::CharacterPosition{index, 0}, 0, true, true, cursor);
  };
  const Real first = caret(1) - caret(0);
  const Real second = caret(2) - caret(1);
  ASSERT_GT(first, 1);
  ASSERT_GT(second, 1);
  const Real whole = TXK::StrikeList::Value(root->segment->Children().Last())->BoundsInParent().right;
  const struct {
    const char* name;
    std::vector<Piece> boxes;
    Real hang;  // of the first box
    Real shift;
  } cases[] = {
      {"no hang", {{0, 3, false}, {3, 8, false}}, 0, 0},
      {"0.004", {{0, 3, false}, {3, 8, false}}, 0.004f, 0},
      {"half the first character", {{0, 3, false}, {3, 8, false}}, 0.5f, first / 2},
      {"one and a half characters", {{0, 3, false}, {3, 8, false}}, 1.5f, first + second / 2},
      {"a box across the line after it", {{0, 3, false}, {3, 5, true}, {5, 8, false}}, 1, first},
      {"a box across the line first", {{0, 2, true}, {2, 8, false}}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WariChuParagraphBox box(Warichu(1), true, nullptr, &root->story, AutoPtr<TXK::HyphenationParameters>());
    Place(box, 0, 8);
    WariChuComposedSegment line;
    for (const Piece& p : c.boxes) {
      Word* word = nullptr;
      if (p.across) {
        auto* across = new AcrossBox(p.from, p.to);
        // Leaves no strike, so the text after it would be the first to hang.
        across->marker = false;
        word = across;
      } else {
        word = new Word(p.from, p.to, 10);
      }
      word->SetContext(nullptr, &root->story, nullptr);
      line.boxes.Append(ConstAutoPtr<ComposerBox>(AutoPtr<ComposerBox>(word)));
    }
    dynamic_cast<Word*>(const_cast<ComposerBox*>(line.boxes[0].Get()))->StartHang = c.hang;
    TXK::GroupGlyphStrike parent(TXK::StrikeCursor{}, TXK::TransformInParent(), TXK::Rectangle<Real>{});
    TXK::VirtualStrike* subLine = EmitSubLine(box, line, parent);
    TXK::StrikeList& strikes = subLine->Children();
    ASSERT_NE(strikes.First(), strikes.Sentinel());
    EXPECT_NEAR(TXK::StrikeList::Value(strikes.First())->Transform().origin.x, -c.shift, 0.01f);
    Real right = TXK::StrikeList::Value(strikes.First())->BoundsInParent().right;
    for (auto* n = strikes.First()->next; n != strikes.Sentinel(); n = n->next) {
      EXPECT_NEAR(TXK::StrikeList::Value(n)->Transform().origin.x, right, 0.01f);
      right = TXK::StrikeList::Value(n)->BoundsInParent().right;
    }
    // The boxes across the line left no strikes.
    Real across = 0;
    for (const Piece& p : c.boxes)
      if (p.across) across += caret(p.to) - caret(p.from);
    EXPECT_NEAR(right, whole - across - c.shift, 0.01f);
    EXPECT_NEAR(subLine->Bounds().right, right, 0.01f);
  }
}

}  // namespace
