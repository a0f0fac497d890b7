// Fill, stroke and path styles: the presentation state the writer attaches
// to a path, shape or group and compares to write only what changed.
#pragma once

#include "svgmodel/SVGPaint.h"

#include <cstdint>
#include <string>

class svgFillStyle {
public:
  svgFillStyle() = default;
  svgFillStyle(const svgFillStyle&) = default;
  svgFillStyle& operator=(const svgFillStyle&) = default;
  virtual ~svgFillStyle() = default;
  bool operator==(const svgFillStyle& o) const { return color == o.color && opacity == o.opacity; }
  bool operator!=(const svgFillStyle& o) const { return !(*this == o); }

  svgColor color;
  float opacity = 1;
};

class svgStrokeStyle {
public:
  svgStrokeStyle() = default;
  // Differs from the default only in the miter limit.
  explicit svgStrokeStyle(int32_t) : miter_limit(8) {}
  svgStrokeStyle(const svgStrokeStyle&) = default;
  svgStrokeStyle& operator=(const svgStrokeStyle&) = default;
  virtual ~svgStrokeStyle() = default;
  bool operator==(const svgStrokeStyle& o) const {
    return line_cap == o.line_cap && width == o.width && color == o.color && dash == o.dash &&
           line_join == o.line_join && miter_limit == o.miter_limit && opacity == o.opacity;
  }
  bool operator!=(const svgStrokeStyle& o) const { return !(*this == o); }

  svgColor color;
  float width = 1;
  svgDashStyle dash;
  int32_t line_cap = 0;   // 0 butt, 1 round, 2 square
  int32_t line_join = 0;  // 0 miter, 1 round, 2 bevel
  float miter_limit = 4;
  float opacity = 1;
};

class svgPathStyle {
public:
  svgPathStyle() = default;
  svgPathStyle(const svgPathStyle&) = default;
  svgPathStyle& operator=(const svgPathStyle&) = default;
  virtual ~svgPathStyle() = default;
  bool operator==(const svgPathStyle& o) const;
  bool operator!=(const svgPathStyle& o) const { return !(*this == o); }

  bool fill_on = true;
  bool stroke_on = false;
  svgFillStyle fill;
  svgStrokeStyle stroke;
  int32_t paint_flags = 0;  // bit 0: fill paint unwritten, bit 1: stroke paint
  int32_t shape_rendering = 0;
  int32_t image_rendering = 0;
  int32_t color_rendering = 0;
  int32_t fill_rule = 1;  // 1 nonzero, 0 evenodd
  int32_t clip_rule = 1;
  std::string filter;
  std::string clip_path;
  std::string mask;
  bool visible = true;
  int32_t display = 0;
  int32_t overflow = 0;
  float opacity = 1;
  bool no_style = false;
  bool carried_flag = false;
  bool knockout = false;
  bool new_background = false;
  int32_t carried_value = 4;
  int32_t blend_mode = 0;
  int32_t fill_opacity_share = 0;
  int32_t stroke_opacity_share = 0;
  int32_t opacity_share = 0;
};
