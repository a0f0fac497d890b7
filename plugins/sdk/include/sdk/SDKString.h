/* A text handed between host and plug-in as a 16-byte token into the
 * host's string pool; the host turns it back into text. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CwlSDKString {
    uint64_t id;    /* 0: no string */
    uint64_t check; /* guards against records that were never a pool string */
} CwlSDKString;

#ifdef __cplusplus
}
static_assert(sizeof(CwlSDKString) == 16, "CwlSDKString is 16 bytes");
static_assert(offsetof(CwlSDKString, check) == 8, "CwlSDKString layout");
#endif
