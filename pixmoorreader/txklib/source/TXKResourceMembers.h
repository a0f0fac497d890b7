// Resource handle members as the reading process takes them: the handle,
// its set and what the process may do to the handle, typed once per kind,
// instead of the three wrapper objects a stream operation receives. The
// adaptor is made only when a value needs it (a private copy); "nil" and an
// index act on the handle directly.
#pragma once

#include <cstdint>

#include "TXKAutoPtr.h"
#include "TXKStream.h"

namespace TXK {

struct ResourceMemberOps {
  // What the adaptor's Clear does.
  void (*clear)(void* handle);
  // What binding through an iterator advanced by index does: the entry at
  // the index, nothing outside the entries.
  void (*bindIndex)(void* handle, void* set, std::int32_t index);
  // The adaptor over the handle and its set.
  AutoPtr<VirtualAutoResource> (*adaptor)(void* handle, void* set);
};

// One resource handle member: a ConstAutoResource<T>, the set of its kind
// and the operations of that kind.
struct ResourceMember {
  void* handle = nullptr;
  void* set = nullptr;
  const ResourceMemberOps* ops = nullptr;
};

// True when the stream takes resource handle members this way (the reading
// process itself).
bool TakesResourceMembers(const Stream& stream);

// Registers the member with a stream that TakesResourceMembers.
void RegisterResourceMember(Stream& stream, const ResourceMember& member, const StreamKey& key);

}  // namespace TXK
