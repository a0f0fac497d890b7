/* The basic suite: the one table every plug-in is handed, through which it
 * acquires every other suite by name and version. Plain C layout. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t HBErr;

/* Results of the basic suite and of suite registration: 0 is success. */
enum {
    kHBNoError = 0,
    kHBErrSuiteNotFound = 0x48420001, /* no suite of that name and version */
    kHBErrBadParameter = 0x48420002,  /* null or empty name, null table or out pointer */
    kHBErrOutOfMemory = 0x48420003,
    kHBErrNotAcquired = 0x48420004, /* release without a matching acquire */
    kHBErrInternal = 0x48420005,    /* anything the registry could not handle */
};

typedef struct HBBasicSuite {
    /* 0: *outSuite receives the table (null on failure). */
    HBErr (*AcquireSuite)(const char* name, int32_t version, const void** outSuite);
    /* 1: gives back one acquisition of the suite. */
    HBErr (*ReleaseSuite)(const char* name, int32_t version);
    /* 2: non-zero when both texts are equal (two nulls are equal). */
    int32_t (*IsEqual)(const char* a, const char* b);
    /* 3-5: memory blocks for plug-ins; FreeBlock of null is allowed. */
    HBErr (*AllocateBlock)(size_t size, void** outBlock);
    HBErr (*FreeBlock)(void* block);
    HBErr (*ReallocateBlock)(void* block, size_t newSize, void** outBlock);
    /* 6: answers 0. */
    HBErr (*Undefined)(void);
} HBBasicSuite;

/* The host callback that hands out the basic suite (null when none). */
typedef HBBasicSuite* (*HBGetBasicSuiteFunc)(void);

#ifdef __cplusplus
}
static_assert(sizeof(void*) != 8 || sizeof(HBBasicSuite) == 56, "HBBasicSuite layout");
static_assert(offsetof(HBBasicSuite, ReleaseSuite) == sizeof(void*), "HBBasicSuite slot 1");
static_assert(offsetof(HBBasicSuite, Undefined) == 6 * sizeof(void*), "HBBasicSuite slot 6");
#endif
