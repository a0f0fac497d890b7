// GIF through giflib, record by record (sizes are checked before any
// raster is allocated): interlaced images come back in row order, and
// every frame is composed onto the logical screen by the GIF89a disposal
// and transparency rules, as viewers show it.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "Decoders.h"

namespace Gdiplus::detail {

namespace {

// The read position over the caller's bytes, which are not owned here. at never exceeds size,
// because ReadGif is the one place that moves it and it clamps each step.
struct Source {
    const uint8_t* data;
    size_t size, at;
};

// The input callback that giflib calls for its bytes. At the end of the data it returns fewer
// bytes than asked, down to 0, which giflib takes as a read error, so a cut file surfaces as a
// failed call in DecodeGif. With size 10 and at 8, a request for 5 copies 2.
int ReadGif(GifFileType* gif, GifByteType* buffer, int count)
{
    auto* s = static_cast<Source*>(gif->UserData);
    const size_t n = std::min<size_t>(size_t(std::max(count, 0)), s->size - s->at);
    std::memcpy(buffer, s->data + s->at, n);
    s->at += n;
    return int(n);
}

// Lets unique_ptr close the giflib handle on each way out of DecodeGif. The close error is
// dropped, since the frames are already copied out by then.
struct GifCloser {
    void operator()(GifFileType* g) const
    {
        int err = 0;
        DGifCloseFile(g, &err);
    }
};

} // namespace

Status DecodeGif(const uint8_t* data, size_t size, Decoded& out)
{
    Source src{data, size, 0};
    int err = 0;
    // src is declared before the handle, so it outlives it; giflib keeps its address in UserData
    // and reads through it on later calls.
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&src, &ReadGif, &err));
    if (!gif)
        return InvalidParameter;
    int32_t sw = gif->SWidth, sh = gif->SHeight;
    Picture canvas;
    bool haveCanvas = false;
    GraphicsControlBlock pending{};
    // Zero initialisation alone would make colour index 0 transparent, so the "none" value has to
    // be set explicitly.
    pending.TransparentColor = NO_TRANSPARENT_COLOR;
    bool havePending = false;
    uint64_t totalBytes = 0;
    out.isGif = true;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) != GIF_OK)
            break; // a damaged or cut file keeps the frames it has
        if (type == TERMINATE_RECORD_TYPE)
            break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) != GIF_OK)
                break;
            // ext[0] holds the block's length and the payload starts at ext + 1. The control block
            // applies to the next image, so it waits in pending until one arrives.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                DGifExtensionToGCB(ext[0], ext + 1, &pending);
                havePending = true;
            }
            bool ok = true;
            // Sub-blocks are read until giflib hands back null; stopping earlier would leave the
            // next record read in the middle of this extension.
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) != GIF_OK) {
                    ok = false;
                    break;
                }
            }
            if (!ok)
                break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif.get()) != GIF_OK)
            break;
        const GifImageDesc d = gif->Image;
        if (d.Width <= 0 || d.Height <= 0)
            break;
        if (!haveCanvas) {
            // A logical screen without a size is replaced by the extent of the first image: left 2
            // and width 10 give a canvas 12 wide. Later images are clipped to it.
            if (sw <= 0 || sh <= 0)
                sw = d.Left + d.Width, sh = d.Top + d.Height;
            if (const Status s = AllocatePicture(canvas, sw, sh); s != Ok)
                return s;
            haveCanvas = true;
        }
        const uint64_t rasterBytes = uint64_t(d.Width) * uint64_t(d.Height);
        // Each frame is stored as a full canvas, however small its image, so the running total is
        // charged by screen size: 100 x 50 costs 20000 bytes per frame.
        totalBytes += uint64_t(sw) * uint64_t(sh) * 4;
        if (rasterBytes > kMaxPictureBytes || totalBytes > kMaxFramesBytes)
            return OutOfMemory;
        std::vector<GifPixelType> raster;
        try {
            // Zero filling matters for a cut image: rows that were never read hold index 0.
            raster.assign(size_t(rasterBytes), 0);
        } catch (...) {
            return OutOfMemory;
        }
        bool complete = true;
        // After the first failed row the remaining calls do nothing, so the loops below need no
        // exit of their own.
        auto readRow = [&](int y) {
            if (complete && DGifGetLine(gif.get(), raster.data() + size_t(y) * d.Width, d.Width) != GIF_OK)
                complete = false;
        };
        if (d.Interlace) {
            // Rows arrive in four passes. For height 10 they are 0, 8, then 4, then 2, 6, then 1,
            // 3, 5, 7, 9, each read straight into its final place.
            static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = kStart[pass]; y < d.Height; y += kStep[pass])
                    readRow(y);
        } else {
            for (int y = 0; y < d.Height; ++y)
                readRow(y);
        }
        // A damaged later image is dropped, but a damaged first one is still composed, so that the
        // file yields something to show.
        if (!complete && !out.frames.empty())
            break;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        const GraphicsControlBlock gcb =
            havePending ? pending : GraphicsControlBlock{0, false, 0, NO_TRANSPARENT_COLOR};
        // Control data serves one image only; without this reset its delay, transparency and
        // disposal would leak into the next.
        havePending = false;
        pending = GraphicsControlBlock{0, false, 0, NO_TRANSPARENT_COLOR};

        Picture previous;
        // The copy must be taken before any pixel of this frame is drawn, as it is what the canvas
        // returns to afterwards.
        if (gcb.DisposalMode == DISPOSE_PREVIOUS)
            previous = canvas;
        for (int y = 0; y < d.Height; ++y) {
            const int cy = d.Top + y;
            if (cy < 0 || cy >= sh)
                continue;
            for (int x = 0; x < d.Width; ++x) {
                const int cx = d.Left + x;
                if (cx < 0 || cx >= sw)
                    continue;
                const int idx = raster[size_t(y) * d.Width + x];
                // A transparent pixel leaves what earlier frames put on the canvas.
                if (idx == gcb.TransparentColor)
                    continue;
                uint8_t* p = &canvas.bgra[(size_t(cy) * sw + cx) * 4];
                // An index beyond the colour table, or no table at all, paints opaque black
                // instead of reading past the table.
                if (map && idx < map->ColorCount) {
                    const GifColorType c = map->Colors[idx];
                    p[0] = c.Blue, p[1] = c.Green, p[2] = c.Red;
                } else {
                    p[0] = p[1] = p[2] = 0;
                }
                p[3] = 255;
            }
        }
        try {
            out.frames.push_back(canvas);
        } catch (...) {
            return OutOfMemory;
        }
        // Pushed once per stored frame, so delays and frames share their indexes. The value stays
        // in GIF's hundredths of a second.
        out.delays.push_back(uint32_t(std::max(gcb.DelayTime, 0)));
        // Disposal runs after the frame is stored, so it affects only the following one. The area
        // is cleared to transparent zero, not to the file's background colour, and is clipped:
        // left 8 and width 5 on a screen 10 wide clear columns 8 and 9.
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = std::max(0, d.Top); y < std::min(sh, d.Top + d.Height); ++y)
                for (int x = std::max(0, d.Left); x < std::min(sw, d.Left + d.Width); ++x)
                    std::memset(&canvas.bgra[(size_t(y) * sw + x) * 4], 0, 4);
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = std::move(previous);
        }
        if (!complete)
            break;
    }
    if (out.frames.empty())
        return InvalidParameter;
    out.width = sw;
    out.height = sh;
    return Ok;
}

} // namespace Gdiplus::detail
