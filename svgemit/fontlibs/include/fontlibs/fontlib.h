/* Conventions shared by every font-library module: the client memory,
   stream and version-report records, the stream identifiers and the
   creation check values. No module allocates, opens or prints by itself:
   all of it goes through these records. */
#ifndef FONTLIBS_FONTLIB_H
#define FONTLIBS_FONTLIB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The six size values every module's creation function checks; they guard
   against a caller built with other type sizes. Pass them as
   m_new(mem, streams, VERSION, FONTLIB_CHECK_ARGS). */
#define FONTLIB_CHECK_ARGS 2, 4, 4, 4, 8, 24

typedef struct FontMemoryCallbacks FontMemoryCallbacks;
struct FontMemoryCallbacks {
    void* ctx;
    /* old null, size > 0: allocate; old set, size > 0: resize keeping the
       contents; size 0: free old and return null. Null when exhausted. */
    void* (*manage)(FontMemoryCallbacks* cb, void* old_block, size_t size);
};

/* A client stream handle; its contents are the client's own. */
typedef struct FontStream_ FontStream;

typedef struct FontStreamCallbacks FontStreamCallbacks;
struct FontStreamCallbacks {
    void* direct_ctx;
    void* indirect_ctx;
    FontStream* (*open)(FontStreamCallbacks* cb, int id, size_t size);
    /* Absolute offset; 0 on success. */
    int (*seek)(FontStreamCallbacks* cb, FontStream* stream, long offset);
    /* Current offset, or -1. */
    long (*tell)(FontStreamCallbacks* cb, FontStream* stream);
    /* Next block from the current position: stores its address and returns
       its length; 0 at the end or on failure. Valid until the next call. */
    size_t (*read)(FontStreamCallbacks* cb, FontStream* stream, char** ptr);
    /* Appends; anything other than count is a failure. */
    size_t (*write)(FontStreamCallbacks* cb, FontStream* stream, size_t count, const char* bytes);
    void (*reserved)(void);
    /* 0 on success. */
    int (*close)(FontStreamCallbacks* cb, FontStream* stream);
};

/* Stream identifiers, one numbering for all modules. */
enum {
    FONT_SRC_STREAM_ID = 0, /* Type 1 reader: source font */
    FONT_TMP_STREAM_ID = 1, /* Type 1 reader: temporary data */
    FONT_DBG_STREAM_ID = 2, /* Type 1 reader: messages */
    TT_SRC_STREAM_ID = 3,
    TT_DBG_STREAM_ID = 4,
    CFF_SRC_STREAM_ID = 5,
    CFF_DBG_STREAM_ID = 6,
    SFNTREAD_SRC_STREAM_ID = 7,
    CFFWRITE_DST_STREAM_ID = 11,
    CFFWRITE_TMP_STREAM_ID = 12,
    CFFWRITE_DBG_STREAM_ID = 13,
    SFNTWRITE_DST_STREAM_ID = 15,
    SVWRITE_DST_STREAM_ID = 16,
    SVWRITE_TMP_STREAM_ID = 17,
    SVWRITE_DBG_STREAM_ID = 18,
    CFEMBED_SRC_STREAM_ID = 19,
    CFEMBED_DST_STREAM_ID = 20,
    CFEMBED_TMP1_STREAM_ID = 21,
    CFEMBED_TMP12_STREAM_ID = 22
};

typedef struct FontVersionCallbacks FontVersionCallbacks;
struct FontVersionCallbacks {
    void* ctx;
    uint32_t called; /* one bit per module that has reported */
    void (*report)(FontVersionCallbacks* cb, int version, const char* name);
};

/* Interface versions and report bits. */
#define DYNARR_VERSION 0x20003
#define PSTOKEN_VERSION 0x20009
#define CTUTIL_VERSION 0x20001
#define ABSFONT_VERSION 0x1002A
#define T1READ_VERSION 0x10023
#define CFFREAD_VERSION 0x20029
#define TTREAD_VERSION 0x10011
#define T1CSTR_VERSION 0x1000B
#define T2CSTR_VERSION 0x1000D
#define CFFWRITE_VERSION 0x10021
#define CFEMBED_VERSION 0x20019
#define SFNTREAD_VERSION 0x10005
#define SFNTWRITE_VERSION 0x10006
#define SVWRITE_VERSION 0x10106

#define DYNARR_VERSION_BIT 0x1u
#define PSTOKEN_VERSION_BIT 0x2u
#define CTUTIL_VERSION_BIT 0x4u
#define ABSFONT_VERSION_BIT 0x8u
#define T1READ_VERSION_BIT 0x10u
#define CFFREAD_VERSION_BIT 0x20u
#define TTREAD_VERSION_BIT 0x40u
#define T1CSTR_VERSION_BIT 0x80u
#define T2CSTR_VERSION_BIT 0x100u
#define CFFWRITE_VERSION_BIT 0x200u
#define CFEMBED_VERSION_BIT 0x400u
#define SFNTREAD_VERSION_BIT 0x2000u
#define SFNTWRITE_VERSION_BIT 0x4000u
#define SVWRITE_VERSION_BIT 0x8000u

#ifdef __cplusplus
}
#endif

#endif
