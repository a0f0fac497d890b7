/* The SVG writer library's public C interface: its two exports, and the
 * names, procedure types and small records of its six broker interfaces.
 * Clients reach the procedures through the broker by (interface, method,
 * procedure) name; every procedure answers a broker error reference, null
 * for success, whose one reference belongs to the caller. Integers, flags
 * and floats are 32-bit; pointers, atoms, containers and sinks are
 * pointer-wide. Compiles as C11 and as C++. */
#ifndef SVGEMIT_SVGEMIT_H
#define SVGEMIT_SVGEMIT_H

#include "svgemit/SVGInterfaceRecords.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Broker objects as the broker hands them out. */
typedef struct _t_KuxContainer* SVGContainerRef;
typedef struct _t_KuxError* SVGErrorRef;
typedef struct _t_KuxFilter* SVGDataSinkRef;

/* The broker's lookup: (interface or component, method, procedure) names. */
typedef void* (*SVGEmitLookupProc)(const char* iface, const char* method, const char* proc);

typedef struct SVGMatrixRec {
  float a, b, c, d, e, f;
} SVGMatrixRec;

typedef struct SVGRectRec {
  float x, y, width, height;
} SVGRectRec;

typedef struct SVGPointRec {
  float x, y;
} SVGPointRec;

/* A region value (a text area's x, y, width, height): a counted array
 * payload. Its header words are followed, at table_offset bytes from the
 * start, by `elements` pointers to the value payloads; kind 2 is a
 * rectangle. */
typedef struct SVGRegionRec {
  int32_t count;
  int32_t table_offset;
  int32_t elements;
  int32_t kind;
} SVGRegionRec;

/* 1 when the library is set up (also when it already was), else 0. */
int32_t SVGEmit_KuxServices_Init(SVGEmitLookupProc lookup);
void SVGEmit_KuxServices_Terminate(void);

typedef int32_t (*SVGEmitInitProc)(SVGEmitLookupProc lookup);
typedef void (*SVGEmitTerminateProc)(void);

#ifdef __cplusplus
}
#endif

/* Interface names, (method, procedure) pairs, procedure types and tables. */
#include "svgemit/SVGEmitProcs.h"

#endif
