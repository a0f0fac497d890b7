// The font-query procedures registered by the start entry.
#pragma once

namespace Typewell::detail {

using LookupProcForQueries = void* (*)(const char* iface, const char* method, const char* proc);

// Registers them with the broker, over the "not supported" answers that
// Typewell::Start leaves in their places.
bool RegisterFontQueries(LookupProcForQueries lookup);

}  // namespace Typewell::detail
