/* Kinds of the events that plug-ins report (errors, warnings and
 * information texts) and that the host buffers for the user. */
#pragma once

#include <stdint.h>

enum {
    kSDKEventType_Info = 0,
    kSDKEventType_Warning = 1,
    kSDKEventType_Error = 3,
};

/* The station on which the host announces that the event buffer changed. */
#define kSDKEventStationName "zq.honeybellsupport.sdkeventsuite"
