// Small engine records and helpers kept with the foundation.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKBroadcaster.h"
#include "TXKCallbacks.h"
#include "TXKLineAdjustments.h"
#include "TXKTypes.h"
#include "TXKUndoRunData.h"

namespace TXK {

// Starts the world-ready text services once per process: a later call
// answers true at once, whatever the first start-up answered, until the
// importer's shut-down clears the flag. The start-up is StartTextServices
// unless another is installed (null restores it).
using TextServicesStartup = bool (*)();
void SetTextServicesStartup(TextServicesStartup startup);
bool EnsureTextServicesStarted();
void ClearTextServicesStarted();

// Receives a point path.
class PathReceiver {
public:
  virtual ~PathReceiver() = default;
  virtual void BeginPath() = 0;
  virtual void FirstPoint(const Point<Real>& point) = 0;
  virtual void NextPoint(const Point<Real>& point) = 0;
  virtual std::int32_t EndPath() = 0;
};

// The first point through FirstPoint, every further one through NextPoint.
void AddPathPoints(PathReceiver& receiver, const Array<Point<Real>>& points);
// Begin, the points, end; answers what EndPath answered.
std::int32_t PlayPointPath(PathReceiver& receiver, const Array<Point<Real>>& points);

// The receiver interface of a text editor's views: slot 0 TextDamaged,
// slot 1 TextRefreshed. A view is freed with the plain heap.
class MTextEditorView : public virtual MReceiver {
public:
  ~MTextEditorView() override {}
  virtual void TextDamaged(const DamageRecord& damage, MContinueCallback* callback) = 0;
  virtual void TextRefreshed(const DamageRecord& damage, const AutoPtr<MContinueCallback>& callback) = 0;
};

// Attaches a view to a rendered text's view broadcaster with the search,
// so a view already attached is not listed twice.
inline void AttachView(BroadcasterTemplate<MTextEditorView>& views, MTextEditorView* view) {
  views.Attach(view, false);
}

// A composed line's three adjustments (equal within 0.005 each) are the
// line composer's record.

class ParagraphSheet;

// The rendered text's record of one paragraph: how its lines were spaced,
// how many lines it took, whether its rendering is incomplete and whether
// it waits for a later composition pass (kept in memory only). Records of
// neighbouring paragraphs never merge, even when equal.
class RenderedParagraphRunData : public BaseUndoRunData {
public:
  RenderedParagraphRunData() = default;
  RenderedParagraphRunData(const RenderedParagraphRunData&) = default;
  RenderedParagraphRunData& operator=(const RenderedParagraphRunData&) = default;

  // "Adjustments" 0 against the default adjustments, "LineCount" 1,
  // "IncompleteRendering" 2.
  void Stream(TXK::Stream& stream) override;
  bool CanMergeWith(const BaseUndoRunData&) const override { return false; }
  bool HasValue() const override { return false; }
  bool operator==(const RenderedParagraphRunData& other) const {
    return adjustments == other.adjustments && lineCount == other.lineCount &&
           incompleteRendering == other.incompleteRendering && needsComposition == other.needsComposition;
  }
  bool operator!=(const RenderedParagraphRunData& other) const { return !(*this == other); }
  // Resets each component outside the sheet's widened spacing range to the
  // sheet's value of that spacing.
  void ValidateAdjustments(const ParagraphSheet& sheet);

  ComposerLineAdjustments adjustments;
  std::int32_t lineCount = 0;
  bool incompleteRendering = false;
  bool needsComposition = false;
};

// A frame of type 1 whose path passes the rectangle test; the frame offers
// GetType() and GetPath() (the text frames of the document model).
template <class Frame>
bool IsRectangleFrame(const Frame& frame) {
  if (frame.GetType() != 1) return false;
  return frame.GetPath().IsRectangle();
}

}  // namespace TXK
