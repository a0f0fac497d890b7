// Test strike kinds for the glyph and character group tests: a glyph leaf
// with a glyph count that logs every glyph query it is asked, helpers to
// build groups of them, and a frame strike to hang segments under.
#pragma once

#include <string>
#include <vector>

#include "TXKGroupGlyphStrike.h"
#include "TXKGroupStrike.h"
#include "TXKSegmentStrike.h"
#include "TXKStream.h"

namespace txktest {

// Turns a position into the text the logs are compared by. An index of 3 with fraction 0.5 gives
// "(3,0.5)", and with fraction 0 it gives "(3,0)".
inline std::string Pos(const TXK::GlyphPosition& p) {
  std::string f = std::to_string(p.fraction);
  // std::to_string writes six decimals, so 0.5 arrives as "0.500000" and is cut back to "0.5". A
  // zero becomes "0." here and loses its point on the next line.
  f.erase(f.find_last_not_of('0') + 1);
  if (!f.empty() && f.back() == '.') f.pop_back();
  return "(" + std::to_string(p.index) + "," + f + ")";
}

// What both logging leaves share: a name, a count streamed under "Count",
// bounds from the placement, cloning as the leaf's own class and the log.
template <class Leaf>
class LoggingTestLeaf : public TXK::VirtualStrike {
public:
  LoggingTestLeaf() = default;
  // The log is borrowed: the vector has to outlive the leaf and its clones, which copy the pointer
  // and write to the same log under the same name.
  LoggingTestLeaf(std::string name, std::int32_t count, std::vector<std::string>* log)
      : name(std::move(name)), count(count), log(log) {}

  // Only the count is added to the base's data. The name and the log pointer are not streamed, so
  // a leaf built by the factory has an empty name and logs nothing until a test sets them.
  void Stream(TXK::Stream& stream) override {
    TXK::VirtualStrike::Stream(stream);
    stream.StreamInteger(&count, TXK::StreamKey{"Count", 10, 2});
  }
  // Edges count as part of the bounds: with a right edge at 10, a query whose left is 10 still
  // intersects, since the comparisons are strict.
  bool Intersects(TXK::Real top, TXK::Real bottom, TXK::Real left, TXK::Real right) const override {
    const TXK::Rectangle<TXK::Real> b = BoundsInParent();
    return !(right < b.left || left > b.right || bottom < b.top || top > b.bottom);
  }
  void AppendBounds(TXK::StrikeRectangles& rectangles, std::int32_t) const override {
    rectangles.Append(BoundsInParent());
  }
  // Copies through Leaf's copy constructor, so the fields a leaf adds are kept. A class derived
  // further from a leaf has to override this again, or its clone is cut down to the Leaf named
  // here.
  TXK::AutoPtr<TXK::VirtualStrike> Clone() const override {
    return TXK::AutoPtr<TXK::VirtualStrike>(new Leaf(static_cast<const Leaf&>(*this)));
  }

  // With no log set the query is still answered, just not recorded.
  void Log(const std::string& what) {
    if (log) log->push_back(name + ": " + what);
  }

  std::string name;
  std::int32_t count = 0;
  std::vector<std::string>* log = nullptr;
};

// A leaf with a name and a glyph count; its origins are (10 i, 0) for
// glyph i, its glyph ids 100 + i.
class TestGlyphLeaf : public LoggingTestLeaf<TestGlyphLeaf>,
                      public TXK::MGlyphStrike,
                      public TXK::MBoxSelectStrike<TXK::GlyphPosition> {
public:
  using LoggingTestLeaf::LoggingTestLeaf;

  // Both spellings returned here are the ones RegisterGlyphLeaf registers, so the two have to
  // change together.
  const char* Tag(std::int32_t version) const override { return version > 2 ? "TGL" : "TestGlyphLeaf"; }
  void Accept(TXK::VirtualStrikeOutlinePlayer& player) override { player.VisitGlyph(*this, 2); }

  std::int32_t GlyphCount() const override { return count; }
  // Ten units a glyph, with the fraction fixed at one half: x = 37 gives index 3 and 0.5. The
  // index is not clamped to the count, and the cast truncates toward zero, so x = -5 gives index
  // 0.
  TXK::GlyphPosition GlyphPositionAt(const TXK::Point<TXK::Real>& point) override {
    Log("at " + std::to_string(static_cast<int>(point.x)) + "," + std::to_string(static_cast<int>(point.y)));
    return TXK::GlyphPosition{static_cast<std::int32_t>(point.x) / 10, 0.5f};
  }
  bool VisitGlyphs(TXK::GraphicsPort*, const TXK::GlyphDrawParams*, TXK::TextModelIterator&,
                   const TXK::InputOutputMapping*, const TXK::PathTextLayout*, const TXK::Rectangle<TXK::Real>&,
                   bool& hasDecorations, std::int32_t glyphOffset) override {
    Log("draw " + std::to_string(glyphOffset));
    // The flag is raised but not cleared, so an undecorated leaf keeps what an earlier one
    // reported.
    hasDecorations = hasDecorations || decorated;
    return drawAnswer;
  }
  void VisitGlyphRange(const TXK::GlyphRange& range, TXK::PathSink*, TXK::TextModelIterator&,
                       const TXK::PathTextLayout*, bool) override {
    Log("range " + Pos(range.start) + "-" + Pos(range.end));
  }
  // Answers for whatever index it is asked, without checking it against the count. Index 2 gives
  // glyph id 102.
  void GlyphAt(TXK::GlyphInfo& out, TXK::ConstAutoResource<TXK::VirtualFont>&, std::int32_t index,
               TXK::TextModelIterator&) override {
    Log("glyph " + std::to_string(index));
    out = TXK::GlyphInfo{true, static_cast<unsigned short>(100 + index)};
  }
  // The origin is in the leaf's own space, with no placement added: index 3 gives (30, 0). An
  // index equal to the count is answered too, giving the end of the run.
  TXK::GlyphOriginValue GlyphValueAt(std::int32_t index) override {
    Log("value " + std::to_string(index));
    return TXK::GlyphOriginValue{true, {10.0f * index, 0}};
  }
  void Annotation(TXK::GlyphStrikeAnnotation& out, TXK::TextModelIterator&, bool) override {
    out = TXK::GlyphStrikeAnnotation();
  }
  // Sets the glyph count and leaves the rest of the box as the caller passed it.
  bool BoxAt(TXK::SelectionBox& box, const TXK::GlyphPosition& position, TXK::TextModelIterator&) override {
    Log("box " + Pos(position));
    box.glyphCount = 1;
    return true;
  }
  // Adds exactly one default box a call, even when start equals end. CaretLeaf relies on this to
  // find the box it fills in.
  void AppendBoxes(TXK::SelectionBoxes& boxes, const TXK::GlyphPosition& start, const TXK::GlyphPosition& end,
                   TXK::TextModelIterator&) override {
    Log("boxes " + Pos(start) + "-" + Pos(end));
    boxes.Append(TXK::SelectionBox());
  }

  // What VisitGlyphs returns; a test clears it to see how a group treats a leaf that answers
  // false.
  bool drawAnswer = true;
  bool decorated = false;
};

// Appends a child to a group's list and returns it.
template <class S>
S* AddChild(TXK::GroupStrike& group, S* child) {
  // The list holds the child through an AutoPtr, so the returned pointer is for setting up and
  // inspecting the leaf under its own type, not for deleting it.
  group.Children().Append(TXK::AutoPtr<TXK::VirtualStrike>(child));
  return child;
}

// Has to run before a stream holding this leaf is read, so that either tag spelling finds the
// factory.
inline void RegisterGlyphLeaf() {
  TXK::StrikeFactory::AddKind({"TGL", "TestGlyphLeaf"},
                              [] { return TXK::AutoPtr<TXK::VirtualStrike>(new TestGlyphLeaf()); });
}

}  // namespace txktest

#include "TXKGroupCharacterStrike.h"
#include "TXKTextModel.h"

namespace txktest {

// Asks for the position only when the iterator has a model. At position 12 it gives "@12", and
// without a model "@-".
inline std::string TextAt(const TXK::TextModelIterator& it) {
  return it.GetModel() ? "@" + std::to_string(it.Position()) : "@-";
}

// A character leaf with a name and a character count that logs every
// character query with the local values and the text position it gets.
class TestCharacterLeaf : public LoggingTestLeaf<TestCharacterLeaf>,
                          public TXK::MGroupCharacterStrike,
                          public TXK::MBoxSelectStrike<TXK::CharacterPosition>,
                          public TXK::MPathSelectStrike {
public:
  using LoggingTestLeaf::LoggingTestLeaf;

  const char* Tag(std::int32_t version) const override { return version > 2 ? "TCL" : "TestCharacterLeaf"; }
  void Accept(TXK::VirtualStrikeOutlinePlayer& player) override { player.VisitSegment(*this, 0); }

  std::int32_t CharacterCount() const override { return count; }
  // Ten units a character as in the glyph leaf, but only x is logged and the second member is
  // always -1.
  TXK::CharacterPosition CharacterAt(const TXK::Point<TXK::Real>& point, TXK::ChildMatcher&) override {
    Log("at " + std::to_string(static_cast<int>(point.x)));
    return TXK::CharacterPosition{static_cast<std::int32_t>(point.x) / 10, -1};
  }
  // Finds nothing and leaves the last argument as the caller set it. Unlike the other queries,
  // this one and StrikeAtDepth leave no log entry.
  TXK::ForestIterator StrikeAt(const TXK::StrikeCursor&, std::int32_t, std::int32_t, std::int32_t&) override {
    return {};
  }
  TXK::ForestIterator StrikeAtDepth(const TXK::StrikeCursor&, std::int32_t, std::int32_t, std::int32_t&) override {
    return {};
  }
  TXK::ForestIterator LeafAt(const TXK::CharacterPosition& position) override {
    Log("leaf " + std::to_string(position.index));
    return {};
  }
  // Hands the given place and position straight back, so a test can see what a group passed down.
  // A typical entry is "locate 3@12 start".
  TXK::CharacterLocation LocateCharacter(const TXK::CharacterPosition& position, TXK::TextModelIterator& text,
                                         const TXK::ForestIterator& place, bool atStart) override {
    Log("locate " + std::to_string(position.index) + TextAt(text) + (atStart ? " start" : ""));
    TXK::CharacterLocation location;
    location.strike = place;
    location.position = position;
    return location;
  }
  std::int32_t Draw(TXK::GraphicsPort*, TXK::TextModelIterator& position, const TXK::GlyphDrawParams*,
                    TXK::ChildMatcher&) override {
    // Logged before the iterator moves, so the entry shows where the leaf's text starts. With a
    // count of 5 entered at 10, it logs "draw@10" and leaves the iterator at 15 for whoever uses
    // it next.
    Log("draw" + TextAt(position));
    position.Advance(count);
    return drawAnswer;
  }
  // Leaves the iterator where it was, unlike Draw. The range in the entry, as in "draw (1,4)@10",
  // tells the two calls apart.
  void DrawRange(const TXK::CharacterRange& range, TXK::GraphicsPort*, TXK::TextModelIterator& position,
                 const TXK::GlyphDrawParams*, TXK::ChildMatcher&) override {
    Log("draw " + Range(range) + TextAt(position));
  }
  void GlyphAtRange(TXK::GlyphInfo& out, TXK::ConstAutoResource<TXK::VirtualFont>&, const TXK::CharacterRange& range,
                    TXK::TextModelIterator&) override {
    Log("glyph " + Range(range));
    out.valid = true;
  }
  // Here x is the index itself, not ten times it as in the glyph leaf: index 3 gives (3, 0).
  TXK::GlyphOriginValue GlyphValueAtCharacter(TXK::TextModelIterator& position, std::int32_t index) override {
    Log("value " + std::to_string(index) + TextAt(position));
    return TXK::GlyphOriginValue{true, {static_cast<TXK::Real>(index), 0}};
  }
  // The query is logged whether or not a point is added, and the answer always agrees with whether
  // one was.
  bool AppendEndPoints(TXK::StrikePoints& points, TXK::ChildMatcher&) override {
    Log("end points");
    if (endPoint) points.Append(TXK::Point<TXK::Real>{1, 1});
    return endPoint;
  }
  bool BoxAt(TXK::SelectionBox&, const TXK::CharacterPosition& position, TXK::TextModelIterator& iterator) override {
    Log("box " + std::to_string(position.index) + TextAt(iterator));
    return true;
  }
  void AppendBoxes(TXK::SelectionBoxes& boxes, const TXK::CharacterRange& range,
                   TXK::TextModelIterator& iterator) override {
    Log("boxes " + Range(range) + TextAt(iterator));
    boxes.Append(TXK::SelectionBox());
  }
  // Answers true without adding a point; the log entry is what a test checks.
  bool PathCarets(TXK::StrikePoints&, const TXK::CharacterPosition& position, TXK::ChildMatcher&,
                  TXK::TextModelIterator& iterator) override {
    Log("carets " + std::to_string(position.index) + TextAt(iterator));
    return true;
  }
  void PathSelectionShapes(TXK::StrikePolygons&, const TXK::CharacterRange& range, TXK::ChildMatcher&,
                           TXK::TextModelIterator& iterator) override {
    Log("shapes " + Range(range) + TextAt(iterator));
  }
  void PathCaretShapes(TXK::StrikePolygons&, const TXK::CharacterRange& range, TXK::ChildMatcher&,
                       TXK::TextModelIterator& iterator) override {
    Log("caret shapes " + Range(range) + TextAt(iterator));
  }

  static std::string Range(const TXK::CharacterRange& r) {
    return "(" + std::to_string(r.start) + "," + std::to_string(r.end) + ")";
  }

  // An integer here, where the glyph leaf's answer is a bool; Draw returns it unchanged.
  std::int32_t drawAnswer = 1;
  bool endPoint = false;
};

inline void RegisterCharacterLeaf() {
  TXK::StrikeFactory::AddKind({"TCL", "TestCharacterLeaf"},
                              [] { return TXK::AutoPtr<TXK::VirtualStrike>(new TestCharacterLeaf()); });
}

// Refuses the children with the given names.
class RefuseNamed : public TXK::ChildMatcher {
public:
  explicit RefuseNamed(std::vector<std::string> names) : names_(std::move(names)) {}
  bool Matches(const TXK::AutoPtr<TXK::VirtualStrike>& child) override {
    const auto* leaf = dynamic_cast<const TestCharacterLeaf*>(child.Get());
    // A child of another class, or a null one, makes the cast null and is accepted. Names are
    // compared exactly, and leaves sharing a listed name are all refused.
    if (!leaf) return true;
    for (const std::string& n : names_)
      if (n == leaf->name) return false;
    return true;
  }

private:
  std::vector<std::string> names_;
};

}  // namespace txktest

namespace txktest {

// A glyph leaf 10 units a glyph whose caret and selection boxes carry the
// leaf's own placement up to the root, as a real glyph strike's do.
class CaretLeaf : public TestGlyphLeaf {
public:
  CaretLeaf(std::string name, std::int32_t count, std::vector<std::string>* log)
      : TestGlyphLeaf(std::move(name), count, log) {}
  bool BoxAt(TXK::SelectionBox& box, const TXK::GlyphPosition& position, TXK::TextModelIterator& it) override {
    // The base call logs the query and sets the glyph count; the lines after it add the geometry.
    TestGlyphLeaf::BoxAt(box, position, it);
    // A caret has no width, so both ends are the same: index 3 with fraction 0.5 gives 35.
    box.startX = box.endX = 10.0f * (static_cast<TXK::Real>(position.index) + position.fraction);
    box.matrix = LocalToRootMatrix();
    return true;
  }
  void AppendBoxes(TXK::SelectionBoxes& boxes, const TXK::GlyphPosition& start, const TXK::GlyphPosition& end,
                   TXK::TextModelIterator& it) override {
    TestGlyphLeaf::AppendBoxes(boxes, start, end, it);
    // The base call has just appended its box, so the last one is this leaf's. Boxes from earlier
    // leaves stay untouched. From (1,0) to (3,0.5) it runs from 10 to 35.
    TXK::SelectionBox& box = boxes[boxes.Length() - 1];
    box.startX = 10.0f * (static_cast<TXK::Real>(start.index) + start.fraction);
    box.endX = 10.0f * (static_cast<TXK::Real>(end.index) + end.fraction);
    box.matrix = LocalToRootMatrix();
  }
  // The inherited Clone would build a TestGlyphLeaf and lose the box geometry above.
  TXK::AutoPtr<TXK::VirtualStrike> Clone() const override {
    return TXK::AutoPtr<TXK::VirtualStrike>(new CaretLeaf(*this));
  }
};

// Stands for the frame strike four levels above a segment.
class TestFrameStrike : public TXK::GroupStrike, public TXK::MFrameStrikeModel {
public:
  const char* Tag(std::int32_t version) const override { return version > 2 ? "TF" : "TestFrame"; }
  TXK::AutoPtr<TXK::VirtualStrike> Clone() const override {
    return TXK::AutoPtr<TXK::VirtualStrike>(new TestFrameStrike(*this));
  }
  const TXK::TextFrame* GetTextFrame() const override { return frame; }
  // Borrowed and null until a test sets it; a clone points at the same frame.
  const TXK::TextFrame* frame = nullptr;
};

}  // namespace txktest
