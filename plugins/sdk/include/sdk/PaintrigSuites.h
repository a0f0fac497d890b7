/* The four drawing suites through which plug-ins draw their own controls
 * into a host view: Draw (supplier and surface of a drawing reference),
 * Supplier (pens, brushes, fonts, images, paths), Surface (state, painting,
 * clipping) and Path (figures). Every entry answers 0 or
 * kPaintrigErrDrawingFailed. Plain C layout. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define kPaintrigDrawSuite "PAINTRIG Draw Suite"
#define kPaintrigSupplierSuite "PAINTRIG Supplier Suite"
#define kPaintrigSurfaceSuite "PAINTRIG Surface Suite"
#define kPaintrigPathSuite "PAINTRIG Path Suite"
#define kPaintrigSuiteVersion1 1

typedef int32_t PaintrigErr;
enum {
    kPaintrigNoError = 0,
    kPaintrigErrDrawingFailed = 0x66626172, /* the drawing layer refused or failed */
};

#ifdef __cplusplus
typedef char16_t PaintrigUTF16;
#else
typedef uint16_t PaintrigUTF16;
#endif

/* Opaque references of the drawing layer. */
typedef struct PaintrigDraw_* PaintrigDrawRef;
typedef struct PaintrigSupplier_* PaintrigSupplierRef;
typedef struct PaintrigSurface_* PaintrigSurfaceRef;
typedef struct PaintrigPath_* PaintrigPathRef;
typedef struct PaintrigPen_* PaintrigPenRef;
typedef struct PaintrigBrush_* PaintrigBrushRef;
typedef struct PaintrigFont_* PaintrigFontRef;
typedef struct PaintrigImage_* PaintrigImageRef;
/* Any counted object (pen, brush, font, image, path). */
typedef const void* PaintrigObjectRef;

/* 1.0 in all four is opaque white. */
typedef struct PaintrigColor {
    float red, green, blue, alpha;
} PaintrigColor;
typedef struct PaintrigPoint {
    float x, y;
} PaintrigPoint;
typedef struct PaintrigRect {
    float left, top, width, height;
} PaintrigRect;
typedef struct PaintrigIntRect {
    int32_t left, top, width, height;
} PaintrigIntRect;
/* x' = a x + c y + tx, y' = b x + d y + ty */
typedef struct PaintrigMatrix {
    float a, b, c, d, tx, ty;
} PaintrigMatrix;

typedef struct PaintrigDrawSuite1 {
    PaintrigErr (*GetSupplier)(PaintrigDrawRef draw, PaintrigSupplierRef* outSupplier);
    PaintrigErr (*GetSurface)(PaintrigDrawRef draw, PaintrigSurfaceRef* outSurface);
} PaintrigDrawSuite1;

/* Creating entries hand the caller one reference, given back with ReleaseObject. */
typedef struct PaintrigSupplierSuite1 {
    PaintrigErr (*NewPen)(PaintrigSupplierRef supplier, const PaintrigColor* color, float width,
                          PaintrigPenRef* outPen);
    PaintrigErr (*NewBrush)(PaintrigSupplierRef supplier, const PaintrigColor* color, PaintrigBrushRef* outBrush);
    PaintrigErr (*SupplierCapabilityA)(PaintrigSupplierRef supplier, uint8_t* outYes);
    PaintrigErr (*GetDefaultFontSize)(PaintrigSupplierRef supplier, float* outSize);
    PaintrigErr (*NewDefaultFont)(PaintrigSupplierRef supplier, float size, PaintrigFontRef* outFont);
    PaintrigErr (*NewImageFromBuffer)(PaintrigSupplierRef supplier, int32_t width, int32_t height, int32_t rowBytes,
                                      int32_t pixelLayout, const void* pixels, PaintrigImageRef* outImage);
    PaintrigErr (*NewPath)(PaintrigSupplierRef supplier, PaintrigPathRef* outPath);
    PaintrigErr (*SupplierCapabilityB)(PaintrigSupplierRef supplier, uint8_t* outYes);
    PaintrigErr (*SupplierCapabilityC)(PaintrigSupplierRef supplier, uint8_t* outYes);
    PaintrigErr (*SupplierCapabilityD)(PaintrigSupplierRef supplier, uint8_t* outYes);
    PaintrigErr (*SupplierCapabilityE)(PaintrigSupplierRef supplier, uint8_t* outYes);
    PaintrigErr (*RetainObject)(PaintrigObjectRef object);
    PaintrigErr (*ReleaseObject)(PaintrigObjectRef object);
} PaintrigSupplierSuite1;

typedef struct PaintrigSurfaceSuite1 {
    PaintrigErr (*SaveState)(PaintrigSurfaceRef surface);
    PaintrigErr (*RestoreState)(PaintrigSurfaceRef surface);
    PaintrigErr (*FillRect)(PaintrigSurfaceRef surface, const PaintrigColor* color, const PaintrigRect* rect);
    PaintrigErr (*FillPath)(PaintrigSurfaceRef surface, PaintrigBrushRef brush, PaintrigPathRef path, int32_t fillType);
    PaintrigErr (*StrokePath)(PaintrigSurfaceRef surface, PaintrigPenRef pen, PaintrigPathRef path);
    PaintrigErr (*ClipRect)(PaintrigSurfaceRef surface, PaintrigSupplierRef supplier, const PaintrigIntRect* rect);
    PaintrigErr (*GetClipBounds)(PaintrigSurfaceRef surface, PaintrigIntRect* outRect);
    PaintrigErr (*IsWithinClipBounds)(PaintrigSurfaceRef surface, const PaintrigIntRect* rect, uint8_t* outYes);
    PaintrigErr (*Transform)(PaintrigSurfaceRef surface, const PaintrigMatrix* matrix);
    PaintrigErr (*DrawString)(PaintrigSurfaceRef surface, PaintrigBrushRef brush, PaintrigFontRef font,
                              const PaintrigUTF16* text, const PaintrigPoint* origin, int32_t alignment,
                              int32_t truncation, float truncationWidth);
    PaintrigErr (*DrawImage)(PaintrigSurfaceRef surface, PaintrigImageRef image, const PaintrigPoint* origin,
                             float alpha);
    PaintrigErr (*SetInterpolationPolicy)(PaintrigSurfaceRef surface, int32_t policy);
    PaintrigErr (*GetInterpolationPolicy)(PaintrigSurfaceRef surface, int32_t* outPolicy);
    PaintrigErr (*SetAntiAliasPolicy)(PaintrigSurfaceRef surface, int32_t policy);
    PaintrigErr (*GetAntiAliasPolicy)(PaintrigSurfaceRef surface, int32_t* outPolicy);
    PaintrigErr (*SurfaceTrailingCall)(PaintrigSurfaceRef surface);
} PaintrigSurfaceSuite1;

/* Angles in degrees; a sweep of 360 is a full circle. */
typedef struct PaintrigPathSuite1 {
    PaintrigErr (*MoveTo)(PaintrigPathRef path, float x, float y);
    PaintrigErr (*LineTo)(PaintrigPathRef path, float x, float y);
    PaintrigErr (*BezierTo)(PaintrigPathRef path, const PaintrigPoint* control1, const PaintrigPoint* control2,
                            const PaintrigPoint* end);
    PaintrigErr (*AddRect)(PaintrigPathRef path, const PaintrigRect* rect);
    PaintrigErr (*AddArc)(PaintrigPathRef path, const PaintrigPoint* centre, float radius, float startAngle,
                          float sweepAngle);
    PaintrigErr (*Close)(PaintrigPathRef path);
} PaintrigPathSuite1;

#ifdef __cplusplus
}
static_assert(sizeof(PaintrigColor) == 16 && sizeof(PaintrigRect) == 16 && sizeof(PaintrigIntRect) == 16, "records");
static_assert(sizeof(PaintrigPoint) == 8 && sizeof(PaintrigMatrix) == 24, "records");
static_assert(sizeof(PaintrigDrawSuite1) == 2 * sizeof(void*), "Draw suite has 2 slots");
static_assert(sizeof(PaintrigSupplierSuite1) == 13 * sizeof(void*), "Supplier suite has 13 slots");
static_assert(offsetof(PaintrigSupplierSuite1, NewPath) == 6 * sizeof(void*), "NewPath is slot 6");
static_assert(offsetof(PaintrigSupplierSuite1, ReleaseObject) == 12 * sizeof(void*), "ReleaseObject is slot 12");
static_assert(sizeof(PaintrigSurfaceSuite1) == 16 * sizeof(void*), "Surface suite has 16 slots");
static_assert(offsetof(PaintrigSurfaceSuite1, FillRect) == 2 * sizeof(void*), "FillRect is slot 2");
static_assert(offsetof(PaintrigSurfaceSuite1, StrokePath) == 4 * sizeof(void*), "StrokePath is slot 4");
static_assert(sizeof(PaintrigPathSuite1) == 6 * sizeof(void*), "Path suite has 6 slots");
static_assert(offsetof(PaintrigPathSuite1, AddRect) == 3 * sizeof(void*), "AddRect is slot 3");
static_assert(offsetof(PaintrigPathSuite1, AddArc) == 4 * sizeof(void*), "AddArc is slot 4");
#endif
