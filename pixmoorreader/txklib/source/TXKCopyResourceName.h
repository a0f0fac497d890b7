// A copy of a named resource's name (inline room for 8 units, growth 32),
// taken by the list styles, kinsoku sets and moji-kumi resources.
#pragma once

#include "TXKArray.h"
#include "TXKNamedResource.h"

namespace TXK {

using ResourceNameCopy = StaticArray<unsigned short, 8>;
void CopyResourceName(const StringNamedResource& resource, ResourceNameCopy& out);

}  // namespace TXK
