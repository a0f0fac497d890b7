/* The layered-image library: reads layered PSD images and answers their
 * layers, pixels, composites and descriptors through counted handles.
 * Every function answers 0 on success or a code of GXLCatalogue.h. Out
 * handles carry one reference for the caller (GXLRelease it). Creating
 * calls take the out pointer first; queries take the object first and
 * their outputs last. Rectangles are (top, left, bottom, right). */
#ifndef TOLLANGXL_TOLLANGXL_H
#define TOLLANGXL_TOLLANGXL_H

#include <stddef.h>
#include <stdint.h>

#include "TollanGXL/GXLCatalogue.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Puts a C calling surface over a family of reference-counted objects. The handle names below are
   all one pointer type, so the compiler accepts a layer where an image is wanted, and the mistake
   shows only at run time as a result code. Work starts with GXLInit, which takes one of two record
   layouts; handle calls made before it answer GXL_NOT_STARTED. An image then leads to layers,
   comps, alpha channels and composites, and each handle fetched on the way needs its own
   GXLRelease. The callback records have fixed layouts, held in place by the static_asserts. */
typedef struct GXLObject* GXLRef;
typedef GXLRef GXLImage;
typedef GXLRef GXLLayer;
typedef GXLRef GXLLayerComp;
typedef GXLRef GXLPixels;
typedef GXLRef GXLColorSpace;
typedef GXLRef GXLDict;
typedef GXLRef GXLArray;
typedef GXLRef GXLString;
typedef GXLRef GXLPath;
typedef GXLRef GXLAlphaChannel;
typedef GXLRef GXLWriteStream;
typedef GXLRef GXLImageState;

typedef int32_t GXLErr;

/* Bottom and right are exclusive: height is bottom - top and width is right - left. An image 200
   wide and 100 high has the bounds (0, 0, 100, 200). Layer and pixel bounds need not start at 0. */
typedef struct GXLRect {
    int64_t top;
    int64_t left;
    int64_t bottom;
    int64_t right;
} GXLRect;

/* The time in seconds is value / scale. With the scale GXL_TIME_SCALE, the value 1 stands for
   1/600 second, which is the frame duration that an image answers. */
typedef struct GXLTime {
    int64_t value;
    int32_t scale;
    int32_t reserved;
} GXLTime;

/* Receives a dictionary that holds a "preferences" dictionary and may change "memoryUsagePercent"
   in it. An answer other than 0 leaves the default memory budget in place. The dictionary belongs
   to the library, so the callback does not release it. */
typedef int32_t (*GXLConfigureProc)(GXLDict dict);

/* The full configuration record (first GXLInit argument 48): the 32-bit
 * record's field order and widths with its pointers widened. */
typedef struct GXLConfigRecord {
    /* GXLInit reads this field before the rest of the record and refuses any other value. */
    uint32_t version; /* 1 */
    uint32_t reserved0;
    void* lookup;
    void (*notify)(void*, void*);
    /* Used by GXLMalloc only when release is given as well; with one of the two null, the C heap
       serves both. */
    void* (*allocate)(size_t);
    void (*release)(void*);
    void* (*reallocate)(void*, size_t);
    /* May be null. Otherwise it is called once, inside the GXLInit call that takes the start count
       from 0 to 1. */
    GXLConfigureProc configure;
    uint32_t reserved[5];
} GXLConfigRecord;

/* The short record (first GXLInit argument 16): 1, the lookup, zeros. */
typedef struct GXLShortRecord {
    uint32_t version; /* 1 */
    uint32_t reserved0;
    void* lookup;
    uint32_t zeros[6];
} GXLShortRecord;

/* Write-stream callbacks: version 1, seek, write, allocate. */
typedef struct GXLWriteStreamProcs {
    uint32_t version;
    uint32_t reserved0;
    /* May be null. When present it is called with offset 0 before the first write. */
    int32_t (*seek)(void* context, int64_t offset);
    /* Required, and an answer other than 0 stops the transfer. The data pointer leads into the
       library's own buffer, so the callback copies what it wants to keep. */
    int32_t (*write)(void* context, const void* data, int64_t count);
    /* May be null. When present it is told the total byte count before the seek and the first
       write. */
    int32_t (*allocate)(void* context, int64_t size);
} GXLWriteStreamProcs;

#ifdef __cplusplus
/* The numbers assume 8-byte pointers. In the configuration record six pointers run from offset 8
   to 56, the reserved words end at 76, and alignment pads the size to 80. The GXLInit forms 48 and
   16 are therefore tags that name a record, not the sizes of these structs. */
static_assert(sizeof(GXLConfigRecord) == 80, "config record layout");
static_assert(offsetof(GXLConfigRecord, lookup) == 8, "config record layout");
static_assert(offsetof(GXLConfigRecord, notify) == 16, "config record layout");
static_assert(offsetof(GXLConfigRecord, allocate) == 24, "config record layout");
static_assert(offsetof(GXLConfigRecord, release) == 32, "config record layout");
static_assert(offsetof(GXLConfigRecord, reallocate) == 40, "config record layout");
static_assert(offsetof(GXLConfigRecord, configure) == 48, "config record layout");
static_assert(offsetof(GXLConfigRecord, reserved) == 56, "config record layout");
static_assert(sizeof(GXLShortRecord) == 40, "short record layout");
static_assert(offsetof(GXLShortRecord, lookup) == 8, "short record layout");
static_assert(sizeof(GXLWriteStreamProcs) == 32, "stream record layout");
static_assert(offsetof(GXLWriteStreamProcs, seek) == 8, "stream record layout");
static_assert(offsetof(GXLWriteStreamProcs, write) == 16, "stream record layout");
static_assert(offsetof(GXLWriteStreamProcs, allocate) == 24, "stream record layout");
#endif

/* Life and memory. */
GXLErr GXLInit(int32_t form, const void* record);
/* Each GXLInit that answered GXL_OK needs one call of this; only the last one resets the library's
   settings. */
GXLErr GXLShutdown(void);
/* Answers null when the library is not started. A size of 0 still gives a block that must be
   freed. */
void* GXLMalloc(uint64_t size);
void GXLFree(void* block);
GXLErr GXLRetain(GXLRef ref);
GXLErr GXLRelease(GXLRef ref);
GXLErr GXLFreeUnusedVM(void);

/* Images. */
GXLErr GXLCreateImageFromFile(GXLImage* out, GXLString path);
/* Looks only at the first bytes of the file, so a yes does not promise that the whole file can be
   read. */
GXLErr GXLImageIsSupported(GXLString path, uint8_t* outSupported);
GXLErr GXLGetImageBounds(GXLImage image, GXLRect* out);
GXLErr GXLGetImageComposite(GXLImage image, GXLPixels* out);
GXLErr GXLGetImageCompositeColorSpace(GXLImage image, GXLColorSpace* out);
GXLErr GXLGetImageLayerCount(GXLImage image, int64_t* out);
GXLErr GXLGetImageLayer(GXLImage image, int64_t index, GXLLayer* out);
GXLErr GXLGetImageLayerByID(GXLImage image, int64_t id, GXLLayer* out);
GXLErr GXLGetImageTopLayerCount(GXLImage image, int64_t* out);
GXLErr GXLGetImageTopLayer(GXLImage image, int64_t index, GXLLayer* out);
GXLErr GXLGetImageState(GXLImage image, GXLImageState* out);
GXLErr GXLSetImageState(GXLImage image, GXLImageState state);
GXLErr GXLGetImageTextDocument(GXLImage image, uint8_t* outHas, GXLWriteStream stream);
/* The index is a position in the flat layer list and may equal the layer count, which appends. */
GXLErr GXLCreateLayer(GXLLayer* out, GXLDict description, GXLImage image, int64_t index);
/* The flag must be 1, and groups are refused. */
GXLErr GXLRemoveImageLayer(GXLImage image, int64_t index, int32_t flag);
GXLErr GXLCreateLayerFXImage(GXLLayer layer, GXLImage* outImage, uint8_t* outMade);
GXLErr GXLGetImageTime(GXLImage image, GXLTime* out);
GXLErr GXLSetImageTime(GXLImage image, GXLTime time);
GXLErr GXLCanSetImageTime(GXLImage image, GXLTime time, int32_t flag, uint8_t* out);
GXLErr GXLGetImageDuration(GXLImage image, GXLTime* out);
GXLErr GXLGetImageFrameDuration(GXLImage image, GXLTime* out);
GXLErr GXLGetImageAlphaChannelCount(GXLImage image, int64_t* out);
GXLErr GXLGetImageAlphaChannel(GXLImage image, int64_t index, GXLAlphaChannel* out);
GXLErr GXLGetAlphaChannelAttributes(GXLAlphaChannel channel, GXLDict* out);
GXLErr GXLGetAlphaChannelPixels(GXLAlphaChannel channel, GXLPixels* out);

/* Layer comps. */
GXLErr GXLGetImageLayerCompCount(GXLImage image, int64_t* out);
GXLErr GXLGetImageLayerComp(GXLImage image, int64_t index, GXLLayerComp* out);
GXLErr GXLGetLayerCompAttributes(GXLLayerComp comp, GXLDict* out);
GXLErr GXLApplyLayerComp(GXLImage image, GXLLayerComp comp);
GXLErr GXLGetImageAppliedLayerCompIndex(GXLImage image, int64_t* outIndex, uint8_t* outApplied);

/* Layers. */
GXLErr GXLGetLayerID(GXLLayer layer, int64_t* out);
/* Answers -1 for a layer that has been removed from its image. */
GXLErr GXLGetLayerIndex(GXLLayer layer, int64_t* out);
GXLErr GXLGetLayerChildCount(GXLLayer layer, int64_t* out);
GXLErr GXLGetLayerChild(GXLLayer layer, int64_t index, GXLLayer* out);
GXLErr GXLIsLayerSet(GXLLayer layer, uint8_t* outGroup, uint8_t* outOpen);
GXLErr GXLIsLayerClipped(GXLLayer layer, uint8_t* out);
GXLErr GXLGetLayerVisibility(GXLLayer layer, uint8_t* out);
GXLErr GXLSetLayerVisibility(GXLLayer layer, uint8_t visible);
GXLErr GXLGetLayerAttributes(GXLLayer layer, GXLDict* out);
GXLErr GXLSetLayerAttributes(GXLLayer layer, GXLDict attributes);
GXLErr GXLGetLayerTypeAttributes(GXLLayer layer, GXLDict* out);
GXLErr GXLGetLayerTextDocumentIndex(GXLLayer layer, int64_t* out);
GXLErr GXLGetLayerVectorMask(GXLLayer layer, GXLPath* out);
GXLErr GXLGetLayerComposite(GXLLayer layer, int32_t flag, GXLPixels* out);
/* With relative set, dx and dy add to the present offset; otherwise they name the place for the
   layer's left and top edges. */
GXLErr GXLSetLayerOffset(GXLLayer layer, int64_t dx, int64_t dy, int32_t relative);

/* Dictionaries, arrays and strings. */
GXLErr GXLCreateDict(GXLDict* out, const char* className);
GXLErr GXLDictHasKey(GXLDict dict, const char* key, uint8_t* out);
GXLErr GXLRemoveDictKey(GXLDict dict, const char* key);
/* Answers the stored dictionary itself, so changes made through the new handle show in the parent.
   GXLGetLayerAttributes differs: it answers a copy. */
GXLErr GXLGetDictDict(GXLDict dict, const char* key, GXLDict* out);
GXLErr GXLGetDictReal(GXLDict dict, const char* key, double* out);
GXLErr GXLGetDictUnitReal(GXLDict dict, const char* key, double* outValue, GXLString* outUnit);
GXLErr GXLGetDictInt(GXLDict dict, const char* key, int64_t* out);
GXLErr GXLGetDictBool(GXLDict dict, const char* key, uint8_t* out);
GXLErr GXLGetDictEnum(GXLDict dict, const char* key, GXLString* outType, GXLString* outValue);
GXLErr GXLGetDictString(GXLDict dict, const char* key, GXLString* out);
GXLErr GXLGetDictArray(GXLDict dict, const char* key, GXLArray* out);
GXLErr GXLPutDictDict(GXLDict dict, const char* key, GXLDict value);
GXLErr GXLPutDictReal(GXLDict dict, const char* key, double value);
GXLErr GXLPutDictUnitReal(GXLDict dict, const char* key, double value, const char* unit);
GXLErr GXLPutDictInt(GXLDict dict, const char* key, int64_t value);
GXLErr GXLPutDictBool(GXLDict dict, const char* key, uint8_t value);
GXLErr GXLPutDictEnum(GXLDict dict, const char* key, const char* type, const char* value);
GXLErr GXLPutDictString(GXLDict dict, const char* key, GXLString value);
GXLErr GXLPutDictArray(GXLDict dict, const char* key, GXLArray value);
GXLErr GXLCreateArray(GXLArray* out);
GXLErr GXLAppendArrayDict(GXLArray array, GXLDict value);
GXLErr GXLGetArrayCount(GXLArray array, int64_t* out);
GXLErr GXLGetArrayDict(GXLArray array, int64_t index, GXLDict* out);
GXLErr GXLCreateStringUTF16(GXLString* out, const char16_t* text, int64_t count);
GXLErr GXLGetStringUTF16Count(GXLString string, int64_t* out);
/* Room for a terminating zero has to be counted in: pass the count plus one to get a terminated
   string. */
GXLErr GXLGetStringUTF16(GXLString string, char16_t* buffer, int64_t capacity);
GXLErr GXLGetStringUTF8Count(GXLString string, int64_t* out);
GXLErr GXLGetStringUTF8(GXLString string, char* buffer, int64_t capacity);

/* Pixels and colour spaces. */
GXLErr GXLGetPixelsDepth(GXLPixels pixels, int32_t* out);
GXLErr GXLGetPixelsChannelCount(GXLPixels pixels, int32_t* out);
GXLErr GXLGetPixelsBounds(GXLPixels pixels, GXLRect* out);
GXLErr GXLGetPixelsMinimalBounds(GXLPixels pixels, int32_t channel, int32_t flag, GXLRect* out);
GXLErr GXLGetPixelsTransparencyIndex(GXLPixels pixels, int32_t* out);
/* The planes array needs one non-null pointer for each channel, the transparency channel included. */
GXLErr GXLGetPixels(GXLPixels pixels, const GXLRect* rect, int64_t rowBytes, void* const* planes);
GXLErr GXLGetPixelsByChannel(GXLPixels pixels, int32_t channel, const GXLRect* rect, int64_t rowBytes, void* plane);
GXLErr GXLSetPixels(GXLPixels pixels, const GXLRect* rect, int64_t rowBytes, const void* const* planes);
GXLErr GXLCreatePixels(GXLPixels* out, GXLColorSpace space, const GXLRect* rect, int32_t depth, uint8_t transparency);
GXLErr GXLGetPixelsColorSpace(GXLPixels pixels, GXLColorSpace* out);
GXLErr GXLGetPixelsAttributes(GXLPixels pixels, GXLDict* out);
GXLErr GXLGetPixelsThumbnail(GXLPixels pixels, int64_t width, int64_t height, int32_t flag, GXLPixels* out);
GXLErr GXLCreateColorSpace(GXLColorSpace* out, int32_t mode, int32_t a, int32_t b, int32_t c);
GXLErr GXLGetColorSpaceImageMode(GXLColorSpace space, int32_t* out);
/* Works in place: the same handle holds the converted picture afterwards. The target must be an
   RGB space at depth 8 or 16. */
GXLErr GXLConvertPixels(GXLPixels pixels, GXLColorSpace space, int32_t depth);

/* Paths. */
GXLErr GXLSimplifyPath(GXLPath path);
GXLErr GXLGetPathAttributes(GXLPath path, GXLDict* out);
/* The flag is 1 when the path has no points, and the four bounds are then 0. */
GXLErr GXLGetPathBounds(GXLPath path, double* top, double* left, double* bottom, double* right, uint8_t* outFlag);

/* Streams and errors. */
GXLErr GXLCreateWriteStream(GXLWriteStream* out, const GXLWriteStreamProcs* procs, void* context);
GXLErr GXLCreateStringFromErrorCode(GXLString* out, GXLErr code);
void GXLDebugMessage(const char* text);

#ifdef __cplusplus
}

/* The square form of the render server: the size bounds both sides. */
inline GXLErr GXLGetPixelsThumbnail(GXLPixels pixels, int64_t size, int32_t flag, GXLPixels* out)
{
    /* An overload is possible because this form sits outside the extern "C" block: only one
       function of a name can have C linkage. */
    return GXLGetPixelsThumbnail(pixels, size, size, flag, out);
}
#endif

#endif
