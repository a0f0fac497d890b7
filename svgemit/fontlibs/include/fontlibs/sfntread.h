/* sfntread: reads the table directory of an sfnt, or the header of a
   TrueType collection, and answers lookups by tag. */
#ifndef FONTLIBS_SFNTREAD_H
#define FONTLIBS_SFNTREAD_H

#include "fontlibs/fontlib.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t tag;
    uint32_t checksum;
    uint32_t offset; /* absolute in the stream */
    uint32_t length;
} SfntTableEntry;

#define SFNT_TAG(a, b, c, d) (((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d))

enum { sfntreadSuccess = 0, sfntreadErrNoMemory = 1, sfntreadErrSrcStream = 2, sfntreadErrBadVersion = 3 };

typedef struct sfntreadCtx_* sfntreadCtx;

sfntreadCtx sfntread_new(FontMemoryCallbacks* memory, FontStreamCallbacks* streams, int version, int s1, int s2, int s3,
                         int s4, int s5, int s6);
void sfntread_free(sfntreadCtx ctx);
const char* sfntread_error_text(int code);
void sfntread_get_version(FontVersionCallbacks* cb);

/* stream null: the module opens stream id 7 itself. */
int sfntread_read(sfntreadCtx ctx, FontStream* stream, long offset, uint32_t* version);
long sfntread_next_font(sfntreadCtx ctx);
SfntTableEntry* sfntread_next_table(sfntreadCtx ctx);
SfntTableEntry* sfntread_find_table(sfntreadCtx ctx, uint32_t tag);
int sfntread_done(sfntreadCtx ctx);

#ifdef __cplusplus
}
#endif

#endif
