// Colours, paint servers, gradient vectors, dashes and gradients. Value
// classes with deep copies and exact equality: there is no tolerance on any
// float anywhere.
#pragma once

#include "svgmodel/SVGGeometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class svgPaintServer;
class svgGradient;
class svgSolidColor;

// 2 reference by name, 3 gradient, 4 direct colour, 5 solid-colour server;
// other kinds are carried and compare equal to each other.
class svgColor {
public:
  enum { kByName = 2, kGradient = 3, kDirect = 4, kSolid = 5 };

  svgColor() = default;
  svgColor(int32_t r, int32_t g, int32_t b);  // 0..255, clamped
  svgColor(float r, float g, float b);        // clamped to 0..1
  explicit svgColor(const float rgb[3]);      // unclamped
  svgColor(const svgColor& other);
  svgColor& operator=(const svgColor& other);
  virtual ~svgColor();

  bool operator==(const svgColor& other) const;
  bool operator!=(const svgColor& other) const { return !(*this == other); }

  // Kinds 3 and 5 own their paint server; no other kind owns anything.
  bool OwnsPaint() const { return kind == kGradient || kind == kSolid; }
  svgGradient* Gradient() const;
  svgSolidColor* Solid() const;
  // Replaces the owned paint server (kinds 3 and 5).
  void SetPaint(svgPaintServer* server);

  int32_t kind = kDirect;
  float red = 0, green = 0, blue = 0;
  std::string name;
  svgPaintServer* paint = nullptr;

private:
  void CopyFrom(const svgColor& other);
};

// The colour record the colour arithmetic works on. space: 0 grey, 1 CMYK,
// 3 spot (c[0] the index as an integer, c[1] the lightening), 5 RGB.
struct svgColorRecord {
  int32_t space = 5;
  float c[4] = {0, 0, 0, 0};
};

class svgPaintServer {
public:
  explicit svgPaintServer(std::string n) : name(std::move(n)) {}
  svgPaintServer(const svgPaintServer&) = default;
  svgPaintServer& operator=(const svgPaintServer&) = default;
  virtual ~svgPaintServer() = default;
  virtual int32_t GetType() const = 0;
  virtual svgColor& InterpolateColor(svgColor& out, float t, const svgColorRecord& from, const svgColorRecord& to,
                                     float exponent);
  virtual void ResolveSpotColor(svgColorRecord& record);
  virtual void ColorFromRecord(const svgColorRecord& record, svgColor& out);
  // The record converted to RGB (space 5): grey g gives g, g, g; CMYK gives
  // (1 - c)(1 - k) and so on; spaces without components give black.
  virtual svgColorRecord ConvertColor(svgColorRecord from, svgColorRecord to, bool flag);
  // No spot colours here: every index gives the defined alternate, CMYK black.
  virtual void LookupSpotColor(int32_t index, svgColorRecord* out);
  virtual svgPaintServer* Clone() const = 0;

  std::string name;
};

// The space LookupSpotColor gives its CMYK alternate (1 would mean RGB).
inline constexpr int32_t kSpotAlternateCMYK = 2;

class svgSolidColor : public svgPaintServer {
public:
  svgSolidColor(std::string n, const svgColor& c, float o) : svgPaintServer(std::move(n)), color(c), opacity(o) {}
  int32_t GetType() const override { return 0; }
  svgPaintServer* Clone() const override { return new svgSolidColor(*this); }
  bool operator==(const svgSolidColor& o) const { return name == o.name && color == o.color && opacity == o.opacity; }
  bool operator!=(const svgSolidColor& o) const { return !(*this == o); }

  svgColor color;
  float opacity = 1;
};

// ---- gradient vectors and dashes ---------------------------------------------

class svgVector {
public:
  virtual svgVector* Clone() const = 0;
  virtual ~svgVector() = default;
};

class svgLinearVector : public svgVector {
public:
  svgLinearVector(float ax1, float ay1, float ax2, float ay2, const int32_t& s)
      : x1(ax1), y1(ay1), x2(ax2), y2(ay2), spread(s) {}
  svgVector* Clone() const override { return new svgLinearVector(*this); }
  bool operator==(const svgLinearVector& o) const {
    return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 && spread == o.spread;
  }
  bool operator!=(const svgLinearVector& o) const { return !(*this == o); }
  float x1, y1, x2, y2;
  int32_t spread;  // 0 pad, 1 reflect, other repeat
};

class svgRadialVector : public svgVector {
public:
  svgRadialVector(float acx, float acy, float ar, float afx, float afy, const int32_t& s)
      : cx(acx), cy(acy), r(ar), fx(afx), fy(afy), spread(s) {}
  svgVector* Clone() const override { return new svgRadialVector(*this); }
  bool operator==(const svgRadialVector& o) const {
    return cx == o.cx && cy == o.cy && r == o.r && fx == o.fx && fy == o.fy && spread == o.spread;
  }
  bool operator!=(const svgRadialVector& o) const { return !(*this == o); }
  float cx, cy, r, fx, fy;
  int32_t spread;
};

class svgDashStyle {
public:
  static constexpr int kMaxValues = 6;
  svgDashStyle() = default;
  svgDashStyle(const svgDashStyle&) = default;
  svgDashStyle& operator=(const svgDashStyle&) = default;
  virtual ~svgDashStyle() = default;
  // All six slots byte for byte, also those past count; the offset as a float.
  bool operator==(const svgDashStyle& o) const;
  bool operator!=(const svgDashStyle& o) const { return !(*this == o); }

  int16_t count = 0;
  float offset = 0;
  float values[kMaxValues] = {0, 0, 0, 0, 0, 0};
};

// ---- gradients -----------------------------------------------------------------

class svgGradientStop {
public:
  svgGradientStop(float off, const svgColor& c, float op) : offset(off), color(c), opacity(op) {}
  svgGradientStop(std::string n, float off, const svgColor& c, float op)
      : name(std::move(n)), offset(off), color(c), opacity(op) {}
  svgGradientStop(const svgGradientStop&) = default;
  svgGradientStop& operator=(const svgGradientStop&) = default;
  virtual ~svgGradientStop() = default;
  bool operator==(const svgGradientStop& o) const {
    return name == o.name && offset == o.offset && color == o.color && opacity == o.opacity;
  }
  bool operator!=(const svgGradientStop& o) const { return !(*this == o); }

  std::string name;
  float offset = 0;
  svgColor color;
  float opacity = 1;
};

using svgStopList = std::vector<std::unique_ptr<svgGradientStop>>;

class svgGradient : public svgPaintServer {
public:
  static constexpr int kMaxJoints = 50;

  svgGradient(std::string n, int32_t u, const SVGMatrix& t, svgVector* v)
      : svgPaintServer(std::move(n)), units(u), vector(v), transform(t) {}
  svgGradient(const svgGradient& other);
  svgGradient& operator=(const svgGradient& other);
  ~svgGradient() override;

  // The rule colours of kind 3 use: names, both stop lists, transform and
  // units; the geometry is not compared.
  bool operator==(const svgGradient& other) const;
  bool operator!=(const svgGradient& other) const { return !(*this == other); }

  virtual void ExpandMidpoint(svgColorRecord from, float from_offset, float midpoint, svgColorRecord to,
                              float to_offset, float tolerance, svgColor& target);
  virtual float SolveSegmentEnd(float start, float exponent, float tolerance);
  virtual void AddInterpolatedStop(float x, const svgColorRecord& from, float from_offset, const svgColorRecord& to,
                                   float to_offset, float exponent, bool mirrored, svgColor& target);
  virtual void ChordError(float a, float b, float exponent, bool want_slope, float* error_out, float* slope_out);

  svgStopList stops;
  svgStopList midpoint_stops;
  int32_t units = 0;
  svgVector* vector = nullptr;
  SVGMatrix transform;
};

class svgLinearGradient : public svgGradient {
public:
  svgLinearGradient(std::string n, const int32_t& u, const SVGMatrix& t, float x1, float y1, float x2, float y2,
                    const int32_t& spread)
      : svgGradient(std::move(n), u, t, new svgLinearVector(x1, y1, x2, y2, spread)) {}
  int32_t GetType() const override { return 1; }
  svgPaintServer* Clone() const override { return new svgLinearGradient(*this); }
  const svgLinearVector* Vector() const { return dynamic_cast<const svgLinearVector*>(vector); }
  bool operator==(const svgLinearGradient& o) const;
  bool operator!=(const svgLinearGradient& o) const { return !(*this == o); }
};

class svgRadialGradient : public svgGradient {
public:
  svgRadialGradient(std::string n, const int32_t& u, const SVGMatrix& t, float cx, float cy, float r, float fx,
                    float fy, const int32_t& spread)
      : svgGradient(std::move(n), u, t, new svgRadialVector(cx, cy, r, fx, fy, spread)) {}
  int32_t GetType() const override { return 2; }
  svgPaintServer* Clone() const override { return new svgRadialGradient(*this); }
  const svgRadialVector* Vector() const { return dynamic_cast<const svgRadialVector*>(vector); }
  bool operator==(const svgRadialGradient& o) const;
  bool operator!=(const svgRadialGradient& o) const { return !(*this == o); }
};
