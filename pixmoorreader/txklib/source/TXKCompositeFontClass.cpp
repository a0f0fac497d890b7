/*
 * Streams, compares and refreshes the character classes of composite fonts. A class holds one
 * identifier, and streaming, naming, equality and code lookup all work on that identifier. Each
 * code range exchanges its two ends through a small container whose iterator writes straight into
 * the range's own fields. After loading, a class can take over the ranges of the class with the
 * same type in another set while keeping its own names and encodings.
 */
#include "TXKCompositeFontClass.h"

#include "TXKFactory.h"

namespace TXK {

namespace {

// Walks the two 16-bit ends as 32-bit integers. It holds pointers to the caller's fields, so those
// fields must outlive the iterator.
class CodePairIterator : public VirtualIterator<std::int32_t> {
public:
  CodePairIterator(unsigned short* first, unsigned short* last) : slots_{first, last} {}
  bool More() const override { return index_ < 2; }
  void Next() override {
    if (index_ < 2) ++index_;
  }
  const std::int32_t& Current() const override {
    // The slot is widened into a cached member because the interface returns a reference to a
    // 32-bit value, which the 16-bit slot cannot supply. Past the end the value is 0.
    value_ = index_ < 2 ? *slots_[index_] : 0;
    return value_;
  }
  // Writing one value at the position (past the end it is dropped).
  void Insert(const std::int32_t& value) override {
    if (index_ < 2) *slots_[index_] = static_cast<unsigned short>(value);
  }
  void InsertHandle(AutoPtr<std::int32_t> handle) override {
    if (handle) Insert(*handle);
  }
  std::int32_t& CurrentForWrite() override {
    Current();
    return value_;
  }

private:
  unsigned short* slots_[2];
  std::int32_t index_ = 0;
  mutable std::int32_t value_ = 0;
};

bool SameUnits(const Array<unsigned short>& a, const Array<unsigned short>& b) {
  if (a.Length() != b.Length()) return false;
  for (std::int32_t i = 0; i < a.Length(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

AutoPtr<VirtualIterator<std::int32_t>> CodePairContainer::NewIterator() {
  return AutoPtr<VirtualIterator<std::int32_t>>(new CodePairIterator(first_, last_));
}

void BaseFontRange::Stream(TXK::Stream& stream) {
  // Mode 2 is the resource walk, for which plain code values are of no interest. The container
  // points at this range's own fields, so values inserted on reading land there directly.
  if (stream.mode != 2) {
    IntContainer pair(new CodePairContainer(&first, &last));
    stream.StreamIntContainer(pair, StreamKey{"R", 0, 2});
  }
  stream.currentFlag = &dPresent;
  stream.StreamCharacter(&d, StreamKey{"D", 1, 2});
}

void CompositeFontClassIdentifier::Stream(TXK::Stream& stream) {
  // The integers are left out of the resource walk, while both names and the ranges are streamed
  // in every mode.
  const bool walk = stream.mode == 2;
  if (!walk) stream.StreamIntegerWithDefault(&type, StreamKey{"Type", 5, 2}, 0);
  stream.StreamStringWithDefault(englishName, StreamKey{"EnglishName", 6, 2}, StaticArray<unsigned short, 32>());
  if (!walk) stream.StreamIntegerWithDefault(&englishEncoding, StreamKey{"EnglishEncoding", 7, 2}, 0);
  stream.StreamStringWithDefault(nativeName, StreamKey{"NativeName", 8, 2}, StaticArray<unsigned short, 32>());
  if (!walk) {
    stream.StreamIntegerWithDefault(&nativeEncoding, StreamKey{"NativeEncoding", 9, 2}, 0);
    stream.StreamIntegerWithDefault(&rangeEncoding, StreamKey{"RangeEncoding", 10, 2}, 0);
  }
  const ObjectFactory factory(new DynamicFactory<BaseFontRange, MStreamable>());
  stream.StreamObjectArray(baseFontRanges, StreamKey{"BaseFontRanges", 11, 2}, factory);
}

bool CompositeFontClassIdentifier::IsSameAs(const VirtualResourceName& other) const {
  const auto* o = dynamic_cast<const CompositeFontClassIdentifier*>(&other);
  // The cast gives null for another kind of name, which counts as different. Lengths are compared
  // here, so the loop below can index both range arrays with one counter.
  if (!o || baseFontRanges.Length() != o->baseFontRanges.Length() || type != o->type ||
      rangeEncoding != o->rangeEncoding || englishEncoding != o->englishEncoding ||
      nativeEncoding != o->nativeEncoding || !SameUnits(englishName, o->englishName) ||
      !SameUnits(nativeName, o->nativeName))
    return false;
  // Order matters: the same ranges in another sequence make a different identifier. The inclusive
  // flag does not take part, since the range comparison ignores it.
  for (std::int32_t i = 0; i < baseFontRanges.Length(); ++i)
    if (baseFontRanges[i] != o->baseFontRanges[i]) return false;
  return true;
}

void CompositeFontClass::Stream(TXK::Stream& stream) {
  TaggedResource::Stream(stream);
  fIdentifier.Stream(stream);
  fModified = false;
}

AutoPtr<VirtualResourceName> CompositeFontClass::GetName() const {
  return AutoPtr<VirtualResourceName>(
      AutoPtr<CompositeFontClassIdentifier>(new CompositeFontClassIdentifier(fIdentifier)));
}

void CompositeFontClass::CopyNameFrom(const MResource& other) {
  const auto* o = dynamic_cast<const CompositeFontClass*>(&other);
  if (!o) return;
  fIdentifier = o->fIdentifier;
  fModified = true;
}

const char* CompositeFontClass::Tag(std::int32_t) const { return "CompositeFontClass"; }

bool CompositeFontClass::IsEquivalentTo(const TaggedResource& other) const {
  const auto* o = dynamic_cast<const CompositeFontClass*>(&other);
  return o && fIdentifier.IsSameAs(o->fIdentifier);
}

bool CompositeFontClass::Contains(unsigned short code) const {
  // With the inclusive flag set, a range 10 to 20 holds 20; with it clear, the highest code held
  // is 19.
  for (std::int32_t i = 0; i < fIdentifier.baseFontRanges.Length(); ++i)
    if (fIdentifier.baseFontRanges[i].Contains(code)) return true;
  return false;
}

void CompositeFontClass::RefreshFrom(ResourceSet<CompositeFontClass>& classes) {
  const ConstAutoResource<CompositeFontClass> source = classes.FindByType(GetType());
  // Without a match, or when the match is this very object, the present ranges stay.
  if (!source.IsSet() || source.Get() == this) return;
  fIdentifier.baseFontRanges = source.Get()->fIdentifier.baseFontRanges;
}

}  // namespace TXK
