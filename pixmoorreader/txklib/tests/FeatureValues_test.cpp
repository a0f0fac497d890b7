// The composite feature values: sub-line amounts, the comparison steps of
// real and feature-object features, the "AutoKern" stream rule, the
// modifiers' numeric step and a feature member whose tag makes the wrong
// kind of object.
#include <gtest/gtest.h>

#include "RecordingStream.h"
#include "TXKFeatureValues.h"
#include "TestFixtures.h"

namespace {

// Records the value and flag handed with "AutoKern".
class AutoKernRecorder : public txktest::RecordingStream {
public:
  // The base constructor takes only the mode, so the format version is set afterwards.
  AutoKernRecorder(std::int32_t mode, std::int32_t formatVersion) : RecordingStream(mode) { version = formatVersion; }
  void StreamEnum(std::int32_t* value, const TXK::StreamKey& k) override {
    Log("Enum", k);
    // The value and flag are copied during the call because the pointer may lead to a temporary of
    // the caller. The target is kept for comparing addresses only and must not be read through
    // later.
    handed = *value;
    handedFlag = currentFlag ? *currentFlag : false;
    target = value;
  }
  // The value -1 stays in place when no enum was streamed, which keeps a missing call apart from a
  // handed 0.
  std::int32_t handed = -1;
  bool handedFlag = false;
  std::int32_t* target = nullptr;
};

// A paint member read through a factory that makes whatever its tag names.
class AnyFeatureFactory : public TXK::VirtualFactory<TXK::MStreamable> {
public:
  bool IsCreatedFromStreamTag() const override { return true; }
  TXK::AutoPtr<TXK::MStreamable> CreateFromStreamTag(const std::u16string& tag) override {
    if (tag == u"SimpleBlender")
      return TXK::AutoPtr<TXK::MStreamable>(TXK::AutoPtr<TXK::SimpleBlender>(new TXK::SimpleBlender()));
    // A tag other than "SimpleBlender" gives a paint, whatever it says.
    return TXK::AutoPtr<TXK::MStreamable>(TXK::AutoPtr<TXK::SimplePaint>(new TXK::SimplePaint()));
  }
};
class AnyFeatureRef : public TXK::AutoRef<TXK::MStreamable> {
public:
  explicit AnyFeatureRef(TXK::AutoPtr<TXK::VirtualPaint>* target) : target_(target) {}
  bool IsNull() const override { return !*target_; }
  TXK::AutoPtr<TXK::VirtualFactory<TXK::MStreamable>> GetFactory() override {
    return TXK::AutoPtr<TXK::VirtualFactory<TXK::MStreamable>>(new AnyFeatureFactory());
  }
  const TXK::MStreamable* Get() const override { return target_->Get(); }
  void Assign(TXK::AutoPtr<TXK::MStreamable>& value) override {
    *target_ = TXK::AutoPtr<TXK::VirtualPaint>::DynamicCastFrom(value);
  }

private:
  TXK::AutoPtr<TXK::VirtualPaint>* target_;
};
class PaintHolder : public TXKAlloc::Object, public TXK::MStreamable {
public:
  void Stream(TXK::Stream& s) override {
    // The flag pointer must be set before the call below, which reports through it whether the key
    // was present.
    s.currentFlag = &fill.assigned;
    s.StreamObjectHolder(TXK::AutoPtr<TXK::AutoRef<TXK::MStreamable>>(new AnyFeatureRef(&fill.value)),
                         TXK::StreamKey{"FillColor", 0, 2});
  }
  TXK::Assigned<TXK::AutoPtr<TXK::VirtualPaint>> fill;
};

// Inside this file the bare name Real means this helper, an assigned feature value, so the number
// type has to be written TXK::Real.
TXK::Assigned<TXK::Real> Real(TXK::Real v) { return TXK::Assigned<TXK::Real>(v, true); }

TXK::AutoPtr<TXK::VirtualPaint> RGB(TXK::Real r, TXK::Real g, TXK::Real b) {
  TXK::Color color;
  color.MakeRGB(r, g, b);
  return TXK::AutoPtr<TXK::VirtualPaint>(new TXK::SimplePaint(color));
}

}  // namespace

TEST(WariChuSubLineAmount, ConstructionEqualityAndStream) {
  // The second argument selects the member that receives the number and the assigned flag: true
  // for the scale, false for the size.
  const TXK::WariChuSubLineAmount byScale(0.5f, true);
  EXPECT_TRUE(byScale.scale.assigned);
  EXPECT_FALSE(byScale.IsSizeAssigned());
  EXPECT_FLOAT_EQ(byScale.GetScale(), 0.5f);
  const TXK::WariChuSubLineAmount bySize(6, false);
  EXPECT_TRUE(bySize.IsSizeAssigned());
  EXPECT_FALSE(bySize.scale.assigned);
  // Scales are compared with a tolerance: a difference of 0.004 still counts as equal, 0.006 does
  // not.
  EXPECT_EQ(byScale, TXK::WariChuSubLineAmount(0.504f, true));
  EXPECT_NE(byScale, TXK::WariChuSubLineAmount(0.506f, true));
  EXPECT_NE(byScale, bySize);
  // The number is the same, but a size never equals a scale.
  EXPECT_NE(TXK::WariChuSubLineAmount(0.5f, false), byScale);

  // The object starts with its scale assigned. The text holds only the size key, so reading must
  // take the scale's flag away as well as set the size.
  TXK::WariChuSubLineAmount read(1, true);
  txktest::ReadTextInto(read, "<< /Root << /WariChuSubLineSize 8.0 >> >>");
  EXPECT_FALSE(read.scale.assigned);  // the key's flag: absent
  EXPECT_TRUE(read.IsSizeAssigned());
  EXPECT_FLOAT_EQ(read.size.value, 8);
  // In mode 2 the amount streams nothing, so the log stays empty.
  txktest::RecordingStream walk(2);
  read.Stream(walk);
  EXPECT_TRUE(walk.calls.empty());
}

TEST(FeatureComparisons, RealsScalesAndArrays) {
  // The two comparisons differ in tolerance: 12 and 12.004 are equal as reals but not as scales,
  // while 1 and 1.00005 are equal as both. Assigned never equals unassigned, and two unassigned
  // features are equal even when the values left in them differ, as 1 and 2 do in the last case.
  struct Case {
    TXK::Assigned<TXK::Real> a, b;
    bool real, scale;
  } cases[] = {
      {Real(12), Real(12.004f), true, false},
      {Real(12), Real(12.006f), false, false},
      {Real(1), Real(1.00005f), true, true},
      {Real(1), Real(1.0002f), true, false},
      {Real(1), TXK::Assigned<TXK::Real>(), false, false},
      {TXK::Assigned<TXK::Real>(1, false), TXK::Assigned<TXK::Real>(2, false), true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TXK::RealFeatureEquals(c.a, c.b), c.real) << c.a.value << " " << c.b.value;
    EXPECT_EQ(TXK::ScaleFeatureEquals(c.a, c.b), c.scale) << c.a.value << " " << c.b.value;
  }
  TXK::Array<TXK::Real> dash, near, longer;
  for (TXK::Real v : {3.0f, 2.0f}) dash.Append(v);
  for (TXK::Real v : {3.001f, 2.0f}) near.Append(v);
  // Begins with the same two numbers as the first array, so only the length can tell them apart.
  for (TXK::Real v : {3.0f, 2.0f, 1.0f}) longer.Append(v);
  EXPECT_TRUE(TXK::RealArraysEqual(dash, near));
  EXPECT_FALSE(TXK::RealArraysEqual(dash, longer));

  TXK::Array<TXK::StupidCharString> names, same, other;
  names.Append(TXK::MakeStupidCharString("A"));
  same.Append(TXK::MakeStupidCharString("A"));
  other.Append(TXK::MakeStupidCharString("AB"));
  EXPECT_EQ(names[0].Length(), 2);  // the NUL is the last element
  EXPECT_TRUE(TXK::StupidCharStringArraysEqual(names, same));
  EXPECT_FALSE(TXK::StupidCharStringArraysEqual(names, other));
}

TEST(FeatureComparisons, FeatureObjects) {
  using Paint = TXK::Assigned<TXK::AutoPtr<TXK::VirtualPaint>>;
  const TXK::AutoPtr<TXK::VirtualPaint> red = RGB(1, 0, 0);
  // A second object of the same colour, needed to tell comparison by content from comparison by
  // address.
  const TXK::AutoPtr<TXK::VirtualPaint> red2 = RGB(1, 0, 0);
  const TXK::AutoPtr<TXK::VirtualPaint> blue = RGB(0, 0, 1);
  // When both features are assigned and one handle is empty, the comparison reports them as equal;
  // the assigned flags alone decide that far.
  struct Case {
    const char* what;
    Paint a, b;
    bool equal;
  } cases[] = {
      {"both unassigned", Paint(), Paint(), true},
      {"one assigned", Paint(red, true), Paint(), false},
      {"one handle empty", Paint(red, true), Paint(TXK::AutoPtr<TXK::VirtualPaint>(), true), true},
      {"same object", Paint(red, true), Paint(red, true), true},
      {"equal colours", Paint(red, true), Paint(red2, true), true},
      {"other colours", Paint(red, true), Paint(blue, true), false},
  };
  for (const Case& c : cases) EXPECT_EQ(TXK::FeatureObjectEquals(c.a, c.b), c.equal) << c.what;

  Paint mine;
  EXPECT_TRUE(TXK::OverrideFeatureObject(mine, Paint(red, true)));
  EXPECT_EQ(mine.value.Get(), red.Get());  // shared, not copied

  using Custom = TXK::Assigned<TXK::AutoPtr<TXK::CustomFeature>>;
  const TXK::AutoPtr<TXK::CustomFeature> one(new TXK::SimpleCustomFeature(1));
  // Equal in content to the one above but a separate object, so a test of identity must tell them
  // apart.
  const TXK::AutoPtr<TXK::CustomFeature> alike(new TXK::SimpleCustomFeature(1));
  Custom c1(one, true);
  EXPECT_FALSE(TXK::ClearCustomFeatureIfSameObject(c1, Custom(alike, true)));  // no deep comparison
  EXPECT_TRUE(c1.assigned);
  EXPECT_TRUE(TXK::ClearCustomFeatureIfSameObject(c1, Custom(one, true)));
  // Clearing drops both the flag and the object, not just the flag.
  EXPECT_FALSE(c1.assigned || c1.value);
  Custom c2(one, true);
  // The same feature serves both calls: an assigned counterpart must leave it alone, or the next
  // call would have nothing to clear.
  EXPECT_FALSE(TXK::ClearCustomFeatureIfOtherUnassigned(c2, Custom(one, true)));
  EXPECT_TRUE(TXK::ClearCustomFeatureIfOtherUnassigned(c2, Custom()));
  Custom c3(one, true);
  EXPECT_FALSE(TXK::ClearCustomFeatureIfBothAssigned(c3, Custom()));
  // Being assigned on both sides is enough here; the two objects need not be the same one.
  EXPECT_TRUE(TXK::ClearCustomFeatureIfBothAssigned(c3, Custom(alike, true)));
  EXPECT_FALSE(c3.assigned);
}

TEST(FeatureStreaming, AutoKernByMode) {
  // Only one combination changes the value: an assigned 3 written in mode 1 at format 4 goes out
  // as 0. At format 5 the 3 is kept, and so are a 2 and an unassigned 3 at format 4.
  struct Case {
    std::int32_t mode, format;
    TXK::Assigned<std::int32_t> value;
    std::int32_t handed;
    bool flag;
  } cases[] = {
      {1, 4, {3, true}, 0, true},   {1, 5, {3, true}, 3, true},   {1, 4, {2, true}, 2, true},
      {1, 4, {3, false}, 3, false}, {1, 5, {3, false}, 3, false},
  };
  for (const Case& c : cases) {
    AutoKernRecorder stream(c.mode, c.format);
    TXK::Assigned<std::int32_t> feature = c.value;
    TXK::StreamAutoKern(stream, feature);
    EXPECT_EQ(stream.handed, c.handed) << c.format;
    EXPECT_EQ(stream.handedFlag, c.flag) << c.format;
    EXPECT_NE(stream.target, &feature.value);  // a copy goes out
    EXPECT_EQ(feature.value, c.value.value);   // the feature is untouched
  }
  // Mode 2 hands nothing to the stream, even for an assigned 3 at format 4.
  AutoKernRecorder walk(2, 4);
  TXK::Assigned<std::int32_t> feature(3, true);
  TXK::StreamAutoKern(walk, feature);
  EXPECT_TRUE(walk.calls.empty());
  AutoKernRecorder reader(0, 3);
  TXK::StreamAutoKern(reader, feature);
  // In mode 0 the feature's own member is handed over, since the value read has to land in it; a
  // copy would lose it.
  EXPECT_EQ(reader.target, &feature.value);
  EXPECT_EQ(reader.calls[0].id, 11);
}

TEST(FeatureModifiers, ApplyNumericRange) {
  // The ends of this range have some slack: 0.006 is accepted though it lies 0.004 below the lower
  // end, while 0.004 is refused. Likewise 100.004 passes and 100.006 does not.
  const TXK::InclusiveRange<TXK::Real> scales{0.01f, 100.0f, true};
  // A result outside the range leaves the current value as it was and is not clamped; one within
  // the slack is kept exactly, so 0.006 stays 0.006. Operation 0 takes the operand, 4 subtracts it
  // (5 - 2 = 3), and 5 gives the larger of the two in either order. The unknown operation 9 keeps
  // the current value.
  struct Case {
    TXK::Real current, operand;
    std::int32_t operation;
    TXK::Real result;
  } cases[] = {
      {1, 2, 2, 2},        {60, 2, 2, 60}, {1, 0.004f, 0, 1}, {1, 0.006f, 0, 0.006f}, {1, 100.004f, 0, 100.004f},
      {1, 100.006f, 0, 1}, {1, 2, 1, 3},   {1, 2, 3, 3},      {5, 2, 4, 3},           {5, 2, 5, 5},
      {2, 5, 5, 5},        {5, 2, 9, 5},
  };
  for (const Case& c : cases) {
    TXK::Real out = -1;
    // The function returns the pointer it was given, so a caller can use the result directly, as
    // the last check of this test does.
    EXPECT_EQ(TXK::ApplyNumeric(&out, c.current, c.operand, c.operation, scales), &out);
    EXPECT_FLOAT_EQ(out, c.result) << c.current << " " << c.operand << " op " << c.operation;
  }
  // With the flag false the upper end itself is refused: 100 is not taken and the current 1 stays.
  const TXK::InclusiveRange<TXK::Real> open{0.01f, 100.0f, false};
  TXK::Real out = 0;
  EXPECT_FLOAT_EQ(*TXK::ApplyNumeric(&out, 1, 100, 0, open), 1);
}

TEST(FeatureStreaming, TagOfAnotherKindLeavesFeatureEmpty) {
  PaintHolder holder;
  txktest::ReadTextInto(holder, "<< /Root << /FillColor << /StreamTag /SimpleBlender >> >> >>");
  // The key was present, so the feature counts as assigned although the blender could not be
  // stored as a paint. Code that uses such a feature has to test the handle as well as the flag.
  EXPECT_TRUE(holder.fill.assigned);
  EXPECT_FALSE(holder.fill.value);
  // Reading into the same holder again shows that the failed read does not block a later one with
  // a fitting tag.
  txktest::ReadTextInto(holder, "<< /Root << /FillColor << /StreamTag /SimplePaint >> >> >>");
  EXPECT_TRUE(holder.fill.value);
}
