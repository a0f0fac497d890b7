// The host's application services: started first and stopped last by the
// encoding engine.
#pragma once

namespace HostDuties {

// Counted: only the first Initialize and the last Terminate do work.
void Initialize();
void Terminate();
bool IsInitialized();

} // namespace HostDuties
