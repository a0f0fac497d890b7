// Named document resources: the name objects that identify a resource in
// its set, and the bases of resources named by a UTF-16 string.
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKResource.h"
#include "TXKStreamable.h"

namespace TXK {

class DocumentResources;

using ResourceNameText = StaticArray<unsigned short, 32>;

// A UTF-16 name: the same object, or the same length and units. A name of
// another class is another name.
class StringResourceName : public VirtualResourceName {
public:
  explicit StringResourceName(const Array<unsigned short>& name) { text = name; }
  bool IsSameAs(const VirtualResourceName& other) const override;
  ResourceNameText text;
};

// The name of a sheet: two names that are both "Normal" are the same name,
// whatever their text.
class StringResourceWithNormalName : public StringResourceName {
public:
  StringResourceWithNormalName(const Array<unsigned short>& name, bool normal)
      : StringResourceName(name), normal(normal) {}
  bool IsSameAs(const VirtualResourceName& other) const override;
  bool normal;
};

// The name of an unnamed resource: its address.
class PointerResourceName : public VirtualResourceName {
public:
  explicit PointerResourceName(const void* address) : address(address) {}
  bool IsSameAs(const VirtualResourceName& other) const override;
  const void* address;
};

// Slots after the six streamable ones: GetName, CopyNameFrom,
// HasSameNameAs, AlwaysTrue, SetName.
class MResource : public MStreamable {
public:
  virtual AutoPtr<VirtualResourceName> GetName() const = 0;
  virtual void CopyNameFrom(const MResource& other) = 0;
  // The first name's IsSameAs applied to the second.
  virtual bool HasSameNameAs(const MResource& other) const;
  virtual bool AlwaysTrue() const { return true; }
  virtual void SetName(const Array<unsigned short>& name) = 0;
};

class StringNamedResource : public TXKAlloc::Object, public MResource {
public:
  StringNamedResource() = default;
  StringNamedResource(DocumentResources*, const Array<unsigned short>& name) { name_ = name; }
  StringNamedResource(const StringNamedResource& other) : TXKAlloc::Object(), MResource(other) { name_ = other.name_; }

  // The name under "Name".
  void Stream(TXK::Stream& stream) override;
  AutoPtr<VirtualResourceName> GetName() const override;
  void CopyNameFrom(const MResource& other) override;
  void SetName(const Array<unsigned short>& name) override { name_ = name; }
  const ResourceNameText& Name() const { return name_; }

protected:
  ResourceNameText name_;
};

class TaggedResource : public StringNamedResource {
public:
  using StringNamedResource::StringNamedResource;
  virtual const char* Tag(std::int32_t version) const = 0;
  virtual bool IsEquivalentTo(const TaggedResource& other) const = 0;
};

class StringWithNormalNamedResource : public StringNamedResource {
public:
  using StringNamedResource::StringNamedResource;
  AutoPtr<VirtualResourceName> GetName() const override;
  virtual bool IsNormal() const = 0;
};

}  // namespace TXK
