// The offset procedure: curves flattened at the caller's tolerance; a
// closed outline buffered with mitre joins (a positive distance moves
// outward whatever the winding), an open one given the parallel polyline
// on the side of the normal (-dy, dx) of its direction of travel.
#include "Zplg/ZplgOffsetPath.h"

#include "Kux/Kux.h"
#include "kuxglue/KuxGlue.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

using namespace Kux_T_NMT;

namespace {

// The offset works on integers: coordinates scaled by this.
constexpr double kScale = 1024.0;

struct P {
  double x, y;
};

// Guards both the call log and the failure flag below. It is held only for short copies and swaps,
// never while the geometry is worked out or the output procedure runs.
std::mutex gOffsetLock;
std::vector<Zplg::testing::OffsetPathCall> gOffsetCalls;
bool gOffsetFails = false;

void* OffsetError(const char* text, int32_t id) { return KuxBrokerNewErrorWithID(text, "Zplg", id); }

// Chords of a cubic within the tolerance of the curve (the second
// differences bound the distance of the curve from its chords).
void FlattenCubic(P a, P b, P c, P d, double tolerance, std::vector<P>& out) {
  // The larger of the two second differences is taken on each axis, so an evenly spaced straight
  // cubic gives zero and the clamp below still yields one chord.
  const double ddx = std::max(std::fabs(a.x - 2 * b.x + c.x), std::fabs(b.x - 2 * c.x + d.x));
  const double ddy = std::max(std::fabs(a.y - 2 * b.y + c.y), std::fabs(b.y - 2 * c.y + d.y));
  const double dd = std::hypot(ddx, ddy);
  // A zero, negative or tiny tolerance falls back to 0.1, which keeps the division below finite.
  const double tol = tolerance > 1e-6 ? tolerance : 0.1;
  // For example (0,0), (0,10), (10,10), (10,0) at tolerance 0.1 has second differences of 10 on
  // both axes, so dd is about 14.14, the root about 10.3, and the curve gets 11 chords.
  const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * dd / tol))), 1, 4096);
  // Starts at 1 because the start point is already the last entry of out.
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    const double k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t, k3 = t * t * t;
    out.push_back({k0 * a.x + k1 * b.x + k2 * c.x + k3 * d.x, k0 * a.y + k1 * b.y + k2 * c.y + k3 * d.y});
  }
}

bool Same(const P& a, const P& b) { return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9; }

// The first subpath's points, curves flattened, repeated points dropped;
// false for elements out of order.
bool Flatten(int32_t count, const float* points, const int32_t* kinds, double tolerance, std::vector<P>& out) {
  for (int32_t i = 0; i < count; ++i) {
    const P p{points[2 * i], points[2 * i + 1]};
    switch (kinds[i]) {
      case Zplg::kOffsetMove:
        if (!out.empty()) return true;
        out.push_back(p);
        break;
      case Zplg::kOffsetLine:
        if (out.empty()) return false;
        out.push_back(p);
        break;
      case Zplg::kOffsetCurve: {
        // A curve takes three elements in a row, all marked as curve: two control points and the
        // end. The start is the last point already gathered, so a path cannot open with a curve.
        if (out.empty() || i + 2 >= count || kinds[i + 1] != Zplg::kOffsetCurve || kinds[i + 2] != Zplg::kOffsetCurve)
          return false;
        const P c1{points[2 * i + 2], points[2 * i + 3]};
        const P e{points[2 * i + 4], points[2 * i + 5]};
        // The points go by value, which matters here: out.back() would be left dangling as a
        // reference once FlattenCubic grows the same vector.
        FlattenCubic(out.back(), p, c1, e, tolerance, out);
        // The loop's own increment steps over the third element.
        i += 2;
        break;
      }
      default: return false;
    }
  }
  std::vector<P> kept;
  // Each point is compared with the last one kept, not the last one read, so a run of tiny steps
  // still yields a point once it has drifted far enough.
  for (const P& p : out)
    if (kept.empty() || !Same(kept.back(), p)) kept.push_back(p);
  out.swap(kept);
  return true;
}

// The parallel polyline at the distance, mitred at each inner vertex (the
// offset ends where two sides run on in one line).
std::vector<P> ParallelPolyline(const std::vector<P>& pts, double distance) {
  const std::size_t n = pts.size();
  std::vector<P> normals(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double dx = pts[i + 1].x - pts[i].x, dy = pts[i + 1].y - pts[i].y;
    const double len = std::hypot(dx, dy);
    normals[i] = {-dy / len, dx / len};
  }
  std::vector<P> out;
  out.push_back({pts[0].x + distance * normals[0].x, pts[0].y + distance * normals[0].y});
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const P& a = normals[i - 1];
    const P& b = normals[i];
    const double bx = a.x + b.x, by = a.y + b.y;
    // The sum of two unit normals points along the mitre, and dot is one plus the cosine of the
    // turn. For (0,0), (10,0), (10,10) at distance 1 the normals are (0,1) and (-1,0), the sum
    // (-1,1), dot 1, so the corner lands on (9,1), one unit from both sides.
    const double dot = bx * a.x + by * a.y;
    if (std::fabs(dot) < 1e-9) {  // a turn back on itself: both ends
      out.push_back({pts[i].x + distance * a.x, pts[i].y + distance * a.y});
      out.push_back({pts[i].x + distance * b.x, pts[i].y + distance * b.y});
      continue;
    }
    const double k = distance / dot;
    out.push_back({pts[i].x + k * bx, pts[i].y + k * by});
  }
  out.push_back({pts[n - 1].x + distance * normals[n - 2].x, pts[n - 1].y + distance * normals[n - 2].y});
  return out;
}

// The outline grown (or shrunk) by the distance, with mitre joins; its
// largest part. Outlines of either winding grow for a positive distance.
bool BufferOutline(const std::vector<P>& pts, double distance, std::vector<P>& out) {
  ClipperLib::Path path;
  for (const P& p : pts)
    path.push_back(ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(p.x * kScale)),
                                        static_cast<ClipperLib::cInt>(std::llround(p.y * kScale))));
  // The argument is the mitre limit, as a multiple of the distance. Clipper squares off corners
  // beyond it, so this high value keeps sharp corners pointed.
  ClipperLib::ClipperOffset offset(1000.0);
  offset.AddPath(path, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
  ClipperLib::Paths result;
  // The distance needs the same scale as the points: 1.5 becomes 1536.
  offset.Execute(result, distance * kScale);
  const ClipperLib::Path* best = nullptr;
  double bestArea = 0;
  for (const ClipperLib::Path& part : result) {
    // Clipper's area is signed by winding, hence the absolute value. It is in scaled units, which
    // is fine as it is only compared.
    const double area = std::fabs(ClipperLib::Area(part));
    if (area > bestArea) {
      bestArea = area;
      best = &part;
    }
  }
  // Shrinking can consume the outline, as with a 10 by 10 square at distance -6; the caller then
  // reports that nothing is left.
  if (!best) return false;
  for (const ClipperLib::IntPoint& q : *best)
    out.push_back({static_cast<double>(q.X) / kScale, static_cast<double>(q.Y) / kScale});
  return out.size() >= 3;
}

// Returns null on success or a new error object. Every error return comes before the first output
// call, so a failed call emits no partial path. The reserved, progress and numbered arguments are
// recorded but do not affect the result.
void* GetOffsetPath(Zplg::OffsetOutputProc output, void* reserved, void* context, int32_t count, const float* points,
                    const int32_t* kinds, int32_t open, float distance, int32_t a9, int32_t a10, float a11, uint8_t a12,
                    float a13, float a14, uint8_t a15, float tolerance, uint8_t a17, void* progress, float a19) {
  bool fail = false;
  {
    // The values follow the field order of OffsetPathCall; the two empty braces are the points and
    // kinds, filled in below.
    Zplg::testing::OffsetPathCall call{reinterpret_cast<void*>(output),
                                       reserved,
                                       context,
                                       count,
                                       {},
                                       {},
                                       open,
                                       distance,
                                       a9,
                                       a10,
                                       a11,
                                       a12,
                                       a13,
                                       a14,
                                       a15,
                                       tolerance,
                                       a17,
                                       progress,
                                       a19};
    // The call is logged before its parameters are checked, so rejected calls are recorded too and
    // the arrays must be tested here before they are read.
    if (count > 0 && points && kinds) {
      call.points.assign(points, points + 2 * count);
      call.kinds.assign(kinds, kinds + count);
    }
    std::lock_guard<std::mutex> lock(gOffsetLock);
    gOffsetCalls.push_back(std::move(call));
    fail = gOffsetFails;
  }
  if (fail) return OffsetError("offset refused", 4);
  if (!output || count < 0 || (count > 0 && (!points || !kinds))) return OffsetError("bad parameter", 3);
  std::vector<P> pts;
  if (!Flatten(count, points, kinds, tolerance, pts)) return OffsetError("bad parameter", 3);
  // A closed outline may repeat its first point at the end; the ring is closed implicitly, so the
  // repeat is dropped. An open path keeps it.
  if (!open && pts.size() > 2 && Same(pts.front(), pts.back())) pts.pop_back();
  if (pts.size() < 2) return OffsetError("too few points", 5);

  std::vector<P> result;
  const bool closed = open == 0;
  if (closed) {
    if (pts.size() < 3 || !BufferOutline(pts, distance, result)) return OffsetError("nothing left", 6);
  } else {
    result = ParallelPolyline(pts, distance);
  }
  // The result has at least two points here, so the first can be read without a check. The four
  // zeros fill the arguments a move or line has no use for.
  output(float(result[0].x), float(result[0].y), 0, 0, 0, 0, Zplg::kOffsetMove, context);
  for (std::size_t i = 1; i < result.size(); ++i)
    output(float(result[i].x), float(result[i].y), 0, 0, 0, 0, Zplg::kOffsetLine, context);
  // The last side is left to this element, as the first point is not sent again.
  if (closed) output(0, 0, 0, 0, 0, 0, Zplg::kOffsetClose, context);
  return nullptr;
}

}  // namespace

namespace Zplg::detail {

bool RegisterOffsetPath() {
  return KuxRegisterProcAddress(kOffsetPathInterface, kOffsetPathMethod, kOffsetPathProc,
                                reinterpret_cast<KuxProc>(&GetOffsetPath)) == 1;
}
void UnregisterOffsetPath() {
  // The log and flag are reset as well, so a later registration starts with no recorded calls and
  // no forced failure.
  KuxUnregisterInterface(kOffsetPathInterface);
  std::lock_guard<std::mutex> lock(gOffsetLock);
  gOffsetCalls.clear();
  gOffsetFails = false;
}

}  // namespace Zplg::detail

namespace Zplg::testing {

// Reading empties the log: a second call returns only what was recorded since the first.
std::vector<OffsetPathCall> OffsetPathCalls() {
  std::lock_guard<std::mutex> lock(gOffsetLock);
  return std::exchange(gOffsetCalls, {});
}

// Stays in force for every later call until set back or until the procedure is unregistered; such
// calls are still logged.
void FailOffsetPath(bool fail) {
  std::lock_guard<std::mutex> lock(gOffsetLock);
  gOffsetFails = fail;
}

}  // namespace Zplg::testing
