// The three pluggable feature objects a character style carries (a paint,
// a blender and a custom feature), the engine's simple kinds of each and
// their factories. A client of the engine may supply kinds of its own.
#pragma once

#include <cstdint>
#include <string>

#include "TXKAlloc.h"
#include "TXKAutoPtr.h"
#include "TXKColor.h"
#include "TXKFactory.h"
#include "TXKStreamable.h"
#include "TXKTypes.h"

namespace TXK {

// Slots after the tag: 7 equal to another of its kind, 8 equal to any
// feature (false unless a kind says otherwise), 9 a new copy.
class VirtualFeature : public TXKAlloc::Object, public MTaggedStreamable {
public:
  virtual bool EqualsSameKind(const VirtualFeature& other) const = 0;
  virtual bool IsEqual(const VirtualFeature&) const { return false; }
  virtual AutoPtr<VirtualFeature> Clone() const = 0;
  // Slot 8 under the name the feature records use for it: equal to a
  // feature of another class.
  bool IsEquivalent(const VirtualFeature& other) const { return IsEqual(other); }
};

// Receives a colour: the operations a colour hands its values to.
class PaintReceiver {
public:
  virtual ~PaintReceiver() {}
  virtual void SetGray(Real gray) = 0;
  virtual void SetRGB(Real red, Real green, Real blue) = 0;
  virtual void SetCMYK(Real cyan, Real magenta, Real yellow, Real black) = 0;
  virtual void SetLab(Real l, Real a, Real b) = 0;
  virtual void SetOpacity(Real opacity) = 0;
};

class CustomFeature : public VirtualFeature {};

class SimpleCustomFeature : public CustomFeature {
public:
  explicit SimpleCustomFeature(std::int32_t value = 0) : value(value) {}
  // The value is not streamed.
  void Stream(TXK::Stream&) override {}
  const char* Tag(std::int32_t) const override { return "SimpleCustomFeature"; }
  bool EqualsSameKind(const VirtualFeature& other) const override;
  AutoPtr<VirtualFeature> Clone() const override;
  std::int32_t value;
};

// Slots 10 to 12: apply (answers whether it did), begin and end.
class VirtualBlender : public VirtualFeature {
public:
  virtual bool ApplyTo(PaintReceiver& receiver, bool flag) const = 0;
  virtual void Begin() = 0;
  virtual void End() = 0;
};

class SimpleBlender : public VirtualBlender {
public:
  void Stream(TXK::Stream&) override {}
  const char* Tag(std::int32_t) const override { return "SimpleBlender"; }
  bool EqualsSameKind(const VirtualFeature&) const override { return true; }
  AutoPtr<VirtualFeature> Clone() const override;
  bool ApplyTo(PaintReceiver&, bool) const override { return false; }
  void Begin() override {}
  void End() override {}
};

// Slots 10 to 12: apply the colour, whether there is one, the colour.
class VirtualPaint : public VirtualFeature {
public:
  // Equal to another paint with a colour when the colours are equal.
  bool IsEqual(const VirtualFeature& other) const override;
  virtual bool ApplyTo(PaintReceiver& receiver, bool skipOpacity) const = 0;
  virtual bool HasColor() const = 0;
  virtual const Color* GetColor() const = 0;
};

class SimplePaint : public VirtualPaint {
public:
  SimplePaint() = default;
  explicit SimplePaint(const Color& color) : color_(color) {}
  SimplePaint(const SimplePaint& other) : VirtualPaint(other), color_(other.color_) {}
  // The colour under "Color".
  void Stream(TXK::Stream& stream) override;
  const char* Tag(std::int32_t) const override { return "SimplePaint"; }
  bool EqualsSameKind(const VirtualFeature& other) const override;
  AutoPtr<VirtualFeature> Clone() const override;
  bool ApplyTo(PaintReceiver& receiver, bool skipOpacity) const override {
    color_.ApplyTo(receiver, skipOpacity);
    return true;
  }
  bool HasColor() const override { return true; }
  const Color* GetColor() const override { return &color_; }

private:
  Color color_;
};

// The copy slot every feature factory shares (the sequence generators'
// too): a copy through the feature's Clone.
AutoPtr<VirtualFeature> CopyFeature(const VirtualFeature& feature);

// Makes features from stream tags: slot 1 true, slot 2 nothing, slot 3 a
// copy, slot 4 a new default feature of the simple kind. One process-wide
// instance each, made on first use.
template <class Interface, class Simple>
class SimpleFeatureFactory : public VirtualFactory<Interface> {
public:
  bool IsCreatedFromStreamTag() const override { return true; }
  AutoPtr<Interface> Create() override { return AutoPtr<Interface>(); }
  AutoPtr<Interface> CreateCopy(const Interface& source) override {
    return AutoPtr<Interface>::DynamicCastFrom(CopyFeature(source));
  }
  AutoPtr<Interface> CreateFromStreamTag(const std::u16string&) override {
    return AutoPtr<Interface>(AutoPtr<Simple>(new Simple()));
  }
  static const AutoPtr<VirtualFactory<Interface>>& Instance() {
    // Made after the counter pool, so released at exit while it counts.
    static const AutoPtr<VirtualFactory<Interface>> instance(
        AutoPtr<VirtualFactory<Interface>>(new SimpleFeatureFactory()));
    return instance;
  }
};

using SimpleCustomFeatureFactory = SimpleFeatureFactory<CustomFeature, SimpleCustomFeature>;
using SimpleBlenderFactory = SimpleFeatureFactory<VirtualBlender, SimpleBlender>;
using SimplePaintFactory = SimpleFeatureFactory<VirtualPaint, SimplePaint>;

}  // namespace TXK
