// The loadable driver: the driver's code linked whole, whose export is
// GetDriverInstance. The library's load entry has nothing to do here: the
// module handle it would keep is never asked for on this platform.
#include "AsioOverWave.h"
