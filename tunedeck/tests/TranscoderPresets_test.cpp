#include "support/ModelDoubles.h"
