/* What a plug-in of the suite kernel sees: its entry point and the message
 * data in front of every message it is sent. Plain C layout. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "sdk/HBBasicSuite.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 'HBCk': the check word of every message data record. */
#define HB_MESSAGE_CHECK 0x4842436BU

/* Callers and selectors are interned names: equal names are one pointer. */
typedef HBErr (*HBPluginEntryProc)(const char* caller, const char* selector, void* message);

/* In front of every message; the kernel fills it before the entry runs
 * and copies `globals` back into the plug-in afterwards. */
typedef struct HBMessageData {
    uint32_t check;      /* HB_MESSAGE_CHECK */
    void* plugin;        /* the kernel's record of the plug-in */
    void* globals;       /* the plug-in's own data kept between messages */
    HBBasicSuite* basic; /* the basic suite */
} HBMessageData;

/* The load notification carries one word after the message data: 1 when the
 * plug-in is already started, else the process's load mode (2 or 3) or 0. */
typedef struct HBLoadMessage {
    HBMessageData d;
    int32_t loadState;
} HBLoadMessage;

/* What the kernel hands an adapter plug-in for the plug-ins behind it. */
typedef struct HBAdapterMessage {
    HBMessageData d;
    void* list;         /* suite list (suite messages) */
    void* suite;        /* the suite record (suite messages) */
    void* target;       /* the plug-in behind the adapter */
    const char* caller; /* send: the message being forwarded */
    const char* selector;
    void* message;
    const void* functions;    /* acquire suite: the answer */
    void* property;           /* acquire property: the answer */
    uint32_t vendor, key, id; /* acquire property: what is asked for */
} HBAdapterMessage;

#ifdef __cplusplus
}
static_assert(sizeof(void*) != 8 || (sizeof(HBMessageData) == 32 && offsetof(HBMessageData, plugin) == 8 &&
                                     offsetof(HBMessageData, basic) == 24),
              "HBMessageData layout");
static_assert(sizeof(void*) != 8 || offsetof(HBLoadMessage, loadState) == 32, "HBLoadMessage layout");
#endif
