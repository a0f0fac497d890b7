// Compound paths (a set of Bezier paths with a fill rule, as text frames
// and wrap shapes use them), the spans where they cross an axis-parallel
// line, and the wrap path of a story.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKBezier.h"
#include "TXKMatrix.h"
#include "TXKNamedResource.h"
#include "TXKStream.h"
#include "TXKStreamable.h"
#include "TXKTypes.h"

namespace TXK {

class CompoundPath : public TXKAlloc::Object, public MStreamable {
public:
  CompoundPath() = default;
  CompoundPath(const CompoundPath& other);
  CompoundPath& operator=(const CompoundPath& other);

  // "UseNonZeroFillRule", then "Paths".
  void Stream(TXK::Stream& stream) override;

  // Appends a copy; the path may live in this compound's own storage.
  void AddPath(const Bezier& path);
  std::int32_t PathCount() const { return paths.Length(); }
  const Bezier& Path(std::int32_t i) const { return paths[i]; }
  // The union of the paths' bounds (an empty path adds (0, 0, 0, 0));
  // (0, 0, 0, 0) without paths.
  Rectangle<Real> GetBounds() const;
  CompoundPath Transformed(Real a, Real b, Real c, Real d, Real tx, Real ty) const;

  // The crossings of every path, filtered by the fill rule, appended to out
  // with alternating directions (enter, leave, ...) starting with the first
  // crossing's.
  void VerticalSpans(Real x, Real depthScale, Array<BezierIntersection>& out) const;
  void HorizontalSpans(Real y, Real depthScale, Array<BezierIntersection>& out) const;

  StaticArray<Bezier, 1> paths{8};
  bool useNonZeroFillRule = true;

private:
  void Filter(Array<BezierIntersection>& work, Array<BezierIntersection>& out) const;
};

// A story's text-wrap shape; its name is its address.
class WrapPath : public TXKAlloc::Object, public MResource {
public:
  WrapPath() = default;
  WrapPath(const WrapPath& other)
      : TXKAlloc::Object(), MResource(other), compoundPath(other.compoundPath), invert(other.invert) {}

  // "CompoundPath" 0 (an object), "Invert" 1.
  void Stream(TXK::Stream& stream) override;
  AutoPtr<VirtualResourceName> GetName() const override;
  void CopyNameFrom(const MResource&) override {}
  void SetName(const Array<unsigned short>&) override {}
  // Named by their addresses: a wrap path is only its own equal.
  bool IsEquivalentTo(const WrapPath& other) const { return &other == this; }

  CompoundPath compoundPath;
  bool invert = false;
};

// The set of each kind in a stream's document (the document resources
// define it).
template <>
ResourceSet<WrapPath>* ResourceSetLocator<WrapPath>::Find(DocumentResources* resources);

}  // namespace TXK
