/*
 * Checks the simple blender, paint and custom feature: how they compare, what they write to a
 * stream, how their factories make and copy them, and how a paint passes its colour on. Rgb builds
 * the test colours. The receiver and the recording stream turn calls into text, so one string
 * comparison covers both which calls came and their order.
 */
#include <gtest/gtest.h>

#include <string>

#include "RecordingStream.h"
#include "TXKFeatures.h"

namespace {

using namespace TXK;

Color Rgb(Real r, Real g, Real b) {
  Color c;
  c.MakeRGB(r, g, b);
  return c;
}

TEST(Features, EqualityOfTheSimpleKinds) {
  SimpleBlender a, b;
  EXPECT_TRUE(a.EqualsSameKind(b));
  EXPECT_TRUE(SimpleCustomFeature(3).EqualsSameKind(SimpleCustomFeature(3)));
  EXPECT_FALSE(SimpleCustomFeature(3).EqualsSameKind(SimpleCustomFeature(4)));
  EXPECT_FALSE(SimpleCustomFeature(0).EqualsSameKind(a));

  const SimplePaint red(Rgb(1, 0, 0));
  // Components are compared with a tolerance: a difference of 0.004 still counts as equal, while
  // 0.006 in a single component does not.
  EXPECT_TRUE(red.EqualsSameKind(SimplePaint(Rgb(0.996f, 0, 0.004f))));
  EXPECT_TRUE(red.IsEqual(SimplePaint(Rgb(0.996f, 0, 0.004f))));
  EXPECT_FALSE(red.EqualsSameKind(SimplePaint(Rgb(0.994f, 0, 0))));
  EXPECT_FALSE(red.IsEqual(SimplePaint(Rgb(1, 0.006f, 0))));
  // A paint against a feature of another interface, and plain features.
  EXPECT_FALSE(red.IsEqual(a));
  // IsEqual is false here although EqualsSameKind held for the same pair, so the two calls are not
  // interchangeable for plain features.
  EXPECT_FALSE(a.IsEqual(b));
  EXPECT_FALSE(SimpleCustomFeature(1).IsEqual(SimpleCustomFeature(1)));
}

// The custom feature's value stays out of the stream; the paint's colour
// goes in under "Color".
TEST(Features, Streaming) {
  txktest::RecordingStream stream;
  SimpleCustomFeature custom(9);
  custom.Stream(stream);
  SimpleBlender blender;
  blender.Stream(stream);
  // Still empty after two features, so calls[0] below belongs to the paint.
  EXPECT_EQ(stream.Operations(), "");
  SimplePaint paint(Rgb(0, 1, 0));
  paint.Stream(stream);
  EXPECT_EQ(stream.Operations(), "Object:Color");
  EXPECT_EQ(stream.calls[0].id, 0);
  EXPECT_EQ(stream.calls[0].version, 2);
  EXPECT_STREQ(paint.Tag(3), "SimplePaint");
  EXPECT_STREQ(blender.Tag(3), "SimpleBlender");
  EXPECT_STREQ(custom.Tag(3), "SimpleCustomFeature");
}

TEST(Features, FactoriesAreProcessWideAndCopyThroughClone) {
  EXPECT_EQ(SimplePaintFactory::Instance().Get(), SimplePaintFactory::Instance().Get());
  EXPECT_EQ(SimpleBlenderFactory::Instance().Get(), SimpleBlenderFactory::Instance().Get());
  EXPECT_EQ(SimpleCustomFeatureFactory::Instance().Get(), SimpleCustomFeatureFactory::Instance().Get());
  auto& factory = *SimpleCustomFeatureFactory::Instance();
  EXPECT_TRUE(factory.IsCreatedFromStreamTag());
  // Create yields nothing for this feature; the stream tag does yield one, with value 0.
  EXPECT_FALSE(factory.Create());
  auto made = factory.CreateFromStreamTag(u"SimpleCustomFeature");
  ASSERT_TRUE(made);
  EXPECT_EQ(dynamic_cast<SimpleCustomFeature&>(*made).value, 0);
  // The value 5 differs from the 0 of a newly made feature, so the check shows that the value was
  // carried over.
  auto copy = factory.CreateCopy(SimpleCustomFeature(5));
  ASSERT_TRUE(copy);
  EXPECT_EQ(dynamic_cast<SimpleCustomFeature&>(*copy).value, 5);
  auto paint = SimplePaintFactory::Instance()->CreateCopy(SimplePaint(Rgb(0.2f, 0.4f, 0.6f)));
  ASSERT_TRUE(paint);
  EXPECT_TRUE(paint->IsEqual(SimplePaint(Rgb(0.2f, 0.4f, 0.6f))));
}

class Receiver : public PaintReceiver {
public:
  void SetGray(Real g) override { log += "gray" + Str(g) + " "; }
  void SetRGB(Real r, Real g, Real b) override { log += "rgb" + Str(r) + Str(g) + Str(b) + " "; }
  void SetCMYK(Real c, Real m, Real y, Real k) override { log += "cmyk" + Str(c) + Str(m) + Str(y) + Str(k) + " "; }
  void SetLab(Real l, Real a, Real b) override { log += "lab" + Str(l) + Str(a) + Str(b) + " "; }
  void SetOpacity(Real o) override { log += "opacity" + Str(o) + " "; }
  // The cast drops what follows the first decimal, so 0.5 reads "(5)" and 1 reads "(10)".
  static std::string Str(Real v) { return "(" + std::to_string(static_cast<int>(v * 10)) + ")"; }
  std::string log;
};

// Each colour type reaches the matching receiver operation.
TEST(Features, PaintHandsItsColourToTheReceiver) {
  struct Case {
    std::int32_t type;
    // Opacity comes first, then the components: {0.5, 0.3} of type 0 is opacity 0.5 and gray 0.3.
    // Color gets only a pointer, so the list must be as long as its type needs.
    std::vector<Real> values;
    std::string expected;
  };
  const Case cases[] = {
      {0, {0.5f, 0.3f}, "opacity(5) gray(3) "},
      {1, {1, 0.1f, 0.2f, 0.3f}, "opacity(10) rgb(1)(2)(3) "},
      {2, {1, 0.1f, 0.2f, 0.3f, 0.4f}, "opacity(10) cmyk(1)(2)(3)(4) "},
      {3, {1, 0.5f, 0.6f, 0.7f}, "opacity(10) lab(5)(6)(7) "},
  };
  for (const Case& c : cases) {
    const SimplePaint paint(Color(c.type, c.values.data()));
    Receiver r;
    EXPECT_TRUE(paint.ApplyTo(r, false));
    EXPECT_EQ(r.log, c.expected) << c.type;
  }
  Receiver r;
  // With true the log holds the colour alone, without an opacity entry.
  SimplePaint(Rgb(1, 1, 1)).ApplyTo(r, true);
  EXPECT_EQ(r.log, "rgb(10)(10)(10) ");
  Receiver none;
  // A feature that is no paint returns false and leaves the receiver untouched.
  EXPECT_FALSE(SimpleBlender().ApplyTo(none, false));
  EXPECT_EQ(none.log, "");
}

}  // namespace
