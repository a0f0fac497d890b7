// Compiled, not run: the layout asserts of the legacy filter and
// transition records, once per build width.
#include "sdk/LegacyFilter.h"
