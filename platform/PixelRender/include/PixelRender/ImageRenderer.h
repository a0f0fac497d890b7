/* The image renderer's row copies for interleaved four-channel frames.
 * Formats: 4 is 8-bit BGRA; 132 (and -7, the same 16-bit format under its
 * other number) is 16-bit BGRA with full scale 32,768. Rows are `rowBytes`
 * apart; bytes past width x pixel size are left as they are. Answers 0, or
 * -1 for an unknown format or a bad argument (nothing written). */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Copies width x height pixels and sets every alpha to `alpha` (0 to 1) of
 * full scale. Source and destination may be the same rows. */
int32_t IR_CopyAndSetAlpha(const void* source, int64_t sourceRowBytes, void* destination, int64_t destinationRowBytes,
                           int32_t format, int64_t width, int64_t height, float alpha);
/* Colour 0 and full alpha over width x height pixels. */
int32_t IR_FillWithOpaqueBlack(void* destination, int64_t rowBytes, int64_t width, int64_t height, int32_t format);
/* Copies count bytes; the ranges may overlap. */
void IR_CopyMemory(void* destination, const void* source, size_t count);

#ifdef __cplusplus
}
#endif
