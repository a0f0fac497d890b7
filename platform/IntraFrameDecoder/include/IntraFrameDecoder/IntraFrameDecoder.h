// The intra-frame decoder the card importer decodes AVC-Intra frames with:
// one decoder record per clip, opened and closed with the clip, turning one
// coded frame into the clip's native 8-bit picture.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

#pragma pack(push, 1)
// The decoder record. The importer writes +44, +48 and +52 (and +28) before
// decoding; the decoder writes +24 at open and +40, +56 and +60 once it has
// read the picture aspect.
typedef struct AVCIDecoder {
    void* impl;            // +0: the decoder's own state
    uint8_t reserved8[16]; // +8
    int32_t open;          // +24: non-zero once opened
    uint32_t pixelFormat;  // +28: the output format ('uyv7', 'yv17' or 'yvi7'); 0 picks by class
    uint8_t reserved32[8]; // +32
    int32_t aspectKnown;   // +40
    uint8_t class100;      // +44: 1 for class 100, 0 for class 50
    uint8_t reserved45[3]; // +45
    int32_t height;        // +48: the coded picture's full size
    int32_t width;         // +52
    int32_t aspectNum;     // +56: the pixel aspect, from the sample aspect
    int32_t aspectDen;     // +60
} AVCIDecoder;
#pragma pack(pop)

// A new record (null when there is no memory); free it with AVCIntraDispose.
AVCIDecoder* AVCINewCwlDecoder(void);
// Opens the decoder; sets +24 for every clip (0 when no decoder can be had).
int32_t AVCIFileOpen(AVCIDecoder* decoder);
void AVCIFileClose(AVCIDecoder* decoder);
void AVCIntraDispose(AVCIDecoder* decoder);
// Decodes one coded frame into `outPixels`, a frame of the output format in
// FrameKit's layout, bottom-up: the full size, or half of it (the 2:1
// reduction of the full decode) when `fullSize` is 0. 0 on success.
int32_t AVCIDecodeFrame(int64_t frame, AVCIDecoder* decoder, const uint8_t* bytes, uint32_t size, void* outPixels,
                        int32_t fullSize);
// Reads the sample aspect of the sequence parameter set into +56 and +60
// and sets +40; 0 on success.
int32_t AVCIReadAspectRatio(AVCIDecoder* decoder, const uint8_t* bytes, uint32_t size);

} // extern "C"

static_assert(sizeof(AVCIDecoder) == 64 && offsetof(AVCIDecoder, open) == 24 &&
                  offsetof(AVCIDecoder, pixelFormat) == 28 && offsetof(AVCIDecoder, aspectKnown) == 40 &&
                  offsetof(AVCIDecoder, class100) == 44 && offsetof(AVCIDecoder, height) == 48 &&
                  offsetof(AVCIDecoder, width) == 52 && offsetof(AVCIDecoder, aspectNum) == 56 &&
                  offsetof(AVCIDecoder, aspectDen) == 60,
              "AVCIDecoder layout");
