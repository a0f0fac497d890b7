#include "afterjobhost/Module.h"

namespace AfterJobHost {

void RegisterClasses() {}

} // namespace AfterJobHost
