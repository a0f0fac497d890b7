/* GIF89a pieces for the animated GIF exporter: 8-bit offscreens, the
 * conversion of 32-bit frames into palette indices, the difference
 * rectangle of two images, and the header, image and trailer blocks.
 * Blocks are written through a cursor that never passes the block end. */
#pragma once

#include "AvUtils/AvUtils.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One byte per pixel; the pixels come from malloc and are freed by the
 * owner with free. */
typedef struct AvOffscreen {
    uint8_t* pixels;
    int32_t width;
    int32_t height;
    int32_t stride;
    AvRect bounds;
} AvOffscreen;

/* The place of a colour in a 32,768-entry inverse colour table: five bits
 * each of red, green and blue, red highest. */
#define AvInverseTableIndex(red, green, blue) \
    ((((uint32_t)(red) >> 3) << 10) | (((uint32_t)(green) >> 3) << 5) | ((uint32_t)(blue) >> 3))
#define kAvInverseTableSize 32768

/* Allocates width x height pixels (zeroed) for the rectangle. */
AV_EXPORT int32_t newOffscreen(AvOffscreen* offscreen, const AvRect* bounds);
AV_EXPORT void compZeroPixels(AvOffscreen* offscreen);
/* Copies the overlapping top-left part of source into destination. */
AV_EXPORT int32_t CopyOffscreens(AvOffscreen* destination, const AvOffscreen* source);
/* 1 with the smallest rectangle holding every pixel that differs; 0 when the
 * images are equal (or their sizes differ, which is answered with the whole
 * image and 1). */
AV_EXPORT int32_t SmallestDifferentRect(const AvOffscreen* image, const AvOffscreen* reference, AvRect* outRect);

/* Maps 32-bit B, G, R, A pixels (stride in bytes; the destination's width
 * and height are copied) to palette indices through the inverse table.
 * bottomUp 1: the source's last row is the top row (host frames lie
 * bottom-up); 0: its first row is. With a
 * transparent index of 0 to 255, pixels whose alpha is below 128 take it.
 * colourTable, dither, outReserved and sourceFormat are accepted for the
 * callers' sake: only 0 (no dithering, B G R A) is known. */
AV_EXPORT int32_t gifCopy(const void* pixels, int32_t stride, AvOffscreen* destination, const uint32_t* colourTable,
                          int32_t dither, int32_t* outReserved, int32_t sourceFormat, int32_t transparentIndex,
                          const uint8_t* inverseTable, int32_t bottomUp);

/* "GIF89a", the screen descriptor and a global colour table of
 * 2^bitsPerPixel entries (entries red + green x 256 + blue x 65,536; the
 * ones after entryCount are black), then the looping application
 * extension with a loop count of 0 (play forever). */
AV_EXPORT int32_t AddGIFHeader(uint8_t** cursor, uint8_t* end, int32_t width, int32_t height, int32_t bitsPerPixel,
                               int32_t backgroundIndex, int32_t aspectRatio, int32_t reserved,
                               const uint32_t* colourTable, int32_t entryCount);

/* One image (interlaced must be 0): a graphic control extension (disposal 0-7, delay in
 * hundredths of a second, transparent index or -1, user-input flag), the
 * image descriptor of rect (the whole width x height image when null) and
 * its LZW data. Leaves at least one byte before end, so the trailer fits. */
AV_EXPORT int32_t EncodeGIF(uint8_t** cursor, uint8_t* end, int32_t width, int32_t height, int32_t bitsPerPixel,
                            int32_t interlaced, int32_t transparentIndex, int32_t disposal, int32_t delay,
                            int32_t userInputFlag, int32_t reserved, const AvRect* rect, const uint8_t* pixels,
                            int32_t stride);

/* Writes the trailer byte at block[length]. */
AV_EXPORT int32_t AddGIF89aTrailer(uint8_t* block, uint32_t length);

#ifdef __cplusplus
}
#endif
