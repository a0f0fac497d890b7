/* Catalogue of the layered-image library: result codes, image modes,
 * depths, dictionary keys and enumeration values, in one place. */
#ifndef TOLLANGXL_GXLCATALOGUE_H
#define TOLLANGXL_GXLCATALOGUE_H

/* Result codes. */
#define GXL_OK 0
#define GXL_CANCELLED (-128)
#define GXL_OUT_OF_MEMORY (-108)
#define GXL_FILE_NOT_FOUND (-43)
#define GXL_NOT_STARTED (-30100)
#define GXL_UNSUPPORTED_FILE (-30101)
#define GXL_DAMAGED_FILE (-30102)
#define GXL_BAD_HANDLE (-30103)
#define GXL_KEY_MISSING (-30104)
#define GXL_WRONG_KIND (-30105)
#define GXL_BAD_ARGUMENT (-30106)
#define GXL_STREAM_FAILED (-30107)

/* Image modes, in the layered file's own numbering. */
#define GXL_MODE_BITMAP 0
#define GXL_MODE_GRAY 1
#define GXL_MODE_INDEXED 2
#define GXL_MODE_RGB 3
#define GXL_MODE_CMYK 4
#define GXL_MODE_MULTICHANNEL 7
#define GXL_MODE_DUOTONE 8
#define GXL_MODE_LAB 9

/* Depths in bits per sample; 16-bit samples have full scale 32,768,
 * 32-bit samples are floats with full scale 1.0. */
#define GXL_DEPTH_1 1
#define GXL_DEPTH_8 8
#define GXL_DEPTH_16 16
#define GXL_DEPTH_32 32
#define GXL_FULL_SCALE_16 32768

/* GXLInit forms (its first argument). */
#define GXL_INIT_CONFIG_RECORD 48
#define GXL_INIT_SHORT_RECORD 16

/* Dictionary keys. */
#define GXL_KEY_NAME "name"
#define GXL_KEY_LAYER_SETTINGS "layerSettings"
#define GXL_KEY_BLEND_OPTIONS "blendOptions"
#define GXL_KEY_MODE "mode"
#define GXL_KEY_OPACITY "opacity"
#define GXL_KEY_FILL_OPACITY "fillOpacity"
#define GXL_KEY_CHANNEL_RESTRICTIONS "channelRestrictions"
#define GXL_KEY_BLEND_RANGE "blendRange"
#define GXL_KEY_LAYER_EFFECTS "layerEffects"
#define GXL_KEY_DROP_SHADOW "dropShadow"
#define GXL_KEY_COLOR "color"
#define GXL_KEY_VECTOR_MASK "vectorMask"
#define GXL_KEY_ENABLED "enabled"
#define GXL_KEY_HAS_MOTION "hasMotion"
#define GXL_KEY_ANIMATED "animated"
#define GXL_KEY_TRANSFORM "transform"
#define GXL_KEY_PREFERENCES "preferences"
#define GXL_KEY_MEMORY_USAGE_PERCENT "memoryUsagePercent"
#define GXL_KEY_PIXEL_SCALE_FACTOR "pixelScaleFactor"
#define GXL_KEY_COLOR_INDICATES "colorIndicates"
#define GXL_KEY_USING "using"
#define GXL_KEY_TYPE "type"
#define GXL_KEY_PATH_CONTENTS "pathContents"
#define GXL_KEY_PATH_COMPONENTS "pathComponents"
#define GXL_KEY_SUBPATH_LIST "subpathListKey"
#define GXL_KEY_POINTS "points"
#define GXL_KEY_ANCHOR "anchor"
#define GXL_KEY_BACKWARD "backward"
#define GXL_KEY_FORWARD "forward"
#define GXL_KEY_HORIZONTAL "horizontal"
#define GXL_KEY_VERTICAL "vertical"
#define GXL_KEY_CLOSED_SUBPATH "closedSubpath"

/* Enumeration types and values. */
#define GXL_ENUM_BLEND_MODE "blendMode"
#define GXL_ENUM_MASK_INDICATOR "maskIndicator"
#define GXL_ENUM_MASKED_AREAS "maskedAreas"
#define GXL_ENUM_SELECTED_AREAS "selectedAreas"
#define GXL_ENUM_SPOT "spot"
#define GXL_UNIT_PERCENT "percentUnit"
#define GXL_UNIT_ANGLE "angleUnit"
#define GXL_UNIT_PIXELS "pixelsUnit"
#define GXL_UNIT_NONE "noUnit"

/* Time scale of every image (a still). */
#define GXL_TIME_SCALE 600

#endif
