/*
 * Stores path segments as a kind with up to three points, compares them by the points their kind
 * uses, and formats printf-style text into a string.
 */
#include "svgmodel/SVGGeometry.h"

#include <cstdarg>
#include <cstdio>

SVGPathSegment::SVGPathSegment(int32_t k, SVGPoint p1) : kind(k) {
  p[0] = p1.x;
  p[1] = p1.y;
}

SVGPathSegment::SVGPathSegment(int32_t k, SVGPoint p1, SVGPoint p2) : SVGPathSegment(k, p1) {
  p[2] = p2.x;
  p[3] = p2.y;
}

SVGPathSegment::SVGPathSegment(int32_t k, SVGPoint p1, SVGPoint p2, SVGPoint p3) : SVGPathSegment(k, p1, p2) {
  p[4] = p3.x;
  p[5] = p3.y;
}

// The kinds are not ordered by size: 3 uses two points and 2 uses three.
int SVGPathSegment::PointsInUse() const {
  switch (kind) {
    case 0:
    case 1: return 1;
    case 3: return 2;
    case 2: return 3;
    default: return -1;
  }
}

bool SVGPathSegment::operator==(const SVGPathSegment& o) const {
  if (kind != o.kind) return false;
  const int n = PointsInUse();
  // A segment of unknown kind equals nothing, not even itself.
  if (n < 0) return false;
  for (int i = 0; i < 2 * n; ++i)
    if (p[i] != o.p[i]) return false;
  return true;
}

std::string FormatToString(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return std::string();
  // vsnprintf answers the full length, so longer text is cut to 4095 characters.
  return std::string(buffer,
                     static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n) : sizeof buffer - 1);
}
