// Meta plug-ins (".klxp"): one library that carries several plug-ins,
// reached through its single export `CWLMetaPlugin`.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

typedef int32_t CWLPluginType;

// The entry: (selector, parameter) -> 0 for success.
typedef int32_t (*CWLMetaPluginEntry)(int32_t selector, void* parameter);
#define CWL_META_PLUGIN_ENTRY_NAME "CWLMetaPlugin"

enum CWLMetaPluginSelector : int32_t {
    kMetaSelector_Startup = 1,        // parameter: uint16_t* UI language ID
    kMetaSelector_Shutdown = 2,       // parameter: null
    kMetaSelector_GetPluginCount = 3, // parameter: uint32_t* count, 0 beforehand
    kMetaSelector_GetPlugin = 4,      // parameter: KLXPGetPluginParam*, index set
    kMetaSelector_GetPiPL = 5,        // parameter: MetaPluginPiPLRequest*
};

// Packed, so the fields follow each other without gaps as in the 32-bit
// build, where every field is 32 bits wide; the entry procedure is widened.
#pragma pack(push, 1)
typedef struct KLXPGetPluginParam {
    int32_t index;      // set by the loader
    CWLPluginType kind; // chooses the host's handler
    int32_t entryRef;   // passed to the handler unchanged
    void* entryProc;    // passed to the handler unchanged
} KLXPGetPluginParam;

// Selector 5, asked twice: first with a null buffer for the size, then
// with a buffer of that size to fill.
typedef struct MetaPluginPiPLRequest {
    int32_t position;
    void* buffer;
    int32_t size;
} MetaPluginPiPLRequest;
#pragma pack(pop)

} // extern "C"

static_assert(sizeof(KLXPGetPluginParam) == 12 + sizeof(void*) && offsetof(KLXPGetPluginParam, entryProc) == 12,
              "KLXPGetPluginParam layout");
static_assert(sizeof(MetaPluginPiPLRequest) == 8 + sizeof(void*) && offsetof(MetaPluginPiPLRequest, buffer) == 4 &&
                  offsetof(MetaPluginPiPLRequest, size) == 4 + sizeof(void*),
              "MetaPluginPiPLRequest layout");
