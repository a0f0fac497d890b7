/* Test hooks of the layered-image library: forced failures, live-handle
 * counts and the debug-message sink. Not for production callers. */
#ifndef TOLLANGXL_TESTING_H
#define TOLLANGXL_TESTING_H

#include "TollanGXL/TollanGXL.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Handle kinds for GXLTestLiveHandles. */
enum GXLTestKind {
    GXL_KIND_ANY = 0,
    GXL_KIND_IMAGE,
    GXL_KIND_LAYER,
    GXL_KIND_LAYER_COMP,
    GXL_KIND_PIXELS,
    GXL_KIND_COLOR_SPACE,
    GXL_KIND_DICT,
    GXL_KIND_ARRAY,
    GXL_KIND_STRING,
    GXL_KIND_PATH,
    GXL_KIND_ALPHA_CHANNEL,
    GXL_KIND_WRITE_STREAM,
    GXL_KIND_IMAGE_STATE
};

/* The next call of the named function answers code without doing anything. */
void GXLTestFailNext(const char* function, GXLErr code);
/* Live handles of a kind (GXL_KIND_ANY: all kinds). */
int64_t GXLTestLiveHandles(int32_t kind);
/* The next composite of the image is recomposed from its layers even
 * when nothing changed. */
GXLErr GXLTestForceRecomposite(GXLImage image);
/* Debug messages since the last clear, each ended by a newline. */
int64_t GXLTestDebugText(char* buffer, int64_t capacity);
void GXLTestClearDebugText(void);
/* The budget of decoded planes in bytes, as GXLInit set it. */
uint64_t GXLTestMemoryBudget(void);
/* How many GXLInit calls are not yet matched by GXLShutdown. */
int32_t GXLTestStartCount(void);

#ifdef __cplusplus
}
#endif

#endif
