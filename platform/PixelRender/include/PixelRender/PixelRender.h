/* The pixel renderer that hosts and plug-ins call directly: conversion and
 * scaling between pixel layouts, blurs, fills, deinterlacing, the motion
 * transform, planar helpers and block conversions of samples. Plain C
 * interface; every function is safe to call from any thread on buffers the
 * caller does not share. Row bytes may be negative (bottom-up addressing)
 * for the packed layouts; planar layouts need positive row bytes. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PXR_EXPORT __attribute__((visibility("default")))

/* Format numbers. Low nibble: channel order (1 UYVY, 2 YUY2, 3 planar
 * 4:2:0 with planes Y, U, V; 4 BGRA, 5 VUYA); 0x30: chroma subsampling
 * (0x10 packed 4:2:2, 0x20 planar 4:2:0); 0x1C0: channel depth (0 8-bit,
 * 0x40 10-bit, 0x80 16-bit, 0x100 32-bit float); 0x200: BT.709 colour
 * (else BT.601); 0x1000: reversed byte order (ARGB); 0x2000: 4:2:0 chroma
 * sited per field (interlaced). Negative numbers name formats outside that
 * scheme. */
typedef int32_t PixelRenderPixelFormat;
enum {
    kPXR_Invalid = -1,
    kPXR_BGRX_8u = -2,            /* 'bgrx': the fourth byte carries no value */
    kPXR_VUYA_8u_709 = -3,        /* 'VUYA' */
    kPXR_UYVY_8u = 0x11,          /* 'uyvy' */
    kPXR_YUY2_8u = 0x12,          /* 'yuy2' */
    kPXR_YV12_8u = 0x23,          /* 'yv12' */
    kPXR_BGRA_8u = 0x04,          /* 'bgra' */
    kPXR_VUYA_8u = 0x05,          /* 'vuya' */
    kPXR_V210 = 0x51,             /* 'v210' */
    kPXR_BGRA_16u = 0x84,         /* 'Bgra', full scale 32768 */
    kPXR_VUYA_16u = 0x85,         /* 'Vuya' */
    kPXR_BGRA_32f = 0x104,        /* 'BGra' */
    kPXR_VUYA_32f = 0x105,        /* 'VUya' */
    kPXR_UYVY_8u_709 = 0x211,     /* 'uyv7' */
    kPXR_YUY2_8u_709 = 0x212,     /* 'yuy3' */
    kPXR_YV12_8u_709 = 0x223,     /* 'yv17' */
    kPXR_VUYA_8u_709_Alt = 0x205, /* same as kPXR_VUYA_8u_709 */
    kPXR_V210_709 = 0x251,        /* 'v211' */
    kPXR_VUYA_32f_709 = 0x305,    /* 'vUYa' */
    kPXR_ARGB_8u = 0x1004,        /* 'argb' */
    kPXR_ARGB_16u = 0x1084,
    kPXR_ARGB_32f = 0x1104,
    kPXR_YVI2_8u = 0x2023, /* 'yvi2' */
    kPXR_YVI7_8u = 0x2223, /* 'yvi7' */
};

/* Results: 0 success; negative failures. */
enum {
    kPXR_NoErr = 0,
    kPXR_ErrBadArgument = -1,
    kPXR_ErrUnsupportedFormat = -2,
    kPXR_ErrNoMemory = -3,
};

typedef struct PXR_Rect {
    int32_t left, top, right, bottom;
} PXR_Rect;

/* Bytes of one row of `width` pixels (v210 rows are padded to 128 bytes,
 * planar formats answer the luma row); 0 for an unknown format. */
PXR_EXPORT int32_t PXR_GetRowBytes(PixelRenderPixelFormat format, int32_t width);
/* Bytes of a whole picture in the tight layout of PXR_GetRowBytes (planar:
 * all three planes). */
PXR_EXPORT int64_t PXR_GetBufferSize(PixelRenderPixelFormat format, int32_t width, int32_t height);
/* Bytes per pixel of the interleaved formats; 0 for the others. */
PXR_EXPORT int32_t PXR_GetBytesPerPixel(PixelRenderPixelFormat format);
PXR_EXPORT int32_t PXR_IsFormatSupported(PixelRenderPixelFormat format);
PXR_EXPORT int32_t PXR_IsYUV(PixelRenderPixelFormat format);
/* Whether frames of this format are stored with their last line first.
 * Host frames are stored bottom-up, so the answer is 1 for every format. */
PXR_EXPORT int32_t PXR_IsOriginBottomLeft(PixelRenderPixelFormat format);

/* Converts width x height pixels between any two supported formats.
 * Quality 0..2 takes the nearest chroma sample when upsampling 4:2:x
 * chroma, 3 and above interpolates. */
PXR_EXPORT int32_t PXR_Convert(const void* src, int32_t srcRowBytes, PixelRenderPixelFormat srcFormat, void* dst,
                               int32_t dstRowBytes, PixelRenderPixelFormat dstFormat, int32_t width, int32_t height,
                               int32_t quality);

/* A caller's executor for conversions of large pictures: it runs
 * task(taskContext, i) for every i in [0, count), on any of its threads and
 * in any order, and returns when all have returned. */
typedef void (*PXR_Task)(void* taskContext, int32_t index);
typedef void (*PXR_Executor)(void* executorContext, int32_t count, PXR_Task task, void* taskContext);
/* Lets PXR_Convert split pictures of 1920 x 1080 pixels or more into row
 * bands run through the executor (the bytes written are the same as on one
 * thread). Null, the default, keeps every conversion on the calling
 * thread. Set it while no conversion runs. */
PXR_EXPORT void PXR_SetExecutor(PXR_Executor executor, void* executorContext);

/* Converts and scales a whole source picture onto a whole destination.
 * Quality 0 and 1: nearest pixel; 2 and above: bilinear when enlarging,
 * area average when reducing. The flags are reserved and must be 0. */
PXR_EXPORT int32_t PXR_ScaleConvert(const void* src, int32_t srcRowBytes, int32_t srcWidth, int32_t srcHeight,
                                    PixelRenderPixelFormat srcFormat, int32_t srcFlags, void* dst, int32_t dstRowBytes,
                                    int32_t dstWidth, int32_t dstHeight, PixelRenderPixelFormat dstFormat,
                                    int32_t dstFlags, int32_t quality);

/* Decodes one coded DV frame (DV25, DV50 and DV100 of either system) and
 * converts it to 'bgra' or 'vuya' at width x height, scaled from the coded
 * picture. `dst` is the first row written and `dstRowBytes` the step to the
 * next one (negative to write a bottom-up frame from its last row). The
 * source code is 0x1000021 for 525-line DV25 frames (120000 bytes) and
 * 0x2000021 for every other kind (the frame itself says its system; another
 * code is refused). Chroma is taken from each pixel's own sample; a size
 * other than the coded one is scaled as PXR_ScaleConvert does at `quality`
 * (the importer passes 4 for full-size and 2 for reduced pictures). */
PXR_EXPORT int32_t PXR_ConvertDV(const void* coded, uint32_t codedBytes, uint32_t sourceCode, void* dst,
                                 int32_t dstRowBytes, PixelRenderPixelFormat dstFormat, int32_t width, int32_t height,
                                 int32_t quality);

/* Rebuilds one field of an interlaced picture from the other, in place.
 * `keepField` 0 keeps the even lines (0, 2, ...) and rebuilds the odd
 * ones, 1 the reverse. Mode 0 repeats the kept line above, any other mode
 * averages the kept lines above and below. Interleaved formats only. */
PXR_EXPORT int32_t PXR_Deinterlace(void* buffer, int32_t rowBytes, PixelRenderPixelFormat format, int32_t width,
                                   int32_t height, int32_t keepField, int32_t mode);

/* Separable Gaussian blur with standard deviations sigmaX and sigmaY.
 * The source is centred in the destination (a larger destination gets
 * equal margins); pixels outside the source are transparent black unless
 * repeatEdges is set. axisFlags bit 0 blurs along lines, bit 1 along
 * columns; with neither the source is only placed. Source and
 * destination may be the same buffer. With kPXR_BlurStraightSource in
 * axisFlags the source (8-bit BGRA, as the destination) holds straight
 * colour and is blurred weighed by its alpha, each colour rounded to
 * (c a + 127) / 255 as it is read; the result stays premultiplied unless
 * kPXR_BlurStraightResult is set too (8-bit BGRA only as well): then each
 * colour under an alpha a below 255 becomes (255 c + a / 2) / a rounded
 * down, at most 255, and 0 under alpha 0. `reserved` and `quality` are
 * accepted for callers and not used. */
enum { kPXR_BlurStraightSource = 0x4, kPXR_BlurStraightResult = 0x8 };
PXR_EXPORT int32_t PXR_GaussianBlur(const void* src, int32_t srcRowBytes, int32_t srcWidth, int32_t srcHeight,
                                    PixelRenderPixelFormat srcFormat, void* dst, int32_t dstRowBytes, int32_t dstWidth,
                                    int32_t dstHeight, PixelRenderPixelFormat dstFormat, double sigmaX, double sigmaY,
                                    int32_t repeatEdges, int32_t reserved, int32_t axisFlags, int32_t quality);

/* The threads a Gaussian blur splits its rows among: 0 (the default) takes
 * the processors the process may run on shared among the blurs running at
 * that moment, at least 1 and at most 8. */
PXR_EXPORT void PXR_SetThreadCount(int32_t threads);

/* In-place box blur of 8-bit four-channel pixels approximating a Gaussian:
 * `passes` (1 to 3) boxes, pass i sized for standard deviation sigma_i.
 * Flags: 1, 2, 4, 8 select the channels written (bytes 0 to 3 of each
 * pixel); 0x80 blurs along columns, otherwise along lines; 0x10 divides by
 * the taps inside the picture at the edges (otherwise outside counts as
 * zero). The scratch holds at least 12 bytes per pixel of the longer side;
 * null makes the blur allocate its own. */
PXR_EXPORT int32_t PXR_BoxBlur(int32_t passes, double sigma1, double sigma2, double sigma3, int32_t flags,
                               void* scratch, void* data, int32_t rowBytes, int32_t width, int32_t height);

/* Fill kinds of PXR_FillWithColor. */
enum {
    kPXR_FillFromBGRA = 4, /* the colour is four bytes B, G, R, A converted to the format */
    kPXR_FillNative = 5,   /* the colour is one pixel in the format's own layout (4-byte units) */
};
PXR_EXPORT int32_t PXR_FillWithColor(void* data, int32_t rowBytes, int32_t width, int32_t height,
                                     PixelRenderPixelFormat format, const void* color, int32_t fillKind);
/* The same with the colour as a 32-bit word in memory order. */
PXR_EXPORT int32_t PX_FillWithColor(void* data, int32_t rowBytes, int32_t width, int32_t height,
                                    PixelRenderPixelFormat format, uint32_t color, int32_t fillKind);
/* Fills with all-zero alpha and black colour (YUV: black at video levels). */
PXR_EXPORT int32_t PXR_FillWithTransparentBlack(void* data, int32_t rowBytes, int32_t width, int32_t height,
                                                PixelRenderPixelFormat format);
/* The address of pixel (left, top) of a picture whose pixel (originX,
 * originY) is at `data`. Fails for negative offsets and for formats whose
 * pixels do not start on a byte. */
PXR_EXPORT int32_t PXR_ClipBufferToRect(void* data, int32_t rowBytes, int32_t originX, int32_t originY,
                                        PixelRenderPixelFormat format, int32_t left, int32_t top, void** outFirst);

/* Maps a region of the source onto the whole destination (interleaved
 * formats of equal layout). The source point (offsetX * srcWidth,
 * offsetY * srcHeight), counted from the picture's left and bottom edge,
 * lands on the destination's top-left corner; destination pixels step
 * 1/scaleX and 1/scaleY source pixels right and down. Pass row bytes as
 * the buffers are addressed (negative from the last line makes line 0 the
 * bottom). fieldMode 1 or 2 writes only the destination lines of that
 * field (the lines already addressed as one field by the caller when 0).
 * Bilinear, outside the source transparent black. */
PXR_EXPORT int32_t PXR_Motion(const void* src, int32_t srcRowBytes, int32_t srcWidth, int32_t srcHeight,
                              PixelRenderPixelFormat srcFormat, void* dst, int32_t dstRowBytes, int32_t dstWidth,
                              int32_t dstHeight, PixelRenderPixelFormat dstFormat, int32_t fieldMode, double offsetX,
                              double offsetY, double scaleX, double scaleY);

/* Overlapping ranges are allowed. */
PXR_EXPORT void PX_CopyMemory(void* dst, const void* src, size_t count);

/* Planar 4:2:0 pictures: the three planes of a contiguous buffer laid out
 * as PXR_GetBufferSize says (Y, then U, then V; chroma rows of half the
 * luma row bytes, rounded up). */
PXR_EXPORT int32_t PXR_GetPlanarBuffers(void* buffer, int32_t rowBytes, int32_t height, PixelRenderPixelFormat format,
                                        void* outPlanes[3], int32_t outRowBytes[3]);
/* Copies the three planes of a width x height 4:2:0 picture. */
PXR_EXPORT int32_t PXR_CopyPlanar_8u(const void* const srcPlanes[3], const int32_t srcRowBytes[3],
                                     void* const dstPlanes[3], const int32_t dstRowBytes[3], int32_t width,
                                     int32_t height);
/* Halves a width x height 4:2:0 picture in both directions by averaging
 * 2 x 2 blocks. `lumaStep` and `chromaStep` are the line steps of the
 * source planes (1 every line; 2 keeps the fields apart by averaging
 * lines of the same field). */
PXR_EXPORT int32_t PXR_QuarterScalePlanar420_8u(const void* const srcPlanes[3], const int32_t srcRowBytes[3],
                                                void* const dstPlanes[3], const int32_t dstRowBytes[3], int32_t width,
                                                int32_t height, int32_t lumaStep, int32_t chromaStep);

/* Float samples to integers, saturating: out = round(in * 2^-scaleExponent)
 * clamped to the integer's range. Rounding mode 0 rounds half away from
 * zero, 1 truncates towards zero. */
PXR_EXPORT int32_t PXR_ConvertFloatToInt16(const float* src, int16_t* dst, size_t count, int32_t roundingMode,
                                           int32_t scaleExponent);
PXR_EXPORT int32_t PXR_ConvertFloatToInt32(const float* src, int32_t* dst, size_t count, int32_t roundingMode,
                                           int32_t scaleExponent);

#ifdef __cplusplus
}
#endif
