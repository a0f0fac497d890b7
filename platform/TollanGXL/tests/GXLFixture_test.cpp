#include "GXLTestSupport.h"
