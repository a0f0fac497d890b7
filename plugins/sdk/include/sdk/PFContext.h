/* The drawing context record that a video effect receives for its own
 * on-screen controls (a handle: a pointer to a pointer to the record).
 *
 * Settled here for the 64-bit build: the record is known with a 32-bit
 * value at byte 28 (the caller's window value) and a 36-byte size, while
 * the safe-area drawing reads a pointer-sized drawing reference at byte 32.
 * Both hold: the window value stays a 32-bit value at 28, and the drawing
 * reference is a pointer at 32, so the record is 40 bytes. Zero-filled
 * when made; the reference stays null until a drawing layer sets it. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define kPF_ContextMagic 0x05EA771E

typedef struct PF_Context {
    int32_t magic;          /* 0: kPF_ContextMagic */
    int32_t windowType;     /* 4: -1, 0, 1, 2 or 3 */
    uint8_t reserved[20];   /* 8 to 27: zero */
    int32_t windowValue;    /* 28: the caller's window value, unchanged */
    void* drawingReference; /* 32: the drawing layer's reference (PaintrigDrawRef) */
} PF_Context;

typedef PF_Context** PF_ContextH;

#ifdef __cplusplus
}
static_assert(sizeof(void*) != 8 || sizeof(PF_Context) == 40, "PF_Context is 40 bytes");
static_assert(offsetof(PF_Context, windowType) == 4, "PF_Context windowType");
static_assert(offsetof(PF_Context, reserved) == 8, "PF_Context reserved");
static_assert(offsetof(PF_Context, windowValue) == 28, "PF_Context window value");
static_assert(offsetof(PF_Context, drawingReference) == 32, "PF_Context drawing reference");
#endif
