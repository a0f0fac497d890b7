/*
 * Compares two path styles field by field, stopping at the first difference.
 */
#include "svgmodel/SVGStyles.h"

// Equality holds only if all the listed fields match, the paints included. A field added to the
// style has to be added here as well, or styles that differ only in it will compare equal.
bool svgPathStyle::operator==(const svgPathStyle& o) const {
  return fill_on == o.fill_on && stroke_on == o.stroke_on && fill == o.fill && stroke == o.stroke &&
         paint_flags == o.paint_flags && shape_rendering == o.shape_rendering && image_rendering == o.image_rendering &&
         color_rendering == o.color_rendering && fill_rule == o.fill_rule && clip_rule == o.clip_rule &&
         filter == o.filter && clip_path == o.clip_path && mask == o.mask && visible == o.visible &&
         display == o.display && overflow == o.overflow && opacity == o.opacity && no_style == o.no_style &&
         carried_flag == o.carried_flag && knockout == o.knockout && new_background == o.new_background &&
         carried_value == o.carried_value && blend_mode == o.blend_mode && fill_opacity_share == o.fill_opacity_share &&
         stroke_opacity_share == o.stroke_opacity_share && opacity_share == o.opacity_share;
}
