// The property library: module start and stop, and every exported class.
#pragma once

#include "pelorinprops/CVBoolProperty.h"
#include "pelorinprops/CVCmdButtonProperty.h"
#include "pelorinprops/CVEnumLongProperty.h"
#include "pelorinprops/CVEnumProperty.h"
#include "pelorinprops/CVExEnumProperty.h"
#include "pelorinprops/CVFloatProperty.h"
#include "pelorinprops/CVGroupProperty.h"
#include "pelorinprops/CVLongProperty.h"
#include "pelorinprops/CVModifiedPropIterator.h"
#include "pelorinprops/CVProperty.h"
#include "pelorinprops/CVPropertyAdvanced.h"
#include "pelorinprops/CVPropertyMediator.h"
#include "pelorinprops/CVPropertyVault.h"
#include "pelorinprops/CVRatioProperty.h"
#include "pelorinprops/CVWStringProperty.h"
#include "pelorinprops/Interfaces.h"
#include "pelorinprops/Types.h"

namespace Pelorin {

// Acquires the host's "Pelq Memory Service" once; later calls, and a null
// manager, answer 0 and do nothing.
VResult InitializeQVTProperties(IVServicesManager* services);
// Hands the memory service back to the manager given at start.
VResult TerminateQVTProperties(IVServicesManager* services);

} // namespace Pelorin
