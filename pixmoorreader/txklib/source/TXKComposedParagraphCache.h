// The composed paragraphs a rendered text keeps so that a paragraph whose
// text and cell measure did not change takes its earlier lines again
// instead of running the composer: the cache list, the placing of cached
// lines into cells and the re-placing of their line strikes.
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKComposerCell.h"
#include "TXKLineStrike.h"
#include "TXKTypes.h"

namespace TXK {

class TextModelIterator;

// A paragraph's text range and the measure of the cell it was composed
// for; measures within 0.005 match.
struct ComposedParagraphKey {
  std::int32_t start = 0;
  std::int32_t end = 0;
  Real measure = 0;
};

class ComposedParagraphNode : public TXKAlloc::Object {
public:
  ComposedParagraphNode() = default;
  ComposedParagraphNode(const ComposedParagraphNode&) = delete;
  ComposedParagraphNode& operator=(const ComposedParagraphNode&) = delete;
  // Frees the rest of the list first, one node after another, so a long
  // list does not recurse.
  ~ComposedParagraphNode();

  Array<AutoPtr<LineStrike>> lines{0, 8};
  // The composition's four values; the third is where the paragraph
  // started, the origin its line offsets share.
  Real placement[4] = {0, 0, 0, 0};
  Array<Real> lineOffsets{0, 8};
  Array<Point<Real>> lineOrigins{0, 8};
  ComposedParagraphKey key;
  AutoPtr<ComposedParagraphNode> next;
};

// The cache list, newest paragraph first.
class ComposedParagraphCache {
public:
  // The first node of the key's range whose measure is within 0.005.
  bool Find(const ComposedParagraphKey& key, AutoPtr<ComposedParagraphNode>& out) const;
  // A node for the lines (their offsets and origins read from them) at
  // the head of the list.
  void Add(const ComposedParagraphKey& key, const Real placement[4], const Array<AutoPtr<LineStrike>>& lines);
  // After a change [start, end) (forced or not) that shifts later text by
  // difference: nodes the change touches go, later ones move.
  void Adjust(std::int32_t start, std::int32_t end, bool forced, std::int32_t difference);
  void Clear() { head_ = AutoPtr<ComposedParagraphNode>(); }
  const AutoPtr<ComposedParagraphNode>& Head() const { return head_; }
  std::int32_t Count() const;

private:
  AutoPtr<ComposedParagraphNode> head_;
};

// Where cached lines start: a cell list, the cell's index in it and the
// position along the cell's block direction.
struct CachedLinesStart {
  const Array<const ComposerCell*>* cells = nullptr;
  std::int32_t cellIndex = 0;
  Real position = 0;
};

// Lays the node's lines into the cells from the start, keeping their
// distances and moving to the next cell's first baseline when one does not
// fit. The outputs hold the lines placed so far; true when a line fits in
// no remaining cell.
bool PlaceCachedLines(const ComposedParagraphNode& node, const CachedLinesStart& start,
                      Array<AutoPtr<LineStrike>>& lines, Array<Real>& positions, Array<const ComposerCell*>& cells);

// Puts a cached line back into the strike tree at its stored origin with
// its value; the line strike's new origin is read from it afterwards.
class MCachedLinePlacement {
public:
  virtual ~MCachedLinePlacement() {}
  virtual void PlaceLine(LineStrike& line, std::int32_t value, const Point<Real>& origin,
                         TextModelIterator& iterator) = 0;
};

// Re-places the node's lines, one per value, until one lands where it was
// (unless forced); a moved line's stored origin takes its new one. True
// when a line was found in place and the call was not forced.
bool ReplaceCachedLines(ComposedParagraphNode& node, const Array<std::int32_t>& values, TextModelIterator& iterator,
                        bool force, MCachedLinePlacement& placement);

}  // namespace TXK
