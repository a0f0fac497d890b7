/*
 * Builds layered PSD files with ImageMagick, decodes them again for comparison, and sets up the
 * host modules that the import tests run against. MakeLayers writes a plain file; FourLayers and
 * TextLayerFixture pass such a file through RewriteFixture with a JSON spec to get the final one.
 * ImportTest fills the shared Host() table before each test and empties it afterwards. Tool
 * failures are reported as test failures, but the helpers still return, so a caller may receive
 * the path of a file that was not written.
 */
#include "PmrFixtures.h"
#include "PixmoorReader/PixmoorReader.h"

#include "Win32/ModuleFiles.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace pmrtest {

std::u16string Win32Path(const std::string& path) { return Win32::PathFromUtf8(path); }

std::string FourLayers(const std::string& dir, const std::string& name, const std::string& spec,
                       const std::string& aColour)
{
    // Layers are listed from the bottom up as width, height, x, y. The three small ones don't
    // overlap: a spans x 5 to 14, b 20 to 27 and c 30 to 33.
    std::string base = MakeLayers(dir, name + "_im", 40, 30,
                                  {{40, 30, 0, 0, "white", "bg"},
                                   {10, 10, 5, 5, aColour, "a"},
                                   {8, 6, 20, 12, "lime", "b"},
                                   {4, 4, 30, 20, "blue", "c"}});
    std::string out = dir + "/" + name + ".psd";
    gxltest::RewriteFixture(base, out, spec);
    return out;
}

std::string MakeLayers(const std::string& dir, const std::string& name, int width, int height,
                       const std::vector<Solid>& layers, const std::vector<std::string>& extra)
{
    std::string path = dir + "/" + name + ".psd";
    std::vector<std::string> argv{gxltest::kConvert};
    std::string canvas = std::to_string(width) + "x" + std::to_string(height);
    for (auto& l : layers) {
        // The rfind calls test for a prefix: "gradient:red-blue" is passed on as it is, while
        // "white" becomes "xc:white", a solid fill.
        std::string source =
            l.colour.rfind("gradient:", 0) == 0 || l.colour.rfind("plasma:", 0) == 0 ? l.colour : "xc:" + l.colour;
        // The page geometry gives the layer its place on the canvas: 17 by 11 at 6, 9 on a 40 by
        // 30 canvas gives "40x30+6+9".
        argv.insert(argv.end(),
                    {"(", "-size", std::to_string(l.w) + "x" + std::to_string(l.h), source, "-repage",
                     canvas + "+" + std::to_string(l.x) + "+" + std::to_string(l.y), "-set", "label", l.label, ")"});
    }
    // A PSD's first image is the merged picture, so a flattened copy of all the layers is inserted
    // at index 0. This must follow the loop, which supplies the images to clone.
    argv.insert(argv.end(), {"(", "-clone", "0--1", "-background", "none", "-flatten", ")", "-insert", "0"});
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"-depth", "8", "-compress", "RLE", path});
    gxltest::RunResult r = gxltest::RunTool(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
}

std::string DecodeLayerRgba(const std::string& path, int layer, int* width, int* height)
{
    // Image 0 is the merged picture, so layer 0 is read as "[1]".
    std::string spec = path + "[" + std::to_string(layer + 1) + "]";
    gxltest::RunResult size = gxltest::RunTool({gxltest::kIdentify, "-format", "%w %h", spec});
    EXPECT_EQ(size.status, 0) << size.err;
    if (std::sscanf(size.out.c_str(), "%d %d", width, height) != 2)
        return {};
    // Dropping the page offset leaves just the layer's own pixels, four bytes each: 17 by 11 gives
    // 748 bytes on standard output.
    gxltest::RunResult r = gxltest::RunTool({gxltest::kConvert, spec, "+repage", "-depth", "8", "RGBA:-"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

} // namespace pmrtest

#include "PixmoorReader/ImportOptions.h"

namespace pmrtest {

void ImportTest::SetUp()
{
    gxltest::GXLTest::SetUp();
    using namespace PixmoorReader;
    // The cast from void* is unchecked, so each name below must be paired with the slot of its own
    // module type.
    auto bind = [&](const char* name, auto*& slot) {
        void* m = nullptr;
        ASSERT_EQ(host.GetModule(name, 0, &m), 0);
        slot = static_cast<std::remove_reference_t<decltype(slot)>>(m);
    };
    HostModules& h = Host();
    bind("QRIMovieModule", h.movie);
    bind("QRISceneModule", h.scene);
    bind("QRILayerModule", h.layer);
    bind("QRIFrameModule", h.frame);
    bind("QRIShapeModule", h.shape);
    bind("QRITextModule", h.text);
    bind("QRILibraryModule", h.library);
    bind("QRIItemInstanceModule", h.instance);
    bind("QRIMathModule", h.math);
    bind("QRIDialogModule", h.dialog);
    bind("QRIBitmapModule", h.bitmap);
    bind("QRIUtilsModule", h.utils);
    bind("QRISoundModule", h.sound);
    bind("QRIGraphicsModule", h.graphics);
    // Loading needs the Utils and Movie modules, so it follows the binding. It also replaces
    // options left by an earlier test, and the trace is then cleared of its calls.
    LoadImportPreferences();
    host.ClearTrace();
}

void ImportTest::TearDown()
{
    PixmoorReader::Host() = PixmoorReader::HostModules{};
    gxltest::GXLTest::TearDown();
}

// Swaps the first and third byte of each pixel, as the host bitmap holds blue first: 1E 14 0A FF
// becomes 0A 14 1E FF. An unknown handle gives an empty string.
std::string ImportTest::BitmapRgba(QRI::Handle bitmap) const
{
    const auto* b = host.Find(bitmap);
    if (!b)
        return {};
    std::string out(b->pixels.size(), '\0');
    for (size_t i = 0; i + 3 < b->pixels.size(); i += 4) {
        out[i] = char(b->pixels[i + 2]);
        out[i + 1] = char(b->pixels[i + 1]);
        out[i + 2] = char(b->pixels[i]);
        out[i + 3] = char(b->pixels[i + 3]);
    }
    return out;
}

} // namespace pmrtest

namespace pmrtest {

// Each case holds its text twice, once with real carriage returns and UTF-8 bytes and once escaped
// as the JSON dump prints it. The numbers are the x and y of the text's transform.
const TextFixtureCase kTextFixtureCases[5] = {
    {"point", "Hello\r", "Hello\\r", 10, 50},
    {"area", "First paragraph\rSecond one\r", "First paragraph\\rSecond one\\r", 30, 40},
    {"vertical", "\xE6\x97\xA5\xE3\x81\x82\xE3\x82\xA2\r", "\\u65e5\\u3042\\u30a2\\r", 40, 10},
    {"missing_font", "Missing\r", "Missing\\r", 5, 20},
    {"colours", "GrayRGBCMYKLabOther\r", "GrayRGBCMYKLabOther\\r", 0, 16},
};

std::string TextLayerFixture(const std::string& dir, const TextFixtureCase& c)
{
    const std::string name = std::string("text_") + c.name;
    const std::string base =
        MakeLayers(dir, name + "_im", 60, 40, {{60, 40, 0, 0, "white", "bg"}, {20, 10, 10, 10, "black", "type"}});
    std::string layerText(c.dump);
    // The escaped return is two characters, a backslash and an r, so "Hello\\r" becomes "Hello".
    // Each dump string must therefore end with it; returns between paragraphs stay.
    layerText.erase(layerText.size() - 2); // the last "\r"
    char translation[64];
    std::snprintf(translation, sizeof translation, "%g, %g", c.x, c.y);
    const std::string spec = std::string(R"({"layers": {"1": {"type": {"transform": [1, 0, 0, 1, )") + translation +
                             R"(], "text": ")" + layerText + R"("}}}, "text_engine_file": ")" + PMR_TEST_DATA +
                             "/text/" + c.name + R"(.txt"})";
    std::string out = dir + "/" + name + ".psd";
    const std::string dump = gxltest::RewriteFixture(base, out, spec);
    // The dump must show that the layer became a type layer, that its text lacks the last return,
    // and that the text objects still have it.
    EXPECT_NE(dump.find(R"("kind": "type")"), std::string::npos) << dump;
    EXPECT_NE(dump.find(R"("text": ")" + layerText + "\""), std::string::npos) << dump;
    EXPECT_NE(dump.find(std::string(R"("text_objects": [")") + c.dump + "\"]"), std::string::npos) << dump;
    return out;
}

} // namespace pmrtest

namespace {
// A host ends the library before it exits, which ends the broker glue the
// library started; the tests' process does the same.
class LibraryEnd : public ::testing::Environment {
public:
    void TearDown() override { QRIShutdownLibrary(); }
};
// Registration happens during static initialisation, before the tests run. GoogleTest takes
// ownership of the object and deletes it, so nothing here may do so.
[[maybe_unused]] ::testing::Environment* const gLibraryEnd = ::testing::AddGlobalTestEnvironment(new LibraryEnd);
} // namespace
