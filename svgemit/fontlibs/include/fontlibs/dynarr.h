/* dynarr: the growable array every font-library module uses. Storage comes
   from the owner context's memory callbacks and grows by whole increments. */
#ifndef FONTLIBS_DYNARR_H
#define FONTLIBS_DYNARR_H

#include "fontlibs/fontlib.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct dynarrCtx_* dynarrCtx;

typedef void (*DynArrayInitFunc)(void* client_ctx, int32_t added, void* first);

/* A typed array header; every instance has the layout of DynArray, so the
   functions below take any of them. Before the first growth `elements`
   holds the initial capacity (a count). */
#define DYNARR_OF(type)                 \
    struct {                            \
        dynarrCtx owner;                \
        type* elements;                 \
        int32_t count;                  \
        int32_t capacity;               \
        int32_t increment;              \
        DynArrayInitFunc init_elements; \
    }

typedef DYNARR_OF(void) DynArray;

dynarrCtx dynarr_new(FontMemoryCallbacks* memory, int version, int s1, int s2, int s3, int s4, int s5, int s6);
void dynarr_free(dynarrCtx ctx);
void dynarr_get_version(FontVersionCallbacks* cb);

/* `array` points at a DynArray or any DYNARR_OF(T). */
void dynarr_init(dynarrCtx ctx, void* array, int32_t initial, int32_t increment, int only_if_new);
int dynarr_grow(void* array, size_t element_size, int32_t index);
int dynarr_set_count(void* array, size_t element_size, int32_t n);
int32_t dynarr_index(void* array, size_t element_size, int32_t i);
int32_t dynarr_index_extend(void* array, size_t element_size, int32_t i);
int32_t dynarr_next(void* array, size_t element_size);
int32_t dynarr_extend(void* array, size_t element_size, int32_t n);
void dynarr_free_array(void* array);

#ifdef __cplusplus
}
#endif

#endif
