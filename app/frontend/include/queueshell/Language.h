// The user-interface language the user chose on the General page, for the
// host: the preference key and the Windows language ID it stands for.
#pragma once

#include <cstdint>

#include "queueshell/QueueShellExport.h"

namespace QVT::Frontend {

// 0 for the operating system's language: nothing stored, 0, or a value
// that names no language of the pop-up.
QUEUESHELL_EXPORT uint16_t GetLanguageIDFromPref();

} // namespace QVT::Frontend
