// The character side of the strikes between a frame and its segments: a
// group character strike counts the characters of its children, finds the
// child that holds a character offset and hands each character query to
// that child with the offset made local; the box-select and path-select
// groups add selection boxes and selection along a path the same way.
#pragma once

#include <cstdint>

#include "TXKCallbacks.h"
#include "TXKForest.h"
#include "TXKGroupGlyphStrike.h"
#include "TXKRange.h"

namespace TXK {

// A character index and its side: 1 the leading edge of that character,
// any other value the trailing edge of the character before it.
struct CharacterPosition {
  std::int32_t index = 0;
  std::int32_t side = 1;
};

// Characters [start, end) relative to the strike asked; the flag word goes
// along unchanged.
struct CharacterRange {
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::int32_t flag = 0;
};

// Where a character query ended: the glyph strike holding the character,
// the character leaf that answered and the character local to it.
struct CharacterLocation {
  ForestIterator glyph;
  ForestIterator strike;
  CharacterPosition position;
};

using StrikePoints = Array<Point<Real>>;
using StrikePolygons = Array<Array<Point<Real>>>;
// The baselines of visible characters: two points and a flag each.
using BaselineRanges = Array<InclusiveRange<Point<Real>>>;

// Slot order: destructor, then 1 to 11. The text position (a text-model
// iterator) travels with the queries and moves over the characters of the
// children passed by.
class MGroupCharacterStrike {
public:
  virtual ~MGroupCharacterStrike() {}
  virtual std::int32_t CharacterCount() const = 0;                                             // 1
  virtual CharacterPosition CharacterAt(const Point<Real>& point, ChildMatcher& matcher) = 0;  // 2
  // 3 and 4: the tree position, depth levels down, of the strike holding
  // the character at offset; place is where the strike asked sits.
  virtual ForestIterator StrikeAt(const StrikeCursor& place, std::int32_t offset, std::int32_t depth,
                                  std::int32_t& skipped) = 0;
  virtual ForestIterator StrikeAtDepth(const StrikeCursor& place, std::int32_t offset, std::int32_t depth,
                                       std::int32_t& skipped) = 0;
  // 5: the glyph strike holding a character.
  virtual ForestIterator LeafAt(const CharacterPosition& position) = 0;
  // 6: place is the tree position of the strike asked; atStart asks for
  // the first glyph strike.
  virtual CharacterLocation LocateCharacter(const CharacterPosition& position, TextModelIterator& text,
                                            const ForestIterator& place, bool atStart) = 0;
  // 7: draws every child the matcher accepts; answers the last drawn
  // child's answer (1 when none draws).
  virtual std::int32_t Draw(GraphicsPort* port, TextModelIterator& position, const GlyphDrawParams* params,
                            ChildMatcher& matcher) = 0;
  // 8: draws a range of characters.
  virtual void DrawRange(const CharacterRange& range, GraphicsPort* port, TextModelIterator& position,
                         const GlyphDrawParams* params, ChildMatcher& matcher) = 0;
  // 9: the glyph of a range of characters that one glyph holds.
  virtual void GlyphAtRange(GlyphInfo& out, ConstAutoResource<VirtualFont>& font, const CharacterRange& range,
                            TextModelIterator& position) = 0;
  // 10: the origin of the glyph at a character.
  virtual GlyphOriginValue GlyphValueAtCharacter(TextModelIterator& position, std::int32_t index) = 0;
  // 11: end-of-line points; true when any were appended.
  virtual bool AppendEndPoints(StrikePoints& points, ChildMatcher& matcher) = 0;
};

template <>
class MBoxSelectStrike<CharacterPosition> {
public:
  virtual ~MBoxSelectStrike() {}
  // True when a box was made.
  virtual bool BoxAt(SelectionBox& box, const CharacterPosition& position, TextModelIterator& iterator) = 0;
  virtual void AppendBoxes(SelectionBoxes& boxes, const CharacterRange& range, TextModelIterator& iterator) = 0;
};

// Selection that follows a frame's path.
class MPathSelectStrike {
public:
  virtual ~MPathSelectStrike() {}
  virtual bool PathCarets(StrikePoints& points, const CharacterPosition& position, ChildMatcher& matcher,
                          TextModelIterator& iterator) = 0;
  virtual void PathSelectionShapes(StrikePolygons& polygons, const CharacterRange& range, ChildMatcher& matcher,
                                   TextModelIterator& iterator) = 0;
  virtual void PathCaretShapes(StrikePolygons& polygons, const CharacterRange& range, ChildMatcher& matcher,
                               TextModelIterator& iterator) = 0;
};

// The character count of a strike, 0 for a strike without characters.
std::int32_t CharacterCountOf(const VirtualStrike* strike);

// Walks the children of a group over a character range, with the range
// made relative to the current child; the text position, when it has a
// model, moves on over every child passed.
class CharacterRangeWalker {
public:
  CharacterRangeWalker(StrikeList& children, const CharacterRange& range, TextModelIterator* text);
  bool More() const { return node_ != list_->Sentinel() && range_.end > 0; }
  StrikeList::NodeBase* Node() const { return node_; }
  VirtualStrike* Child() const { return StrikeList::Value(node_).Get(); }
  CharacterRange Part() const;
  void Advance();

private:
  StrikeList* list_;
  StrikeList::NodeBase* node_;
  CharacterRange range_;
  TextModelIterator* text_;
};

// Where FindChild stopped: the node (the list's sentinel when no child
// holds the offset), the offset local to it and the characters before it.
struct CharacterChildHit {
  StrikeList::NodeBase* node = nullptr;
  std::int32_t offset = 0;
  std::int32_t skipped = 0;
};

class GroupCharacterStrike : public GroupStrike, public MGroupCharacterStrike {
public:
  GroupCharacterStrike() = default;
  GroupCharacterStrike(StrikeCursor parentCursor, const TransformInParent& transform, const Rectangle<Real>& bounds,
                       std::int32_t procession);
  GroupCharacterStrike(const GroupCharacterStrike& other) = default;
  ~GroupCharacterStrike() override {}

  // A strike read from a stream counts again.
  void AfterStream() override;
  // Slot 24.
  virtual void AppendBaselines(BaselineRanges& ranges, ChildMatcher& matcher, const TextModelIterator& iterator);

  // Clears the count here and up the chain of group character parents.
  void InvalidateCharacterCount();
  // Without pastLast the last child takes any offset beyond it.
  CharacterChildHit FindChild(std::int32_t offset, std::int32_t skipped, bool pastLast, ChildMatcher& matcher);
  using GroupStrike::FindChild;

  std::int32_t CharacterCount() const override;
  CharacterPosition CharacterAt(const Point<Real>& point, ChildMatcher& matcher) override;
  ForestIterator StrikeAt(const StrikeCursor& place, std::int32_t offset, std::int32_t depth,
                          std::int32_t& skipped) override;
  ForestIterator StrikeAtDepth(const StrikeCursor& place, std::int32_t offset, std::int32_t depth,
                               std::int32_t& skipped) override;
  ForestIterator LeafAt(const CharacterPosition& position) override;
  CharacterLocation LocateCharacter(const CharacterPosition& position, TextModelIterator& text,
                                    const ForestIterator& place, bool atStart) override;
  std::int32_t Draw(GraphicsPort* port, TextModelIterator& position, const GlyphDrawParams* params,
                    ChildMatcher& matcher) override;
  void DrawRange(const CharacterRange& range, GraphicsPort* port, TextModelIterator& position,
                 const GlyphDrawParams* params, ChildMatcher& matcher) override;
  void GlyphAtRange(GlyphInfo& out, ConstAutoResource<VirtualFont>& font, const CharacterRange& range,
                    TextModelIterator& position) override;
  GlyphOriginValue GlyphValueAtCharacter(TextModelIterator& position, std::int32_t index) override;
  bool AppendEndPoints(StrikePoints& points, ChildMatcher& matcher) override;

protected:
  mutable std::int32_t characterCount_ = 0;
  mutable bool characterCountValid_ = false;
};

class BoxSelectGroupCharacterStrike : public GroupCharacterStrike, public MBoxSelectStrike<CharacterPosition> {
public:
  BoxSelectGroupCharacterStrike() = default;
  BoxSelectGroupCharacterStrike(StrikeCursor parentCursor, const TransformInParent& transform,
                                const Rectangle<Real>& bounds, std::int32_t procession);
  BoxSelectGroupCharacterStrike(const BoxSelectGroupCharacterStrike& other) = default;
  ~BoxSelectGroupCharacterStrike() override {}

  const char* Tag(std::int32_t version) const override { return kBoxSelectGroupCharacterStrikeTag.For(version); }
  AutoPtr<VirtualStrike> Clone() const override;

  bool BoxAt(SelectionBox& box, const CharacterPosition& position, TextModelIterator& iterator) override;
  void AppendBoxes(SelectionBoxes& boxes, const CharacterRange& range, TextModelIterator& iterator) override;
};

class PathSelectGroupCharacterStrike : public GroupCharacterStrike, public MPathSelectStrike {
public:
  PathSelectGroupCharacterStrike() = default;
  PathSelectGroupCharacterStrike(StrikeCursor parentCursor, const TransformInParent& transform,
                                 const Rectangle<Real>& bounds, std::int32_t procession);
  PathSelectGroupCharacterStrike(const PathSelectGroupCharacterStrike& other) = default;
  ~PathSelectGroupCharacterStrike() override {}

  const char* Tag(std::int32_t version) const override { return kPathSelectGroupCharacterStrikeTag.For(version); }
  AutoPtr<VirtualStrike> Clone() const override;

  bool PathCarets(StrikePoints& points, const CharacterPosition& position, ChildMatcher& matcher,
                  TextModelIterator& iterator) override;
  void PathSelectionShapes(StrikePolygons& polygons, const CharacterRange& range, ChildMatcher& matcher,
                           TextModelIterator& iterator) override;
  void PathCaretShapes(StrikePolygons& polygons, const CharacterRange& range, ChildMatcher& matcher,
                       TextModelIterator& iterator) override;
};

}  // namespace TXK
