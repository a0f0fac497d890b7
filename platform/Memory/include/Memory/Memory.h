/* The legacy memory library that plug-ins call directly: pointer blocks that
 * know their size, and handles (a pointer to the block's address, so the block
 * can move when it is resized unless it is locked). Plain C interface. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef char* CwlPtr;
typedef char** CwlHandle;

/* Results of the resizing calls: 0 on success. */
enum {
    kCwlNoErr = 0,
    kCwlMemFullErr = -108,   /* no memory, or a locked block would have to move */
    kCwlNilHandleErr = -109, /* null or foreign handle or pointer */
};

#define CWL_EXPORT __attribute__((visibility("default")))

CWL_EXPORT CwlPtr CwlNewPtr(uint32_t size);
CWL_EXPORT CwlPtr CwlNewPtrClear(uint32_t size);
/* Pointer blocks never move but grow in place: each reserves address space
 * for at least 256 MiB (twice its first size when that is more) and commits
 * pages as it grows. Growing past the reserve fails with kCwlMemFullErr and
 * leaves the block as it was. New bytes are zero. */
CWL_EXPORT int16_t CwlSetPtrSize(CwlPtr p, uint32_t size);
CWL_EXPORT uint32_t CwlGetPtrSize(CwlPtr p);
CWL_EXPORT void CwlDisposePtr(CwlPtr p);

CWL_EXPORT CwlHandle CwlNewHandle(uint32_t size);
CWL_EXPORT CwlHandle CwlNewHandleClear(uint32_t size);
/* Keeps the contents up to the smaller size; new bytes are zero. */
CWL_EXPORT int16_t CwlSetHandleSize(CwlHandle h, uint32_t size);
CWL_EXPORT uint32_t CwlGetHandleSize(CwlHandle h);
CWL_EXPORT void CwlDisposeHandle(CwlHandle h);
CWL_EXPORT void CwlHLock(CwlHandle h);
CWL_EXPORT void CwlHUnlock(CwlHandle h);
/* Replaces *h with a new handle holding a copy of its bytes. */
CWL_EXPORT int16_t CwlHandToHand(CwlHandle* h);

/* Overlapping ranges are allowed. */
CWL_EXPORT void CwlBlockMove(const void* source, void* destination, size_t count);

/* Test hooks. The lock count of a handle (-1 for a null or foreign one). */
CWL_EXPORT int32_t CwlTestGetHandleLockCount(CwlHandle h);
/* From the n-th allocation after this call on (counting from 1), new
 * pointer blocks and handles fail; 0 switches the failures off. */
CWL_EXPORT void CwlTestFailAllocationsFrom(uint32_t n);

#ifdef __cplusplus
}
#endif
