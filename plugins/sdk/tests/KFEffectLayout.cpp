// Compiled, not run: the layout asserts of the effect records, once per
// build width.
#include "sdk/KFEffect.h"
