// Fixtures of the importer's tests: layered files made at test time by
// ImageMagick (one image per layer, the merged image their flatten) and
// rewritten by the fixture tool.
#pragma once

#include "GXLTestSupport.h"

#include <string>
#include <vector>

namespace pmrtest {

// A UTF-8 path as the importer's UTF-16 path.
std::u16string Win32Path(const std::string& path);

struct Solid {
    int w, h, x, y;
    std::string colour; // an ImageMagick colour or a gradient "gradient:red-blue"
    std::string label;
};

// A canvas of (width × height) RGB 8-bit, one layer per solid.
std::string MakeLayers(const std::string& dir, const std::string& name, int width, int height,
                       const std::vector<Solid>& layers, const std::vector<std::string>& extra = {});

// The usual test document, 40 × 30: bg (0) white over the canvas, a (1)
// 10 × 10 at (5, 5) in `aColour`, b (2) lime 8 × 6 at (20, 12), c (3) blue
// 4 × 4 at (30, 20), rewritten by the fixture tool with `spec`.
std::string FourLayers(const std::string& dir, const std::string& name, const std::string& spec,
                       const std::string& aColour = "gradient:red-blue");

// ImageMagick's decode of one layer of a file as interleaved 8-bit RGBA over
// the layer's own extent (index 0 is the first layer after the merged image).
std::string DecodeLayerRgba(const std::string& path, int layer, int* width, int* height);

} // namespace pmrtest

#include "PixmoorReader/HostModules.h"
#include "QRILoaderLibrary_v3/HostStandIn.h"

namespace pmrtest {

// The library started, a fresh host stand-in whose modules are bound as
// Initialize binds them, default preferences; no library handle is left
// after the test.
class ImportTest : public gxltest::GXLTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The host bitmap's pixels as RGBA (from its blue, green, red, alpha).
    std::string BitmapRgba(QRI::Handle bitmap) const;
    QRI::HostStandIn host;
};

} // namespace pmrtest

namespace pmrtest {

// The text-layer fixtures: engine data written by hand in
// tests/data/text/<name>.txt, one text object per case. `text` is the text
// object's text (UTF-8, each paragraph ending in '\r'), `dump` how
// psd-tools' JSON dump writes it.
struct TextFixtureCase {
    const char* name;
    const char* text;
    const char* dump;
    double x, y; // the type layer's translation
};
extern const TextFixtureCase kTextFixtureCases[5];

// A 60 × 40 file (background, then one type layer whose text is the case's
// text without its last paragraph end) with the case's engine data as the
// image's text block, confirmed by psd-tools before it is answered.
std::string TextLayerFixture(const std::string& dir, const TextFixtureCase& c);

} // namespace pmrtest
