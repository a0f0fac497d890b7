// The host's pixel services for KF effects: the shared 8-bit tables, the
// world operations, sampling, copy, compositing, transfer modes, the world
// transform, blurring, the colour functions and the callback lookup. All
// work on 8-bit ARGB worlds (alpha first); pixel (x, y) lies at
// data + y * rowbytes + 4 x.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "sdk/KFEffect.h"

namespace Zq {

// ---- Shared tables, built at the first start and freed at the last stop.
// MUL[a][c] = (a c + 127) / 255; DIV unpremultiplies (255 for c > a).
PF_Err BuildPixelTables();
void ReleasePixelTables();
bool PixelTablesBuilt();
extern const uint8_t* gPixelMul; // 256 x 256, row a, column c
extern const uint8_t* gPixelDiv;
extern const float* gPixelSine;    // 256 floats
extern const uint8_t* gPixelNoise; // 16384 bytes, 0..127
extern const float kLevelToFloat[256];
inline uint8_t Mul(uint32_t a, uint32_t c) { return gPixelMul[(a << 8) | c]; }
inline uint8_t Div(uint32_t a, uint32_t c) { return gPixelDiv[(a << 8) | c]; }

// ---- Matte row functions: (effect reference, count, source or null,
// destination); 1 for a null destination.
using MatteRowFunc = PF_Err (*)(PF_ProgPtr, int32_t, const PF_Pixel*, PF_Pixel*);
PF_Err PremultiplyBlackRow(PF_ProgPtr, int32_t count, const PF_Pixel* src, PF_Pixel* dst);
PF_Err UnpremultiplyBlackRow(PF_ProgPtr, int32_t count, const PF_Pixel* src, PF_Pixel* dst);
PF_Err PremultiplyWhiteRow(PF_ProgPtr, int32_t count, const PF_Pixel* src, PF_Pixel* dst);
PF_Err UnpremultiplyWhiteRow(PF_ProgPtr, int32_t count, const PF_Pixel* src, PF_Pixel* dst);
PF_Err PremultiplyGreyRow(PF_ProgPtr, int32_t count, const PF_Pixel* src, PF_Pixel* dst);
PF_Err UnpremultiplyGreyRow(PF_ProgPtr, int32_t count, const PF_Pixel* src, PF_Pixel* dst);

// ---- World operations.
PF_Err Premultiply(PF_ProgPtr effectRef, int32_t forward, PF_LayerDef* world);
PF_Err PremultiplyWithColour(PF_ProgPtr effectRef, PF_LayerDef* src, const PF_Pixel* colour, int32_t forward,
                             PF_LayerDef* dst);
PF_Err Fill(PF_ProgPtr effectRef, const PF_Pixel* colour, const PF_Rect* rect, PF_LayerDef* world);
PF_Err BlendPremultiplied(PF_ProgPtr effectRef, const PF_LayerDef* first, const PF_LayerDef* second, PF_Fixed ratio,
                          PF_LayerDef* dst);
PF_Err BlendStraight(PF_ProgPtr effectRef, const PF_LayerDef* first, const PF_LayerDef* second, PF_Fixed ratio,
                     PF_LayerDef* dst);
PF_Err Iterate(PF_InData* in, int32_t progressBase, int32_t progressTotal, PF_LayerDef* src, const PF_Rect* area,
               void* refcon, PF_IteratePixel8Func func, PF_LayerDef* dst);
PF_Err IterateWithOrigin(PF_InData* in, int32_t progressBase, int32_t progressTotal, PF_LayerDef* src,
                         const PF_Rect* area, const PF_Point* origin, void* refcon, PF_IteratePixel8Func func,
                         PF_LayerDef* dst);
PF_Err IterateWithOriginUnclipped(PF_InData* in, int32_t progressBase, int32_t progressTotal, PF_LayerDef* src,
                                  const PF_Rect* area, const PF_Point* origin, void* refcon, PF_IteratePixel8Func func,
                                  PF_LayerDef* dst);
PF_Err IterateWithTables(PF_InData* in, int32_t progressBase, int32_t progressTotal, PF_LayerDef* src,
                         const PF_Rect* area, const uint8_t* alphaTable, const uint8_t* redTable,
                         const uint8_t* greenTable, const uint8_t* blueTable, PF_LayerDef* dst);
PF_Err IterateIndexed(int32_t count, void* refcon, PF_IterateIndexFunc func);
PF_Err Convolve(PF_ProgPtr effectRef, const PF_LayerDef* src, const PF_Rect* area, int32_t flags, int32_t size,
                const int32_t* alphaKernel, const int32_t* redKernel, const int32_t* greenKernel,
                const int32_t* blueKernel, PF_LayerDef* dst);
// The fixed identification value of selector 1.
inline constexpr uint32_t kHostQueryIdentity = 0x51565446; // "QVTF"
PF_Err HostQuery(PF_ProgPtr effectRef, int32_t selector, void* out);

// ---- Sampling, copy and rectangle compositing.
PF_Err SampleNearest(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel* out);
PF_Err SampleBilinearPremultiplied(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                                   PF_Pixel* out);
PF_Err SampleBilinearStraight(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel* out);
PF_Err SampleAreaPremultiplied(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel* out);
PF_Err SampleAreaStraight(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel* out);
PF_Err CompositeRectStraight(PF_ProgPtr effectRef, const PF_Rect* srcRect, int32_t opacity, const PF_LayerDef* src,
                             int32_t dstX, int32_t dstY, int32_t field, int32_t mode, PF_LayerDef* dst);
PF_Err CompositeRectPremultiplied(PF_ProgPtr effectRef, const PF_Rect* srcRect, int32_t opacity, const PF_LayerDef* src,
                                  int32_t dstX, int32_t dstY, int32_t field, int32_t mode, PF_LayerDef* dst);
// The copy forms: PixelRender forms and the host-only forms of the mosaic
// effect.
PF_Err CopyLow(PF_ProgPtr effectRef, const PF_LayerDef* src, PF_LayerDef* dst, const PF_Rect* srcRect,
               const PF_Rect* dstRect);
PF_Err CopyHighPremultiplied(PF_ProgPtr effectRef, const PF_LayerDef* src, PF_LayerDef* dst, const PF_Rect* srcRect,
                             const PF_Rect* dstRect);
PF_Err CopyHighStraight(PF_ProgPtr effectRef, const PF_LayerDef* src, PF_LayerDef* dst, const PF_Rect* srcRect,
                        const PF_Rect* dstRect);
PF_Err CopyHostLow(PF_ProgPtr effectRef, const PF_LayerDef* src, PF_LayerDef* dst, const PF_Rect* srcRect,
                   const PF_Rect* dstRect);
PF_Err CopyHostHighStraight(PF_ProgPtr effectRef, const PF_LayerDef* src, PF_LayerDef* dst, const PF_Rect* srcRect,
                            const PF_Rect* dstRect);
PF_Err SamplingNoOp(PF_ProgPtr effectRef, ...);

// ---- Transfer modes.
using TransferRowFunc = PF_Err (*)(PF_ProgPtr, int32_t count, const PF_CompositeMode*, const PF_Pixel* src,
                                   const PF_Pixel* mask, PF_Pixel* dst);
// A premultiplied mode's whole row step in one pass (premultiply, mode,
// alpha merge, unpremultiply; the alpha kept when `keep`).
using FusedTransferRowFunc = void (*)(int32_t count, const PF_CompositeMode*, const PF_Pixel* src, const PF_Pixel* mask,
                                      PF_Pixel* dst, bool keep);
struct TransferModeRecord {
    TransferRowFunc row = nullptr;
    bool premultiplyFirst = false;
    bool behindFirst = false;
    bool keepAlpha = false;
    bool mergeAlpha = false;
    MatteRowFunc premultiply = nullptr;
    MatteRowFunc unpremultiply = nullptr;
    FusedTransferRowFunc fused = nullptr;
};
// Working buffers of one transfer or transform call, sized to the row.
struct TransferBuffers {
    uint8_t* alphaSave = nullptr;
    PF_Pixel* maskRow = nullptr;
    PF_Pixel* sampledRow = nullptr;
    int32_t capacity = 0; // pixels
};
// Storage of the working buffers, sized to the row.
struct OwnedTransferBuffers {
    std::vector<uint8_t> alpha;
    std::vector<PF_Pixel> mask, row;
    TransferBuffers view;
    bool Make(int32_t pixels)
    {
        try {
            alpha.resize(size_t(pixels));
            mask.resize(size_t(pixels));
            row.resize(size_t(pixels));
        } catch (const std::bad_alloc&) {
            return false;
        }
        view = {alpha.data(), mask.data(), row.data(), pixels};
        return true;
    }
};
inline constexpr int32_t kTransferModeCount = 29;
PF_Err GetTransferModeRowFunction(const PF_CompositeMode* mode, TransferRowFunc* out);
PF_Err PrepareTransferMode(const PF_CompositeMode* mode, TransferModeRecord* out);
PF_Err CompositeTransferRow(const TransferModeRecord* record, PF_ProgPtr effectRef, int32_t count, uint8_t* alphaSave,
                            const PF_CompositeMode* mode, const PF_Pixel* src, const PF_Pixel* mask, PF_Pixel* dst);
PF_Err MaskRowToAlpha(int32_t count, const PF_Pixel* mask, int32_t kind, PF_Pixel* out);
PF_Err ScreenAlphaRow(PF_ProgPtr effectRef, int32_t count, const PF_Pixel* src, uint8_t opacity, const PF_Pixel* mask,
                      PF_Pixel* dst);
bool ClipTransferRects(const PF_LayerDef* src, const PF_LayerDef* dst, const PF_Rect& srcRect, int32_t dstX,
                       int32_t dstY, PF_Rect* outDst, PF_Rect* outSrc);
PF_Err ClearAlphaRect(PF_LayerDef* world, const PF_Rect* rect);
PF_Err ClearAlphaOutsideRect(PF_ProgPtr effectRef, const PF_Rect* rect, PF_LayerDef* world);
PF_Err TransferRect(PF_ProgPtr effectRef, int32_t quality, int32_t modeFlags, int32_t field, const PF_Rect* srcRect,
                    const PF_LayerDef* src, const PF_CompositeMode* mode, const PF_MaskWorld* mask, int32_t dstX,
                    int32_t dstY, PF_LayerDef* dst, TransferBuffers& buffers);
PF_Err TransferRectangle(PF_ProgPtr effectRef, int32_t quality, int32_t modeFlags, int32_t field,
                         const PF_Rect* srcRect, const PF_LayerDef* src, const PF_CompositeMode* mode,
                         const PF_MaskWorld* mask, int32_t dstX, int32_t dstY, PF_LayerDef* dst);
// The fixed tables of the luminance (channel 0 red, 1 green, 2 blue) and
// soft-light modes.
const uint8_t* TransferLumTable(int channel);
const uint8_t* TransferSoftTable(bool high);
// The dissolve generator's step.
uint32_t DissolveNext(uint32_t state);

// ---- World transform.
struct KFMatrix3 {
    double m[9];
};
int32_t ClassifyMatrix(const KFMatrix3& m);
// 0, or 6 for a singular matrix.
PF_Err InvertMatrix(const KFMatrix3& in, KFMatrix3& out);
PF_Err TransformWorld(PF_ProgPtr effectRef, int32_t quality, int32_t modeFlags, int32_t field, const PF_LayerDef* src,
                      const PF_CompositeMode* mode, const PF_MaskWorld* mask, const PF_FloatMatrix* matrices,
                      int32_t count, uint8_t srcToDst, const PF_Rect* dstRect, PF_LayerDef* dst);
// Positions of one span: the sample point and the footprint's far point.
struct SpanPoints {
    PF_Fixed x = 0, y = 0, farX = 0, farY = 0;
};
PF_Err SampleSpanInterpolated(PF_ProgPtr effectRef, int32_t count, PF_Pixel* row, const SpanPoints& start,
                              const SpanPoints& step, const PF_SampPB* params, const TransferModeRecord& mode,
                              TransferBuffers& buffers, PF_Pixel* dstRow);
PF_Err SampleSpanNearest(PF_ProgPtr effectRef, int32_t count, PF_Pixel* row, const SpanPoints& start,
                         const SpanPoints& step, const PF_SampPB* params, const TransferModeRecord& mode,
                         TransferBuffers& buffers, PF_Pixel* dstRow);

// ---- Blurring.
double KernelFalloff(double x);
PF_Err MakeGaussianKernel(PF_ProgPtr effectRef, double radius, int32_t flags, double multiplier, int32_t* diameter,
                          int32_t* kernel);
PF_Err BlurGaussianPremultiplied(PF_InData* in, PF_OutData* out, double radius, void* progress, int32_t flags,
                                 PF_LayerDef* world);
PF_Err BlurGaussianStraight(PF_InData* in, PF_OutData* out, double radius, void* progress, int32_t flags,
                            PF_LayerDef* world);
PF_Err BlurSuiteGaussian(PF_ProgPtr effectRef, const PF_LayerDef* src, float radiusX, float radiusY, int32_t, int32_t,
                         int32_t, int32_t, PF_LayerDef* dst);
PF_Err BlurSuiteExtent(double fx, double fy, double angle, double length, int32_t* ex, int32_t* ey);
PF_Err BlurSuiteDirectional(PF_ProgPtr effectRef, int32_t, double fx, double fy, double length, double angle,
                            const PF_LayerDef* src, PF_LayerDef* dst);

// ---- Colour functions (straight forms in the table; find_callback hands
// out the premultiplied ones too).
int32_t FixedDivide(int32_t a, int32_t b);
PF_Err RgbToHls(PF_ProgPtr, const PF_Pixel* pixel, PF_HLS_Pixel* out);
PF_Err HlsToRgb(PF_ProgPtr, const PF_HLS_Pixel* hls, PF_Pixel* out);
PF_Err RgbToYiq(PF_ProgPtr, const PF_Pixel* pixel, PF_YIQ_Pixel* out);
PF_Err YiqToRgb(PF_ProgPtr, const PF_YIQ_Pixel* yiq, PF_Pixel* out);
PF_Err Luminance(PF_ProgPtr, const PF_Pixel* pixel, int32_t* out);
PF_Err Hue(PF_ProgPtr, const PF_Pixel* pixel, int32_t* out);
PF_Err Lightness(PF_ProgPtr, const PF_Pixel* pixel, int32_t* out);
PF_Err Saturation(PF_ProgPtr, const PF_Pixel* pixel, int32_t* out);
PF_Err RgbToHlsPremultiplied(PF_ProgPtr, const PF_Pixel* pixel, PF_HLS_Pixel* out);
PF_Err HlsToRgbPremultiplied(PF_ProgPtr, const PF_HLS_Pixel* hls, PF_Pixel* out);
PF_Err RgbToYiqPremultiplied(PF_ProgPtr, const PF_Pixel* pixel, PF_YIQ_Pixel* out);
PF_Err YiqToRgbPremultiplied(PF_ProgPtr, const PF_YIQ_Pixel* yiq, PF_Pixel* out);
PF_Err LuminancePremultiplied(PF_ProgPtr, const PF_Pixel* pixel, int32_t* out);
PF_Err HuePremultiplied(PF_ProgPtr, const PF_Pixel* pixel, int32_t* out);
PF_Err LightnessPremultiplied(PF_ProgPtr, const PF_Pixel* pixel, int32_t* out);
PF_Err SaturationPremultiplied(PF_ProgPtr, const PF_Pixel* pixel, int32_t* out);

// ---- The callback lookup, platform data and string lists.
PF_Err FindCallback(PF_ProgPtr effectRef, int32_t quality, int32_t flags, int32_t number, void** out);
// Selectors 1 and 2 write at most this many bytes (the zero included).
inline constexpr size_t kPlatformDataPathBytes = 4096;
PF_Err PlatformData(PF_ProgPtr effectRef, int32_t selector, void* out);
PF_Err LoadStringList(const char* const* defaults, int32_t resourceID, int32_t, int32_t, PF_Handle* out);
const char* GetListString(PF_Handle list, int32_t index);
PF_Err DisposeStringList(PF_Handle list);

// Writes every pixel-service slot of a utility table but the quality
// slots, which KFInData switches.
void InstallPixelServiceSlots(PF_UtilityCallbacks& table);

// Utility: a world's pixel row.
inline PF_Pixel* WorldRow(const PF_LayerDef* w, int32_t y)
{
    return reinterpret_cast<PF_Pixel*>(static_cast<uint8_t*>(w->data) + ptrdiff_t(y) * w->rowbytes);
}

} // namespace Zq
