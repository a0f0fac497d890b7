// The character classes of composite fonts: a class names code ranges with
// the encodings and names it is known by, and takes its ranges after loading
// from the class of the same type in the predefined resources.
#pragma once

#include "TXKArray.h"
#include "TXKNamedResource.h"
#include "TXKResource.h"
#include "TXKStream.h"
#include "TXKStreamable.h"
#include "TXKVirtualContainer.h"

#include <cstdint>

namespace TXK {

// The pair "R" of a code range (also the moji-kumi code ranges): two 16-bit
// values exchanged as an array of two integers; index 0 the first, 1 the
// last, 2 the end.
class CodePairContainer : public VirtualContainer<std::int32_t> {
public:
  CodePairContainer(unsigned short* first, unsigned short* last) : first_(first), last_(last) {}
  AutoPtr<VirtualIterator<std::int32_t>> NewIterator() override;
  void Clear(std::int32_t) override {}

private:
  unsigned short* first_;
  unsigned short* last_;
};

class BaseFontRange : public TXKAlloc::Object, public MStreamable {
public:
  BaseFontRange() = default;
  BaseFontRange(unsigned short firstCode, unsigned short lastCode) : first(firstCode), last(lastCode) {}
  // "R" 0 (not in the resource walk), "D" 1.
  void Stream(TXK::Stream& stream) override;
  // first, last and D (the inclusive flag is not exchanged).
  bool operator==(const BaseFontRange& other) const {
    return first == other.first && last == other.last && d == other.d;
  }
  bool operator!=(const BaseFontRange& other) const { return !(*this == other); }
  bool Contains(unsigned short code) const {
    return inclusive ? first <= code && code <= last : first <= code && code < last;
  }

  unsigned short first = 0;
  unsigned short last = 0;
  bool inclusive = true;
  unsigned short d = 0;  // 0 until read
  bool dPresent = false;
};

class CompositeFontClassIdentifier : public VirtualResourceName, public MStreamable {
public:
  CompositeFontClassIdentifier() = default;
  CompositeFontClassIdentifier(const CompositeFontClassIdentifier&) = default;
  CompositeFontClassIdentifier& operator=(const CompositeFontClassIdentifier&) = default;
  ~CompositeFontClassIdentifier() override = default;
  // "Type" 5, "EnglishName" 6, "EnglishEncoding" 7, "NativeName" 8,
  // "NativeEncoding" 9, "RangeEncoding" 10 (the four integers not in the
  // resource walk), "BaseFontRanges" 11.
  void Stream(TXK::Stream& stream) override;
  // Another class identifier with every field equal.
  bool IsSameAs(const VirtualResourceName& other) const override;
  bool operator==(const CompositeFontClassIdentifier& other) const { return IsSameAs(other); }

  Array<BaseFontRange> baseFontRanges;
  std::int32_t type = 0;
  std::int32_t rangeEncoding = 0;
  StaticArray<unsigned short, 32> englishName;
  StaticArray<unsigned short, 32> nativeName;
  std::int32_t englishEncoding = 0;
  std::int32_t nativeEncoding = 0;
};

class CompositeFontClass : public TaggedResource {
public:
  CompositeFontClass() = default;
  CompositeFontClass(DocumentResources* resources, const Array<unsigned short>& name)
      : TaggedResource(resources, name) {}
  CompositeFontClass(const CompositeFontClass& other)
      : TaggedResource(other), fIdentifier(other.fIdentifier), fModified(other.fModified) {}

  // "Name" 0, then the identifier's keys; clears the modified flag.
  void Stream(TXK::Stream& stream) override;
  // A new copy of the class identifier.
  AutoPtr<VirtualResourceName> GetName() const override;
  // Takes a copy of the other class's identifier and marks the class
  // modified; another kind of resource changes nothing.
  void CopyNameFrom(const MResource& other) override;
  const char* Tag(std::int32_t version) const override;
  bool IsEquivalentTo(const TaggedResource& other) const override;

  std::int32_t GetType() const { return fIdentifier.type; }
  bool IsType(std::int32_t type) const { return fIdentifier.type == type; }
  // A range, in order, that holds the code.
  bool Contains(unsigned short code) const;
  // The ranges of the class of the same type in the set, when there is one;
  // the type, names and encodings stay.
  void RefreshFrom(ResourceSet<CompositeFontClass>& classes);

  const CompositeFontClassIdentifier& Identifier() const { return fIdentifier; }
  CompositeFontClassIdentifier& Identifier() { return fIdentifier; }
  bool IsModified() const { return fModified; }

private:
  CompositeFontClassIdentifier fIdentifier;
  bool fModified = false;
};

}  // namespace TXK
