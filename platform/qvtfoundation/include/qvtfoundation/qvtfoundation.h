// Everything of the foundation library.
#pragma once

#include "qvtfoundation/Streams.h"
#include "qvtfoundation/StringUtils.h"
#include "qvtfoundation/System.h"
#include "qvtfoundation/Types.h"
