/*
 * Checks matrix arithmetic, colour values, the small callback classes and the float helpers
 * against results worked out by hand. Matrices are changed in place and then judged by their
 * entries or by the points they transform. Colours go in as a type number with an array of values
 * and are read back through getters or through the calls they make on a receiver. Results are
 * compared exactly where the rounding to float is itself the point, and with a tolerance
 * elsewhere. Each test builds its own objects, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TXKCallbacks.h"
#include "TXKColor.h"
#include "TXKMatrix.h"

namespace {

TEST(MatrixTest, RotateInSinglePrecision) {
  TXK::Matrix m;
  m.Rotate(90);
  // 90 degrees is half of pi, with pi first rounded to float. The angle misses the true quarter
  // turn slightly, so its cosine is tiny but not 0, while its sine still rounds to exactly 1.
  const float quarter = static_cast<float>(static_cast<double>(0.5f) * 3.1415927410125732);
  EXPECT_EQ(m.a, std::cos(quarter));
  EXPECT_NE(m.a, 0.0f);
  EXPECT_EQ(m.b, 1.0f);
  EXPECT_EQ(m.c, -1.0f);
  EXPECT_EQ(m.d, m.a);
  EXPECT_EQ(m.tx, 0.0f);
  const TXK::Point<TXK::Real> p = m.TransformPoint({2, 0});
  EXPECT_NEAR(p.x, 0, 1e-6);
  EXPECT_NEAR(p.y, 2, 1e-6);
}

// Pre-concatenation applies the other matrix first, post-concatenation after.
TEST(MatrixTest, PreAndPostConcatenation) {
  const TXK::Matrix translate(1, 0, 0, 1, 5, 0);
  TXK::Matrix scale;
  scale.Scale(2, 3);
  TXK::Matrix pre = scale;
  pre.PreConcat(translate);
  TXK::Matrix post = scale;
  post.PostConcat(translate);
  const TXK::Point<TXK::Real> p{1, 1};
  const auto before = pre.TransformPoint(p);  // (1+5)*2, 1*3
  const auto after = post.TransformPoint(p);  // 1*2+5, 1*3
  EXPECT_FLOAT_EQ(before.x, 12);
  EXPECT_FLOAT_EQ(before.y, 3);
  EXPECT_FLOAT_EQ(after.x, 7);
  EXPECT_FLOAT_EQ(after.y, 3);

  // The origin tells the two orders apart: rotating first would leave it in place, and the
  // translation would then give (5, 0) and not (0, 5).
  TXK::Matrix rotated;
  rotated.Rotate(90);
  rotated.PreConcat(translate);
  const auto q = rotated.TransformPoint({0, 0});  // moved to (5, 0), then rotated
  EXPECT_NEAR(q.x, 0, 1e-5);
  EXPECT_NEAR(q.y, 5, 1e-5);
  EXPECT_TRUE(TXK::Matrix().IsIdentity());
}

TEST(MatrixTest, EqualityTolerance) {
  for (int entry = 0; entry < 6; ++entry) {
    // The tolerance is absolute and lies between the two offsets: 1.004 equals 1 just as 0.004
    // equals 0, and 0.006 is too far for the diagonal and the other entries alike.
    for (const auto& [delta, equal] : {std::pair{0.004f, true}, std::pair{0.006f, false}}) {
      TXK::Matrix m;
      TXK::Real* fields[] = {&m.a, &m.b, &m.c, &m.d, &m.tx, &m.ty};
      *fields[entry] += delta;
      EXPECT_EQ(m == TXK::Matrix(), equal) << "entry " << entry << " off by " << delta;
    }
  }
}

TEST(ColorTest, ValuesPerType) {
  const TXK::Real ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  struct Case {
    int type;
    int count;
  };
  // The first value is the opacity and the components follow, so type 2 takes 1 + 4 values. Ten
  // are on offer to show that only the type's own count is taken; types 4 and -1 take none.
  for (const Case& c : {Case{0, 2}, Case{1, 4}, Case{2, 5}, Case{3, 4}, Case{4, 0}, Case{-1, 0}}) {
    TXK::Color colour(c.type, ten);
    EXPECT_EQ(colour.Values().Length(), c.count) << "type " << c.type;
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(colour.Values()[i], ten[i]);
  }
  TXK::Color grey;
  EXPECT_EQ(grey.Type(), 0);
  EXPECT_EQ(grey.GetGray().opacity, 1);
  EXPECT_EQ(grey.GetGray().gray, 0);

  TXK::Color cmyk(2, ten);
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
  const TXK::Color copy(cmyk);
  EXPECT_TRUE(copy == cmyk);
  EXPECT_EQ(copy.GetCMYK().black, 5);
  TXK::Color near(2, ten);
  // Only the last value is off, by 0.004, so colours too are compared with a tolerance.
  const TXK::Real shifted[5] = {1, 2, 3, 4, 5.004f};
  near.SetValues(2, shifted);
  EXPECT_TRUE(near == cmyk);
  near.MakeBlack();
  EXPECT_FALSE(near == cmyk);
  EXPECT_EQ(near.GetThreeComponents().opacity, 1);
}

// A receiver for ApplyTo, with no base class: the names and parameters of the setters are what has
// to fit. Only opacity and gray log their value; the others just show which setter was called.
struct PaintLog {
  std::string calls;
  void SetOpacity(TXK::Real v) { calls += "opacity " + std::to_string(static_cast<int>(v)) + ";"; }
  void SetGray(TXK::Real v) { calls += "gray " + std::to_string(static_cast<int>(v)) + ";"; }
  void SetRGB(TXK::Real, TXK::Real, TXK::Real) { calls += "rgb;"; }
  void SetCMYK(TXK::Real, TXK::Real, TXK::Real, TXK::Real) { calls += "cmyk;"; }
  void SetLab(TXK::Real, TXK::Real, TXK::Real) { calls += "lab;"; }
};

TEST(ColorTest, ApplyToTheReceiver) {
  const TXK::Real values[5] = {1, 2, 3, 4, 5};
  struct Case {
    int type;
    bool skipOpacity;
    const char* calls;
  };
  // The opacity goes first unless it is skipped, then one setter chosen by the type. Type 7 is not
  // known and still paints, as gray 0.
  for (const Case& c : {Case{0, false, "opacity 1;gray 2;"}, Case{1, true, "rgb;"}, Case{2, false, "opacity 1;cmyk;"},
                        Case{3, true, "lab;"}, Case{7, true, "gray 0;"}}) {
    PaintLog log;
    TXK::Color(c.type, values).ApplyTo(log, c.skipOpacity);
    EXPECT_EQ(log.calls, c.calls) << "type " << c.type;
  }
}

TEST(CallbackTest, WrappersAskWithTheirPercentage) {
  struct Recorder : TXK::MContinueCallback {
    // Says stop from 50 on, so the wrapper's answer shows that it passes on both its percentage
    // and the result: 30 continues, 70 does not.
    bool Continue(std::int32_t percentage) override {
      last = percentage;
      return percentage < 50;
    }
    int last = -1;
  } recorder;
  TXK::CallbackForParagraph paragraph(&recorder, 30);
  EXPECT_TRUE(paragraph.Continue());
  EXPECT_EQ(recorder.last, 30);
  paragraph.SetPercentage(70);
  EXPECT_FALSE(paragraph.Continue());
  TXK::AlwaysContinueCallback always;
  EXPECT_TRUE(always.Continue(100));
  TXK::AlwaysMatcher matcher;
  // The strike handle is empty, so the matcher has to answer without looking at a strike.
  EXPECT_TRUE(matcher.Matches(TXK::AutoPtr<TXK::VirtualStrike>()));
}

}  // namespace

namespace {

TEST(CallbackTest, AlwaysContinueAndWholeTextDamage) {
  TXK::AutoPtr<TXK::MContinueCallback> always = TXK::MakeAlwaysContinueCallback();
  EXPECT_TRUE(always->Continue(0));
  EXPECT_TRUE(always->Continue(100));
  // Each field starts with a value other than the one expected, so a field left unwritten would
  // show.
  TXK::DamageRecord d{5, 6, true, 7, 8, true};
  TXK::SetWholeTextDamage(d);
  EXPECT_EQ(d.start, 0);
  // The largest 32-bit value stands for the end, so the text's length need not be known.
  EXPECT_EQ(d.end, 2147483647);
  EXPECT_FALSE(d.range);
  EXPECT_EQ(d.oldEnd, -1);
  EXPECT_EQ(d.newEnd, -1);
  EXPECT_FALSE(d.trailing);
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): the pool-counted handle frees the callback
}

// The float helpers round the double result once.
TEST(CallbackTest, FloatHelpers) {
  float out = 0;
  TXK::Sqrt(out, 2.0f);
  EXPECT_EQ(out, static_cast<float>(std::sqrt(2.0)));
  TXK::Sin(out, 0.5f);
  EXPECT_EQ(out, static_cast<float>(std::sin(0.5)));
  TXK::Cos(out, 0.5f);
  EXPECT_EQ(out, static_cast<float>(std::cos(0.5)));
  TXK::Tan(out, 1.2f);
  // 1.2 has no exact float, so the expected value must start from 1.2f; the other arguments are
  // exact in both types and need no cast.
  EXPECT_EQ(out, static_cast<float>(std::tan(static_cast<double>(1.2f))));
  TXK::Atan2(out, -1.0f, -1.0f);
  EXPECT_EQ(out, static_cast<float>(std::atan2(-1.0, -1.0)));
  float v = 1.5f;
  TXK::AddTo(v, 2.0f);
  EXPECT_EQ(v, 3.5f);
  // The flag chooses what is taken off: half of 8 when false, the 3 as it stands when true.
  TXK::Recentre(v, 10, 3, 8, false);  // 10 + (3.5 - 4)
  EXPECT_EQ(v, 9.5f);
  TXK::Recentre(v, 10, 3, 8, true);  // 10 + (9.5 - 3)
  EXPECT_EQ(v, 16.5f);
}

}  // namespace
