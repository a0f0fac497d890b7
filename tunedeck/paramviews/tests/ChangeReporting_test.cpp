// The change path of a user edit and the linked frame size.
#include "ParamViewFixture.h"
