/* sfntwrite: assembles an sfnt from client-registered tables, computing
   table checksums from the written bytes and the head checksum adjustment. */
#ifndef FONTLIBS_SFNTWRITE_H
#define FONTLIBS_SFNTWRITE_H

#include "fontlibs/fontlib.h"
#include "fontlibs/sfntread.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SfntTableSpec SfntTableSpec;
struct SfntTableSpec {
    void* ctx;
    uint32_t tag;
    /* Optional; non-zero aborts. (`new` in C++ is a keyword.) */
    int (*new_)(SfntTableSpec* spec);
    /* Required; set *omit to leave the table out of this font. */
    int (*fill)(SfntTableSpec* spec, int* omit);
    /* Required; may give its own checksum. */
    int (*write)(SfntTableSpec* spec, FontStreamCallbacks* streams, FontStream* stream, int* checksum_given,
                 uint32_t* checksum);
    int (*reuse)(SfntTableSpec* spec);
    int (*free)(SfntTableSpec* spec);
    int32_t fill_order;
    int32_t write_order;
};

enum {
    sfntwriteSuccess = 0,
    sfntwriteErrNoMemory = 1,
    sfntwriteErrDstStream = 2,
    sfntwriteErrClientAbort = 3,
    sfntwriteErrDuplicateTable = 4,
    sfntwriteErrBadCall = 5
};

typedef struct sfntwriteCtx_* sfntwriteCtx;

sfntwriteCtx sfntwrite_new(FontMemoryCallbacks* memory, FontStreamCallbacks* streams, int version, int s1, int s2,
                           int s3, int s4, int s5, int s6);
void sfntwrite_free(sfntwriteCtx ctx);
const char* sfntwrite_error_text(int code);
void sfntwrite_get_version(FontVersionCallbacks* cb);

int sfntwrite_register_table(sfntwriteCtx ctx, const SfntTableSpec* spec);
int sfntwrite_init_tables(sfntwriteCtx ctx);
int sfntwrite_fill_tables(sfntwriteCtx ctx);
/* stream null: the module opens stream id 15 and closes it at the end. */
int sfntwrite_write_font(sfntwriteCtx ctx, FontStream* stream, uint32_t version);
int sfntwrite_reuse_tables(sfntwriteCtx ctx);
int sfntwrite_free_tables(sfntwriteCtx ctx);

#ifdef __cplusplus
}
#endif

#endif
