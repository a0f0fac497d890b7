#include "TXKResourceStreamer.h"

namespace TXK {

ResourceStreamer::ResourceStreamer(DocumentResources* resources, bool setContext)
    : Stream(resources, 3, 2, 0, 0), setContext_(setContext) {}

ResourceStreamer::~ResourceStreamer() = default;

void ResourceStreamer::Visit(MStreamable& object) {
  object.Stream(*this);
  if (setContext_) object.SetStreamContext(reinterpret_cast<std::intptr_t>(resources));
}

void ResourceStreamer::StreamObjectWithDefault(MStreamable& object, const StreamKey&, const StreamableDefault&) {
  Visit(object);
}

void ResourceStreamer::StreamObjectHolder(const AutoPtr<AutoRef<MStreamable>>& reference, const StreamKey&) {
  if (!reference || reference->IsNull() || !reference->Get()) return;
  Visit(*const_cast<MStreamable*>(reference->Get()));
}

void ResourceStreamer::StreamObjectContainer(const ObjectContainer& container, const StreamKey&, const ObjectFactory&) {
  if (!container) return;
  for (AutoPtr<VirtualIterator<MStreamable>> it = container->NewIterator(); it->More(); it->Next())
    Visit(it->CurrentForWrite());
}

void ResourceStreamer::StreamObject(MStreamable* object, const StreamKey&) {
  if (object) Visit(*object);
}

void ResourceStreamer::StreamObjectList(const ObjectContainer& container, const StreamKey& key,
                                        const ObjectFactory& factory) {
  StreamObjectContainer(container, key, factory);
}

void ResourceSwitcher::SwitchResources(MStreamable& object) {
  object.Stream(*this);
  object.SetStreamContext(reinterpret_cast<std::intptr_t>(resources));
}

void ResourceSwitcher::StreamResource(const AutoPtr<VirtualAutoResource>& adaptor,
                                      const AutoPtr<VirtualContainer<VirtualSharedResource>>& entries, const StreamKey&,
                                      const ObjectFactory& factory) {
  if (!adaptor->IsSet()) return;
  const auto context = reinterpret_cast<std::intptr_t>(resources);
  if (adaptor->HasPrivateCopy()) {
    AutoPtr<MStreamable> copy = factory->CreateCopy(*adaptor->Resource());
    copy->Stream(*this);
    copy->SetStreamContext(context);
    adaptor->SetPrivateCopy(copy);
    return;
  }
  // A handle of the target set stays as it is.
  if (!adaptor->IsFromOtherSet()) return;
  std::int32_t serial = -1;
  std::int32_t useCount = 0;
  AutoPtr<VirtualIterator<VirtualSharedResource>> found = adaptor->Locate(entries, serial, useCount);
  if (found->More()) {
    adaptor->BindToEntry(found, AutoPtr<MStreamable>(), -1, 0, false);
    return;
  }
  AutoPtr<MStreamable> copy = factory->CreateCopy(*adaptor->Resource());
  copy->Stream(*this);
  AutoPtr<VirtualIterator<VirtualSharedResource>> again = adaptor->Locate(entries, serial, useCount);
  adaptor->BindToEntry(again, copy, serial, useCount, adaptor->IsListed());
  adaptor->SetStreamMark(true);
  copy->SetStreamContext(context);
}

}  // namespace TXK
