// The segment strike over segments built by hand from glyph leaves and a
// character mapping: its stream keys and tags, the underline rectangle, the
// end-of-line point and the caret rules, glyph lookup through the mapping,
// the hanging white space clamp of area frames, selection boxes in both
// composer branches and a tree read back through the strike factory.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "GlyphGroupTestStrikes.h"
#include "RecordingStream.h"
#include "TestPaths.h"
#include "TestTextModel.h"
#include "TXKReadStreamProcess.h"
#include "TXKRowColStrike.h"
#include "TXKSegmentStrike.h"
#include "TXKSheetModifiers.h"
#include "TXKTextFrame.h"
#include "TXKVirtualFile.h"

namespace {

using TXK::CharacterPosition;
using TXK::CharacterRange;
using TXK::GlyphPosition;
using TXK::ListLabelStrike;
using TXK::Real;
using TXK::Rectangle;
using TXK::SegmentStrike;
using txktest::AddChild;
using txktest::CaretLeaf;
using txktest::TestFrameStrike;

// One character to one glyph.
TXK::InputOutputMapping OneToOne(std::int32_t n) {
  TXK::InputOutputMapping m;
  m.AddCharacters(n);
  m.AddGlyphs(n);
  return m;
}

// A frame strike 100 wide, three groups and a segment at x 20 with leaves
// of the given glyph counts, one character per glyph unless a mapping is
// given.
struct Tree {
  explicit Tree(const std::vector<int>& leaves, std::int32_t frameType = 1) {
    frame.ModifyData().type = frameType;
    frame.ModifyData().lineOrientation = 0;
    auto* root = new TestFrameStrike();
    root->frame = &frame;
    root->SetBounds(Rectangle<Real>{0, 50, 0, 100});
    roots.Append(TXK::AutoPtr<TXK::VirtualStrike>(root));
    TXK::GroupStrike* level = root;
    for (int n = 0; n < 3; ++n)
      level = AddChild(*level, new TXK::RowColStrike({}, {}, Rectangle<Real>{0, 50, 0, 100}, 1, n));
    segment = AddChild(*level, new SegmentStrike({}, TXK::TransformInParent({20, 10}, 0), 0, 0, false));
    std::int32_t total = 0;
    Real x = 0;
    for (int count : leaves) {
      auto* leaf = AddChild(*segment, new CaretLeaf("g" + std::to_string(total), count, &log));
      leaf->SetTransform(TXK::TransformInParent({x, 0}, 0));
      x += 10.0f * static_cast<Real>(count);
      total += count;
    }
    segment->SetBounds(Rectangle<Real>{-8, 2, 0, x});
    segment->Mapping() = OneToOne(total);
    Attach();
  }
  void Attach() { TXK::StrikeList::Value(roots.First())->SetCursors({}, TXK::StrikeCursor{&roots, roots.First(), 0}); }

  TXK::TextFrame frame;
  TXK::StrikeList roots;
  SegmentStrike* segment = nullptr;
  std::vector<std::string> log;
};

TEST(SegmentStrike, StreamKeysByVersionAndPass) {
  SegmentStrike strike({}, {}, 0, 7, false);
  struct Case {
    std::int32_t version;
    std::int32_t mode;
    std::string keys;
  };
  const Case cases[] = {
      {3, 0, "Object:Mapping Enum:BreakType"},
      {2, 0, "Object:Mapping Integer:FirstCharacterIndexInSegment Enum:BreakType"},
      {3, 2, "Object:Mapping"},
      {2, 2, "Object:Mapping Integer:FirstCharacterIndexInSegment"},
  };
  for (const Case& c : cases) {
    txktest::RecordingStream stream(c.mode);
    stream.version = c.version;
    strike.Stream(stream);
    const std::string all = stream.Operations();
    SCOPED_TRACE(all);
    EXPECT_EQ(all.rfind(c.keys, 0), 0u);
    EXPECT_EQ(all.find("UnderlineInvalidation") != std::string::npos, c.mode != 2);
    EXPECT_NE(all.find("Children"), std::string::npos);
    EXPECT_NE(all.find("Annotation"), std::string::npos);
    const std::map<std::string, std::int32_t> ids{
        {"Mapping", 15}, {"FirstCharacterIndexInSegment", 20}, {"BreakType", 17}, {"UnderlineInvalidation", 18}};
    for (const auto& call : stream.calls) {
      const auto id = ids.find(call.key);
      if (id != ids.end()) {
        EXPECT_EQ(call.id, id->second) << call.key;
        EXPECT_EQ(call.version, 2) << call.key;
      }
    }
  }
}

TEST(SegmentStrike, ReadingAtVersion3LeavesTheFirstIndex) {
  struct Case {
    std::int32_t version;
    std::int32_t expected;
  };
  for (const Case& c : {Case{3, 0}, Case{2, 5}}) {
    const std::string text =
        "<< /Root << /FirstCharacterIndexInSegment 5 /BreakType 2 "
        "/UnderlineInvalidation [ 4.0 1.0 9.0 3.0 ] >> >>";
    SegmentStrike read;
    TXK::ReadStreamProcess process(nullptr, nullptr, "Root", 0, 0, 0);
    process.version = c.version;
    process.StreamObject(&read, TXK::StreamKey{"Root", 0, 2});
    TXK::MemoryFile file(text.data(), text.size());
    process.Read(file);
    SCOPED_TRACE(c.version);
    EXPECT_EQ(read.FirstCharacterIndexInSegment(), c.expected);
    EXPECT_EQ(read.BreakType(), 2);
    // Stored left, top, right, bottom.
    EXPECT_EQ(read.UnderlineInvalidation().top, 1);
    EXPECT_EQ(read.UnderlineInvalidation().bottom, 3);
    EXPECT_EQ(read.UnderlineInvalidation().left, 4);
    EXPECT_EQ(read.UnderlineInvalidation().right, 9);
  }
}

TEST(SegmentStrike, TagsOfBothClassesAndTheFactory) {
  SegmentStrike segment;
  ListLabelStrike label({}, {}, 0, 0, false);
  for (const TXK::VirtualStrike* s :
       {static_cast<TXK::VirtualStrike*>(&segment), static_cast<TXK::VirtualStrike*>(&label)}) {
    EXPECT_STREQ(s->Tag(3), "S");
    EXPECT_STREQ(s->Tag(2), "Segment");
  }
  EXPECT_NE(dynamic_cast<ListLabelStrike*>(label.Clone().Get()), nullptr);
  TXK::StrikeFactory factory;
  for (const char16_t* tag : {u"S", u"Segment"}) {
    const TXK::AutoPtr<TXK::MStreamable> made = factory.CreateFromStreamTag(tag);
    EXPECT_NE(dynamic_cast<SegmentStrike*>(made.Get()), nullptr);
  }
}

TEST(SegmentStrike, FullConstructorTakesTheParentsHeight) {
  TXK::StrikeList roots;
  roots.Append(TXK::AutoPtr<TXK::VirtualStrike>(new TXK::RowColStrike({}, {}, Rectangle<Real>{-12, 4, 3, 90}, 1, 0)));
  const TXK::StrikeCursor parent{&roots, roots.First(), 0};
  struct Case {
    TXK::StrikeCursor parent;
    bool take;
    Rectangle<Real> bounds;
  };
  const Case cases[] = {
      {parent, true, {-12, 4, 0, 55}},
      {parent, false, {0, 0, 0, 0}},
      {{}, true, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const SegmentStrike s(c.parent, {}, 55, 9, c.take);
    EXPECT_EQ(s.Bounds().top, c.bounds.top);
    EXPECT_EQ(s.Bounds().bottom, c.bounds.bottom);
    EXPECT_EQ(s.Bounds().left, c.bounds.left);
    EXPECT_EQ(s.Bounds().right, c.bounds.right);
    EXPECT_EQ(s.FirstCharacterIndexInSegment(), 9);
    EXPECT_EQ(s.BreakType(), 0);
  }
}

TEST(SegmentStrike, UnderlineRectangleOnlyForInvalidation) {
  struct Case {
    Rectangle<Real> underline;
    std::int32_t kind;
    int extra;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 2, 0},       // no underline drawn
      {{1, 3, 4, 9}, 2, 1},       // top, bottom, left, right
      {{1, 3, 4, 9}, 1, 0},       // another kind
      {{1, 3, 9, 9.004f}, 2, 0},  // left not below right
      {{1, 1.004f, 4, 9}, 2, 0},
  };
  for (const Case& c : cases) {
    Tree tree({3});
    tree.segment->SetUnderlineInvalidation(c.underline);
    TXK::StrikeRectangles plain, withUnderline;
    tree.segment->GroupGlyphStrike::AppendBounds(plain, c.kind);
    tree.segment->AppendBounds(withUnderline, c.kind);
    ASSERT_EQ(withUnderline.Length(), plain.Length() + c.extra);
    if (c.extra) {
      EXPECT_EQ(withUnderline[withUnderline.Length() - 1].right, c.underline.right);
    }
  }
}

TEST(SegmentStrike, VisitorBracketAndClone) {
  Tree tree({2, 1});
  tree.segment->SetBreakType(2);
  tree.segment->SetUnderlineInvalidation(Rectangle<Real>{1, 2, 3, 4});
  struct Player : TXK::VirtualStrikeOutlinePlayer {
    void VisitGlyph(TXK::VirtualStrike&, std::int32_t v) override { calls += "glyph:" + std::to_string(v) + " "; }
    void VisitSegment(TXK::VirtualStrike&, std::int32_t v) override { calls += "segment:" + std::to_string(v) + " "; }
    void VisitLine(TXK::VirtualStrike&, std::int32_t) override {}
    void VisitFrame(TXK::VirtualStrike&, std::int32_t) override {}
    void VisitRowColumn(TXK::VirtualStrike&, std::int32_t) override {}
    void VisitGroup(TXK::VirtualStrike&, std::int32_t) override {}
    std::string calls;
  } player;
  tree.segment->Accept(player);
  EXPECT_EQ(player.calls, "segment:0 glyph:2 glyph:2 segment:1 ");
  const TXK::AutoPtr<TXK::VirtualStrike> copy = tree.segment->Clone();
  const auto& s = dynamic_cast<const SegmentStrike&>(*copy);
  EXPECT_EQ(s.BreakType(), 2);
  EXPECT_EQ(s.UnderlineInvalidation().right, 4);
  EXPECT_EQ(s.CharacterCount(), 3);
  EXPECT_EQ(s.ChildCount(), 2);
  EXPECT_EQ(dynamic_cast<ListLabelStrike*>(copy.Get()), nullptr);
}

TEST(SegmentStrike, EndOfLinePointOnlyForBreakType2) {
  struct Case {
    std::int32_t breakType;
    std::int32_t characters;
    bool answer;
  };
  for (const Case& c : {Case{2, 3, true}, Case{1, 3, false}, Case{0, 3, false}, Case{2, 0, false}}) {
    Tree tree({3});
    tree.segment->SetBreakType(c.breakType);
    tree.segment->Mapping() = OneToOne(c.characters);
    TXK::StrikePoints points;
    TXK::AlwaysMatcher always;
    EXPECT_EQ(tree.segment->AppendEndPoints(points, always), c.answer) << c.breakType;
    ASSERT_EQ(points.Length(), c.answer ? 1 : 0);
    if (c.answer) {
      // The right edge (30 wide, at x 20) on the baseline (y 10).
      EXPECT_FLOAT_EQ(points[0].x, 50);
      EXPECT_FLOAT_EQ(points[0].y, 10);
    }
  }
  // A segment without width of its own measures its parent.
  Tree empty({3});
  empty.segment->SetBreakType(2);
  empty.segment->SetBounds(Rectangle<Real>{0, 0, 0, 0});
  TXK::StrikePoints points;
  TXK::AlwaysMatcher always;
  ASSERT_TRUE(empty.segment->AppendEndPoints(points, always));
  EXPECT_FLOAT_EQ(points[0].x, 120);
}

TEST(SegmentStrike, CaretAfterTheBreakGlyph) {
  struct Case {
    std::int32_t breakType;
    bool afterBreak;
    std::int32_t rounding;
    Real x;
  };
  // Three characters in glyphs 0 to 2 at x 20, 30, 40; the position after
  // the last character is glyph 3.
  const Case cases[] = {
      {1, false, 0, 40}, {1, true, 0, 50}, {0, false, 0, 50}, {2, false, 0, 50}, {1, false, 1, 40}, {1, false, -1, 40},
  };
  for (const Case& c : cases) {
    Tree tree({3});
    tree.segment->SetBreakType(c.breakType);
    TXK::TextModelIterator none;
    EXPECT_FLOAT_EQ(tree.segment->GetCaretCoordinate(CharacterPosition{3, 1}, c.rounding, c.afterBreak, true, none),
                    c.x)
        << c.breakType << " " << c.afterBreak << " " << c.rounding;
  }
  // Rounding on a position inside a ligature of three characters.
  Tree tree({2});
  TXK::InputOutputMapping m;
  m.AddCharacters(4);
  m.RecordLigature(1, 3);
  tree.segment->Mapping() = m;
  TXK::TextModelIterator none;
  const CharacterPosition inside{2, 1};  // a third into glyph 1
  EXPECT_NEAR(tree.segment->GetCaretCoordinate(inside, 0, false, true, none), 20 + 10 + 10.0f / 3, 0.01);
  EXPECT_FLOAT_EQ(tree.segment->GetCaretCoordinate(inside, -1, false, true, none), 30);
  EXPECT_FLOAT_EQ(tree.segment->GetCaretCoordinate(inside, 1, false, true, none), 40);
  EXPECT_FLOAT_EQ(tree.segment->GetCaretCoordinate(inside, 0, false, false, none), 10);  // y: the baseline

  // The line coordinate: x for horizontal lines, y otherwise, with the
  // caret box's matrix handed back; no break rule.
  tree.segment->SetBreakType(1);
  TXK::Matrix matrix;
  EXPECT_FLOAT_EQ(tree.segment->GetCaretLineCoordinate(CharacterPosition{4, 1}, 0, matrix, none), 40);
  EXPECT_FLOAT_EQ(matrix.tx, 20);  // the leaf's place: the segment's origin
  EXPECT_FLOAT_EQ(tree.segment->GetCaretLineCoordinate(CharacterPosition{4, 1}, 1, matrix, none), 10);
}

TEST(SegmentStrike, GlyphInformationOnlyForOneWholeGlyph) {
  Tree tree({2, 2});
  // "a", "ffi" as one glyph, then a character shaped as two glyphs.
  TXK::InputOutputMapping m;
  m.AddCharacters(5);
  m.RecordLigature(1, 3);
  m.RecordMultiple(4, 2);
  ASSERT_EQ(m.GlyphCount(), 4);
  tree.segment->Mapping() = m;
  struct Case {
    CharacterRange range;
    bool valid;
    unsigned short glyph;
  };
  const Case cases[] = {
      {{0, 1, 0}, true, 100},  // glyph 0 of the first leaf
      {{1, 4, 0}, true, 101},  // the whole ligature
      {{2, 3, 0}, false, 0},   // part of the ligature
      {{4, 5, 0}, false, 0},   // one character, two glyphs
      {{0, 2, 0}, false, 0},   // two glyphs
  };
  for (const Case& c : cases) {
    TXK::GlyphInfo info;
    TXK::ConstAutoResource<TXK::VirtualFont> font;
    TXK::TextModelIterator none;
    tree.segment->GlyphAtRange(info, font, c.range, none);
    EXPECT_EQ(info.valid, c.valid) << c.range.start << "," << c.range.end;
    if (c.valid) {
      EXPECT_EQ(info.glyph, c.glyph);
    }
  }
  // Glyph slot 6 takes a character index.
  TXK::GlyphInfo info;
  TXK::ConstAutoResource<TXK::VirtualFont> font;
  TXK::TextModelIterator none;
  tree.segment->GlyphAt(info, font, 2, none);
  EXPECT_FALSE(info.valid);
  tree.segment->GlyphAt(info, font, 0, none);
  EXPECT_TRUE(info.valid);
}

TEST(SegmentStrike, CharacterSlotsThroughTheMapping) {
  Tree tree({2, 3});
  TXK::InputOutputMapping m;
  m.AddCharacters(6);
  m.RecordLigature(1, 2);  // characters 1 and 2 in glyph 1
  tree.segment->Mapping() = m;
  ASSERT_EQ(m.GlyphCount(), 5);
  EXPECT_EQ(tree.segment->CharacterCount(), 6);

  // Leaf of a character, past the end clamped to the count.
  struct Leaf {
    std::int32_t character;
    const char* leaf;
  };
  for (const Leaf& c : {Leaf{0, "g0"}, Leaf{3, "g2"}, Leaf{5, "g2"}}) {
    const TXK::ForestIterator it = tree.segment->LeafAt(CharacterPosition{c.character, 1});
    ASSERT_FALSE(it.AtEnd()) << c.character;
    EXPECT_EQ(static_cast<txktest::TestGlyphLeaf*>(it.Current()->Get())->name, c.leaf) << c.character;
  }
  EXPECT_TRUE(tree.segment->LeafAt(CharacterPosition{40, 1}).AtEnd());

  // Origins: character 2 sits in glyph 1 (a ligature), 3 in glyph 2, the
  // first glyph of the second leaf; past the children the flag is clear.
  TXK::TextModelIterator none;
  struct Origin {
    std::int32_t character;
    bool valid;
    Real x;
  };
  for (const Origin& c : {Origin{0, true, 0}, Origin{2, true, 10}, Origin{3, true, 0}, Origin{6, false, 0}}) {
    const TXK::GlyphOriginValue v = tree.segment->GlyphValueAtCharacter(none, c.character);
    EXPECT_EQ(v.valid, c.valid) << c.character;
    EXPECT_EQ(v.origin.x, c.x) << c.character;
  }

  // The hit test goes glyph to character: glyph 2 (leaf g2 at x 20) is
  // character 3.
  TXK::AlwaysMatcher always;
  tree.log.clear();
  const CharacterPosition hit = tree.segment->CharacterAt(TXK::Point<Real>{25, 0}, always);
  ASSERT_EQ(tree.log.size(), 1u);
  EXPECT_EQ(tree.log[0], "g2: at 5,0");
  const TXK::InputOutputMapping::CharacterEdge expected = m.OutputToInput(GlyphPosition{2, 0.5f}, 0);
  EXPECT_EQ(hit.index, expected.position);
  EXPECT_EQ(hit.side, expected.edge);

  // The two empty iterators, and the located glyph strike.
  std::int32_t skipped = 0;
  EXPECT_EQ(tree.segment->StrikeAt({}, 0, 1, skipped).CurrentCursor().list, nullptr);
  EXPECT_EQ(tree.segment->StrikeAtDepth({}, 0, 1, skipped).CurrentCursor().list, nullptr);
  const TXK::ForestIterator place;
  for (bool atStart : {false, true}) {
    const TXK::CharacterLocation at = tree.segment->LocateCharacter(CharacterPosition{4, 1}, none, place, atStart);
    ASSERT_FALSE(at.glyph.AtEnd());
    EXPECT_EQ(static_cast<txktest::TestGlyphLeaf*>(at.glyph.Current()->Get())->name, atStart ? "g0" : "g2");
    EXPECT_EQ(at.position.index, 4);
  }
}

// An area frame 100 wide; the segment sits at x 20 with one glyph per
// character, so the caret before character i is at 20 + 10 i.
struct HangingCase {
  std::u16string text;
  std::int32_t position;
  bool clamped;
  std::int32_t clampedIndex;
  Real caret;
};

TEST(SegmentStrike, HangingWhiteSpaceClamp) {
  const HangingCase cases[] = {
      // "abcdef" and four spaces: the caret after character 8 (at 100) does
      // not pass the edge.
      {u"abcdefg   ", 8, false, 8, 0},
      // The caret at 110 and 120 passes it; the walk goes back to 8, the
      // first hanging character lies one further.
      {u"abcdefg   ", 9, true, 9, 110},
      {u"abcdefg   ", 10, true, 9, 110},
      // A non-space after the position disables the clamp.
      {u"abcdefg  x", 9, false, 9, 0},
      // A paragraph break hangs like a space.
      {u"abcdefg  \r", 10, true, 9, 110},
      // Characters that are not spaces stop the walk.
      {u"abcdefghij", 10, false, 10, 0},
  };
  for (const HangingCase& c : cases) {
    txktest::ModelDocument doc;
    TXK::AutoPtr<TXK::TextModel> model = doc.Model(c.text + u"\r");
    Tree tree({static_cast<int>(c.text.size())});
    TXK::TextModelIterator text(model.Get(), 0);
    CharacterPosition position{c.position, 1};
    Real caret = 0;
    const std::string trace = std::string(c.text.begin(), c.text.end()) + " @" + std::to_string(c.position);
    EXPECT_EQ(tree.segment->ClampHangingWhiteSpace(position, text, caret), c.clamped) << trace;
    EXPECT_EQ(position.index, c.clampedIndex) << trace;
    if (c.clamped) {
      EXPECT_FLOAT_EQ(caret, c.caret) << trace;
    }

    // The caret box follows the clamp.
    TXK::SelectionBox box;
    ASSERT_TRUE(tree.segment->BoxAt(box, CharacterPosition{c.position, 1}, text));
    EXPECT_FLOAT_EQ(box.matrix.TransformPoint(TXK::Point<Real>{box.startX, 0}).x,
                    20 + 10.0f * static_cast<Real>(c.clampedIndex))
        << trace;
  }
}

TEST(SegmentStrike, NoClampOutsideAreaFrames) {
  txktest::ModelDocument doc;
  TXK::AutoPtr<TXK::TextModel> model = doc.Model(u"abcdefg   \r");
  for (std::int32_t type : {0, 2}) {
    Tree tree({10}, type);
    TXK::TextModelIterator text(model.Get(), 0);
    CharacterPosition position{10, 1};
    Real caret = 0;
    EXPECT_FALSE(tree.segment->ClampHangingWhiteSpace(position, text, caret)) << type;
    EXPECT_EQ(position.index, 10);
  }
  // A stored segment counting more characters than its text holds: those
  // never hang.
  {
    txktest::ModelDocument shortDoc;
    TXK::AutoPtr<TXK::TextModel> shortModel = shortDoc.Model(u"abcdefg  ");
    Tree tree({12});
    TXK::TextModelIterator text(shortModel.Get(), 0);
    CharacterPosition position{10, 1};
    Real caret = 0;
    EXPECT_FALSE(tree.segment->ClampHangingWhiteSpace(position, text, caret));
    EXPECT_EQ(position.index, 10);
  }
  // A segment without a frame four levels up.
  SegmentStrike lone;
  lone.Mapping() = OneToOne(10);
  AddChild(lone, new CaretLeaf("g", 10, nullptr));
  TXK::TextModelIterator text(model.Get(), 0);
  CharacterPosition position{10, 1};
  Real caret = 0;
  EXPECT_FALSE(lone.ClampHangingWhiteSpace(position, text, caret));
}

TEST(SegmentStrike, SelectionOverHangingSpacesStopsAtTheClamp) {
  txktest::ModelDocument doc;
  TXK::AutoPtr<TXK::TextModel> model = doc.Model(u"abcdefg   \r");
  Tree tree({10});
  TXK::TextModelIterator text(model.Get(), 0);
  struct Case {
    CharacterRange range;
    Real start;
    Real end;
  };
  const Case cases[] = {
      {{2, 10, 0}, 40, 110},  // over the hanging spaces: stops at the clamp
      {{2, 6, 0}, 40, 80},    // inside the frame: unchanged
  };
  for (const Case& c : cases) {
    TXK::SelectionBoxes boxes;
    tree.segment->AppendBoxes(boxes, c.range, text);
    ASSERT_EQ(boxes.Length(), 1);
    EXPECT_FLOAT_EQ(boxes[0].matrix.TransformPoint(TXK::Point<Real>{boxes[0].startX, 0}).x, c.start);
    EXPECT_FLOAT_EQ(boxes[0].matrix.TransformPoint(TXK::Point<Real>{boxes[0].endX, 0}).x, c.end);
  }
}

// A world-ready mapping of "ab" then a right-to-left "CD": the glyphs in
// visual order are a, b, D, C, so characters 1 to 3 (b and C) are two
// glyph pieces, across the two leaves.
TEST(SegmentStrike, WorldReadySelectionInPieces) {
  txktest::ModelDocument doc;
  TXK::AutoPtr<TXK::TextModel> model = doc.Model(u"abCD\r");
  TXK::ComposerEngineModifier<TXK::ParagraphSheetKinds> engine(1);
  model->ModifyParagraphs(txktest::RangeList({{0, 1}}), engine);
  ASSERT_EQ(txktest::ParagraphAt(*model, 0)->GetComposerEngine(), 1);

  Tree tree({2, 2});
  TXK::InputOutputMapping m;
  m.SetMode(1);
  const uint32_t clusters[] = {0, 1, 3, 2};
  m.Log().BuildFromClusters(clusters, 4, 4);
  tree.segment->Mapping() = m;
  const auto pieces = m.InputRangeToOutputRanges(1, 3, 0, false);
  ASSERT_EQ(pieces.size(), 2u);

  TXK::TextModelIterator text(model.Get(), 0);
  TXK::SelectionBoxes boxes;
  tree.log.clear();
  tree.segment->AppendBoxes(boxes, CharacterRange{1, 3, 0}, text);
  std::string asked;
  for (const std::string& line : tree.log)
    if (line.find("boxes") != std::string::npos) asked += line + "; ";
  // b is glyph 1 (the first leaf's second), C glyph 3 (the second leaf's
  // second); each leaf gets its own glyph positions.
  EXPECT_EQ(asked, "g0: boxes (1,0)-(1,1); g2: boxes (1,0)-(1,1); ");
  EXPECT_EQ(boxes.Length(), 2);

  // The plain composer asks for one glyph range over the children.
  txktest::ModelDocument plainDoc;
  TXK::AutoPtr<TXK::TextModel> plain = plainDoc.Model(u"abCD\r");
  TXK::TextModelIterator plainText(plain.Get(), 0);
  tree.log.clear();
  TXK::SelectionBoxes one;
  tree.segment->Mapping() = OneToOne(4);
  tree.segment->AppendBoxes(one, CharacterRange{1, 3, 0}, plainText);
  asked.clear();
  for (const std::string& line : tree.log)
    if (line.find("boxes") != std::string::npos) asked += line + "; ";
  EXPECT_EQ(asked, "g0: boxes (1,0)-(1,1); g2: boxes (0,0)-(0,1); ");
}

TEST(SegmentStrike, TreeRoundTripsThroughTheFactory) {
  txktest::RegisterGlyphLeaf();
  TXK::RowColStrike row({}, {}, Rectangle<Real>{0, 40, 0, 200}, 1, 2);
  auto* segment = AddChild(row, new SegmentStrike({}, TXK::TransformInParent({5, 30}, 0), 0, 0, false));
  segment->SetBounds(Rectangle<Real>{-10, 3, 0, 60});
  segment->SetBreakType(2);
  segment->SetUnderlineInvalidation(Rectangle<Real>{1, 2.5f, 0, 60});
  for (int n = 0; n < 3; ++n) AddChild(*segment, new txktest::TestGlyphLeaf("g", n + 1, nullptr));
  TXK::InputOutputMapping m;
  m.AddCharacters(7);
  m.RecordLigature(2, 2);
  segment->Mapping() = m;

  // Written as text through the engine's own key names, read back through
  // the reading process.
  const std::string text =
      "<< /Root << /RowColIndex 2 /Bounds [ 0.0 0.0 200.0 40.0 ] /ChildProcession 1 /Children [ "
      "<< /StreamTag /S /Mapping << /CharacterCount 7 /Translations [ << /Translation 1 /Index 2 /Count 2 >> ] >> "
      "/ChildProcession 0 /BreakType 2 /UnderlineInvalidation [ 0.0 1.0 60.0 2.5 ] "
      "/Transform << /Origin [ 5.0 30.0 ] >> /Bounds [ 0.0 -10.0 60.0 3.0 ] /Children [ "
      "<< /StreamTag /TGL /Count 1 >> << /StreamTag /TGL /Count 2 >> << /StreamTag /TGL /Count 3 >> ] >> "
      "] >> >>";
  TXK::RowColStrike read;
  {
    TXK::ReadStreamProcess process(nullptr, &read, "Root", 0, 0, 0);
    TXK::MemoryFile file(text.data(), text.size());
    process.Read(file);
  }
  ASSERT_EQ(read.ChildCount(), 1);
  const auto* back = dynamic_cast<const SegmentStrike*>(TXK::StrikeList::Value(read.Children().First()).Get());
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(read.IsEquivalent(row));
  EXPECT_EQ(back->BreakType(), 2);
  EXPECT_EQ(back->UnderlineInvalidation().bottom, 2.5f);
  EXPECT_EQ(back->CharacterCount(), 7);
  EXPECT_EQ(back->Mapping().GlyphCount(), 6);
  EXPECT_EQ(back->GlyphCount(), 6);
  for (std::int32_t c = 0; c <= 7; ++c)
    EXPECT_EQ(back->Mapping().InputToOutput(c, 1, 0), m.InputToOutput(c, 1, 0)) << c;
}

}  // namespace
