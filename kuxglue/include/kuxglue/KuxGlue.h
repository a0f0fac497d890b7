// The whole broker glue.
#pragma once

#include "kuxglue/KuxServices.h"
#include "kuxglue/KuxError.h"
#include "kuxglue/KuxCore.h"
#include "kuxglue/KuxBinders.h"
#include "kuxglue/KuxFloat.h"
#include "kuxglue/KuxStreams.h"
#include "kuxglue/KuxTypewell.h"
#include "kuxglue/KuxZplg.h"
#include "kuxglue/KuxZplgHolders.h"
#include "kuxglue/KuxZplgFactories.h"
#include "kuxglue/KuxZplgSegments.h"
#include "kuxglue/KuxZplgClients.h"
