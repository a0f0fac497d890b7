/*
 * Turns distances along a line of text into points, directions and parameters on a frame's path.
 * The constructor picks one of two modes from the frame's path type data, and the later queries
 * branch on the same test. One mode finds its start and end by projecting the range onto an offset
 * path, then projects each query back. The other builds tables of sample positions, angles and
 * offsets, maps the range through them, and answers queries by going from sampled length to path
 * length and interpolating. Tables must therefore be in place before any conversion between the
 * two lengths.
 */
#include "TXKPathTextLayout.h"

#include <algorithm>
#include <cmath>

#include "TXKTextFrame.h"

namespace TXK {

namespace {

// One tolerance serves lengths, path parameters, degrees and radians alike, so changing it shifts
// comparisons of all four kinds.
constexpr Real kTolerance = 0.005f;
constexpr Real kMeasure = Bezier::kDefaultTolerance;  // 1/64
constexpr Real kPiR = 3.14159265358979323846f;
constexpr std::int32_t kMaxWindow = 8;
// Indexed by distance from the window's centre, so it needs kMaxWindow + 1 entries.
constexpr Real kWeights[kMaxWindow + 1] = {10, 10, 9, 9, 8, 8, 7, 6, 5};

// Into [-180, 180]; a magnitude within the tolerance of 180 is +180.
Real WrapDegrees(Real d) {
  while (d > 180) d -= 360;
  while (d < -180) d += 360;
  // Folding -180 into +180 gives a half turn one sign, whichever side rounding put it on.
  if (std::fabs(std::fabs(d) - 180) <= kTolerance) d = 180;
  return d;
}

Real Radians(Real degrees) { return degrees * kPiR / 180; }

// The smoothing window's half-width at sample j of count entries: at most
// eight, and narrower than a quarter of the parameters it spans.
std::int32_t WindowAt(std::int32_t j, std::int32_t count, const Array<Real>& params) {
  // The distance to the nearer end bounds w, so j - w and j + w stay valid indexes. The outermost
  // samples get 0, which means no smoothing.
  std::int32_t w = std::min({j, count - j - 1, kMaxWindow});
  if (w <= 0) return 0;
  // If the samples at j - w and j + w lie 12 parameters apart, m is 3 and the window shrinks to at
  // most 2. A span below about 8 gives m under 2 and no window at all.
  const std::int32_t m = static_cast<std::int32_t>(std::fabs(params[j + w] - params[j - w]) / 4.0f + kTolerance);
  return m < 2 ? 0 : std::min(w, m - 1);
}

}  // namespace

// The path type data is kept by address, so it has to outlive this layout.
PathTextLayout::PathTextLayout(const TextFrame& frame, const FrameStrike* frameStrike)
    : startParam_(frame.GetPathRange().start),
      endParam_(frame.GetPathRange().end),
      rangeFlag_(frame.GetPathRange().flag),
      pathTypeData_(&frame.GetPathTypeData()),
      lineOrientation_(frame.GetLineOrientation()),
      frameStrike_(frameStrike) {
  if (Earlier())
    SetUpEarlier(frame);
  else
    SetUpCurrent(frame);
}

Real PathTextLayout::Length() const {
  if (Earlier()) return offsetEnd_ - offsetStart_;
  return tables_.sampledEnd - tables_.sampledStart;
}

Point<Real> PathTextLayout::PointAt(Real distance) const {
  Real angle, parameter;
  Point<Real> point;
  PointAt(distance, &angle, &point, &parameter);
  return point;
}

// The outputs are zeroed first because the mode-specific methods return without writing them when
// there is no path.
void PathTextLayout::PointAt(Real distance, Real* angle, Point<Real>* point, Real* parameter) const {
  *angle = 0;
  *point = {0, 0};
  *parameter = 0;
  if (!pathTypeData_) return;
  if (Earlier())
    PointAtEarlier(distance, angle, point, parameter);
  else
    PointAtCurrent(distance, angle, point, parameter);
}

Real PathTextLayout::DistanceFromStart(Real mainDistance) const {
  if (Earlier()) return mainDistance - path_.LengthTo(startParam_, kMeasure);
  Real r = MainToSampled(mainDistance) - tables_.sampledStart;
  // On a closed path a position at or before the start is reached by going round. With a start of
  // 30 and a lap of 100, sampled position 10 gives -20 and becomes 80, and the start itself gives
  // 100 rather than 0.
  if (r <= kTolerance && path_.IsClosed()) r += tables_.lapLength;
  return r;
}

Real PathTextLayout::ProjectAcross(Real value, const Bezier& fromPath, Real fromParam, const Bezier& toPath,
                                   Real hint) {
  // Path ends map straight to path ends, without a search that could settle on a nearby point. The
  // end shortcut needs a hint of exactly 0, which a range starting at parameter 0 passes on, since
  // this line returns exactly 0.
  if (std::fabs(fromParam) <= kTolerance && std::fabs(hint) <= kTolerance) return 0;
  if (std::fabs(fromParam - static_cast<Real>(fromPath.SegmentCount())) <= kTolerance && hint == 0)
    return static_cast<Real>(toPath.SegmentCount());
  const Point<Real> p = fromPath.PointAt(fromParam);
  const Real a = Radians(fromPath.AngleAt(fromParam));
  // (0, value) turned by the tangent angle.
  const Point<Real> moved{p.x - value * std::sin(a), p.y + value * std::cos(a)};
  Point<Real> nearest;
  return toPath.NearestParameter(moved, hint, kMeasure, &nearest);
}

// ---- the earlier behaviour ------------------------------------------------------

void PathTextLayout::SetUpEarlier(const TextFrame& frame) {
  if (frame.GetType() != 2) {
    offsetStart_ = startParam_;
    offsetEnd_ = endParam_;
    offsetRangeFlag_ = rangeFlag_;
    return;
  }
  path_ = frame.GetPath();
  // The half-built layout is handed over here, so path_ and the range must already be set; the
  // offset fields are not yet meaningful.
  frame.MakeOffsetPath(*this, offsetPath_);
  if (offsetPath_.SegmentCount() == 0) {
    offsetStart_ = offsetEnd_ = 0;
    offsetRangeFlag_ = true;
    return;
  }
  const Real s = Spacing();
  // The negated spacing goes from the path to the offset path; PointAtEarlier uses the positive
  // spacing to come back. The end is searched from the start's result.
  const Real e = ProjectAcross(-s, path_, startParam_, offsetPath_, 0);
  Real a = ProjectAcross(-s, path_, endParam_, offsetPath_, e);
  // Coinciding ends on a closed path would give an empty range, so the end moves on by one lap's
  // worth of parameters.
  if (std::fabs(e - a) <= kTolerance && offsetPath_.IsClosed()) a += static_cast<Real>(offsetPath_.SegmentCount());
  offsetStart_ = offsetPath_.LengthTo(e, kMeasure);
  offsetEnd_ = offsetPath_.LengthTo(a, kMeasure);
}

void PathTextLayout::PointAtEarlier(Real d, Real* angle, Point<Real>* point, Real* parameter) const {
  if (offsetPath_.SegmentCount() == 0) return;
  const Real p = offsetStart_ + d;
  if (!offsetPath_.IsClosed() && (p < -kTolerance || p > offsetPath_.Length(kMeasure) + kTolerance)) {
    path_.PointAndAngleAtLength(startParam_ + d, point, angle);
    *parameter = startParam_ + d - path_.Length(kMeasure) + static_cast<Real>(path_.SegmentCount());
    return;
  }
  // The length is measured on the offset path, but the result belongs to path_, hence the
  // projection back. With zero spacing the parameter is used on path_ as it is.
  Real u = offsetPath_.ParameterAtLength(p, kMeasure);
  const Real s = Spacing();
  if (s != 0) u = ProjectAcross(s, offsetPath_, u, path_, startParam_);
  *point = path_.PointAt(u);
  *angle = path_.AngleAt(u);
  *parameter = u;
}

// ---- the current behaviour --------------------------------------------------------

void PathTextLayout::SetUpCurrent(const TextFrame& frame) {
  if (frame.GetType() != 2) return;
  path_ = frame.GetPath();
  // This is a reference to the frame's own slot, so filling it lets later layouts of the frame
  // skip the sampling. The copy is stored before the start and end are set, because those depend
  // on this layout's range.
  AutoPtr<PathTextTables>& cache = frame.GetPathTextTables();
  if (cache) {
    tables_ = *cache;
  } else {
    BuildTables();
    cache = AutoPtr<PathTextTables>(new PathTextTables(tables_));
  }
  tables_.sampledStart = MainToSampled(path_.LengthTo(startParam_, kMeasure));
  tables_.sampledEnd = MainToSampled(path_.LengthTo(endParam_, kMeasure));
  if (path_.IsClosed()) {
    // Ends that meet or lie less than about 2 apart stand for a whole lap: with both at 30 and a
    // lap of 100, the end becomes 130. An end already well past the start is left alone.
    if (endParam_ < startParam_ - kTolerance || tables_.sampledEnd > tables_.sampledStart + kTolerance) {
      if (std::fabs(tables_.sampledStart - tables_.sampledEnd) < 2.0f - kTolerance)
        tables_.sampledEnd += tables_.lapLength;
    } else {
      tables_.sampledEnd += tables_.lapLength;
    }
  }
}

void PathTextLayout::BuildTables() {
  tables_ = PathTextTables();
  if (Earlier() || path_.SegmentCount() == 0) return;
  const Real signedSpacing = Spacing();
  const Real spacing = std::fabs(signedSpacing);
  PathTextTables& t = tables_;
  t.spacing = spacing;
  t.step = spacing / 10.0f;
  const Real total = path_.Length(kMeasure);
  // With next to no spacing the sample arrays stay empty. Both length conversions then return
  // their input unchanged, and PointAtCurrent reads the path directly.
  if (t.step <= kTolerance) {
    t.lapLength = total;
    return;
  }
  t.step = std::max({spacing / 10.0f, total / 10000.0f, 0.5f});
  // The count is rounded down and the step stretched so that n steps cover the path exactly.
  // Spacing 20 on a length of 1001 asks for step 2, giving n = 500 and a step of 2.002. The floor
  // of total / 10000 keeps n to about 10000.
  const std::int32_t n = std::max(1, static_cast<std::int32_t>(total / t.step + kTolerance));
  t.step = total / static_cast<Real>(n);
  const Real step = t.step;
  const bool closed = path_.IsClosed();
  // The extra laps give the middle one real neighbours on both sides of the seam, so its windows
  // need not shrink there.
  const std::int32_t samples = closed ? 3 * n + 1 : n + 1;
  const Real segments = static_cast<Real>(path_.SegmentCount());

  // Samples along the path, three laps round a closed one.
  Array<Real> params;
  Array<Point<Real>> points;
  for (std::int32_t k = 0; k < samples; ++k) {
    // Using k - 1 leaves a lap's last sample at the path's end instead of the next lap's start:
    // with n = 4, sample 4 lies at the full length of lap 0 and sample 5 is one step into lap 1.
    // Adding the lap's segments to the parameter keeps params rising, as WindowAt's span needs.
    const std::int32_t lap = (k - 1) / n;
    const Real along = static_cast<Real>(k) * step - static_cast<Real>(lap) * total;
    const Real u = path_.ParameterAtLength(along, kMeasure);
    params.Append(u + static_cast<Real>(lap) * segments);
    points.Append(path_.PointAt(u));
    // The last sample gets no angle, so the angle arrays are one entry shorter than the points.
    if (k < samples - 1) t.rawAngles.Append(path_.AngleAt(u));
  }

  // Angles: each raw angle turned by the weighted mean of its window's
  // differences from it.
  const std::int32_t angles = t.rawAngles.Length();
  for (std::int32_t j = 0; j < angles; ++j) {
    const std::int32_t w = WindowAt(j, angles, params);
    Real sum = 0, weights = 0;
    for (std::int32_t k = j - w; k <= j + w; ++k) {
      const Real weight = kWeights[std::abs(k - j)];
      // Averaging wrapped differences avoids the jump at 180: from 170 to -170 counts as +20, not
      // -340. With a window of 0 the sum is 0 and the smoothed angle equals the raw one, which
      // PointAtCurrent tests for.
      sum += weight * WrapDegrees(t.rawAngles[k] - t.rawAngles[j]);
      weights += weight;
    }
    t.smoothedAngles.Append(t.rawAngles[j] + sum / weights);
  }

  // Offsets: toward the weighted mean of the window's points, less a
  // hundredth of the spacing.
  for (std::int32_t j = 0; j < samples; ++j) {
    const std::int32_t w = WindowAt(j, samples, params);
    Real mx = 0, my = 0, weights = 0;
    for (std::int32_t k = j - w; k <= j + w; ++k) {
      const Real weight = kWeights[std::abs(k - j)];
      mx += weight * points[k].x;
      my += weight * points[k].y;
      weights += weight;
    }
    mx /= weights;
    my /= weights;
    const Real dx = mx - points[j].x, dy = my - points[j].y;
    const Real dist = std::hypot(dx, dy);
    const Real reach = dist - spacing * 0.01f;
    // With spacing 20 and a mean 1 away, reach is 0.8 and the offset covers 0.8 of that distance.
    // The test on dist also prevents a division by zero where the window is a single point.
    if (reach < -kTolerance || dist <= 0)
      t.offsets.Append(Point<Real>{0, 0});
    else
      t.offsets.Append(Point<Real>{dx * reach / dist, dy * reach / dist});
  }

  // Sampled lengths: each step grown on the outside of a bend and shrunk
  // on its inside, then held to the chord of its window.
  Real cumulative = 0;
  // Turn in radians not yet accounted for, positive on the outside of a bend once the spacing's
  // sign is applied. It carries over while steps are too short to absorb it.
  Real turned = 0;
  std::int32_t corner = 0;
  for (std::int32_t j = 0; j + 1 < samples; ++j) {
    t.sampledLength.Append(cumulative);
    Real turn = j + 1 < angles ? WrapDegrees(t.smoothedAngles[j + 1] - t.smoothedAngles[j]) : 0;
    turn = Radians(turn);
    if (signedSpacing < 0) turn = -turn;
    turned += turn;
    Real g;
    if (turned >= -kTolerance) {
      // With spacing 20, step 2 and a turn of 0.1, the step grows by 0.4 to 2.4; growth stops at
      // three quarters of a step.
      Real extra = 0.2f * spacing * std::fabs(turned);
      if (extra > 0.75f * step + kTolerance) extra = 0.75f * step;
      g = step + extra;
      turned = 0;
      corner = j;
    } else {
      const Real shrink = 0.5f * spacing * std::fabs(turned);
      if (step - shrink > kTolerance) {
        g = step - shrink;
        turned = 0;
        corner = j;
      } else {
        // The shrink would use up the whole step, so a sliver just above the tolerance keeps the
        // lengths rising and the rest of the turn is carried on. With spacing 20 and step 2, a
        // turn of -0.3 pays off 0.2 and leaves -0.1.
        g = 0.0050001f;
        turned += step / (0.5f * spacing);
        const std::int32_t next = std::min(j + 1, angles - 1);
        if (WrapDegrees(t.smoothedAngles[next] - t.smoothedAngles[corner]) > kTolerance) turned = 0;
      }
    }
    const std::int32_t lo = std::max(j - 5, 0);
    const std::int32_t hi = std::min(j + 6, angles - 1);
    if (lo < hi) {
      const Point<Real> a{points[lo].x + t.offsets[lo].x, points[lo].y + t.offsets[lo].y};
      const Point<Real> b{points[hi].x + t.offsets[hi].x, points[hi].y + t.offsets[hi].y};
      Real chord = std::hypot(b.x - a.x, b.y - a.y);
      const Real bend = Radians(WrapDegrees(t.smoothedAngles[hi] - t.smoothedAngles[lo]));
      // On the outside of a bend the text line is longer than the chord, so the chord is
      // lengthened before the comparison.
      if (std::fabs(bend) > kTolerance && (bend > 0) == (signedSpacing > 0)) chord += 0.5f * spacing * std::fabs(bend);
      const Real straight = static_cast<Real>(hi - lo) * step;
      // Eleven steps of 2 span 22 along the path; if their chord is 11, this step is halved.
      if (chord - straight < -kTolerance) g *= chord / straight;
    }
    cumulative += g;
  }
  t.sampledLength.Append(cumulative);
  t.lapLength = t.sampledLength[n];

  // A closed path keeps its middle lap.
  if (closed) {
    // Samples n to 2n are rebased to start at 0, leaving n + 1 lengths and offsets but n angles.
    // The lap length is then taken again, since the first lap's was measured with windows cut
    // short at its beginning.
    const Real base = t.sampledLength[n];
    Array<Real> lengths;
    Array<Point<Real>> offsets;
    Array<Real> raw, smoothed;
    for (std::int32_t k = n; k <= 2 * n; ++k) {
      lengths.Append(t.sampledLength[k] - base);
      offsets.Append(t.offsets[k]);
    }
    for (std::int32_t k = n; k < 2 * n; ++k) {
      raw.Append(t.rawAngles[k]);
      smoothed.Append(t.smoothedAngles[k]);
    }
    t.sampledLength = lengths;
    t.offsets = offsets;
    t.rawAngles = raw;
    t.smoothedAngles = smoothed;
    t.lapLength = t.sampledLength[n];
  }
}

Real PathTextLayout::MainToSampled(Real d) const {
  if (Earlier()) return 0;
  // Both 0 and the full length survive the wrapping, so the end of a lap maps to lapLength and not
  // back to 0.
  if (path_.IsClosed()) {
    const Real total = path_.Length(kMeasure);
    if (total > 0) {
      while (d < -kTolerance) d += total;
      while (d > total + kTolerance) d -= total;
    }
  }
  const Array<Real>& sl = tables_.sampledLength;
  const std::int32_t count = sl.Length();
  const Real step = tables_.step;
  if (d > kTolerance && std::fabs(step) > kTolerance && count > 0) {
    // The tolerance lets a distance just short of a sample count as that sample. With step 2, a
    // distance of 5 gives h = 2 and lands halfway between samples 2 and 3. Beyond the last sample,
    // length runs on unscaled.
    const std::int32_t h = static_cast<std::int32_t>(d / step + kTolerance);
    if (h < count - 1) return sl[h] + (d - static_cast<Real>(h) * step) * (sl[h + 1] - sl[h]) / step;
    return (d - step * static_cast<Real>(count - 1)) + sl[count - 1];
  }
  return d;
}

Real PathTextLayout::SampledToMain(Real s) const {
  if (Earlier()) return 0;
  const Array<Real>& sl = tables_.sampledLength;
  const std::int32_t count = sl.Length();
  if (s <= kTolerance || count == 0) return s;
  // The last sample whose sampled length is below s.
  std::int32_t lo = 0, hi = count - 1;
  // Rounding mid up makes lo = mid always advance, so the loop ends. Afterwards sl[lo] is below s
  // by more than the tolerance while the next sample is not, so the division below never has a
  // zero divisor.
  while (lo < hi) {
    const std::int32_t mid = (lo + hi + 1) / 2;
    if (sl[mid] < s - kTolerance)
      lo = mid;
    else
      hi = mid - 1;
  }
  const Real step = tables_.step;
  if (lo < count - 1) return step * (static_cast<Real>(lo) + (s - sl[lo]) / (sl[lo + 1] - sl[lo]));
  return (s - sl[count - 1]) + step * static_cast<Real>(count - 1);
}

void PathTextLayout::PointAtCurrent(Real d, Real* angle, Point<Real>* point, Real* parameter) const {
  if (path_.SegmentCount() == 0) return;
  const PathTextTables& t = tables_;
  const bool closed = path_.IsClosed();
  Real p = t.sampledStart + d;
  if (closed && t.lapLength > 0) {
    while (p < 0) p += t.lapLength;
    while (p > t.lapLength) p -= t.lapLength;
  }
  const Real m = SampledToMain(p);
  const Real total = path_.Length(kMeasure);
  // Positions at or beyond an open path's ends skip the tables and are handled at the bottom.
  const bool inside = closed || (m > kTolerance && m < total - kTolerance);
  const std::int32_t angles = t.smoothedAngles.Length();
  if (inside && t.step > kTolerance && angles > 0) {
    const Real u = path_.ParameterAtLength(m, kMeasure);
    const std::int32_t at = std::max(0, static_cast<std::int32_t>(m / t.step + kTolerance));
    const Real f = m / t.step - static_cast<Real>(at);
    // Where smoothing changed neither neighbouring sample, the path's exact direction is used in
    // place of an interpolated one.
    const auto agrees = [&](std::int32_t k) { return std::fabs(t.rawAngles[k] - t.smoothedAngles[k]) <= kTolerance; };
    if (at + 1 < angles) {
      if (agrees(at) && agrees(at + 1))
        *angle = path_.AngleAt(u);
      else
        *angle = t.smoothedAngles[at] + f * WrapDegrees(t.smoothedAngles[at + 1] - t.smoothedAngles[at]);
    } else {
      *angle = agrees(angles - 1) ? path_.AngleAt(u) : t.smoothedAngles[angles - 1];
    }
    Point<Real> q = path_.PointAt(u);
    const std::int32_t offsets = t.offsets.Length();
    // There is one more offset than there are angles on each path, so the last step can still
    // interpolate offsets after the angle has fallen back to its final entry.
    if (at + 1 < offsets) {
      q.x += t.offsets[at].x + f * (t.offsets[at + 1].x - t.offsets[at].x);
      q.y += t.offsets[at].y + f * (t.offsets[at + 1].y - t.offsets[at].y);
    } else if (offsets > 0) {
      q.x += t.offsets[offsets - 1].x;
      q.y += t.offsets[offsets - 1].y;
    }
    *point = q;
    *parameter = u;
    return;
  }
  if (inside) {
    path_.PointAndAngleAtLength(m, point, angle);
    *parameter = path_.ParameterAtLength(m, kMeasure);
    return;
  }
  // Off an open path the parameter continues by plain length: 3 past the end of a 4-segment path
  // gives 7, and 3 before the start gives -3.
  if (m > kTolerance) {
    path_.PointAndAngleAtLength(m, point, angle);
    *parameter = m - total + static_cast<Real>(path_.SegmentCount());
  } else {
    path_.PointAndAngleAtLength(p, point, angle);
    *parameter = p;
  }
}

const PathTextLayout& NoPathLayout() {
  // The object is never deleted, so references to it stay valid even while other statics are
  // destroyed at exit.
  static const PathTextLayout* const layout = new PathTextLayout();
  return *layout;
}

}  // namespace TXK
