// Snapshots of the model without a display: a node and its children drawn
// through the Cairo surface into an image, for tests and for PNG files.
#pragma once

#include <cstdint>
#include <vector>

#include "qelcore/String.h"
#include "qelui/ui/Node.h"

namespace qelui::render {

// Pixels top-down, four bytes a pixel in memory order B, G, R, A
// (premultiplied; a snapshot is opaque, so that is plain BGRA).
struct RenderedImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;

    const uint8_t* At(int32_t x, int32_t y) const
    {
        return pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    }
};

// Draws the node (its own drawing and its shown children, in its local
// coordinates) over the window background colour, at the scale (pixels per
// unit). The image is the node's size times the scale, rounded up. Throws
// std::invalid_argument for a scale that is not above 0 or an image over
// 16384 pixels a side.
RenderedImage RenderToImage(qelui::ui::UI_Node& node, float scale = 1);

// The same drawing written as a PNG file through the atomic-save helper;
// throws the helper's file_exception when the file cannot be saved.
void RenderToPng(qelui::ui::UI_Node& node, const zereviz::UTF16String& path, float scale = 1);

} // namespace qelui::render
