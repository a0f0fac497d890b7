// The glyph interfaces that glyph strikes and their groups answer, and the
// group glyph strike, which numbers the glyphs of its children
// consecutively in child order and answers every glyph query by handing it
// to the child that holds the glyph.
#pragma once

#include <cstdint>

#include "TXKForest.h"
#include "TXKGlyphStrikeAnnotation.h"
#include "TXKGroupStrike.h"
#include "TXKSelectionBox.h"
#include "TXKValueTypes.h"

namespace TXK {

class TextModelIterator;
class InputOutputMapping;
class PathTextLayout;
class GraphicsPort;
class PathSink;
class VirtualFont;
struct GlyphDrawParams;
template <class T>
class ConstAutoResource;

// A range of glyph positions, start to end.
struct GlyphRange {
  GlyphPosition start;
  GlyphPosition end;
};

// The answer to a query for one glyph: whether the glyph exists and its id.
struct GlyphInfo {
  bool valid = false;
  unsigned short glyph = 0;
};

// The answer to the value query for one glyph: whether it exists and its
// origin.
struct GlyphOriginValue {
  bool valid = false;
  Point<Real> origin{};
};

// Slot order: destructor, then 1 to 8. The text position travels with the
// queries that need the glyphs realized; path layout, character mapping,
// output and draw parameters may be absent.
class MGlyphStrike {
public:
  virtual ~MGlyphStrike() {}
  virtual std::int32_t GlyphCount() const = 0;  // 1
  // Slot 2: no class gives it a body of its own.
  virtual bool AnswersSlot2() const { return false; }
  // Slot 3: the glyph under a point of the strike's coordinates.
  virtual GlyphPosition GlyphPositionAt(const Point<Real>& point) = 0;
  // Slot 4: draws; glyphOffset is the number of the strike's first glyph
  // in the caller's character mapping. False stops a group's walk.
  virtual bool VisitGlyphs(GraphicsPort* output, const GlyphDrawParams* params, TextModelIterator& cursor,
                           const InputOutputMapping* characterMapping, const PathTextLayout* pathLayout,
                           const Rectangle<Real>& clipRect, bool& hasDecorations, std::int32_t glyphOffset) = 0;
  // Slot 5: hands the outlines of a range of glyphs to the target.
  virtual void VisitGlyphRange(const GlyphRange& range, PathSink* target, TextModelIterator& cursor,
                               const PathTextLayout* pathLayout, bool withHiddenGlyphs) = 0;
  // Slot 6: the glyph id at an index and the font of the strike.
  virtual void GlyphAt(GlyphInfo& out, ConstAutoResource<VirtualFont>& font, std::int32_t index,
                       TextModelIterator& cursor) = 0;
  // Slot 7: the origin of the glyph at an index.
  virtual GlyphOriginValue GlyphValueAt(std::int32_t index) = 0;
  // Slot 8: the underline and strike-through annotation.
  virtual void Annotation(GlyphStrikeAnnotation& out, TextModelIterator& cursor, bool averageBottom) = 0;
};

// Selection by positions of one kind: slot 1 the caret box at a position,
// slot 2 the boxes of a range.
template <class Position>
class MBoxSelectStrike;

template <>
class MBoxSelectStrike<GlyphPosition> {
public:
  virtual ~MBoxSelectStrike() {}
  virtual bool BoxAt(SelectionBox& box, const GlyphPosition& position, TextModelIterator& cursor) = 0;
  virtual void AppendBoxes(SelectionBoxes& boxes, const GlyphPosition& start, const GlyphPosition& end,
                           TextModelIterator& cursor) = 0;
};

// A handle to another interface of the same object: a run-time type check;
// the handle shares the counter, and an object without the interface gives
// the empty handle.
template <class T, class U>
AutoPtr<T> AutoPtrCast(const AutoPtr<U>& handle) {
  return AutoPtr<T>::DynamicCastFrom(handle);
}

// The glyph count of a strike, 0 for a strike without glyphs.
std::int32_t GlyphCountOf(const VirtualStrike* strike);

// Walks the children of a group over a glyph range, with the range made
// relative to the current child.
class GlyphRangeCursor {
public:
  GlyphRangeCursor(StrikeList& children, const GlyphRange& range);
  bool IsValid() const { return node_ != list_->Sentinel() && range_.end.index >= 0; }
  StrikeList::NodeBase* Node() const { return node_; }
  // The current child's glyph interface (null for a child without one).
  MGlyphStrike* Child() const;
  // The range, its end cut to the current child's last glyph.
  GlyphRange Part() const;
  void Advance();

private:
  void Step();

  StrikeList* list_;
  StrikeList::NodeBase* node_;
  GlyphRange range_;
};

class GroupGlyphStrike : public GroupStrike, public MGlyphStrike, public MBoxSelectStrike<GlyphPosition> {
public:
  GroupGlyphStrike() = default;
  GroupGlyphStrike(StrikeCursor parentCursor, const TransformInParent& transform, const Rectangle<Real>& bounds,
                   std::int32_t procession = 0);
  GroupGlyphStrike(const GroupGlyphStrike& other) = default;
  ~GroupGlyphStrike() override {}

  // The group, then "Annotation" against the default annotation.
  void Stream(TXK::Stream& stream) override;
  const char* Tag(std::int32_t version) const override { return kGroupGlyphStrikeTag.For(version); }
  AutoPtr<VirtualStrike> Clone() const override;
  // Slot 24: the leaf strike holding a glyph, the end of the child list
  // past the last glyph.
  virtual ForestIterator FindGlyphStrike(std::int32_t index);

  std::int32_t GlyphCount() const override;
  GlyphPosition GlyphPositionAt(const Point<Real>& point) override;
  bool VisitGlyphs(GraphicsPort* output, const GlyphDrawParams* params, TextModelIterator& cursor,
                   const InputOutputMapping* characterMapping, const PathTextLayout* pathLayout,
                   const Rectangle<Real>& clipRect, bool& hasDecorations, std::int32_t glyphOffset) override;
  void VisitGlyphRange(const GlyphRange& range, PathSink* target, TextModelIterator& cursor,
                       const PathTextLayout* pathLayout, bool withHiddenGlyphs) override;
  void GlyphAt(GlyphInfo& out, ConstAutoResource<VirtualFont>& font, std::int32_t index,
               TextModelIterator& cursor) override;
  GlyphOriginValue GlyphValueAt(std::int32_t index) override;
  void Annotation(GlyphStrikeAnnotation& out, TextModelIterator& cursor, bool averageBottom) override;

  bool BoxAt(SelectionBox& box, const GlyphPosition& position, TextModelIterator& cursor) override;
  void AppendBoxes(SelectionBoxes& boxes, const GlyphPosition& start, const GlyphPosition& end,
                   TextModelIterator& cursor) override;

  void SetAnnotation(const GlyphStrikeAnnotation& annotation) { annotation_ = annotation; }
  const GlyphStrikeAnnotation& GetAnnotation() const { return annotation_; }

protected:
  GlyphStrikeAnnotation annotation_;
};

}  // namespace TXK
