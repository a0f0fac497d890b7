// The pixel work of a transition's decorated pass: the alpha of the two
// sources saved, forced and restored around the plug-in's coverage render,
// the coverage mask read from the result, the border painted along the
// mask's edge and the edge smoothed. All of it works in place on frame
// handles; blocks are Memory pointer blocks (one value per pixel, row
// after row, in the order the handle's rows are walked).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "FrameKit/Vovi.h"
#include "Kvx/MediaTypes.h"
#include "Memory/Memory.h"

namespace Zq {

// Where a supported format keeps its alpha; nothing for formats the
// decoration does not handle.
struct DecorationLayout {
    uint32_t pixelSize;   // 4, 8 or 16 bytes
    uint32_t channelSize; // 1, 2 or 4 bytes
    uint32_t alphaOffset; // byte offset of the alpha channel in the pixel
    bool isFloat;
};
std::optional<DecorationLayout> GetDecorationLayout(const qelmediatypes::PixelFormat& format);

// Alpha of every pixel: the format's opaque value (255 for the integer
// formats, whatever their depth; 1.0 for floats) or 0.
void FillAlpha(VOviHandle frame, bool opaque);
// A block of the frame's alpha values in its channel type; null for a
// frame without pixels, a format outside the table or no memory.
CwlPtr SaveAlpha(VOviHandle frame);
// Blocks of the decorated pass kept from one frame to the next, so a run
// of renders does not take fresh memory (and its first-touch faults) for
// every frame. Each grows to the largest frame it has served; the owner
// keeps it with the transition and uses it under the transition's lock.
struct DecorationScratch {
    DecorationScratch() = default;
    DecorationScratch(const DecorationScratch&) = delete;
    DecorationScratch& operator=(const DecorationScratch&) = delete;
    ~DecorationScratch();
    CwlPtr alpha1 = nullptr, alpha2 = nullptr, mask = nullptr;
};
// SaveAlpha into `block`, which is reused when it is large enough and
// replaced otherwise; false as SaveAlpha's null (the block then stays as
// it was).
bool SaveAlphaInto(VOviHandle frame, CwlPtr& block);
// MakeCoverageMask into `block`, reused the same way.
bool MakeCoverageMaskInto(VOviHandle frame, CwlPtr& block);
// Writes a block of SaveAlpha back; a block too small for the frame is
// not used.
void RestoreAlpha(CwlPtr saved, VOviHandle frame);
// One byte per pixel: 255 where alpha is not 0, else 0; null as SaveAlpha.
CwlPtr MakeCoverageMask(VOviHandle frame);
// `passes` times: paints every edge pixel of the mask (a pixel whose cross
// of five mask values holds both 0 and 255) in the colour and marks it
// 255; the first pass clears every other mask byte, so the mask becomes a
// line along the edge that each further pass widens by one pixel a side.
void DrawBorder(VOviHandle frame, CwlPtr mask, float red, float green, float blue, uint8_t passes);
// `passes` times: each edge pixel becomes (4 x centre + its four
// neighbours) / 8 in every channel and keeps mask 255; other mask bytes
// become 0.
void SmoothEdges(VOviHandle frame, CwlPtr mask, uint8_t passes);

} // namespace Zq
