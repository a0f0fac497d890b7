/*
 * Turns a piece of a glyph run into a font engine text object and either writes its outlines into
 * a shared path or paints it on a graphics port. Both uses start at NewEngineText, whose result
 * the caller owns and releases through a holder. FillSharedPath lends a view of path arrays to the
 * header's replay loop, while DrawText brackets its painting in a saved port state. Calls to the
 * port go through an interface table by slot number, with a missing table raised as an error.
 */
#include "TXKGlyphOutlines.h"

#include "kuxglue/KuxError.h"
#include "kuxglue/KuxGlue.h"
#include "Zplg/ZplgSharedPath.h"

#include <climits>
#include <new>

namespace TXK {

using namespace Kux_T_NMT;

// Copies the points into memory from the engine's allocator, so the destructor must give the block
// back to that same allocator. A count of zero or less never reaches Alloc and raises the same
// OutOfMemoryException as a refused block, so callers must pass at least one glyph. SplitGlyphRun
// does this by returning early when nothing is left.
EngineGlyphBuffer::EngineGlyphBuffer(const YWRealGlyphPoint* points, std::int32_t count) {
  KuxMemoryProcs* memory = GetKuxMemoryProcsOrThrow();
  void* block =
      memory && count > 0 ? memory->Alloc(sizeof(YWRealGlyphPoint) * static_cast<std::size_t>(count)) : nullptr;
  if (!block) throw OutOfMemoryException(kTypewellFontSource, kGlyphBufferLine);
  points_ = static_cast<YWRealGlyphPoint*>(block);
  for (std::int32_t i = 0; i < count; ++i) points_[i] = points[i];
}

EngineGlyphBuffer::~EngineGlyphBuffer() {
  if (!points_) return;
  if (KuxMemoryProcs* memory = GetKuxMemoryProcsOrThrow()) memory->Free(points_);
}

KuxContainer NewEngineText(const VirtualFont& font, const GlyphRunDescription& description,
                           const YWRealGlyphPoint* points, Real scale) {
  return NewEngineText(font.GetFontDict(), description, points, scale);
}

// Scale multiplies all six matrix values and the glyph positions, but not the glyph ids. With
// scale 1024 a point at x 2.5 goes in as 2560, and ReplayTextOutlines divides by the same 1024 to
// get back to 2.5, so both calls must be given one scale. The positions come from the points
// argument, not from description.points, and it must hold at least description.count entries.
KuxContainer NewEngineText(const FontEngineHandle& dict, const GlyphRunDescription& description,
                           const YWRealGlyphPoint* points, Real scale) {
  FontEngineHandle unicode;
  unicode.StoreAdopted(TypewellNewPredefinedEncoding(13));
  const Matrix& m = description.transform;
  const float matrix[6] = {m.a * scale, m.b * scale, m.c * scale, m.d * scale, m.tx * scale, m.ty * scale};
  Array<YWRealGlyphPoint> scaled(description.count);
  for (std::int32_t i = 0; i < description.count; ++i)
    scaled.Append(YWRealGlyphPoint{points[i].glyph, points[i].x * scale, points[i].y * scale});
  const std::int32_t kFlags = 15;  // fill, stroke and the two engine options
  YWObject text = TypewellCreate(
      &GetTypewellNewTextProcs, TypewellNewText::kNewText, dict.Get(), unicode.Get(), static_cast<const float*>(matrix),
      static_cast<const YWRealGlyphPoint*>(scaled.Elements()), description.count, static_cast<const float*>(nullptr),
      static_cast<const float*>(description.designValues), description.designCount,
      static_cast<std::int32_t>(description.vertical ? 1 : 0), kFlags);
  return reinterpret_cast<KuxContainer>(text);
}

namespace outlines_detail {

// The view only borrows arrays that belong to the path, so it may be read only while the returned
// holder lives.
KuxContainerRef FillSharedPath(KuxContainer text, SharedPathView& view) {
  KuxProc* table = GetZplgSharedBezierPathProcs();
  KuxContainer made = nullptr;
  if (table) {
    // A missing table and a refused path both end with made null, so one exception below covers
    // the two cases.
    auto newPath = ZplgProc<KuxErrorRef (*)(KuxContainer*)>(table, ZplgSharedBezierPathTable::kNewPath);
    if (!KuxCheck(newPath(&made))) made = nullptr;
  }
  if (!made) throw TsqException("couldn't construct shared bezier path interface");
  // Held from here on, so that a later error releases the path during unwinding.
  KuxContainerRef path(made, true);
  CKuxTypewellText bound(text);
  if (!bound.Methods()) ThrowMissingInterface();
  // The widest rectangle 32-bit integers can express, so that the clip does not cut the outlines.
  const std::int32_t clip[4] = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  using GetOutlines = KuxErrorRef (*)(KuxContainer, KuxContainer, const std::int32_t*, std::int32_t);
  KuxCheck(TypewellProc<GetOutlines>(bound.Methods(), _t_YWTextInterface::kGetOutlines)(text, path.Get(), clip, 4));
  ZplgSharedBezierPathRecord* record = nullptr;
  auto getState = ZplgProc<KuxErrorRef (*)(KuxContainer, ZplgSharedBezierPathRecord**)>(
      table, ZplgSharedBezierPathTable::kGetState);
  KuxCheck(getState(path.Get(), &record));
  // Without a record the view keeps its empty defaults, and the replay loop then makes no sink
  // calls.
  if (record) {
    view.ops = record->ops;
    view.opCount = record->opCount;
    view.points = record->points;
    view.pointCount = record->pointCount;
    view.contourStarts = record->contourStarts;
    view.contourCount = record->contourCount;
  }
  return path;
}

}  // namespace outlines_detail

void ShowText(KuxContainer text, KuxContainer port, std::int32_t mode) {
  CKuxTypewellText bound(text);
  if (!bound.Methods()) ThrowMissingInterface();
  using Show = KuxErrorRef (*)(KuxContainer, KuxContainer, std::int32_t);
  KuxCheck(TypewellProc<Show>(bound.Methods(), _t_YWTextInterface::kDoPlatformShow)(text, port, mode));
}

namespace {

// The port's interface table looked up once for the state calls of one
// drawing; each call fails when the port has none.
class BoundPort {
public:
  explicit BoundPort(KuxContainer port) : port_(port), bound_(port, false) {}
  // F has to be spelled out by the caller because the slot is only a number: the compiler cannot
  // check that the signature fits the index. The port is passed first, ahead of args, so F's
  // parameter list must begin with it.
  template <class F, class... A>
  void Call(std::int32_t index, A... args) const {
    if (!bound_.Table()) ThrowMissingInterface();
    KuxCheck(ZplgProc<F>(bound_.Table(), index)(port_, args...));
  }
  void GSave() const { Call<KuxErrorRef (*)(KuxContainer)>(PortVTab::kGSave); }
  void GRestore() const { Call<KuxErrorRef (*)(KuxContainer)>(PortVTab::kGRestore); }
  void SetAlpha(Real alpha) const { Call<KuxErrorRef (*)(KuxContainer, float)>(PortVTab::kSetAlpha, alpha); }
  void SetBlendingMode(std::int32_t mode) const {
    Call<KuxErrorRef (*)(KuxContainer, std::int32_t)>(PortVTab::kSetBlendingMode, mode);
  }
  void SetLineWidth(Real width) const { Call<KuxErrorRef (*)(KuxContainer, float)>(PortVTab::kSetLineWidth, width); }
  void SetOverPrint(std::int32_t on) const {
    Call<KuxErrorRef (*)(KuxContainer, std::int32_t)>(PortVTab::kSetOverPrint, on);
  }
  void SetPaint(KuxContainer paint, bool stroke) const {
    Call<KuxErrorRef (*)(KuxContainer, KuxContainer, std::int32_t)>(PortVTab::kSetColorServer, paint,
                                                                    std::int32_t(stroke ? 1 : 0));
  }

private:
  KuxContainer port_;
  const CZplgPort bound_;
};

// Builds a BoundPort for this one call, so every Port function repeats the table lookup. DrawText
// keeps a single BoundPort instead, as it makes several calls in a row.
template <class F, class... A>
void CallPort(KuxContainer port, std::int32_t index, A... args) {
  BoundPort(port).Call<F>(index, args...);
}

}  // namespace

// Nothing here pairs a save with its restore; a caller must also restore when a call in between
// throws, as DrawText does.
void PortGSave(KuxContainer port) { CallPort<KuxErrorRef (*)(KuxContainer)>(port, PortVTab::kGSave); }
void PortGRestore(KuxContainer port) { CallPort<KuxErrorRef (*)(KuxContainer)>(port, PortVTab::kGRestore); }
void PortSetAlpha(KuxContainer port, Real alpha) {
  CallPort<KuxErrorRef (*)(KuxContainer, float)>(port, PortVTab::kSetAlpha, alpha);
}
void PortSetBlendingMode(KuxContainer port, std::int32_t mode) {
  CallPort<KuxErrorRef (*)(KuxContainer, std::int32_t)>(port, PortVTab::kSetBlendingMode, mode);
}
void PortSetLineWidth(KuxContainer port, Real width) {
  CallPort<KuxErrorRef (*)(KuxContainer, float)>(port, PortVTab::kSetLineWidth, width);
}
void PortSetOverPrint(KuxContainer port, std::int32_t on) {
  CallPort<KuxErrorRef (*)(KuxContainer, std::int32_t)>(port, PortVTab::kSetOverPrint, on);
}
void PortSetPaint(KuxContainer port, KuxContainer paint, bool stroke) {
  CallPort<KuxErrorRef (*)(KuxContainer, KuxContainer, std::int32_t)>(port, PortVTab::kSetColorServer, paint,
                                                                      std::int32_t(stroke ? 1 : 0));
}

// These path functions keep no state of their own, so the caller is responsible for the order: new
// path, move, lines, close, then fill or stroke.
void PortNewPath(KuxContainer port) { CallPort<KuxErrorRef (*)(KuxContainer)>(port, PortVTab::kNewPath); }
void PortMoveTo(KuxContainer port, const Point<Real>& p) {
  CallPort<KuxErrorRef (*)(KuxContainer, float, float)>(port, PortVTab::kMoveTo, p.x, p.y);
}
void PortLineTo(KuxContainer port, const Point<Real>& p) {
  CallPort<KuxErrorRef (*)(KuxContainer, float, float)>(port, PortVTab::kLineTo, p.x, p.y);
}
void PortClosePath(KuxContainer port) { CallPort<KuxErrorRef (*)(KuxContainer)>(port, PortVTab::kClosePath); }
void PortFill(KuxContainer port) { CallPort<KuxErrorRef (*)(KuxContainer)>(port, PortVTab::kFill); }
void PortStroke(KuxContainer port) { CallPort<KuxErrorRef (*)(KuxContainer)>(port, PortVTab::kStroke); }

// The returned holder owns the paint. A raw handle taken from it, such as fillPaint in a
// GlyphPaintRecord, stays good only while a holder is kept beside it.
KuxContainerRef NewConstantPaint(std::int32_t colorType, const Real* values, std::int32_t count) {
  KuxProc* table = GetZplgNewPaintProcs();
  if (!table) ThrowMissingInterface();
  KuxContainer made = nullptr;
  auto make = ZplgProc<KuxErrorRef (*)(KuxContainer*, std::int32_t, const float*, std::int32_t)>(
      table, ZplgNewPaintTable::kNewConstantServer);
  KuxCheck(make(&made, colorType, values, count));
  return KuxContainerRef(made, true);
}

// Modes 1 and 4 return before the port state is saved and ignore the paint record; mode 1 shows
// the text with whatever paint the port already has. The other modes share one text object between
// the fill and stroke passes, and its holder releases it on every way out.
void DrawText(KuxContainer port, const VirtualFont& font, const GlyphRunDescription& description,
              const GlyphPaintRecord& paint, std::int32_t mode, GlyphTextCallback callback, void* context,
              bool overprint) {
  KuxContainerRef text(NewEngineText(font, description, description.points, 1.0f), true);
  if (mode == 1) {
    ShowText(text.Get(), port, 1);
    return;
  }
  if (mode == 4) {
    // The callback borrows the text, which is released when this function returns. A null callback
    // makes mode 4 do nothing.
    if (callback && callback(text.Get(), context) != 0)
      ThrowKuxErrorText("the text callback refused the text", "TXKTypewellFont");
    return;
  }
  const BoundPort calls(port);
  // Stays outside the try block: if the save itself fails, there is no saved state to restore.
  calls.GSave();
  try {
    calls.SetAlpha(paint.alpha);
    calls.SetBlendingMode(paint.blend);
    // Both switches of a pair must be on. With the record's defaults, mode 0 fills only, and mode
    // 3 draws nothing at all because filling is barred and stroking is off.
    const bool fill = paint.fillOn[0] && paint.fillOn[1] && mode != 3;
    const bool stroke = paint.strokeOn[0] && paint.strokeOn[1] && mode != 2;
    // Each pass sets its own paint and overprint, since both run in the same saved state and the
    // second would otherwise inherit the first's. When overprint is false the port's own setting
    // is left alone.
    auto doFill = [&] {
      calls.SetPaint(paint.fillPaint, false);
      if (overprint) calls.SetOverPrint(paint.fillOverprint);
      ShowText(text.Get(), port, 1);
    };
    auto doStroke = [&] {
      calls.SetPaint(paint.strokePaint, true);
      calls.SetLineWidth(paint.lineWidth);
      if (overprint) calls.SetOverPrint(paint.strokeOverprint);
      ShowText(text.Get(), port, 2);
    };
    // The later pass paints over the earlier one, so the order matters only when both are on; a
    // false fillFirst puts the fill on top of the stroke.
    if (fill && stroke && !paint.fillFirst) {
      doStroke();
      doFill();
    } else {
      if (fill) doFill();
      if (stroke) doStroke();
    }
  } catch (...) {
    calls.GRestore();
    throw;
  }
  // Placed after the try block so that a failing restore is not caught above and followed by a
  // second one.
  calls.GRestore();
}

}  // namespace TXK
