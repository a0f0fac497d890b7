// Small geometry records shared by the model and the writer, and a bounded
// printf into a string.
#pragma once

#include <cstdint>
#include <string>

// Six floats a b c d e f: x' = a·x + c·y + e, y' = b·x + d·y + f.
struct SVGMatrix {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  void SetIdentity() { *this = SVGMatrix(); }
  bool IsIdentity() const { return *this == SVGMatrix(); }
  bool operator==(const SVGMatrix& o) const {
    return a == o.a && b == o.b && c == o.c && d == o.d && e == o.e && f == o.f;
  }
  bool operator!=(const SVGMatrix& o) const { return !(*this == o); }
};

struct SVGRect {
  float x = 0, y = 0, width = 0, height = 0;
  void Clear() { *this = SVGRect(); }
  bool operator==(const SVGRect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
  bool operator!=(const SVGRect& o) const { return !(*this == o); }
};

struct SVGPoint {
  float x = 0, y = 0;
  SVGPoint() = default;
  SVGPoint(float px, float py) : x(px), y(py) {}
};

// Up to three points; kinds 0 and 1 use one, 3 two, 2 three. Any other kind
// equals nothing, itself included.
struct SVGPathSegment {
  float p[6] = {0, 0, 0, 0, 0, 0};
  int32_t kind = 0;
  SVGPathSegment(int32_t k, SVGPoint p1);
  SVGPathSegment(int32_t k, SVGPoint p1, SVGPoint p2);
  SVGPathSegment(int32_t k, SVGPoint p1, SVGPoint p2, SVGPoint p3);
  int PointsInUse() const;
  bool operator==(const SVGPathSegment& o) const;
  bool operator!=(const SVGPathSegment& o) const { return !(*this == o); }
};

// printf rules; at most 4,095 characters are kept.
std::string FormatToString(const char* format, ...) __attribute__((format(printf, 1, 2)));
