// Images by name from a library's PNG resources, decoded once and kept.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qelui/paintrig/Paintrig.h"

namespace qelui::utility {

class OS_ResourceManager;

// The only image file type: PNG, resource type "PNG".
inline constexpr int32_t kImageFilePNG = 1;

// A decoded picture: rows top-down, BGRA with straight alpha (layout 3).
struct DecodedImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// Decodes PNG bytes; false (with the reason) for anything that is not a
// whole PNG, or one larger than 16384 pixels a side or 2^26 pixels.
bool DecodePNG(const std::vector<uint8_t>& bytes, DecodedImage& out, std::string* error = nullptr);

class PaintrigImageResourceCache {
public:
    PaintrigImageResourceCache() = default;
    PaintrigImageResourceCache(const PaintrigImageResourceCache&) = delete;
    PaintrigImageResourceCache& operator=(const PaintrigImageResourceCache&) = delete;

    // The image of the PNG resource with the name (letter case ignored) in
    // the resource manager's library, at its real size. A missing or
    // undecodable resource answers a null image and is logged (kind Image,
    // the name and the reason) each time it is asked for. The
    // stand-in's suppliers share one pixel format, so one decoded image
    // serves every supplier.
    paintrig::Ref<paintrig::Image> GetImage(const paintrig::Supplier* supplier, const OS_ResourceManager* resources,
                                            const std::string& name, int32_t fileType = kImageFilePNG);
    size_t CountCached() const { return mImages.size(); }
    void Clear() { mImages.clear(); }

private:
    std::map<std::pair<const OS_ResourceManager*, std::string>, paintrig::Ref<paintrig::Image>> mImages;
};

} // namespace qelui::utility
