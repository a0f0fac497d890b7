// Filter effects: one filter element with its region and an ordered list of
// primitives, each the model of one filter-primitive element.
#pragma once

#include "svgmodel/SVGGeometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A region. Copying takes x, y, width and height and leaves units and the
// unit codes as they were; equality compares the four numbers.
class svgFilterBBox {
public:
  svgFilterBBox() = default;
  // Members missing from the initializer list take their defaults, so a copy starts with units 2
  // and empty unit_codes whatever the source holds. Copying a region with units 1 gives the same
  // four numbers with units 2.
  svgFilterBBox(const svgFilterBBox& o) : x(o.x), y(o.y), width(o.width), height(o.height) {}
  // Unlike construction, assignment leaves the target's own units standing: a target with units 0
  // that is assigned a region with units 1 still has 0. Code that needs the units carried over
  // must set them itself.
  svgFilterBBox& operator=(const svgFilterBBox& o) {
    x = o.x;
    y = o.y;
    width = o.width;
    height = o.height;
    return *this;
  }
  // Has to be virtual because svgFilterEffect deletes its primitives through svgFilterBase
  // pointers. Without it the strings and vectors of the derived classes would not be destroyed
  // properly.
  virtual ~svgFilterBBox() = default;
  virtual void Touch() {}
  // An exact float comparison without tolerance, so 0.1f and a value one rounding step away
  // differ, and a region holding a NaN is unequal even to itself. Two regions with the same
  // numbers in different units compare equal.
  bool operator==(const svgFilterBBox& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
  bool operator!=(const svgFilterBBox& o) const { return !(*this == o); }
  // A default region is not zero, since width and height start at 100. A region with no extent but
  // x = 5 is not zero either.
  bool IsZero() const { return x == 0 && y == 0 && width == 0 && height == 0; }

  float x = 0, y = 0, width = 100, height = 100;
  int32_t units = 2;  // 0 user space, 1 userSpaceOnUse, 2 objectBoundingBox
  std::vector<int32_t> unit_codes;
};

// A primitive carries two regions: the numbers it inherits from svgFilterBBox and the separate
// subregion member. Copying and CommonEqual work on subregion; the inherited numbers of a copy go
// back to 0, 0, 100, 100.
class svgFilterBase : public svgFilterBBox {
public:
  svgFilterBase() = default;
  // Copies type, in, in2, result and the subregion's numbers; id and colour
  // interpolation keep their defaults.
  // NOLINTNEXTLINE(bugprone-copy-constructor-init): the base's members are the copy's own defaults
  svgFilterBase(const svgFilterBase& o)
      : svgFilterBBox(), type(o.type), in(o.in), in2(o.in2), result(o.result), subregion(o.subregion) {}
  // Derived classes define their own assignment, which copies just their specific fields. The
  // target therefore keeps its type, id, inputs, result and subregion.
  svgFilterBase& operator=(const svgFilterBase&) = delete;
  // Compares the part that the derived operator== leaves out. A full comparison of two primitives
  // needs both calls; id and color_interpolation take part in neither.
  bool CommonEqual(const svgFilterBase& o) const {
    return type == o.type && in == o.in && in2 == o.in2 && result == o.result && subregion == o.subregion;
  }

  int32_t type = 0;
  // In SVG, result names a primitive's output so that in or in2 of a later primitive can refer to
  // it. An empty string is the default for all four.
  std::string id, in, in2, result;
  svgFilterBBox subregion;
  int32_t color_interpolation = 0;  // 0 auto, 1 sRGB, 2 linearRGB

protected:
  // Lets a derived constructor fix the type number, which ties the object to its class and is the
  // number FilterElementName takes.
  explicit svgFilterBase(int32_t t) : type(t) {}
};

// Element names by type, 0 to 16.
const char* FilterElementName(int32_t type);

// Builds a whole primitive class from its type number, field declarations, copy statements and an
// equality expression; the last two name the other object o. The preprocessor splits arguments at
// commas outside parentheses, so fields are declared one by one: float dx, dy; would count as two
// arguments and fail to compile. The copy constructor starts from svgFilterBase(Type), not from o,
// so in, in2, result and subregion of a copy are defaults. A new field must be added to Fields,
// Copy and Equal together.
#define SVG_FILTER_PRIMITIVE(Class, Type, Fields, Copy, Equal) \
  class Class : public svgFilterBase { \
  public: \
    Class() : svgFilterBase(Type) {} \
    Class(const Class& o) : svgFilterBase(Type) { CopyOwn(o); } \
    Class& operator=(const Class& o) { \
      CopyOwn(o); \
      return *this; \
    } \
    bool operator==([[maybe_unused]] const Class& o) const { return Equal; } \
    bool operator!=(const Class& o) const { return !(*this == o); } \
    Fields private : void CopyOwn([[maybe_unused]] const Class& o) { Copy } \
  };

// Type numbers used with the macro run from 1 to 16 without 6 and 14, which belong to the two
// lighting classes written out below. Here two blends with mode 0 compare equal even if their in
// strings differ.
SVG_FILTER_PRIMITIVE(svgBlend, 1, int32_t mode = 0;, mode = o.mode;, mode == o.mode)
SVG_FILTER_PRIMITIVE(svgColorMatrix, 2, int32_t matrix_type = 2; std::string values;, matrix_type = o.matrix_type;
                     , matrix_type == o.matrix_type)

struct svgTransferFunction {
  int32_t kind = 1;
  std::string table_values;
  std::string id;
  // The slope and intercept defaults leave a channel unchanged under SVG's linear formula, slope *
  // C + intercept: 1 * 0.5 + 0 = 0.5.
  float slope = 1, intercept = 0, amplitude = 0, exponent = 1, offset = 0;
  svgTransferFunction() = default;
  // The members are first set to their defaults and then assigned, so the id of a copy is empty.
  svgTransferFunction(const svgTransferFunction& o) { *this = o; }
  // Leaves the target's id alone. The fields listed here and in operator== must stay the same set,
  // or a copy could differ from its source unnoticed.
  svgTransferFunction& operator=(const svgTransferFunction& o) {
    kind = o.kind;
    table_values = o.table_values;
    slope = o.slope;
    intercept = o.intercept;
    amplitude = o.amplitude;
    exponent = o.exponent;
    offset = o.offset;
    return *this;
  }
  // Parameters count whatever the kind is: two functions of the same kind with different
  // table_values are unequal even where that kind makes no use of the table.
  bool operator==(const svgTransferFunction& o) const {
    return kind == o.kind && table_values == o.table_values && slope == o.slope && intercept == o.intercept &&
           amplitude == o.amplitude && exponent == o.exponent && offset == o.offset;
  }
  bool operator!=(const svgTransferFunction& o) const { return !(*this == o); }
};

// The four functions are copied through svgTransferFunction's own assignment, so the ids of the
// target's functions survive.
SVG_FILTER_PRIMITIVE(svgComponentTransfer, 3, int32_t function_type = 2; int32_t channels = 0;
                     svgTransferFunction func_r; svgTransferFunction func_g; svgTransferFunction func_b;
                     svgTransferFunction func_a;, function_type = o.function_type; channels = o.channels;
                     func_r = o.func_r; func_g = o.func_g; func_b = o.func_b; func_a = o.func_a;
                     , function_type == o.function_type && channels == o.channels && func_r == o.func_r &&
                           func_g == o.func_g && func_b == o.func_b && func_a == o.func_a)
SVG_FILTER_PRIMITIVE(svgComposite, 4, std::string operator_name = "over"; float k1 = 0; float k2 = 0; float k3 = 0;
                     float k4 = 0;, operator_name = o.operator_name; k1 = o.k1; k2 = o.k2; k3 = o.k3; k4 = o.k4;
                     , operator_name == o.operator_name && k1 == o.k1 && k2 == o.k2 && k3 == o.k3 && k4 == o.k4)
SVG_FILTER_PRIMITIVE(svgConvolveMatrix, 5, std::vector<int32_t> kernel; int32_t order_x = 0; int32_t order_y = 0;
                     int32_t divisor = 0; int32_t target_x = 0; int32_t target_y = 0; int32_t edge_mode = 0;
                     float kernel_unit_x = 0; float kernel_unit_y = 0;, kernel = o.kernel; order_x = o.order_x;
                     order_y = o.order_y; divisor = o.divisor; target_x = o.target_x; target_y = o.target_y;
                     edge_mode = o.edge_mode; kernel_unit_x = o.kernel_unit_x; kernel_unit_y = o.kernel_unit_y;
                     , kernel == o.kernel && order_x == o.order_x && order_y == o.order_y && divisor == o.divisor &&
                           target_x == o.target_x && target_y == o.target_y && edge_mode == o.edge_mode &&
                           kernel_unit_x == o.kernel_unit_x && kernel_unit_y == o.kernel_unit_y)
SVG_FILTER_PRIMITIVE(svgDisplacementMap, 7, float scale = 0; int32_t x_channel = 1; int32_t y_channel = 1;
                     , scale = o.scale; x_channel = o.x_channel; y_channel = o.y_channel;
                     , scale == o.scale && x_channel == o.x_channel && y_channel == o.y_channel)
SVG_FILTER_PRIMITIVE(svgFlood, 8, float opacity = 1; std::string color;, opacity = o.opacity; color = o.color;
                     , opacity == o.opacity && color == o.color)
SVG_FILTER_PRIMITIVE(svgGaussianBlur, 9, float std_deviation = 0;, std_deviation = o.std_deviation;
                     , std_deviation == o.std_deviation)
SVG_FILTER_PRIMITIVE(svgImage, 10, std::string href; SVGMatrix transform;, href = o.href; transform = o.transform;
                     , href == o.href && transform == o.transform)
SVG_FILTER_PRIMITIVE(svgMerge, 11, std::vector<std::string> inputs;, inputs = o.inputs;, inputs == o.inputs)
SVG_FILTER_PRIMITIVE(svgMorphology, 12, int32_t operator_code = 0; float radius = 0;, operator_code = o.operator_code;
                     radius = o.radius;, operator_code == o.operator_code && radius == o.radius)
SVG_FILTER_PRIMITIVE(svgOffset, 13, float dx = 0; float dy = 0;, dx = o.dx; dy = o.dy;, dx == o.dx && dy == o.dy)
SVG_FILTER_PRIMITIVE(svgTile, 15, , , true)
SVG_FILTER_PRIMITIVE(svgTurbulence, 16, int32_t noise_type = 1; float base_frequency_x = 0; float base_frequency_y = 0;
                     int32_t octaves = 1; bool stitch = false;, noise_type = o.noise_type;
                     base_frequency_x = o.base_frequency_x; base_frequency_y = o.base_frequency_y; octaves = o.octaves;
                     stitch = o.stitch;
                     , noise_type == o.noise_type && base_frequency_x == o.base_frequency_x &&
                           base_frequency_y == o.base_frequency_y && octaves == o.octaves && stitch == o.stitch)

// Light sources copy and compare their numbers, not their ids.
struct svgPointLight {
  std::string id;
  float x = 0, y = 0, z = 0;
  svgPointLight() = default;
  // The id is left out and so starts empty in the copy; assignment below keeps the id the target
  // already has.
  svgPointLight(const svgPointLight& o) : x(o.x), y(o.y), z(o.z) {}
  svgPointLight& operator=(const svgPointLight& o) {
    x = o.x;
    y = o.y;
    z = o.z;
    return *this;
  }
  bool operator==(const svgPointLight& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct svgDistantLight {
  std::string id;
  float azimuth = 0, elevation = 0;
  svgDistantLight() = default;
  svgDistantLight(const svgDistantLight& o) : azimuth(o.azimuth), elevation(o.elevation) {}
  svgDistantLight& operator=(const svgDistantLight& o) {
    azimuth = o.azimuth;
    elevation = o.elevation;
    return *this;
  }
  bool operator==(const svgDistantLight& o) const { return azimuth == o.azimuth && elevation == o.elevation; }
};

struct svgSpotLight {
  std::string id;
  // This specular_exponent belongs to the light source and is separate from the field of the same
  // name in svgSpecularLighting.
  float x = 0, y = 0, z = 0, points_at_x = 0, points_at_y = 0, points_at_z = 0, specular_exponent = 0;
  svgSpotLight() = default;
  svgSpotLight(const svgSpotLight& o) { *this = o; }
  svgSpotLight& operator=(const svgSpotLight& o) {
    x = o.x;
    y = o.y;
    z = o.z;
    points_at_x = o.points_at_x;
    points_at_y = o.points_at_y;
    points_at_z = o.points_at_z;
    specular_exponent = o.specular_exponent;
    return *this;
  }
  bool operator==(const svgSpotLight& o) const {
    return x == o.x && y == o.y && z == o.z && points_at_x == o.points_at_x && points_at_y == o.points_at_y &&
           points_at_z == o.points_at_z && specular_exponent == o.specular_exponent;
  }
};

// Shared part of the two lighting primitives. It holds one light source of each sort side by side,
// and light_kind tells which one counts.
class svgLighting : public svgFilterBase {
public:
  int32_t light_kind = 1;  // 1 distant, 2 spot, other point
  float surface_scale = 1;
  std::string lighting_color;
  svgPointLight point_light;
  svgDistantLight distant_light;
  svgSpotLight spot_light;

protected:
  explicit svgLighting(int32_t t) : svgFilterBase(t) {}
  // Called first by the assignment of both derived classes, which then add their own two fields.
  // It covers the same three fields as LightingEqual, so extend both together.
  void CopyLighting(const svgLighting& o) {
    light_kind = o.light_kind;
    surface_scale = o.surface_scale;
    lighting_color = o.lighting_color;
  }
  bool LightingEqual(const svgLighting& o) const {
    return light_kind == o.light_kind && surface_scale == o.surface_scale && lighting_color == o.lighting_color;
  }
};

class svgDiffuseLighting : public svgLighting {
public:
  svgDiffuseLighting() : svgLighting(6) {}
  // Starts as a fresh type 6 primitive and then takes the lighting fields through assignment. The
  // common attributes, such as in and result, are not carried over.
  svgDiffuseLighting(const svgDiffuseLighting& o) : svgLighting(6) { *this = o; }
  svgDiffuseLighting& operator=(const svgDiffuseLighting& o) {
    CopyLighting(o);
    result_scale = o.result_scale;
    diffuse_constant = o.diffuse_constant;
    return *this;
  }
  bool operator==(const svgDiffuseLighting& o) const {
    return LightingEqual(o) && result_scale == o.result_scale && diffuse_constant == o.diffuse_constant;
  }
  bool operator!=(const svgDiffuseLighting& o) const { return !(*this == o); }
  float result_scale = 1;
  float diffuse_constant = 0;
};

class svgSpecularLighting : public svgLighting {
public:
  svgSpecularLighting() : svgLighting(14) {}
  svgSpecularLighting(const svgSpecularLighting& o) : svgLighting(14) { *this = o; }
  svgSpecularLighting& operator=(const svgSpecularLighting& o) {
    CopyLighting(o);
    specular_constant = o.specular_constant;
    specular_exponent = o.specular_exponent;
    return *this;
  }
  // Compares the lighting fields and the two constants; inputs, result and subregion need
  // CommonEqual as well.
  bool operator==(const svgSpecularLighting& o) const {
    return LightingEqual(o) && specular_constant == o.specular_constant && specular_exponent == o.specular_exponent;
  }
  bool operator!=(const svgSpecularLighting& o) const { return !(*this == o); }
  float specular_constant = 1;
  float specular_exponent = 1;
};

// The inherited numbers are the region of the filter element itself, while each primitive brings
// its own subregion. The effect owns its primitives alone, which is why copying is ruled out.
class svgFilterEffect : public svgFilterBBox {
public:
  svgFilterEffect() = default;
  svgFilterEffect(const svgFilterEffect&) = delete;
  svgFilterEffect& operator=(const svgFilterEffect&) = delete;
  // Takes ownership; a null primitive is ignored.
  void AddPrimitive(svgFilterBase* primitive) {
    // The pointer must come from new and be handed over once, because the unique_ptr deletes it
    // with the effect; adding the same object twice would delete it twice.
    if (primitive) primitives.emplace_back(primitive);
  }
  std::string id;
  // Kept in the order added, which matters in SVG: a primitive without in takes the result of the
  // one before it.
  std::vector<std::unique_ptr<svgFilterBase>> primitives;
};

// Reads the region of a filter element's start tag: 7 without "<filter",
// else 0 with x, y, right, bottom and units set.
int32_t ParseFilterElement(const std::string& text, float* x, float* y, float* right, float* bottom, int32_t* units);
