/*
 * Compares and hands out the names that identify resources. HasSameNameAs asks both resources for
 * a fresh name object through the virtual GetName, then lets the first name's IsSameAs decide, so
 * the class of the first name picks the rule. The string rules compare UTF-16 units exactly, case
 * included.
 */
#include "TXKNamedResource.h"

#include "TXKStream.h"

namespace TXK {

namespace {
bool SameText(const Array<unsigned short>& a, const Array<unsigned short>& b) {
  if (a.Length() != b.Length()) return false;
  for (std::int32_t i = 0; i < a.Length(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}
}  // namespace

bool StringResourceName::IsSameAs(const VirtualResourceName& other) const {
  if (&other == this) return true;
  // A name of another class is another name (never read as this one).
  const auto* named = dynamic_cast<const StringResourceName*>(&other);
  return named && SameText(text, named->text);
}

bool StringResourceWithNormalName::IsSameAs(const VirtualResourceName& other) const {
  const auto* sheet = dynamic_cast<const StringResourceWithNormalName*>(&other);
  // Two normal names match even as "Normal" and "Standard"; if just one is normal, the text
  // decides.
  if (sheet && normal && sheet->normal) return true;
  return StringResourceName::IsSameAs(other);
}

bool PointerResourceName::IsSameAs(const VirtualResourceName& other) const {
  const auto* named = dynamic_cast<const PointerResourceName*>(&other);
  return named && named->address == address;
}

bool MResource::HasSameNameAs(const MResource& other) const {
  const AutoPtr<VirtualResourceName> mine = GetName();
  const AutoPtr<VirtualResourceName> theirs = other.GetName();
  // A null name matches nothing, not even the same resource's own.
  return mine && theirs && mine->IsSameAs(*theirs);
}

void StringNamedResource::Stream(TXK::Stream& stream) { stream.StreamString(name_, StreamKey{"Name", 0, 2}); }

AutoPtr<VirtualResourceName> StringNamedResource::GetName() const {
  return AutoPtr<VirtualResourceName>(AutoPtr<StringResourceName>(new StringResourceName(name_)));
}

void StringNamedResource::CopyNameFrom(const MResource& other) {
  // A source that isn't string-named leaves the present name untouched.
  if (const auto* named = dynamic_cast<const StringNamedResource*>(&other)) name_ = named->name_;
}

// IsNormal is asked at each call, so the returned name keeps the answer of that moment.
AutoPtr<VirtualResourceName> StringWithNormalNamedResource::GetName() const {
  return AutoPtr<VirtualResourceName>(
      AutoPtr<StringResourceWithNormalName>(new StringResourceWithNormalName(name_, IsNormal())));
}

}  // namespace TXK
