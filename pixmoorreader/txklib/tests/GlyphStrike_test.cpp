// The glyph strike: its tags and stream form (the skip rules, the bounds
// keys and their stand-ins for older readers, the world-ready arrays by the
// document's version), reading back with the defaults filled in and stored
// counts checked, equivalence, bounds, hit-testing, selection and the
// realized geometry over the fixture document's fonts.
#include <bit>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CursorDocumentFixture.h"
#include "RecordingStream.h"
#include "TestFontRetriever.h"
#include "TXKDocument.h"
#include "TXKException.h"
#include "TXKGlyphOutlines.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKGroupStrike.h"
#include "TXKSubGlyphRunData.h"
#include "TXKGlyphStrike.h"
#include "TXKReadStreamProcess.h"
#include "TXKTextObject.h"
#include "TXKVirtualFile.h"
#include "Zplg/Zplg.h"

namespace {

using TXK::GlyphPosition;
using TXK::GlyphStrike;
using TXK::Real;
using TXK::Rectangle;

// A strike of n glyphs with one default run of each kind.
void Fill(GlyphStrike& s, std::int32_t n) {
  // Ids are all different, so Fill(s, 3) gives 10, 11, 12 and a change to one of them shows up in
  // a comparison. Both runs are given length n because run lengths have to add up to the glyph
  // count.
  for (std::int32_t i = 0; i < n; ++i) s.Glyphs().Append(10 + i);
  s.GlyphAdjustmentsRun()->Append(TXK::GlyphAdjustments(), n);
  s.ShadowStylesRun()->Append(TXK::ShadowStyles(), n);
}

// Gives a strike its glyph edges by hand, so position lookups can be tested without a font or a
// call to Realize. n glyphs take n + 1 values. The values are appended, so a second call on the
// same strike would add to the first.
void SetBoundaries(GlyphStrike& s, std::initializer_list<Real> values) {
  for (Real v : values) s.Glyphs().Boundaries.Append(v);
}

// Wraps the body as the Root object of a small document and reads it into the caller's strike in
// place. Exceptions from the parser pass through to the caller, which the tests of refused input
// depend on. Without an explicit version the document claims stream version 6.
void Read(GlyphStrike& strike, const std::string& body, std::int32_t streamVersion = 6) {
  const std::string text =
      "<< /VersionInfo << /StreamVersion " + std::to_string(streamVersion) + " >> /Root << " + body + " >> >>";
  TXK::ReadStreamProcess process(nullptr, &strike, "Root", 0, 0, 0);
  TXK::MemoryFile file(text.data(), text.size());
  process.Read(file);
}

TEST(GlyphStrike, TagsCloneAndVisit) {
  GlyphStrike s;
  // The long tag gives way to the short one between versions 2 and 3, the same step at which
  // default-only runs stop being written in WrittenKeysByVersion.
  EXPECT_STREQ(s.Tag(2), "GlyphStrike");
  EXPECT_STREQ(s.Tag(3), "G");
  Fill(s, 3);
  // Rectangle values go top, bottom, left, right, so this one has top -8, bottom 2, left 0 and
  // right 30. The stream form uses another order: left, top, right, bottom.
  s.SetVisualBounds({-8, 2, 0, 30});
  TXK::AutoPtr<TXK::VirtualStrike> copy = s.Clone();
  auto* clone = dynamic_cast<GlyphStrike*>(copy.Get());
  // A fatal check, because the clone is dereferenced from here on.
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GlyphCount(), 3);
  EXPECT_TRUE(clone->IsEquivalent(s));
  EXPECT_THROW(clone->GetStyleRunCursor(), TXK::ProgrammerException);

  // Only VisitGlyph records anything. If Accept dispatched to another visit method, seen would
  // stay null and value 0, and both checks after the call would fail.
  struct Player : TXK::VirtualStrikeOutlinePlayer {
    void VisitGlyph(TXK::VirtualStrike& strike, std::int32_t value) override {
      seen = &strike;
      this->value = value;
    }
    void VisitSegment(TXK::VirtualStrike&, std::int32_t) override {}
    void VisitLine(TXK::VirtualStrike&, std::int32_t) override {}
    void VisitFrame(TXK::VirtualStrike&, std::int32_t) override {}
    void VisitRowColumn(TXK::VirtualStrike&, std::int32_t) override {}
    void VisitGroup(TXK::VirtualStrike&, std::int32_t) override {}
    TXK::VirtualStrike* seen = nullptr;
    std::int32_t value = 0;
  } player;
  s.Accept(player);
  EXPECT_EQ(player.seen, &s);
  EXPECT_EQ(player.value, 2);
}

// The writing order, with the default-only runs left out from version 3
// on and the visual bounds standing in for absent bounds before it.
TEST(GlyphStrike, WrittenKeysByVersion) {
  // defaultRuns true leaves the runs as Fill made them; false puts a non-default value into each,
  // which forces them to be written at version 3 as well.
  struct Case {
    std::int32_t version;
    bool defaultRuns;
    std::string operations;
  };
  const std::string head = "IntContainer:Glyphs ";
  const std::string tail =
      "BoolWithDefault:EndsInCR RealWithDefault:SelectionAscent RealWithDefault:SelectionDescent "
      "BoolWithDefault:KWValid";
  // Expected after every row, since each one sets the document's version to 6. Only the two run
  // objects differ between rows.
  const std::string arrays5 =
      " RealArrayWithValue:KWGlyphraXOrigins RealArrayWithValue:KWGlyphraYOrigins "
      "RealArrayWithValue:KWGlyphraDiacXOffsets RealArrayWithValue:KWGlyphraDiacYOffsets "
      "RealArrayWithValue:KWGlyphraLeftOffsets Integer:MainDir";
  // The three bounds keys stand between the two run objects, so the runs cannot be treated as one
  // block in the expected order.
  const std::string bounds = "RealContainer:VisualBounds RealContainer:RenderedBounds RealContainer:Invalidation ";
  const Case cases[] = {
      {3, true, head + bounds + tail},
      {3, false, head + "Object:GlyphAdjustments " + bounds + "Object:ShadowStylesRun " + tail},
      {2, true, head + "Object:GlyphAdjustments " + bounds + "Object:ShadowStylesRun " + tail},
  };
  for (const Case& c : cases) {
    GlyphStrike s;
    Fill(s, 2);
    // The values are replaced in place, so both runs still cover 2 glyphs and only their content
    // stops being the default.
    if (!c.defaultRuns) {
      TXK::GlyphAdjustments wide;
      wide.frontFixed = 2;
      s.GlyphAdjustmentsRun()->data[0] = wide;
      TXK::ShadowStyles shifted;
      shifted.alignmentShift = 3;
      s.ShadowStylesRun()->data[0] = shifted;
    }
    txktest::RecordingStream stream(1);
    // Two versions are in play: the stream's own decides about the default runs, while the
    // document's stays at 6 so that the world-ready arrays and the main direction are written in
    // every row.
    stream.version = c.version;
    stream.versionInfo.version = 6;
    s.Stream(stream);
    // If the key were missing, find would return npos and substr would throw, so that failure
    // cannot pass unnoticed either.
    std::string ops = stream.Operations();
    // The strike base's keys come first; only the glyph strike's count here.
    ops = ops.substr(ops.find("IntContainer:Glyphs"));
    EXPECT_EQ(ops, c.operations + arrays5) << c.version << " " << c.defaultRuns;
  }
}

// The same strike is written with and without rendered bounds of its own. Both times the third and
// fourth containers must hold something usable, though invalidation bounds are never set.
TEST(GlyphStrike, OlderWritersGetTheVisualBoundsForAbsentBounds) {
  for (bool rendered : {false, true}) {
    GlyphStrike s;
    Fill(s, 1);
    s.SetVisualBounds({-8, 2, 0, 30});
    if (rendered) s.SetRenderedBounds({-9, 3, -1, 31});
    txktest::RecordingStream stream(1);
    stream.version = 2;
    stream.keepContainers = true;
    s.Stream(stream);
    // Kept real containers: Bounds, VisualBounds, RenderedBounds, Invalidation.
    ASSERT_GE(stream.keptReals.size(), 4u);
    // Copies a container through its iterator into a plain vector, so whole lists can be compared
    // and printed on failure.
    auto values = [](const TXK::RealContainer& c) {
      std::vector<Real> out;
      for (auto it = c->NewIterator(); it->More(); it->Next()) out.push_back(it->Current());
      return out;
    };
    const std::vector<Real> visual{0, -8, 30, 2};  // left, top, right, bottom
    const std::vector<Real> own{-1, -9, 31, 3};
    EXPECT_EQ(values(stream.keptReals[2]), rendered ? own : visual);
    EXPECT_EQ(values(stream.keptReals[3]), visual);
  }
}

TEST(GlyphStrike, ReadingFillsDefaultsAndPresenceFlags) {
  {
    // No glyphs, world-ready: empty default runs and one zero per origin array.
    GlyphStrike s;
    // With no glyphs a run array still gets one entry, of length 0, so data[0] can be read on an
    // empty strike as on any other.
    Read(s, "/Glyphs [ ] /VisualBounds [ 0 0 0 0 ] /KWValid true");
    EXPECT_EQ(s.GlyphCount(), 0);
    ASSERT_EQ(s.GlyphAdjustmentsRun()->data.Length(), 1);
    EXPECT_EQ(s.GlyphAdjustmentsRun()->lengths[0], 0);
    ASSERT_EQ(s.ShadowStylesRun()->data.Length(), 1);
    EXPECT_EQ(s.ShadowStylesRun()->lengths[0], 0);
    // Origins hold one entry more than there are glyphs and left offsets one per glyph, so a count
    // of 0 gives lengths 1 and 0.
    ASSERT_EQ(s.WorldReadyXOrigins().Length(), 1);
    EXPECT_EQ(s.WorldReadyXOrigins()[0], 0);
    EXPECT_EQ(s.WorldReadyYOrigins().Length(), 1);
    EXPECT_EQ(s.WorldReadyLeftOffsets().Length(), 0);
    // Reading turns the bounds on. A strike made in memory keeps none until SetBoundsWanted(true)
    // is called, as BoundsKindsIntersectionAndMoves shows.
    EXPECT_TRUE(s.BoundsWanted());
    EXPECT_FALSE(s.HasRenderedBounds());
    EXPECT_FALSE(s.HasInvalidation());
    // The body names no main direction, yet at stream version 6 the default counts as known. Only
    // the version 4 document below leaves it stale.
    EXPECT_FALSE(s.MainDirectionStale());
  }
  {
    GlyphStrike s;
    // Stored bounds go left, top, right, bottom: [ -1 -9 21 3 ] must come back as top -9 and right
    // 21. The invalidation key is left out, so its presence flag has to stay false while the one
    // for rendered bounds is set.
    Read(s,
         "/Glyphs [ 4 5 ] /VisualBounds [ 0.0 -8.0 20.0 2.0 ] /RenderedBounds [ -1.0 -9.0 21.0 3.0 ] /EndsInCR true "
         "/SelectionAscent -10.0 /MainDir 1");
    EXPECT_EQ(s.GlyphCount(), 2);
    EXPECT_EQ(s.Glyphs()[1], 5);
    EXPECT_TRUE(s.HasRenderedBounds());
    EXPECT_EQ(s.RenderedBounds().top, -9);
    EXPECT_EQ(s.RenderedBounds().right, 21);
    EXPECT_FALSE(s.HasInvalidation());
    EXPECT_EQ(s.VisualBounds().left, 0);
    EXPECT_EQ(s.VisualBounds().bottom, 2);
    EXPECT_TRUE(s.EndsInCR());
    EXPECT_EQ(s.SelectionAscent(), -10);
    EXPECT_EQ(s.MainDirection(), 1);
    // No styles run was stored, so one default run is filled in over both glyphs.
    EXPECT_EQ(s.ShadowStylesRun()->lengths[0], 2);
    EXPECT_FALSE(s.HiddenGlyphsBuilt());
  }
  {
    // A version-4 document holds no main direction: it is marked stale and
    // the arrays are kept as read.
    GlyphStrike s;
    Read(s, "/Glyphs [ 4 5 ] /VisualBounds [ 0 0 0 0 ] /KWValid true /KWGlyphraXOrigins [ 0.0 5.0 9.0 ]", 4);
    EXPECT_TRUE(s.MainDirectionStale());
    ASSERT_EQ(s.WorldReadyXOrigins().Length(), 3);
    EXPECT_EQ(s.WorldReadyXOrigins()[2], 9);
    // The y origins were absent and are filled up to the glyph count plus one, 2 + 1 = 3, to match
    // the x origins that were read.
    EXPECT_EQ(s.WorldReadyYOrigins().Length(), 3);
  }
}

// A stored strike whose runs or world-ready arrays do not fit its glyph
// count is refused instead of being read past later.
TEST(GlyphStrike, StoredCountsThatDoNotFitAreRefused) {
  // name appears in failure messages, and refused tells whether the body must end in a parsing
  // exception or read without one.
  struct Case {
    const char* name;
    std::string body;
    bool refused;
  };
  const std::string five = "/Glyphs [ 1 2 3 4 5 ] /VisualBounds [ 0 0 0 0 ] ";
  const std::string three = "/Glyphs [ 1 2 3 ] /VisualBounds [ 0 0 0 0 ] /KWValid true ";
  // Left open on purpose: each row adds its run length and closes the array and the object itself.
  const std::string oneRun = "/Data [ << >> ] /RunLengths [ ";
  // Run lengths must add up to the glyph count: 4 falls short of 5, and 3 + 3 = 6 goes past it.
  // For 3 glyphs an origin array needs 4 entries and an offset array 3, so 3 origins or 4 offsets
  // are both refused.
  const Case cases[] = {
      {"adjustments over 4 of 5", five + "/GlyphAdjustments << " + oneRun + "4 ] >>", true},
      {"styles over 6 of 5", five + "/ShadowStylesRun << /Data [ << >> << >> ] /RunLengths [ 3 3 ] >>", true},
      {"runs over all 5", five + "/GlyphAdjustments << " + oneRun + "5 ] >> /ShadowStylesRun << " + oneRun + "5 ] >>",
       false},
      {"3 x origins for 3 glyphs", three + "/KWGlyphraXOrigins [ 0 1 2 ]", true},
      {"4 offsets for 3 glyphs", three + "/KWGlyphraDiacYOffsets [ 0 1 2 3 ]", true},
      {"arrays that fit", three + "/KWGlyphraXOrigins [ 0 1 2 3 ] /KWGlyphraLeftOffsets [ 0 0 0 ]", false},
      // Without the world-ready flag the arrays are not used.
      {"arrays unused", "/Glyphs [ 1 2 3 ] /VisualBounds [ 0 0 0 0 ] /KWGlyphraXOrigins [ 0 ]", false},
  };
  for (const Case& c : cases) {
    GlyphStrike s;
    if (c.refused) {
      try {
        Read(s, c.body);
        // Reached only if the read returned normally, which means the mismatch was accepted.
        ADD_FAILURE() << c.name << ": read";
      } catch (const TXK::ParsingException& e) {
        // File and line are compared as well as the type, so a body refused for some other parsing
        // reason does not count as a pass.
        EXPECT_EQ(e.File(), TXK::kGlyphStrikeSource) << c.name;
        EXPECT_EQ(e.Line(), TXK::kGlyphStrikeCountMismatch) << c.name;
      }
    } else {
      EXPECT_NO_THROW(Read(s, c.body)) << c.name;
    }
  }
}

TEST(GlyphStrike, EquivalenceAllowsLessThanHalfAUnitOfVisualBounds) {
  struct Case {
    Real delta;
    bool sameIds;
    bool equivalent;
  };
  // The limit itself is outside the tolerance: right edges 30 and 30.49 are equivalent, 30 and
  // 30.5 are not. The last row has equal bounds, so only the glyph ids can make the strikes
  // differ.
  const Case cases[] = {{0, true, true}, {0.49f, true, true}, {0.5f, true, false}, {0, false, false}};
  for (const Case& c : cases) {
    GlyphStrike a, b;
    Fill(a, 3);
    Fill(b, 3);
    // Fill gave this glyph the id 12; changing it leaves the glyph count and the runs alike in
    // both strikes.
    if (!c.sameIds) b.Glyphs()[2] = 99;
    a.SetVisualBounds({-8, 2, 0, 30});
    b.SetVisualBounds({-8, 2, 0, 30 + c.delta});
    EXPECT_EQ(a.IsEquivalent(b), c.equivalent) << c.delta << " " << c.sameIds;
  }
}

TEST(GlyphStrike, HitTestingByX) {
  struct Case {
    const char* name;
    bool endsInCR;
    std::int32_t mainDir;
    Real x;
    GlyphPosition expected;
  };
  // Glyphs are 10 wide, so x = 25 lies in glyph 2 at (25 - 20) / 10 = 0.5. An x on an inner
  // boundary belongs to the glyph that starts there, and an x outside the strike is clamped to its
  // nearer end. On the return glyph no fraction is measured: the answer is the edge next to the
  // text, (3, 0) when it comes last and (0, 1) when it comes first.
  const Case cases[] = {
      {"left of the first", false, 0, -1, {0, 0}},    {"just inside the tolerance left", false, 0, -0.004f, {0, 0}},
      {"on an inner boundary", false, 0, 20, {2, 0}}, {"inside a glyph", false, 0, 25, {2, 0.5f}},
      {"right of the last", false, 0, 41, {3, 1}},    {"on the return glyph", true, 0, 35, {3, 0}},
      {"right of the return", true, 0, 50, {3, 0}},   {"on glyph 0 right to left", true, 1, 5, {0, 1}},
  };
  for (const Case& c : cases) {
    GlyphStrike s;
    Fill(s, 4);
    SetBoundaries(s, {0, 10, 20, 30, 40});
    s.SetEndsInCR(c.endsInCR);
    s.SetMainDirection(c.mainDir);
    EXPECT_EQ(s.GlyphPositionAtX(c.x), c.expected) << c.name;
  }
  GlyphStrike s;
  Fill(s, 4);
  // Without boundaries there is nothing to look up, and the call throws instead of returning a
  // made-up x.
  EXPECT_THROW(s.XAtGlyphPosition({1, 0}), TXK::ProgrammerException);
  SetBoundaries(s, {0, 10, 20, 30, 40});
  // Glyph 1 runs from 10 to 20, so a quarter of the way in is 10 + 0.25 * 10 = 12.5.
  EXPECT_EQ(s.XAtGlyphPosition({1, 0.25f}), 12.5f);
  // Plain interpolation would give 10.04. A fraction this small is taken as zero, so the result is
  // exactly the glyph's edge.
  EXPECT_EQ(s.XAtGlyphPosition({1, 0.004f}), 10);
}

// The three rectangles have right edges 30, 31 and 32, so that one number tells which of them was
// returned.
TEST(GlyphStrike, BoundsKindsIntersectionAndMoves) {
  GlyphStrike s;
  Fill(s, 2);
  const Rectangle<Real> visual{-8, 2, 0, 30}, rendered{-9, 3, -1, 31}, invalidation{-10, 4, -2, 32};
  s.SetVisualBounds(visual);
  TXK::StrikeRectangles out;
  s.AppendBounds(out, 1);
  EXPECT_EQ(out.Length(), 0);  // a strike that keeps no bounds
  s.SetBoundsWanted(true);
  // Kinds 0 to 3 append one rectangle each. 4 and -1 are outside the range and append nothing,
  // which leaves 4 entries from 6 calls.
  for (std::int32_t kind : {0, 1, 2, 3, 4, -1}) s.AppendBounds(out, kind);
  ASSERT_EQ(out.Length(), 4);
  for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(out[i].right, 30) << i;  // the visual bounds stand in
  s.SetRenderedBounds(rendered);
  s.SetInvalidationBounds(invalidation);
  // AppendBounds adds to the array, so it has to be emptied before the indexes can match the kinds
  // again.
  out.RemoveAll();
  for (std::int32_t kind : {0, 1, 2, 3}) s.AppendBounds(out, kind);
  // With all three set, kind 1 gives the visual bounds, kind 2 the invalidation bounds, and kinds
  // 0 and 3 both give the rendered ones.
  EXPECT_EQ(out[0].right, 31);
  EXPECT_EQ(out[1].right, 30);
  EXPECT_EQ(out[2].right, 32);
  EXPECT_EQ(out[3].right, 31);

  // The shift is the first pair less the second: 15 - 10 = 5 across and 7 - 5 = 2 down. It applies
  // to all three rectangles, so the rendered right edge goes from 31 to 36 and the invalidation
  // bottom from 4 to 6.
  s.MoveBy(15, 7, 10, 5);
  EXPECT_EQ(s.VisualBounds().left, 5);
  EXPECT_EQ(s.VisualBounds().top, -6);
  EXPECT_EQ(s.RenderedBounds().right, 36);
  EXPECT_EQ(s.InvalidationBounds().bottom, 6);

  s.SetBounds({-8, 2, 0, 30});
  // The strike's bounds are in its own coordinates. With this origin they cover 100 to 130 across
  // and 42 to 52 down in the parent, which is where Intersects compares them.
  s.SetOrigin({100, 50});
  struct Case {
    Rectangle<Real> inParent;
    bool meets;
  };
  // Touching edges count as meeting: a bottom of 42 or a left of 130 meets, while 41.99, 130.1 and
  // a top of 52.1 just miss.
  const Case cases[] = {{{40, 45, 90, 110}, true},      {{30, 41.99f, 90, 110}, false}, {{30, 42, 90, 110}, true},
                        {{40, 45, 130.1f, 140}, false}, {{40, 45, 130, 140}, true},     {{52.1f, 60, 90, 110}, false}};
  for (const Case& c : cases)
    EXPECT_EQ(s.Intersects(c.inParent.top, c.inParent.bottom, c.inParent.left, c.inParent.right), c.meets)
        << c.inParent.top << " " << c.inParent.bottom << " " << c.inParent.left;
}

TEST(GlyphStrike, TheStrikeFactoryMakesOneFromEitherTag) {
  TXK::StrikeFactory factory;
  for (const char16_t* tag : {u"G", u"GlyphStrike"}) {
    // The factory returns the streamable base type, so the cast is what proves that a glyph strike
    // was made for the tag.
    const TXK::AutoPtr<TXK::MStreamable> made = factory.CreateFromStreamTag(tag);
    EXPECT_NE(dynamic_cast<GlyphStrike*>(made.Get()), nullptr);
  }
}

TEST(GlyphStrike, CursorAccessNeedsAStyleRun) {
  GlyphStrike s;
  s.Glyphs().Append(3);
  // A default iterator is tied to no text model, which matters once the strike has a style run
  // further down.
  TXK::TextModelIterator cursor;
  try {
    s.GetStyleRunCursorAt(cursor);
    ADD_FAILURE();
  } catch (const TXK::ParsingException& e) {
    // The missing run is reported as a parsing exception with its own line, unlike the programmer
    // exceptions below, so the two kinds of failure can be told apart.
    EXPECT_EQ(e.Line(), TXK::kGlyphStrikeNoStyleRunLine);
  }
  // The form without a position throws with or without runs; TagsCloneAndVisit gets the same
  // exception from a filled strike.
  EXPECT_THROW(s.GetStyleRunCursor(), TXK::ProgrammerException);
  // A style run but no story to seat the cursor in.
  s.ShadowStylesRun()->Append(TXK::ShadowStyles(), 1);
  EXPECT_THROW(s.Realize(cursor, TXK::PathTextLayout(), 0), TXK::ProgrammerException);
  TXK::GlyphStrikeAnnotation annotation;
  EXPECT_THROW(s.MakeAnnotation(annotation, cursor, false), TXK::ProgrammerException);
}

// ---- over the fixture document's fonts ------------------------------------------------------

class GlyphStrikeDocument : public txktest::CursorDocumentTest {
protected:
  void SetUp() override {
    txktest::CursorDocumentTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so control still arrives
    // here. Without the check the cursor would be built from a document that may not be there.
    if (!HasFatalFailure()) cursor = TXK::TextModelIterator(document->TextObjectAt(0)->model.Get(), 0);
  }
  void TearDown() override {
    // The cursor was made over the document's model, so it is reset before the base fixture runs
    // its own teardown.
    cursor = TXK::TextModelIterator();
    txktest::CursorDocumentTest::TearDown();
  }
  // Glyph ids for text: the fixture font's first glyphs after .notdef, one
  // a character (the font need not map the characters themselves).
  std::vector<std::int32_t> GlyphsOf(const std::u16string& text) {
    TXK::StyleRunCursor style(cursor, &none);
    EXPECT_NE(style.GetFont().Get(), nullptr);
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < text.size(); ++i) out.push_back(1 + static_cast<std::int32_t>(i));
    return out;
  }
  // A strike of the text's glyphs with world-ready positions 9.5 apart.
  void MakeWorldReady(GlyphStrike& s, const std::u16string& text) {
    // Fills in everything Realize takes from the stored arrays, in the counts that reading also
    // demands: n + 1 origins and n of each offset. For 7 glyphs the last x origin is 9.5 * 7 =
    // 66.5.
    const std::vector<std::int32_t> ids = GlyphsOf(text);
    const std::int32_t n = static_cast<std::int32_t>(ids.size());
    for (std::int32_t g : ids) s.Glyphs().Append(g);
    s.GlyphAdjustmentsRun()->Append(TXK::GlyphAdjustments(), n);
    s.ShadowStylesRun()->Append(TXK::ShadowStyles(), n);
    s.SetWorldReadyValid(true);
    for (std::int32_t i = 0; i <= n; ++i) {
      s.WorldReadyXOrigins().Append(9.5f * i);
      s.WorldReadyYOrigins().Append(0);
    }
    for (std::int32_t i = 0; i < n; ++i) {
      s.WorldReadyDiacXOffsets().Append(0);
      s.WorldReadyDiacYOffsets().Append(0);
      s.WorldReadyLeftOffsets().Append(0);
    }
    // A new strike keeps no bounds, and the tests below look at the visual and rendered bounds
    // after Realize.
    s.SetBoundsWanted(true);
  }
  TXK::TextModelIterator cursor;
};

TEST_F(GlyphStrikeDocument, RealizesFromTheWorldReadyArrays) {
  GlyphStrike s;
  MakeWorldReady(s, u"Hamburg");
  s.Realize(cursor, TXK::PathTextLayout(), 0);

  // The same layout straight through the geometry.
  TXK::StyleRunCursor style(cursor, &s.ShadowStylesRun()->data[0]);
  // Takes glyphs 0 to 7 of the strike and lays them out from the same arrays and style, so any
  // difference comes from what Realize does around the layout.
  TXK::GlyphGeometry expected(s.Glyphs(), 0, 7);
  expected.LayoutFromWorldReady(s.BaselineOffset(), s.WorldReadyXOrigins(), s.WorldReadyYOrigins(),
                                s.WorldReadyDiacXOffsets(), s.WorldReadyDiacYOffsets(), s.WorldReadyLeftOffsets(),
                                style);
  // Seven glyphs have eight boundaries. The check is fatal because the loop and later lines index
  // up to 7.
  ASSERT_EQ(s.Glyphs().Boundaries.Length(), 8);
  for (std::int32_t i = 0; i < 8; ++i) {
    EXPECT_NEAR(s.Glyphs().Boundaries[i], expected.Boundaries[i], 1e-4) << i;
    EXPECT_NEAR(s.Glyphs().Origins[i].x, expected.Origins[i].x, 1e-4) << i;
  }
  EXPECT_GT(s.Glyphs().Boundaries[7], s.Glyphs().Boundaries[0]);
  // The visual bounds span the glyphs at the selection height.
  EXPECT_NEAR(s.VisualBounds().left, 0, 1e-4);
  EXPECT_NEAR(s.VisualBounds().right, s.Glyphs().Boundaries[7], 1e-4);

  // Selections from (2, 0.5): to (5, 0) three glyphs, to (5, 0.25) four.
  TXK::SelectionBoxes boxes;
  // A partly covered glyph counts whole: from (2, 0.5) to (5, 0) the selection holds glyphs 2, 3
  // and 4. Glyph 5 joins only when the end lies inside it, as at (5, 0.25).
  s.AppendSelectionBoxes(boxes, {2, 0.5f}, {5, 0}, cursor);
  s.AppendSelectionBoxes(boxes, {2, 0.5f}, {5, 0.25f}, cursor);
  s.AppendSelectionBoxes(boxes, {5, 0}, {2, 0.5f}, cursor);
  ASSERT_EQ(boxes.Length(), 3);
  EXPECT_EQ(boxes[0].glyphCount, 3);
  EXPECT_EQ(boxes[1].glyphCount, 4);
  EXPECT_LT(boxes[2].startX, boxes[2].endX);  // swapped into order
  EXPECT_NEAR(boxes[0].startX, s.XAtGlyphPosition({2, 0.5f}), 1e-4);

  TXK::SelectionBox caret;
  EXPECT_TRUE(s.CaretBox(caret, {3, 0}, cursor));
  // Position (3, 0) is the leading edge of glyph 3, so the caret takes that boundary unchanged and
  // can be compared exactly.
  EXPECT_EQ(caret.startX, s.Glyphs().Boundaries[3]);
  EXPECT_LT(caret.top, 0);
  EXPECT_LE(caret.top, caret.bottom);
}

// Ink inside a tall selection: the rendered and invalidation bounds equal
// the visual bounds and are dropped; a thin selection keeps them.
TEST_F(GlyphStrikeDocument, BoundsEqualToTheVisualBoundsAreCleared) {
  // The first extent is far taller than any ink of the two glyphs; the second is so thin that the
  // ink sticks out of it.
  for (Real extent : {1000.0f, 0.5f}) {
    GlyphStrike s;
    MakeWorldReady(s, u"xo");
    // Must come before Realize, because the visual bounds take their height from the selection
    // extent.
    s.SetSelectionExtent(-extent, extent);
    s.Realize(cursor, TXK::PathTextLayout(), 0);
    const bool tall = extent > 1;
    EXPECT_EQ(s.HasRenderedBounds(), !tall) << extent;
    EXPECT_EQ(s.HasInvalidation(), !tall) << extent;
    if (!tall) {
      EXPECT_LT(s.RenderedBounds().top, s.VisualBounds().top);
    }
  }
}

// Glyphs of one id at several origins: the rendered bounds are the visual
// bounds united with every glyph's own ink box at its origin.
TEST_F(GlyphStrikeDocument, RenderedBoundsHoldEveryGlyphOfARepeatedId) {
  GlyphStrike s;
  MakeWorldReady(s, u"abcdef");
  // Id 3 stands at places 0, 2 and 5. Only the ids are overwritten, so the arrays made for six
  // glyphs still fit.
  const std::int32_t ids[] = {3, 1, 3, 2, 1, 3};
  for (std::int32_t i = 0; i < 6; ++i) s.Glyphs()[i] = ids[i];
  // A thin selection keeps the rendered bounds from being equal to the visual ones, in which case
  // they would be cleared and there would be nothing to compare.
  s.SetSelectionExtent(-0.5f, 0.5f);
  s.Realize(cursor, TXK::PathTextLayout(), 0);
  ASSERT_TRUE(s.HasRenderedBounds());

  TXK::StyleRunCursor style(cursor, &s.ShadowStylesRun()->data[0]);
  const TXK::Matrix rotation = TXK::GlyphRotationOf(style);
  // The union starts from the visual bounds, and each InkBounds call widens it by one glyph. This
  // is the slow, direct way to the result that Realize must match.
  Rectangle<Real> expected = s.VisualBounds();
  TXK::FontEngineHandle instance;
  for (std::int32_t i = 0; i < 6; ++i) {
    Rectangle<Real> cell = expected;
    s.Glyphs().InkBounds(expected, cell, i, style, 0, rotation, instance);
  }
  const Rectangle<Real> got = s.RenderedBounds();
  EXPECT_EQ(got.top, expected.top);
  EXPECT_EQ(got.bottom, expected.bottom);
  EXPECT_EQ(got.left, expected.left);
  EXPECT_EQ(got.right, expected.right);
  // The last glyph repeats the first one's id far to its right.
  EXPECT_GT(got.right, s.Glyphs().Origins[5].x);
}

// Glyph ids met again and again, in runs of two styles: each glyph's ink
// box is its own run's, so the rendered bounds equal the visual bounds
// united with every glyph's ink box through its run's cursor, bit for bit.
TEST_F(GlyphStrikeDocument, RenderedBoundsTakeEachRunsOwnInkBoxes) {
  struct Case {
    std::vector<std::int32_t> ids;
    std::int32_t firstRun;  // the glyphs of the plain run; the rest are scaled
  };
  const Case cases[] = {
      {{3, 1, 3, 2, 1, 3}, 6},
      {{0, 12, 5, 12, 0, 7, 5, 1, 9, 9}, 10},
      {{2, 8, 2, 8, 11, 2, 8, 2, 8, 11}, 5},  // the second run meets the first run's ids
      {{4, 4, 6, 10, 6, 4}, 1},
  };
  // The two directions are scaled differently, so an ink box carried over from the plain run for
  // the same id would have the wrong size in both.
  TXK::ShadowStyles scaled;
  scaled.scale = {3.0f, 1.5f};
  scaled.scaleSet = true;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const std::int32_t n = static_cast<std::int32_t>(c.ids.size());
    GlyphStrike s;
    MakeWorldReady(s, std::u16string(c.ids.size(), u'x'));
    for (std::int32_t i = 0; i < n; ++i) s.Glyphs()[i] = c.ids[std::size_t(i)];
    TXK::FlatRun<TXK::ShadowStyles>& runs = *s.ShadowStylesRun();
    runs.Clear(1);
    runs.Append(TXK::ShadowStyles(), c.firstRun);
    // In the first two rows the plain run covers every glyph, and no second run of length 0 is
    // added.
    if (n > c.firstRun) runs.Append(scaled, n - c.firstRun);
    s.SetSelectionExtent(-0.5f, 0.5f);
    s.Realize(cursor, TXK::PathTextLayout(), 0);
    ASSERT_TRUE(s.HasRenderedBounds()) << k;

    Rectangle<Real> expected = s.VisualBounds();
    TXK::FontEngineHandle instance;
    for (std::int32_t i = 0; i < n; ++i) {
      // Each glyph is measured through the cursor of its own run: glyphs before firstRun use entry
      // 0 and the rest entry 1.
      TXK::StyleRunCursor style(cursor, &runs.data[i < c.firstRun ? 0 : 1]);
      const TXK::Matrix rotation = TXK::GlyphRotationOf(style);
      Rectangle<Real> cell = expected;
      // A fresh handle for each glyph, so nothing from the run before can reach the expected
      // value.
      TXK::FontEngineHandle own;
      s.Glyphs().InkBounds(expected, cell, i, style, 0, rotation, own);
    }
    const Rectangle<Real> got = s.RenderedBounds();
    // Comparing the bits is stricter than ==, which would take 0.0 and -0.0 as equal.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got.top), std::bit_cast<std::uint32_t>(expected.top)) << k;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got.bottom), std::bit_cast<std::uint32_t>(expected.bottom)) << k;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got.left), std::bit_cast<std::uint32_t>(expected.left)) << k;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got.right), std::bit_cast<std::uint32_t>(expected.right)) << k;
  }
}

TEST_F(GlyphStrikeDocument, RestrikeMovesEveryOrigin) {
  GlyphStrike original;
  MakeWorldReady(original, u"abc");
  original.Realize(cursor, TXK::PathTextLayout(), 0);

  const TXK::Point<Real> offset{12.5f, -3};
  // Builds a new strike from an existing one with its own transform, selection extent and an
  // offset for the glyph origins. The original stays as it was, so the loop can compare the two.
  GlyphStrike moved(original, TXK::StrikeCursor(), TXK::TransformInParent({5, 6}, 0), cursor, -20, 5, offset, 0);
  ASSERT_EQ(moved.Glyphs().Origins.Length(), original.Glyphs().Origins.Length());
  for (std::int32_t i = 0; i < original.Glyphs().Origins.Length(); ++i) {
    EXPECT_EQ(moved.Glyphs().Origins[i].x, original.Glyphs().Origins[i].x + offset.x) << i;
    EXPECT_EQ(moved.Glyphs().Origins[i].y, original.Glyphs().Origins[i].y + offset.y) << i;
  }
  EXPECT_EQ(moved.Transform().origin.x, 5);
  EXPECT_EQ(moved.SelectionAscent(), -20);
  EXPECT_TRUE(moved.BoundsWanted());
  // The moved origins are carried over but the world-ready arrays are not, so this strike cannot
  // be laid out again from them.
  EXPECT_EQ(moved.WorldReadyXOrigins().Length(), 0);
  // The selection height, in the frame's coordinates.
  EXPECT_EQ(moved.VisualBounds().top, -20 + 6);
  EXPECT_EQ(moved.VisualBounds().bottom, 5 + 6);
}

// The font layout reads the adjustment runs glyph by glyph: runs split at
// any point, runs of no glyphs and equal neighbours give the layout of the
// same adjustments held as one run array would hold them.
TEST_F(GlyphStrikeDocument, AdjustmentRunsAreReadGlyphByGlyph) {
  TXK::GlyphAdjustments wide;
  wide.backFixed = 2.5f;
  TXK::GlyphAdjustments narrow;
  narrow.frontFixed = -1;
  const TXK::GlyphAdjustments plain;
  using Runs = std::vector<std::pair<TXK::GlyphAdjustments, std::int32_t>>;
  const Runs reference = {{wide, 3}, {narrow, 3}};
  // Every list still covers six glyphs, as in 1 + 2 + 3 or 0 + 3 + 0 + 3, and gives each glyph the
  // same adjustment as the reference. Empty runs stand at the front, between others and beside an
  // equal neighbour.
  const Runs layouts[] = {
      {{wide, 1}, {wide, 2}, {narrow, 3}},
      {{plain, 0}, {wide, 3}, {narrow, 0}, {narrow, 3}},
      {{wide, 3}, {wide, 0}, {narrow, 2}, {narrow, 1}},
  };
  // The world-ready flag is not set here, so the positions come from the font's layout, the path
  // on which adjustments are applied.
  auto realize = [&](const Runs& runs, GlyphStrike& s) {
    for (std::int32_t g : GlyphsOf(u"abcdef")) s.Glyphs().Append(g);
    for (const auto& [adjustments, length] : runs) s.GlyphAdjustmentsRun()->Append(adjustments, length);
    s.ShadowStylesRun()->Append(TXK::ShadowStyles(), 6);
    s.Realize(cursor, TXK::PathTextLayout(), 0);
  };
  GlyphStrike expected;
  realize(reference, expected);
  ASSERT_EQ(expected.Glyphs().Boundaries.Length(), 7);
  // The adjustments moved the layout off the plain advances.
  GlyphStrike unadjusted;
  realize({{plain, 6}}, unadjusted);
  // Guards the comparisons that follow: if adjustments were ignored altogether, every layout would
  // agree with the reference and the test would prove nothing.
  EXPECT_GT(std::fabs(expected.Glyphs().Boundaries[6] - unadjusted.Glyphs().Boundaries[6]), 1);
  for (std::size_t k = 0; k < std::size(layouts); ++k) {
    GlyphStrike s;
    realize(layouts[k], s);
    ASSERT_EQ(s.Glyphs().Boundaries.Length(), 7) << k;
    for (std::int32_t i = 0; i < 7; ++i) {
      // Exact equality, because how the runs are split must not change the arithmetic at all.
      EXPECT_EQ(s.Glyphs().Boundaries[i], expected.Glyphs().Boundaries[i]) << k << " " << i;
      EXPECT_EQ(s.Glyphs().Origins[i].x, expected.Glyphs().Origins[i].x) << k << " " << i;
    }
  }
}

// The composer's path: a range of a glyph-run buffer becomes a strike; read
// back from its stored form, it realizes to the same geometry.
TEST_F(GlyphStrikeDocument, FromABufferAndBackThroughTheStream) {
  const std::vector<std::int32_t> ids = GlyphsOf(u"Wolke 7");
  TXK::GlyphRunBuffer buffer;
  for (std::size_t i = 0; i < ids.size(); ++i) buffer.AppendGlyph(ids[i], 10.0f * i, 0, 0, 0, 0);
  // The closing pair has no glyph. It gives the end position, 10 * 7 = 70, so that the buffer
  // holds one origin more than glyphs.
  buffer.AppendValuePair(10.0f * ids.size(), 0);
  buffer.AppendDefaultAdjustments(static_cast<std::int32_t>(ids.size()));
  buffer.AddHiddenGlyph(0x20, 5);
  buffer.SetMappingMode(1);
  TXK::FlatRun<TXK::ShadowStyles> styles;
  // The style run covers only the four glyphs of the range taken below, not the seven in the
  // buffer.
  styles.Append(TXK::ShadowStyles(), 4);

  GlyphStrike s(TXK::StrikeCursor(), {100, 50}, buffer, 2, 6, styles, TXK::PathTextLayout(), cursor, -12, 4, 3, true,
                false, 0);
  ASSERT_EQ(s.GlyphCount(), 4);
  // The range runs from glyph 2 up to but not including 6, so the strike's first glyph is the
  // buffer's third.
  EXPECT_EQ(s.Glyphs()[0], ids[2]);
  // The x of 100 less the 3 passed to the constructor.
  EXPECT_EQ(s.Transform().origin.x, 97);
  EXPECT_EQ(s.WorldReadyXOrigins().Length(), 5);
  // Origins are copied as they stand in the buffer and not moved to start at zero, so the first is
  // 10 * 2 = 20.
  EXPECT_EQ(s.WorldReadyXOrigins()[0], 20);
  EXPECT_EQ(s.WorldReadyLeftOffsets().Length(), 4);
  ASSERT_EQ(s.HiddenGlyphs().Length(), 1);
  // Hidden glyphs are renumbered to the strike: buffer index 5 less the range start 2 is 3.
  EXPECT_EQ(s.HiddenGlyphs()[0].glyphIndex, 3);
  ASSERT_EQ(s.GlyphAdjustmentsRun()->lengths.Length(), 1);
  // The buffer's default run covered seven glyphs and is cut down to the four in the range.
  EXPECT_EQ(s.GlyphAdjustmentsRun()->lengths[0], 4);
  ASSERT_EQ(s.Glyphs().Boundaries.Length(), 5);
  EXPECT_EQ(s.Bounds().left, s.Glyphs().Boundaries[0]);
  EXPECT_EQ(s.Bounds().right, s.Glyphs().Boundaries[4]);

  // The stored form as the writer gives it (ids, the world-ready arrays and
  // the default runs left out).
  std::string ids4, xs;
  for (std::int32_t i = 0; i < 4; ++i) ids4 += std::to_string(s.Glyphs()[i]) + " ";
  // std::to_string writes six decimals, so the values read back can differ slightly; the final
  // comparison allows 1e-4.
  for (std::int32_t i = 0; i < 5; ++i) xs += std::to_string(s.WorldReadyXOrigins()[i]) + " ";
  GlyphStrike read;
  Read(read, "/Glyphs [ " + ids4 +
                 "] /VisualBounds [ 0.0 0.0 0.0 0.0 ] /SelectionAscent -12.0 "
                 "/SelectionDescent 4.0 /KWValid true /KWGlyphraXOrigins [ " +
                 xs + "]");
  EXPECT_EQ(read.WorldReadyYOrigins().Length(), 5);
  read.SetTransform(s.Transform());  // the strike base's stored placement
  read.Realize(cursor, TXK::PathTextLayout(), 0);
  ASSERT_EQ(read.Glyphs().Boundaries.Length(), 5);
  for (std::int32_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(read.Glyphs().Boundaries[i], s.Glyphs().Boundaries[i], 1e-4) << i;
    EXPECT_NEAR(read.Glyphs().Origins[i].x, s.Glyphs().Origins[i].x, 1e-4) << i;
    EXPECT_NEAR(read.Glyphs().Origins[i].y, s.Glyphs().Origins[i].y, 1e-4) << i;
  }
}

// Records what an outline sink is given.
struct LogSink : TXK::PathSink {
  void Begin(const TXK::GlyphRunStyle&) override { log.push_back("begin"); }
  void BeginContour() override { log.push_back("["); }
  void MoveTo(const TXK::Point<Real>& p) override { Point("M", p); }
  void LineTo(const TXK::Point<Real>& p) override { Point("L", p); }
  void CurveTo(const TXK::Point<Real>& a, const TXK::Point<Real>& b, const TXK::Point<Real>& c) override {
    // One curve makes three log entries, of which only the first carries the letter, so a missing
    // or swapped control point still changes the log.
    Point("C", a);
    Point("", b);
    Point("", c);
  }
  void ClosePath() override { log.push_back("Z"); }
  void EndContour() override { log.push_back("]"); }
  void Point(const char* op, const TXK::Point<Real>& p) {
    // Coordinates are rounded to 64ths, so 1.5 is logged as 96. Differences too small to matter do
    // not make two outlines unequal.
    log.push_back(std::string(op) + std::to_string(std::lround(p.x * 64)) + "," +
                  std::to_string(std::lround(p.y * 64)));
  }
  std::vector<std::string> log;
};

// The outlines of a range go run by run to the font: a two-run strike
// gives the font's outlines of each run's part of the range.
TEST_F(GlyphStrikeDocument, OutlinesOfARangeRunByRun) {
  ASSERT_EQ(Zplg::Start(lookup_), 1);
  // Calls Stop however the test ends, including the early return of a failed fatal check. It is
  // declared after the check on Start, so Stop is not called if starting failed.
  struct Stop {
    ~Stop() { Zplg::Stop(); }
  } stop;
  GlyphStrike s;
  MakeWorldReady(s, u"abcd");
  TXK::FlatRun<TXK::ShadowStyles>& runs = *s.ShadowStylesRun();
  // The single run of 4 is shortened before the second is added, which keeps the total at the
  // glyph count.
  runs.lengths[0] = 2;
  runs.Append(TXK::ShadowStyles(), 2);
  s.Realize(cursor, TXK::PathTextLayout(), 0);

  struct Case {
    TXK::GlyphRange range;
    std::vector<std::pair<int, int>> pieces;  // the font's glyph ranges
  };
  // The runs meet at glyph 2, so a range across that point splits there. An end inside a glyph
  // takes the whole glyph: (2, 0.5) adds the piece from 2 to 3. An empty range gives no pieces.
  const Case cases[] = {
      {{{0, 0}, {4, 0}}, {{0, 2}, {2, 4}}},
      {{{1, 0}, {2, 0.5f}}, {{1, 2}, {2, 3}}},
      {{{3, 0}, {1, 0}}, {{1, 2}, {2, 3}}},  // given end first
      {{{2, 0}, {2, 0}}, {}},
  };
  for (const Case& c : cases) {
    LogSink visited;
    s.VisitGlyphRange(c.range, &visited, cursor, nullptr, false);
    LogSink expected;
    for (const auto& piece : c.pieces) {
      // Pieces that start before glyph 2 belong to the first run, the others to the second.
      TXK::StyleRunCursor style(cursor, &runs.data[piece.first < 2 ? 0 : 1]);
      TXK::GetGlyphOutlinesOf(*style.GetFont().Get(), s.Glyphs(), piece.first, piece.second, expected, style,
                              TXK::Array<Real>());
    }
    EXPECT_EQ(visited.log, expected.log) << c.range.start.index << "-" << c.range.end.index;
    if (!c.pieces.empty()) {
      // At least one contour must have been logged, as otherwise two empty outlines would pass for
      // equal.
      EXPECT_NE(std::find(visited.log.begin(), visited.log.end(), "["), visited.log.end());
    }
    EXPECT_EQ(std::count(visited.log.begin(), visited.log.end(), "begin"),
              static_cast<std::ptrdiff_t>(c.pieces.size()));
  }
}

// The strike is not realized first: the values come from its style runs through the cursor.
// Positive values lie below the line and negative ones above, hence the signs checked for
// underline and strikethrough.
TEST_F(GlyphStrikeDocument, AnnotationFromTheRunsMetrics) {
  GlyphStrike s;
  MakeWorldReady(s, u"ab");
  TXK::GlyphStrikeAnnotation plain, averaged;
  s.MakeAnnotation(plain, cursor, false);
  s.MakeAnnotation(averaged, cursor, true);
  EXPECT_GT(plain.topUnderline, 0);
  EXPECT_GT(plain.width, 0);
  EXPECT_LT(plain.strikethrough, 0);
  EXPECT_LE(plain.xHeightStrikethrough, 0);
  EXPECT_TRUE(plain.averagableUnderline);
  // Averaging may pull the lower underline up or leave it, but must not touch the upper one.
  EXPECT_LE(averaged.bottomUnderline, plain.bottomUnderline);
  EXPECT_EQ(averaged.topUnderline, plain.topUnderline);
}

// Records what a strike draws.
struct LogPort : TXK::GraphicsPort {
  void DrawGlyphs(const TXK::VirtualFont&, const TXK::GlyphGeometry& glyphs, TXK::StyleRunCursor&,
                  const TXK::GlyphDrawParams& params, const Rectangle<Real>&, const Rectangle<Real>&) override {
    std::string ids;
    for (std::int32_t i = 0; i < glyphs.Length(); ++i) ids += (i ? "," : "") + std::to_string(glyphs[i]);
    // Only the presence of a paint is logged, which is enough to tell the runs from the hidden
    // glyphs.
    log.push_back("glyphs " + ids + (params.paint.paint ? " paint" : ""));
  }
  void Begin() override { log.push_back("begin"); }
  // Three characters are kept, so 0.5, written by to_string as 0.500000, is logged as 0.5.
  void SetFillValue(Real v) override { log.push_back("fill value " + std::to_string(v).substr(0, 3)); }
  void NewPath() override { log.push_back("new"); }
  void MoveTo(const TXK::Point<Real>&) override { log.push_back("move"); }
  void LineTo(const TXK::Point<Real>&) override { log.push_back("line"); }
  void ClosePath() override { log.push_back("close"); }
  void Fill() override { log.push_back("fill"); }
  void End() override { log.push_back("end"); }
  std::vector<std::string> log;
};

// Text drawn no larger than the minimum size is greeked; above it the
// runs are drawn without the return glyph, and hidden glyphs follow
// without the caller's paint.
TEST_F(GlyphStrikeDocument, DrawingAndGreeking) {
  TXK::StyleRunCursor style(cursor, &none);
  const TXK::FontGroupInfo::Box box = style.GetFontMetrics().BoxA();
  // The longer side of the font's box, taken as its size. The loop divides by it to reach a chosen
  // drawn size, so it must not be zero.
  const Real em = std::max(std::fabs(box[1] - box[0]), std::fabs(box[3] - box[2]));
  ASSERT_GT(em, 0);
  using Log = std::vector<std::string>;
  // Greeked text is one filled four-cornered shape: a move, three lines and a close, with no glyph
  // calls at all.
  const Log greek{"begin", "fill value 0.5", "new", "move", "line", "line", "line", "close", "fill", "end"};
  struct Case {
    const char* name;
    Real above;  // the drawn size above the minimum size
    bool endsInCR;
    std::int32_t mainDir;
    bool always;
    bool showHidden;
    Log expected;
  };
  // Only its address is used, as a paint that is not null; LogPort does not look inside.
  int paintObject = 0;
  // Glyphs 1 to 4 are in two runs of two. The return glyph is the last, 4, when the main direction
  // is 0 and the first, 1, when it is 1, so the run that holds it is drawn one glyph shorter. A
  // drawn size equal to the minimum is already greeked.
  const Case cases[] = {
      {"at the minimum size", 0, false, 0, false, false, greek},
      {"0.01 above it", 0.01f, false, 0, false, false, {"glyphs 1,2 paint", "glyphs 3,4 paint"}},
      {"below, always drawn", -3, false, 0, true, false, {"glyphs 1,2 paint", "glyphs 3,4 paint"}},
      {"the return last", 1, true, 0, false, false, {"glyphs 1,2 paint", "glyphs 3 paint"}},
      {"the return first", 1, true, 1, false, false, {"glyphs 2 paint", "glyphs 3,4 paint"}},
      {"hidden glyphs", 1, false, 0, false, true, {"glyphs 1,2 paint", "glyphs 3,4 paint", "glyphs 5"}},
      {"no hidden glyphs when greeked", 0, false, 0, false, true, greek},
  };
  for (const Case& c : cases) {
    GlyphStrike s;
    MakeWorldReady(s, u"abcd");
    TXK::FlatRun<TXK::ShadowStyles>& runs = *s.ShadowStylesRun();
    runs.lengths[0] = 2;
    runs.Append(TXK::ShadowStyles(), 2);
    s.SetEndsInCR(c.endsInCR);
    s.SetMainDirection(c.mainDir);
    // Every row has a hidden glyph, so whether one is drawn depends only on showHidden and on the
    // size.
    s.HiddenGlyphs().Append(TXK::HiddenGlyphMark{1, 0x20});
    TXK::GlyphDrawParams params;
    params.paint.paint = reinterpret_cast<TXK::KuxContainer>(&paintObject);
    params.minimumSize = 12;
    // Makes the drawn size 12 plus the row's value: -3 gives 9, below the minimum, and 0.01 gives
    // 12.01, just over it.
    params.scale = (12 + c.above) / em;
    params.alwaysDrawGlyphs = c.always;
    params.showHidden = c.showHidden;
    LogPort port;
    bool decorated = false;
    // The call returns true for greeked text as well, so the port's log is what shows which way
    // was taken.
    EXPECT_TRUE(s.VisitGlyphs(&port, &params, cursor, nullptr, nullptr, {}, decorated, 0));
    Log expected = c.expected;
    // The hidden glyph is whatever the font maps the space to.
    if (c.showHidden && c.above > 0) {
      ASSERT_EQ(s.HiddenGlyphGeometry().Length(), 1) << c.name;
      expected.back() = "glyphs " + std::to_string(s.HiddenGlyphGeometry()[0]);
    }
    EXPECT_EQ(port.log, expected) << c.name;
    EXPECT_FALSE(decorated) << c.name;
  }
}

}  // namespace
