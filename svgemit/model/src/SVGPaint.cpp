/*
 * Gives colours, gradients and dash styles value semantics, and turns a gradient midpoint into
 * extra stops. The kind of an svgColor decides which of its fields count and whether it owns its
 * paint server, so copying, assigning and destroying all branch on it. Gradients copy deeply,
 * cloning their vector and duplicating their stops. ExpandMidpoint is the entry to the arithmetic:
 * it brings two colour records into one space, asks SolveSegmentEnd, which leans on ChordError,
 * where to cut the curve, and adds a stop per cut through AddInterpolatedStop and
 * InterpolateColor.
 */
#include "svgmodel/SVGPaint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- svgColor ------------------------------------------------------------------

namespace {
float Clamp01(float v) { return v < 0 ? 0.0f : (v > 1 ? 1.0f : v); }
int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
}  // namespace

// Out-of-range bytes are clamped before scaling: (300, -5, 51) gives 1, 0 and 0.2.
svgColor::svgColor(int32_t r, int32_t g, int32_t b)
    : red(static_cast<float>(Clamp255(r)) / 255.0f),
      green(static_cast<float>(Clamp255(g)) / 255.0f),
      blue(static_cast<float>(Clamp255(b)) / 255.0f) {}

svgColor::svgColor(float r, float g, float b) : red(Clamp01(r)), green(Clamp01(g)), blue(Clamp01(b)) {}

// Stores the components as they come, without the clamping of the other two constructors.
svgColor::svgColor(const float rgb[3]) : red(rgb[0]), green(rgb[1]), blue(rgb[2]) {}

// Overwrites paint without releasing it, so it suits only an object that owns nothing yet, as in
// the copy constructor; assignment has its own path.
void svgColor::CopyFrom(const svgColor& other) {
  kind = other.kind;
  if (kind == kByName) {
    name = other.name;
  } else if (OwnsPaint()) {
    // A kind 3 or 5 colour without a server copies as none.
    paint = other.paint ? other.paint->Clone() : nullptr;
  } else {
    red = other.red;
    green = other.green;
    blue = other.blue;
  }
}

svgColor::svgColor(const svgColor& other) { CopyFrom(other); }

svgColor& svgColor::operator=(const svgColor& other) {
  if (this == &other) return *this;
  // OwnsPaint depends on kind, so the old server has to be picked up before kind is overwritten
  // below.
  svgPaintServer* old = OwnsPaint() ? paint : nullptr;
  paint = nullptr;
  // Clone before releasing: the source may be a part of the old server.
  svgPaintServer* cloned = nullptr;
  if ((other.kind == kGradient || other.kind == kSolid) && other.paint) cloned = other.paint->Clone();
  kind = other.kind;
  if (kind == kByName) {
    name = other.name;
  } else if (OwnsPaint()) {
    paint = cloned;
    cloned = nullptr;
  } else {
    red = other.red;
    green = other.green;
    blue = other.blue;
    if (kind == kDirect) name = other.name;
  }
  delete cloned;
  delete old;
  return *this;
}

svgColor::~svgColor() {
  if (OwnsPaint()) delete paint;
}

// Null for another kind, for a missing server and for a server of another class, so callers have
// to test the result.
svgGradient* svgColor::Gradient() const { return kind == kGradient ? dynamic_cast<svgGradient*>(paint) : nullptr; }

svgSolidColor* svgColor::Solid() const { return kind == kSolid ? dynamic_cast<svgSolidColor*>(paint) : nullptr; }

// Takes ownership of the server if kind is an owning one, but leaves kind alone. Callers that also
// change kind must call this first, while the old kind still tells whether there is something to
// delete. Passing the current server again is harmless.
void svgColor::SetPaint(svgPaintServer* server) {
  if (OwnsPaint() && paint != server) delete paint;
  paint = server;
}

bool svgColor::operator==(const svgColor& other) const {
  if (kind != other.kind) return false;
  switch (kind) {
    case kByName: return name == other.name;
    case kGradient: {
      const svgGradient* a = Gradient();
      const svgGradient* b = other.Gradient();
      // With a server missing on either side, the colours are equal only if both lack one.
      if (!a || !b) return a == b;
      return *a == *b;
    }
    case kDirect: return red == other.red && green == other.green && blue == other.blue;
    case kSolid: {
      const svgSolidColor* a = Solid();
      const svgSolidColor* b = other.Solid();
      if (!a || !b) return a == b;
      return *a == *b;
    }
    // The remaining kinds carry no value that is compared here, so equal kinds are enough.
    default: return true;
  }
}

// ---- colour arithmetic ---------------------------------------------------------

namespace {
int ComponentCount(int32_t space) {
  switch (space) {
    case 0: return 1;
    case 1: return 4;
    case 5: return 3;
    default: return 0;
  }
}
}  // namespace

// Blends from towards to by t raised to exponent, then converts to space 5: with t 0.5 and
// exponent 2 the share is 0.25, so components 0.2 and 0.6 give 0.3. The space of the second record
// is not looked at, so both must already share one.
svgColor& svgPaintServer::InterpolateColor(svgColor& out, float t, const svgColorRecord& from, const svgColorRecord& to,
                                           float exponent) {
  out = svgColor();
  const float f = std::pow(t, exponent);
  svgColorRecord source;
  const int n = ComponentCount(from.space);
  // A space without known components becomes 6, which ConvertColor answers with its untouched
  // default record.
  source.space = n ? from.space : 6;
  for (int i = 0; i < n; ++i) {
    float a = from.c[i], b = to.c[i];
    if (from.space == 0) {
      a = 1 - a;
      b = 1 - b;
    }
    float v = a + (b - a) * f;
    source.c[i] = from.space == 0 ? 1 - v : v;
  }
  svgColorRecord target;
  target.space = 5;
  target = ConvertColor(source, target, true);
  ColorFromRecord(target, out);
  return out;
}

// Rewrites a space 3 record in place as space 5 or 1, depending on the alternate's space; other
// records stay as they are.
void svgPaintServer::ResolveSpotColor(svgColorRecord& record) {
  if (record.space != 3) return;
  // The first component holds the bits of an integer index, not a number, so it is copied
  // bytewise; a cast would convert the value instead.
  int32_t index;
  std::memcpy(&index, &record.c[0], sizeof index);
  svgColorRecord alternate;
  alternate.space = kSpotAlternateCMYK;
  LookupSpotColor(index, &alternate);
  // Read before the loops below overwrite c[1]. In the second branch it scales the alternate: c[1]
  // of 0.25 leaves 0.75 of each component.
  const float v = 1 - record.c[1];
  if (alternate.space == 1) {
    record.space = 5;
    for (int i = 0; i < 3; ++i) record.c[i] = 1 - (1 - alternate.c[i]) * v;
    record.c[3] = 0;
  } else {
    record.space = 1;
    for (int i = 0; i < 4; ++i) record.c[i] = alternate.c[i] * v;
  }
}

void svgPaintServer::ColorFromRecord(const svgColorRecord& record, svgColor& out) {
  // Has to come before kind changes, or a server the colour owns would no longer be recognised as
  // owned and would leak.
  out.SetPaint(nullptr);
  out.kind = svgColor::kDirect;
  out.red = record.c[0];
  out.green = record.c[1];
  out.blue = record.c[2];
}

// The result is in space 5 whatever target is passed, as the last two parameters are unused. Space
// 1 multiplies complements: a component of 0.2 with a fourth of 0.5 gives 0.8 * 0.5 = 0.4.
svgColorRecord svgPaintServer::ConvertColor(svgColorRecord from, svgColorRecord, bool) {
  svgColorRecord rgb;
  rgb.space = 5;
  switch (from.space) {
    case 5: return from;
    case 0: rgb.c[0] = rgb.c[1] = rgb.c[2] = from.c[0]; break;
    case 1:
      for (int i = 0; i < 3; ++i) rgb.c[i] = (1 - from.c[i]) * (1 - from.c[3]);
      break;
    default: break;
  }
  return rgb;
}

void svgPaintServer::LookupSpotColor(int32_t, svgColorRecord* out) {
  if (!out) return;
  out->space = kSpotAlternateCMYK;
  out->c[0] = out->c[1] = out->c[2] = 0;
  out->c[3] = 1;
}

// ---- dashes --------------------------------------------------------------------

bool svgDashStyle::operator==(const svgDashStyle& o) const {
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the slots compare as bytes, so -0 and 0 differ
  return count == o.count && offset == o.offset && std::memcmp(values, o.values, sizeof values) == 0;
}

// ---- gradients -----------------------------------------------------------------

namespace {
// Duplicates the stops themselves, so the lists share nothing. Entries must not be null, and the
// two lists must differ, since the target is emptied first.
void CopyStops(svgStopList& to, const svgStopList& from) {
  to.clear();
  to.reserve(from.size());
  for (const auto& s : from) to.push_back(std::make_unique<svgGradientStop>(*s));
}
bool StopsEqual(const svgStopList& a, const svgStopList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (*a[i] != *b[i]) return false;
  return true;
}
}  // namespace

svgGradient::svgGradient(const svgGradient& other)
    : svgPaintServer(other),
      units(other.units),
      vector(other.vector ? other.vector->Clone() : nullptr),
      transform(other.transform) {
  CopyStops(stops, other.stops);
  CopyStops(midpoint_stops, other.midpoint_stops);
}

svgGradient& svgGradient::operator=(const svgGradient& other) {
  // Without this test CopyStops would clear the very list it is about to read.
  if (this == &other) return *this;
  name = other.name;
  transform = other.transform;
  units = other.units;
  // Cloned before the old vector is deleted, so a Clone that throws leaves the old one in place.
  svgVector* v = other.vector ? other.vector->Clone() : nullptr;
  delete vector;
  vector = v;
  CopyStops(stops, other.stops);
  CopyStops(midpoint_stops, other.midpoint_stops);
  return *this;
}

svgGradient::~svgGradient() {
  stops.clear();
  midpoint_stops.clear();
  delete vector;
}

// Leaves out the vector; the linear and radial versions call this first and then compare their own
// vector type when both sides have one.
bool svgGradient::operator==(const svgGradient& o) const {
  return name == o.name && StopsEqual(stops, o.stops) && StopsEqual(midpoint_stops, o.midpoint_stops) &&
         transform == o.transform && units == o.units;
}

bool svgLinearGradient::operator==(const svgLinearGradient& o) const {
  if (!svgGradient::operator==(o)) return false;
  const svgLinearVector* a = Vector();
  const svgLinearVector* b = o.Vector();
  return !(a && b) || *a == *b;
}

bool svgRadialGradient::operator==(const svgRadialGradient& o) const {
  if (!svgGradient::operator==(o)) return false;
  const svgRadialVector* a = Vector();
  const svgRadialVector* b = o.Vector();
  return !(a && b) || *a == *b;
}

// Largest gap between the curve y = x^k and its chord from fa to fb. The gap peaks where the
// curve's slope k * x^(k-1) equals the chord's slope s, which gives xs, and the error formula is
// that gap simplified. For k 2 from 0 to 1, s is 1, xs is 0.5 and the error is 0.5 - 0.25 = 0.25.
// The ends must differ and k must not be 1.
void svgGradient::ChordError(float fa, float fb, float fk, bool want_slope, float* error_out, float* slope_out) {
  // Worked in double: in single precision the error is a difference of
  // nearly equal terms and comes out a few hundredths too small.
  const double a = fa, b = fb, k = fk;
  const double ya = std::pow(a, k), yb = std::pow(b, k);
  const double s = (yb - ya) / (b - a);
  const double r = s / k;
  const double xs = std::pow(r, 1 / (k - 1));
  if (error_out) *error_out = static_cast<float>((k - 1) * std::pow(r, k / (k - 1)) + ya - s * a);
  if (want_slope && slope_out) *slope_out = static_cast<float>((xs - a) * k * yb / (b * (b - a)));
}

// Finds how far a straight piece beginning at start can reach before its chord error passes the
// tolerance. With start 0, k 2 and tolerance 0.01 the error is x^2 / 4, so the end lies near 0.2.
float svgGradient::SolveSegmentEnd(float start, float k, float tolerance) {
  // Newton first, bounded; in single precision a steep curve (midpoints near
  // 0 or 1) makes a step not a number, and the stop condition is never met.
  constexpr int kNewtonSteps = 32;
  float x = (1 + start) / 2;
  for (int i = 0; i < kNewtonSteps; ++i) {
    float error = 0, slope = 0;
    ChordError(start, x, k, true, &error, &slope);
    const float h = (error - tolerance) / slope;
    if (!std::isfinite(h)) break;
    x -= h;
    const float limit = std::min(std::fabs(x - start), 0.0001f);
    if (std::fabs(h) < limit) {
      // Newton stops up to 0.0001 past the root; a piece whose chord error
      // then exceeds the tolerance is found again by bisection.
      if (x > start && x <= 1 && std::isfinite(x)) {
        float check = 0;
        ChordError(start, x, k, false, &check, nullptr);
        if (check <= tolerance) return x;
      }
      break;
    }
  }
  // Bisection on the chord error, which grows with the piece's end.
  float lo = start, hi = 1;
  for (int i = 0; i < 64 && hi - lo > 0; ++i) {
    const float mid = lo + (hi - lo) / 2;
    // No float lies between the bounds any more.
    if (mid <= lo || mid >= hi) break;
    float error = 0;
    ChordError(start, mid, k, false, &error, nullptr);
    if (std::isfinite(error) && error <= tolerance)
      lo = mid;
    else
      hi = mid;
  }
  // If no tried end passed, hi still lies beyond start, so the caller moves forward.
  return lo > start ? lo : hi;
}

// In the mirrored case x is measured from the far end: the colours swap places for the blend, and
// only then is x turned round for the offset. Mirrored x 0.2 between offsets 0 and 0.5 lands at
// 0.8 * 0.5 = 0.4. A target that is not a gradient gets nothing.
void svgGradient::AddInterpolatedStop(float x, const svgColorRecord& from, float from_offset, const svgColorRecord& to,
                                      float to_offset, float k, bool mirrored, svgColor& target) {
  svgColor color;
  if (!mirrored) {
    InterpolateColor(color, x, from, to, k);
  } else {
    InterpolateColor(color, x, to, from, k);
    x = 1 - x;
  }
  const float offset = from_offset + (to_offset - from_offset) * x;
  svgGradient* g = target.Gradient();
  if (!g) return;
  g->stops.push_back(std::make_unique<svgGradientStop>(offset, color, 1.0f));
}

// Adds just the joints between the two ends, not the end stops. The records come by value because
// they are converted in place.
void svgGradient::ExpandMidpoint(svgColorRecord from, float from_offset, float midpoint, svgColorRecord to,
                                 float to_offset, float tolerance, svgColor& target) {
  // Space 3 must be resolved before the spaces are compared, because ConvertColor has no case for
  // it.
  if (from.space == 3) ResolveSpotColor(from);
  if (to.space == 3) ResolveSpotColor(to);
  if (from.space != to.space) {
    svgColorRecord rgb;
    rgb.space = 5;
    from = ConvertColor(from, rgb, true);
    to = ConvertColor(to, rgb, true);
  }
  float d = 1;
  if (const int n = ComponentCount(from.space)) {
    d = 0;
    for (int i = 0; i < n; ++i) d = std::max(d, std::fabs(from.c[i] - to.c[i]));
  }
  // The tolerance becomes one 255th of full range, relative to the widest component difference: a
  // difference of 0.5 gives 1 / 127.5, about 0.0078. The passed value survives only when the
  // colours are equal.
  if (d != 0) tolerance = 255 * d >= 1 ? 1 / (255 * d) : 1.0f;
  // Here k would be 1, and ChordError divides by k - 1.
  if (midpoint == 0.5f) return;
  const bool mirrored = midpoint < 0.5f;
  const float m = mirrored ? 1 - midpoint : midpoint;
  // Chosen so that m^k is 0.5, which puts the half-way colour at the midpoint. Midpoints below 0.5
  // are mirrored, so k stays above 1: 0.25 becomes m 0.75 and k about 2.41.
  const float k = static_cast<float>(std::log(0.5) / std::log(static_cast<double>(m)));

  float joints[kMaxJoints];
  int count = 0;
  float p = 0, e = 0;
  ChordError(0, 1, k, false, &e, nullptr);
  // Past the table's 50 joints the last piece runs to the segment's end.
  while (e > tolerance && count < kMaxJoints) {
    const float x = SolveSegmentEnd(p, k, tolerance);
    // Written as a negation so that an x that is not a number also ends the loop.
    if (!(x > p) || x >= 1) break;
    joints[count++] = x;
    p = x;
    ChordError(x, 1, k, false, &e, nullptr);
  }
  if (!mirrored) {
    for (int i = 0; i < count; ++i) AddInterpolatedStop(joints[i], from, from_offset, to, to_offset, k, false, target);
  } else {
    // Mirrored joints run from the far end, so they are added backwards to keep the stops in the
    // same order as the unmirrored case.
    for (int i = count - 1; i >= 0; --i)
      AddInterpolatedStop(joints[i], from, from_offset, to, to_offset, k, true, target);
  }
}
