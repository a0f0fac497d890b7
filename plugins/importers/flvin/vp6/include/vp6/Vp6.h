// The VP6 decoder's six operations, a plain C interface so the FLV importer
// (and anything else) can hold a decoder as an opaque handle.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Vp6Decoder Vp6Decoder;

// The caller's 32-bit destination. Only kind 3 (BGRA) is written.
typedef struct Vp6OutputTarget {
    int32_t kind;
    int32_t width;
    int32_t height;
    int32_t flip;
    int32_t rowStep;   // bytes from one picture row to the next, may be negative
    uint8_t* firstRow; // address of picture row 0
} Vp6OutputTarget;

// Rows [firstRow, firstRow + rowCount) of the planes are final.
typedef void (*Vp6RowCallback)(void* arg, int32_t firstRow, int32_t rowCount, const uint8_t* y, const uint8_t* u,
                               const uint8_t* v, const uint8_t* alpha, int32_t yStride, int32_t chromaStride);

enum {
    kVp6Ok = 0,
    kVp6BadHeader = 5,
    kVp6ConversionFailed = 6,
    kVp6DecodeFailed = 7,
};

Vp6Decoder* Vp6Create(void);
int32_t Vp6Destroy(Vp6Decoder* decoder);
int32_t Vp6Decode(Vp6Decoder* decoder, const uint8_t* data, int32_t length);
int32_t Vp6GetFrame(Vp6Decoder* decoder, const Vp6OutputTarget* target, int32_t width, int32_t height, void* arg,
                    Vp6RowCallback rows);
int32_t Vp6PeekSize(Vp6Decoder* decoder, const uint8_t* data, int32_t length, int32_t* width, int32_t* height);
int32_t Vp6AttachAlpha(Vp6Decoder* colour, Vp6Decoder* alpha);

#ifdef __cplusplus
}
#endif
