// The identity of the running application, set by the host at start-up and
// read by libraries that name files or folders after it.
#pragma once

#include "qelcore/String.h"

namespace zereviz::config {

// Each is empty until set.
void SetCompanyName(const UTF16String& name);
UTF16String GetCompanyName();
void SetClientName(const UTF16String& name);
UTF16String GetClientName();
void SetClientVersion(const UTF16String& version);
UTF16String GetClientVersion();
void SetClientInternalVersion(const UTF16String& version);
UTF16String GetClientInternalVersion();
// The build number text; "0" until set.
void SetClientBuildNumber(const UTF16String& number);
UTF16String GetClientBuildNumber();

} // namespace zereviz::config
