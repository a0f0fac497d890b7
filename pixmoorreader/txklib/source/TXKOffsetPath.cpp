// The offset path: the element list of a path handed to the graphics
// manager's offset procedure through the broker, and the path it answers
// built back from its elements.
#include "TXKOffsetPath.h"

#include "kuxglue/KuxGlue.h"

namespace TXK {

namespace {

using namespace Kux_T_NMT;

// The lookup goes by these three strings. If it finds nothing or fails, Bezier::Offset answers the
// path it was called on.
constexpr const char* kOffsetInterface = "ZplgOffsetPathInterface";
constexpr const char* kOffsetMethod = "GetOffsetPath";
constexpr const char* kOffsetProc = "ZplgOffsetPathGetOffsetPathV4";

using OutputProc = std::int32_t (*)(float, float, float, float, float, float, std::int32_t, void*);
using OffsetProc = void* (*)(OutputProc, void*, void*, std::int32_t, const float*, const std::int32_t*, std::int32_t,
                             float, std::int32_t, std::int32_t, float, std::uint8_t, float, float, std::uint8_t, float,
                             std::uint8_t, void*, float);

// The path being built and its current point.
struct OffsetOutput {
  Bezier path;
  // A line or curve that arrives before any move starts from the origin.
  Point<Real> current{0, 0};
  bool closed = false;
};

// Called back by the offset procedure once per element, with the OffsetOutput as context. A curve
// comes whole in one call, its two control points and its end, whereas ZplgPathBuffer records a
// curve as three elements.
std::int32_t TakeElement(float x1, float y1, float x2, float y2, float x3, float y3, std::int32_t kind, void* context) {
  auto* out = static_cast<OffsetOutput*>(context);
  // After a close, further elements are passed over and still answered with 0.
  if (out->closed) return 0;
  const Point<Real> p1{x1, y1};
  switch (kind) {
    // A move adds no segment; it only sets where the next line or curve begins.
    case 0: out->current = p1; break;
    case 1:
      out->path.AppendSegment(BezierSegment::Line(out->current, p1));
      out->current = p1;
      break;
    case 2: {
      const Point<Real> p3{x3, y3};
      out->path.AppendSegment(BezierSegment{{out->current, p1, Point<Real>{x2, y2}, p3}});
      out->current = p3;
      break;
    }
    case 3:
      out->path.SetClosed(true);
      out->closed = true;
      break;
    default: break;
  }
  return 0;
}

// Found once per broker counter value: a new start-up or an unregistration
// looks it up again.
OffsetProc FindOffsetProc() {
  static OffsetProc kept = nullptr;
  static std::uint32_t keptAt = 0;
  const std::uint32_t now = KuxCurrentCount();
  // A null result is not kept: the next call looks again even if the counter has not changed.
  if (!kept || keptAt != now) {
    kept = reinterpret_cast<OffsetProc>(KuxLookup(kOffsetInterface, kOffsetMethod, kOffsetProc));
    keptAt = now;
  }
  return kept;
}

// The progress object for one call, released on every exit.
class NullProgress {
public:
  NullProgress() {
    KuxProgressProcs* procs = KuxHasProgress() ? GetKuxProgressProcs() : nullptr;
    // Both procedures are checked before anything is made, so no progress object is created
    // without a way to release it.
    if (!procs || !procs->NewNullProgress || !procs->Release) ThrowKuxErrorText("Missing Interface", "Kux");
    KuxCheck(procs->NewNullProgress(&progress_));
    // A constructor that throws runs no destructor, so the destructor only sees objects whose
    // release_ was set.
    release_ = procs->Release;
  }
  ~NullProgress() {
    if (progress_) release_(progress_);
  }
  // A copy would release the same progress object twice.
  NullProgress(const NullProgress&) = delete;
  NullProgress& operator=(const NullProgress&) = delete;
  KuxProgressRef Get() const { return progress_; }

private:
  KuxProgressRef progress_ = nullptr;
  void (*release_)(KuxProgressRef) = nullptr;
};

}  // namespace

ZplgPathBuffer::ZplgPathBuffer(std::int32_t elementsNeeded) { Reserve(elementsNeeded); }

ZplgPathBuffer::~ZplgPathBuffer() = default;

void ZplgPathBuffer::Reserve(std::int32_t elementsNeeded) {
  // Equality also grows: with the 64 inline elements, asking for 63 stays inline and asking for 64
  // moves to blocks of 128. One element of room is therefore left over after every Add.
  if (elementsNeeded < capacity_) return;
  const std::int32_t grown = 2 * elementsNeeded;
  auto pointBlock = std::make_unique<Kux_T_NMT::CKuxMemoryBlock>(sizeof(float) * 2 * std::size_t(grown));
  auto kindBlock = std::make_unique<Kux_T_NMT::CKuxMemoryBlock>(sizeof(std::int32_t) * std::size_t(grown));
  // Thrown before any member changes, so the buffer keeps its old elements and capacity.
  if (!pointBlock->Get() || !kindBlock->Get()) ThrowKuxErrorText("out of memory", "Kux");
  auto* points = static_cast<float*>(pointBlock->Get());
  auto* kinds = static_cast<std::int32_t*>(kindBlock->Get());
  // The copy has to come before the blocks are replaced below, since points_ and kinds_ may still
  // point into the old ones, which are freed on assignment.
  for (std::int32_t i = 0; i < count_; ++i) {
    points[2 * i] = points_[2 * i];
    points[2 * i + 1] = points_[2 * i + 1];
    kinds[i] = kinds_[i];
  }
  pointBlock_ = std::move(pointBlock);
  kindBlock_ = std::move(kindBlock);
  points_ = points;
  kinds_ = kinds;
  capacity_ = grown;
}

void ZplgPathBuffer::Add(Point<Real> p, std::int32_t kind) {
  Reserve(count_ + 1);
  points_[2 * count_] = p.x;
  points_[2 * count_ + 1] = p.y;
  kinds_[count_] = kind;
  ++count_;
}

void ZplgPathBuffer::MoveTo(Point<Real> p) {
  // The index is only compared with -1 here, as the sign that a move has been made.
  lastMove_ = count_;
  Add(p, 0);
}

void ZplgPathBuffer::LineTo(Point<Real> p) {
  if (lastMove_ < 0) ThrowKuxErrorText("no current point", "Kux");
  Add(p, 1);
}

void ZplgPathBuffer::CurveTo(Point<Real> p1, Point<Real> p2, Point<Real> p3) {
  if (lastMove_ < 0) ThrowKuxErrorText("no current point", "Kux");
  // Room for all three points is taken first, so the Adds below cannot fail halfway and leave a
  // partial curve.
  Reserve(count_ + 3);
  Add(p1, 2);
  Add(p2, 2);
  Add(p3, 2);
}

Bezier Bezier::Offset(Real distance) const {
  if (distance == 0 || SegmentCount() == 0) return *this;
  try {
    const std::int32_t n = SegmentCount();
    // A path of n segments needs at most 3n + 1 elements, so this never grows while it is filled.
    // Nine segments ask for 60 and stay inline; ten ask for 66 and get memory for 132.
    ZplgPathBuffer buffer(6 * n + 6);
    // Only the first segment's start is written; each later segment is taken to begin where the
    // one before it ended.
    buffer.MoveTo(segments_[0].p[0]);
    for (std::int32_t i = 0; i < n; ++i) {
      const BezierSegment& s = segments_[i];
      if (s.IsStraight())
        buffer.LineTo(s.p[3]);
      else
        buffer.CurveTo(s.p[1], s.p[2], s.p[3]);
    }
    const OffsetProc proc = FindOffsetProc();
    if (!proc) return *this;
    OffsetOutput output;
    void* answer = nullptr;
    {
      // The inner scope releases the progress object as soon as the call is over, before its
      // answer is checked.
      const NullProgress progress;
      answer = proc(&TakeElement, nullptr, &output, buffer.Count(), buffer.Points(), buffer.Kinds(), IsClosed() ? 0 : 1,
                    distance, 0, 1, 0.0f, 0, 0.0f, 0.0f, 1, 0.1f, 0, progress.Get(), -1.0f);
    }
    KuxCheck(answer);
    return output.path;
  } catch (...) {
    // Any failure, from the buffer, the lookup, the progress object or the procedure, gives back
    // the unchanged path, and a partly built output is dropped.
    return *this;
  }
}

}  // namespace TXK
