/*
 * Keeps a singly linked list of composed paragraphs and puts their lines back into cells or into
 * the strike tree without composing again. Add stores the line strikes with their baselines and
 * origins as they stand, Find matches a text range and measure, and Adjust keeps the ranges in
 * step with text edits. PlaceCachedLines works out new positions from the stored baselines, while
 * ReplaceCachedLines moves the strikes themselves and updates the stored origins.
 */
#include "TXKComposedParagraphCache.h"

#include <algorithm>

#include "TXKMatrix.h"
#include "TXKTextModel.h"

namespace TXK {

ComposedParagraphNode::~ComposedParagraphNode() {
  AutoPtr<ComposedParagraphNode> rest = next;
  next = AutoPtr<ComposedParagraphNode>();
  while (rest.Get()) {
    AutoPtr<ComposedParagraphNode> after = rest->next;
    // Cutting the link before rest moves on leaves the node with an empty next when it is
    // released, so its own destructor has nothing to walk.
    rest->next = AutoPtr<ComposedParagraphNode>();
    rest = after;
  }
}

bool ComposedParagraphCache::Find(const ComposedParagraphKey& key, AutoPtr<ComposedParagraphNode>& out) const {
  for (const AutoPtr<ComposedParagraphNode>* h = &head_; h->Get(); h = &(*h)->next) {
    const ComposedParagraphKey& k = (*h)->key;
    if (k.start == key.start && k.end == key.end && RealsClose(k.measure, key.measure)) {
      out = *h;
      return true;
    }
  }
  out = AutoPtr<ComposedParagraphNode>();
  return false;
}

void ComposedParagraphCache::Add(const ComposedParagraphKey& key, const Real placement[4],
                                 const Array<AutoPtr<LineStrike>>& lines) {
  AutoPtr<ComposedParagraphNode> node(new ComposedParagraphNode());
  for (std::int32_t i = 0; i < lines.Length(); ++i) {
    node->lineOffsets.Append(lines[i]->Baseline());
    node->lineOrigins.Append(lines[i]->Transform().origin);
    node->lines.Append(lines[i]);
  }
  for (std::int32_t i = 0; i < 4; ++i) node->placement[i] = placement[i];
  node->key = key;
  // An earlier node with the same key is not looked for; the new one goes in front, so Find
  // reaches it first.
  node->next = head_;
  head_ = node;
}

void ComposedParagraphCache::Adjust(std::int32_t start, std::int32_t end, bool forced, std::int32_t difference) {
  if (!forced && start == end && difference == 0) return;
  const bool drops = forced || start != end;
  AutoPtr<ComposedParagraphNode>* link = &head_;
  while (link->Get()) {
    ComposedParagraphNode& n = **link;
    const std::int32_t s = n.key.start, e = n.key.end;
    // A node that ends exactly at start counts as touched: [0, 5) goes with a change [5, 8), and
    // so does [8, 12), while [9, 12) only moves.
    const bool touches = (s < start && e >= start) || (s >= start && (end >= e || end >= s));
    if (drops && s != e && touches) {
      AutoPtr<ComposedParagraphNode> after = n.next;
      // Without this, the dropped node's destructor would cut the links of the nodes behind it,
      // which stay in the list.
      n.next = AutoPtr<ComposedParagraphNode>();
      *link = after;
      continue;
    }
    if (s >= start) {
      n.key.start += difference;
      n.key.end += difference;
    }
    link = &n.next;
  }
}

std::int32_t ComposedParagraphCache::Count() const {
  std::int32_t count = 0;
  for (const ComposedParagraphNode* n = head_.Get(); n; n = n->next.Get()) ++count;
  return count;
}

namespace {

bool LineFits(const ComposerCell& cell, Real position, const ComposerLineMetrics& metrics) {
  Real band[2];
  return LineBand(position, cell.RowHeight(), metrics[6], metrics[4], cell.IsHorizontal(), band);
}

Real FirstLineOffset(const ComposerCell& cell, const ComposerLineMetrics& metrics) {
  Real offset = 0;
  cell.FirstBaselineAlignment().Offset(offset, metrics, cell.IsHorizontal());
  return offset;
}

}  // namespace

bool PlaceCachedLines(const ComposedParagraphNode& node, const CachedLinesStart& start,
                      Array<AutoPtr<LineStrike>>& lines, Array<Real>& positions, Array<const ComposerCell*>& cells) {
  if (node.lines.Length() == 0 || node.lineOffsets.Length() == 0) return false;
  lines.Resize(0);
  positions.Resize(0);
  cells.Resize(0);
  const Array<const ComposerCell*>& list = *start.cells;
  std::int32_t index = start.cellIndex;
  // With placement[2] at 100 and a start at 40 the shift is -60, so an offset of 130 lands at 70.
  Real shift = start.position - node.placement[2];
  const std::int32_t count = std::min(node.lines.Length(), node.lineOffsets.Length());
  for (std::int32_t i = 0; i < count; ++i) {
    const ComposerLineMetrics& metrics = node.lines[i]->Metrics();
    Real position = node.lineOffsets[i] + shift;
    while (index >= list.Length() || !LineFits(*list[index], position, metrics)) {
      // An empty list or a start index past its end also gets here, with no line placed.
      if (index + 1 >= list.Length()) return true;
      ++index;
      position = FirstLineOffset(*list[index], metrics);
      // The new shift carries over to the lines that follow, so they keep their distance from this
      // one.
      shift = position - node.lineOffsets[i];
    }
    lines.Append(node.lines[i]);
    positions.Append(position);
    cells.Append(list[index]);
  }
  return false;
}

bool ReplaceCachedLines(ComposedParagraphNode& node, const Array<std::int32_t>& values, TextModelIterator& iterator,
                        bool force, MCachedLinePlacement& placement) {
  bool foundInPlace = false;
  const std::int32_t count = std::min(values.Length(), node.lines.Length());
  for (std::int32_t i = 0; i < count && (force || !foundInPlace); ++i) {
    LineStrike& line = *node.lines[i];
    placement.PlaceLine(line, values[i], node.lineOrigins[i], iterator);
    const Point<Real> now = line.Transform().origin;
    if (RealsClose(now.x, node.lineOrigins[i].x) && RealsClose(now.y, node.lineOrigins[i].y))
      foundInPlace = true;
    else
      node.lineOrigins[i] = now;
    if (const std::int32_t n = line.CharacterCount()) iterator.Advance(n);
  }
  return foundInPlace && !force;
}

}  // namespace TXK
