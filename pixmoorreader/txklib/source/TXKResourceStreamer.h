// Whole-object streams: the resource streamer walks an object graph
// without exchanging a value (and may hand every object a document's
// resources as its stream context); the resource switcher moves every
// resource handle it meets into a target document's sets.
#pragma once

#include <cstdint>

#include "TXKResource.h"
#include "TXKStream.h"

namespace TXK {

class ResourceStreamer : public Stream {
public:
  // Version 3, mode 2.
  ResourceStreamer(DocumentResources* resources, bool setContext);
  ~ResourceStreamer() override;

  // Objects: each one met is streamed with this streamer, then (with the
  // flag) given the resources as its context.
  void StreamObjectWithDefault(MStreamable& object, const StreamKey& key, const StreamableDefault& defaults) override;
  void StreamObjectHolder(const AutoPtr<AutoRef<MStreamable>>& reference, const StreamKey& key) override;
  void StreamObjectContainer(const ObjectContainer& container, const StreamKey& key,
                             const ObjectFactory& factory) override;
  void StreamObject(MStreamable* object, const StreamKey& key) override;
  void StreamObjectList(const ObjectContainer& container, const StreamKey& key, const ObjectFactory& factory) override;

  // Values: nothing.
  void StreamByteStringArray(const AutoPtr<VirtualContainer<Array<char>>>&, const StreamKey&) override {}
  void StreamStringArray(const AutoPtr<VirtualContainer<Array<unsigned short>>>&, const StreamKey&) override {}
  void StreamBoolArray(const AutoPtr<VirtualContainer<bool>>&, const StreamKey&) override {}
  void StreamRealArrayWithValue(const RealContainer&, const StreamKey&, Real) override {}
  void StreamRealArrayWithDefault(const RealContainer&, const StreamKey&, const RealContainer&) override {}
  void StreamRealContainer(const RealContainer&, const StreamKey&) override {}
  void StreamIntContainer(const IntContainer&, const StreamKey&) override {}
  void StreamEnumWithDefault(std::int32_t*, const StreamKey&, std::int32_t) override {}
  void StreamEnum(std::int32_t*, const StreamKey&) override {}
  void StreamIntegerKind1WithDefault(std::int32_t*, const StreamKey&, std::int32_t) override {}
  void StreamIntegerKind1(std::int32_t*, const StreamKey&) override {}
  void StreamIntegerKind0WithDefault(std::int32_t*, const StreamKey&, std::int32_t) override {}
  void StreamIntegerKind0(std::int32_t*, const StreamKey&) override {}
  void StreamByteStringWithDefault(Array<char>&, const StreamKey&, const Array<char>&) override {}
  void StreamByteString(Array<char>&, const StreamKey&) override {}
  void StreamStringWithDefault(Array<unsigned short>&, const StreamKey&, const Array<unsigned short>&) override {}
  void StreamString(Array<unsigned short>&, const StreamKey&) override {}
  void StreamCharacterWithDefault(unsigned short*, const StreamKey&, unsigned short) override {}
  void StreamCharacter(unsigned short*, const StreamKey&) override {}
  void StreamBoolWithDefault(bool*, const StreamKey&, bool) override {}
  void StreamBool(bool*, const StreamKey&) override {}
  void StreamRealWithDefault(Real*, const StreamKey&, Real) override {}
  void StreamReal(Real*, const StreamKey&) override {}
  void StreamIntegerWithDefault(std::int32_t*, const StreamKey&, std::int32_t) override {}
  void StreamInteger(std::int32_t*, const StreamKey&) override {}
  void StreamText(const AutoPtr<VirtualContainer<unsigned short>>&, const StreamKey&) override {}
  void StreamBytes(const AutoPtr<VirtualContainer<char>>&, const StreamKey&) override {}

  bool SetsContext() const { return setContext_; }

protected:
  void Visit(MStreamable& object);

private:
  bool setContext_;
};

class ResourceSwitcher : public ResourceStreamer {
public:
  explicit ResourceSwitcher(DocumentResources* target) : ResourceStreamer(target, true) {}
  // Streams the object with the switcher, then gives it the target
  // resources as its context.
  void SwitchResources(MStreamable& object);
  // Re-homes one handle: an empty one stays; a shared one binds to the
  // target's equivalent entry (found, or a copy added, marked and listed
  // like the source); a private copy is copied into the target.
  void StreamResource(const AutoPtr<VirtualAutoResource>& adaptor,
                      const AutoPtr<VirtualContainer<VirtualSharedResource>>& container, const StreamKey& key,
                      const ObjectFactory& factory) override;
};

}  // namespace TXK
