// Everything the core library offers, for files that use much of it.
#pragma once

#include "qelcore/Config.h"
#include "qelcore/Console.h"
#include "qelcore/Debug.h"
#include "qelcore/Error.h"
#include "qelcore/FileSupport.h"
#include "qelcore/FileUtils.h"
#include "qelcore/Flags.h"
#include "qelcore/Geometry.h"
#include "qelcore/Guid.h"
#include "qelcore/Locale.h"
#include "qelcore/Localizer.h"
#include "qelcore/PropList.h"
#include "qelcore/RefCountedObject.h"
#include "qelcore/SafeSave.h"
#include "qelcore/String.h"
#include "qelcore/Threads.h"
