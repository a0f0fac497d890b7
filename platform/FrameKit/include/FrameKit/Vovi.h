/* VOvi frames: the frame handle legacy plug-ins see (a pointer to a
 * pointer to the record below), and the plain C frame, histogram, palette
 * and bitmap functions plug-ins call directly. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FK_EXPORT __attribute__((visibility("default")))

/* The record starts with the picture's rectangle; the rest is the frame
 * library's. Pixels are those of the frame or field behind the handle. */
typedef struct VOvi {
    int32_t left, top, right, bottom;
    int32_t rowBytes;
    uint32_t pixelFormat; /* the plug-in interface's four-character code */
    void* pixels;
    uint32_t pixelAspect; /* numerator << 16 | denominator */
    int32_t lockCount;
    void* frameKitPrivate;
} VOvi;
typedef VOvi** VOviHandle;

typedef struct FK_Rect {
    int32_t left, top, right, bottom;
} FK_Rect;

/* A new 8-bit BGRA frame, cleared to transparent black; null on failure. */
FK_EXPORT VOviHandle voviNew(int32_t width, int32_t height);
/* Frees the handle; the frame goes with its last holder. */
FK_EXPORT void voviDispose(VOviHandle h);
FK_EXPORT void* voviGetPixels(VOviHandle h);
FK_EXPORT void voviGetBounds(VOviHandle h, FK_Rect* outBounds);
FK_EXPORT int32_t voviGetRowbytes(VOviHandle h);
/* Counted; while locked the pixels stay where they are (they never move
 * in this library). Answers 1, or 0 for a bad handle. */
FK_EXPORT int32_t voviLockPixels(VOviHandle h);
FK_EXPORT void voviUnlockPixels(VOviHandle h);
FK_EXPORT uint32_t voviGetPixelAspectRatio(VOviHandle h);
/* The smallest rectangle holding every pixel whose alpha is not 0 (empty
 * when there is none); 8-bit four-channel frames only, else the bounds. */
FK_EXPORT void voviGetAlphaBounds(VOviHandle h, FK_Rect* outBounds);
/* Copies the source rectangle onto the destination rectangle, scaling
 * when their sizes differ. Mode 0 replaces the pixels, 1 composites the
 * source over the destination by its alpha (8-bit formats). 0 or a
 * negative failure. */
FK_EXPORT int32_t voviCopy(VOviHandle src, const FK_Rect* srcRect, VOviHandle dst, const FK_Rect* dstRect,
                           int32_t mode);
/* Stores the colour word (memory byte order) into every pixel of the
 * rectangle, clipped to the frame. */
FK_EXPORT int32_t voviFillRect(VOviHandle h, const FK_Rect* rect, uint32_t color);

/* Histograms of 32-bit BGRA pictures: 32768 counters (32 bits each) of the
 * 5-5-5 colours, so a histogram block holds 0x20000 bytes. */
FK_EXPORT int32_t Histogram32Hist(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, void* histogram);
/* An opaque palette of up to `colorCount` (1 to 256) colours chosen from
 * the histogram, and the 0x8000-byte inverse table (5-5-5 colour to
 * palette index). `reserved` is not used. Null on bad arguments. */
typedef struct FK_Palette* FK_PaletteHandle;
typedef struct FK_PaletteEntry {
    uint8_t red, green, blue, flags;
} FK_PaletteEntry;
FK_EXPORT FK_PaletteHandle HistogramToPalette(void* histogram, void* inverseTable, intptr_t colorCount,
                                              intptr_t reserved);
FK_EXPORT int32_t FK_GetPaletteEntryCount(FK_PaletteHandle palette);
FK_EXPORT int32_t FK_GetPaletteEntries(FK_PaletteHandle palette, int32_t first, int32_t count, FK_PaletteEntry* out);
FK_EXPORT void FK_DisposePalette(FK_PaletteHandle palette);
/* Maps BGRA pixels to palette indices (one byte each) through the inverse
 * table. */
FK_EXPORT void ReducePixelsHist(const void* pixels, void* indices, const void* inverseTable, FK_PaletteHandle palette,
                                intptr_t pixelRowBytes, intptr_t indexRowBytes, uint32_t width, uint32_t height);

/* Legacy bitmap routines over 8-bit four-channel pixels. A bitmap is an
 * address, its row bytes and its bounds. */
typedef struct FK_Bitmap {
    void* pixels;
    int32_t rowBytes;
    FK_Rect bounds;
} FK_Bitmap;
typedef struct FK_Point {
    int32_t x, y;
} FK_Point;
/* Scaled copy of a rectangle; mode 0 nearest, 1 bilinear. */
FK_EXPORT int32_t bn_StretchBits(const FK_Bitmap* src, const FK_Rect* srcRect, FK_Bitmap* dst, const FK_Rect* dstRect,
                                 int32_t mode);
/* Maps the source rectangle onto the quadrilateral (corners top-left,
 * top-right, bottom-right, bottom-left) of the destination. */
FK_EXPORT int32_t bn_DistortPolygon(const FK_Bitmap* src, const FK_Rect* srcRect, FK_Bitmap* dst,
                                    const FK_Point quad[4]);
/* Maps the source quadrilateral onto the destination quadrilateral. */
FK_EXPORT int32_t bn_MapPolygon(const FK_Bitmap* src, const FK_Point srcQuad[4], FK_Bitmap* dst,
                                const FK_Point dstQuad[4]);
/* The same two with corners in 16.16 fixed point. */
FK_EXPORT int32_t bn_DistortFixed(const FK_Bitmap* src, const FK_Rect* srcRect, FK_Bitmap* dst,
                                  const FK_Point quadFixed[4]);
FK_EXPORT int32_t bn_FixedToFixed(const FK_Bitmap* src, const FK_Point srcQuadFixed[4], FK_Bitmap* dst,
                                  const FK_Point dstQuadFixed[4]);
/* Each of the four bytes of every pixel through its own 256-entry table
 * (tables[c * 256 + v]); the rectangle of src is written at the same place
 * of dst. */
FK_EXPORT int32_t bn_DoIndexMap(const FK_Bitmap* src, FK_Bitmap* dst, const FK_Rect* rect, const uint8_t* tables);
/* Convolution with an odd size x size integer kernel: each byte becomes
 * sum(weight * byte) / divisor + offset, clamped; edges repeat. */
FK_EXPORT int32_t DoConvolve(const FK_Bitmap* src, FK_Bitmap* dst, const FK_Rect* rect, const int32_t* kernel,
                             int32_t size, int32_t divisor, int32_t offset);

#ifdef __cplusplus
}
#endif
