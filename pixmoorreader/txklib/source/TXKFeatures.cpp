/*
 * Implements equality, cloning and streaming for the simple feature objects. EqualsSameKind casts
 * to the concrete class before comparing contents, and Clone returns a newly made object as a
 * VirtualFeature handle. CopyFeature relies on that virtual Clone, so callers need not know the
 * class.
 */
#include "TXKFeatures.h"

#include "TXKStream.h"

namespace TXK {

bool SimpleCustomFeature::EqualsSameKind(const VirtualFeature& other) const {
  const auto* same = dynamic_cast<const SimpleCustomFeature*>(&other);
  return same && same->value == value;
}

AutoPtr<VirtualFeature> SimpleCustomFeature::Clone() const {
  return AutoPtr<VirtualFeature>(AutoPtr<SimpleCustomFeature>(new SimpleCustomFeature(value)));
}

AutoPtr<VirtualFeature> SimpleBlender::Clone() const {
  return AutoPtr<VirtualFeature>(AutoPtr<SimpleBlender>(new SimpleBlender()));
}

bool VirtualPaint::IsEqual(const VirtualFeature& other) const {
  // A paint without a colour equals nothing through this method, not even itself. Colours are
  // dereferenced only after HasColor has held for both sides.
  if (!HasColor()) return false;
  const auto* paint = dynamic_cast<const VirtualPaint*>(&other);
  if (!paint) return VirtualFeature::IsEqual(other);
  return paint->HasColor() && *GetColor() == *paint->GetColor();
}

void SimplePaint::Stream(TXK::Stream& stream) { stream.StreamObject(&color_, StreamKey{"Color", 0, 2}); }

bool SimplePaint::EqualsSameKind(const VirtualFeature& other) const {
  const auto* same = dynamic_cast<const SimplePaint*>(&other);
  return same && same->color_ == color_;
}

AutoPtr<VirtualFeature> SimplePaint::Clone() const {
  return AutoPtr<VirtualFeature>(AutoPtr<SimplePaint>(new SimplePaint(*this)));
}

AutoPtr<VirtualFeature> CopyFeature(const VirtualFeature& feature) { return feature.Clone(); }

}  // namespace TXK
