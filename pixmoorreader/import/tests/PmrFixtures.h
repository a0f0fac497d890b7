// Fixtures of the importer's tests: layered files made at test time by
// ImageMagick (one image per layer, the merged image their flatten) and
// rewritten by the fixture tool.
#pragma once

#include "GXLTestSupport.h"

#include <string>
#include <vector>

namespace pmrtest {

struct Solid {
    int w, h, x, y;
    std::string colour;  // an ImageMagick colour or a gradient "gradient:red-blue"
    std::string label;
};

// A canvas of (width × height) RGB 8-bit, one layer per solid.
std::string MakeLayers(const std::string& dir, const std::string& name, int width, int height,
                       const std::vector<Solid>& layers, const std::vector<std::string>& extra = {});

// ImageMagick's decode of one layer of a file as interleaved 8-bit RGBA over
// the layer's own extent (index 0 is the first layer after the merged image).
std::string DecodeLayerRgba(const std::string& path, int layer, int* width, int* height);

}  // namespace pmrtest
