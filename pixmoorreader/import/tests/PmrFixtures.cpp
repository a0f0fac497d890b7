#include "PmrFixtures.h"

#include <gtest/gtest.h>

namespace pmrtest {

std::string MakeLayers(const std::string& dir, const std::string& name, int width, int height,
                       const std::vector<Solid>& layers, const std::vector<std::string>& extra)
{
    std::string path = dir + "/" + name + ".psd";
    std::vector<std::string> argv{gxltest::kConvert};
    std::string canvas = std::to_string(width) + "x" + std::to_string(height);
    for (auto& l : layers) {
        std::string source = l.colour.rfind("gradient:", 0) == 0 || l.colour.rfind("plasma:", 0) == 0
                                 ? l.colour
                                 : "xc:" + l.colour;
        argv.insert(argv.end(), {"(", "-size", std::to_string(l.w) + "x" + std::to_string(l.h), source, "-repage",
                                 canvas + "+" + std::to_string(l.x) + "+" + std::to_string(l.y), "-set", "label",
                                 l.label, ")"});
    }
    argv.insert(argv.end(), {"(", "-clone", "0--1", "-background", "none", "-flatten", ")", "-insert", "0"});
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"-depth", "8", "-compress", "RLE", path});
    gxltest::RunResult r = gxltest::RunTool(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
}

std::string DecodeLayerRgba(const std::string& path, int layer, int* width, int* height)
{
    std::string spec = path + "[" + std::to_string(layer + 1) + "]";
    gxltest::RunResult size = gxltest::RunTool({gxltest::kIdentify, "-format", "%w %h", spec});
    EXPECT_EQ(size.status, 0) << size.err;
    if (std::sscanf(size.out.c_str(), "%d %d", width, height) != 2)
        return {};
    gxltest::RunResult r = gxltest::RunTool({gxltest::kConvert, spec, "+repage", "-depth", "8", "RGBA:-"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

}  // namespace pmrtest
