/*
 * Pins the exact text the writer produces for numbers, colours, matrices and lengths, and the
 * arithmetic of its transform and state stack. The number table is run twice through one helper,
 * once in the normal locale and once with a decimal comma in force, so both runs must yield
 * identical bytes. The remaining tests take a fresh writer from the fixture and read results back
 * through buffers or getters rather than from the output.
 */
#include "writer_test_support.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace {

struct NumberCase {
  float value;
  int32_t places;
  bool exponent;
  const char* text;
};

// The rows cover both sides of the magnitude bound, negative zero, rounding, and values that are
// not finite. With the exponent flag off, -0.0004 at three places becomes a plain 0 without a
// sign; with it on, the same value keeps its size in a form with a three-digit exponent.
const NumberCase kNumbers[] = {
    {2.0f, 3, false, "2"},
    {-0.0f, 3, false, "0"},
    {1e11f, 3, false, "0"},
    {-1e11f, 3, false, "0"},
    {9999999999.0f, 3, false, "10000000000"},  // the float nearest the bound is kept
    {0.12345f, 3, false, "0.123"},
    {1.10f, 3, false, "1.1"},
    {2.5f, 3, false, "2.5"},
    {-0.0004f, 3, false, "0"},
    {-0.0004f, 3, true, "-4.000000e-004"},
    {0.0004f, 3, true, "4.000000e-004"},
    {1.5f, 0, false, "2"},
    {-1.5f, 0, false, "-2"},
    {0.5f, 3, true, "0.5"},
    {0.123456f, 3, true, "0.1235"},
    {0.123456f, 6, true, "0.123456"},
    {3000000000.5f, 3, false, "3000000000"},
    {3000000000.0f, 0, false, "3000000000"},
    {std::numeric_limits<float>::quiet_NaN(), 3, false, "0"},
    {std::numeric_limits<float>::infinity(), 3, true, "0"},
    {0.25f, 40, false, "0.25"},  // places clamped to 19
    {0.75f, -3, false, "1"},     // and to 0
};

void CheckNumbers(SVGWriter& w) {
  for (const auto& c : kNumbers) {
    SVGWriterOptions o;
    o.decimal_places = c.places;
    w.SetOptions(o);
    char out[32];
    w.FormatNumber(c.value, out, c.exponent);
    EXPECT_STREQ(out, c.text) << c.value << " places " << c.places << " exp " << c.exponent;
  }
}

// Number text byte for byte.
TEST_F(WriterTest, FormatNumberTable) { CheckNumbers(NewWriter()); }

// The same bytes under a comma-decimal numeric locale built for the test.
TEST_F(WriterTest, FormatNumberIgnoresLocale) {
  auto dir = std::filesystem::temp_directory_path() / ("svgwriter-loc-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  int rc = system(cmd.c_str());
  // Whether the locale directory exists decides the skip, not the exit code, which only goes into
  // the message.
  if (!std::filesystem::exists(dir / "de_DE.UTF-8")) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "localedef failed: " << rc;
  }
  // The C library looks up LOCPATH when setlocale runs, so it has to be set first.
  setenv("LOCPATH", dir.c_str(), 1);
  ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  char probe[16];
  snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");  // the locale is really in force
  CheckNumbers(NewWriter());
  // The locale belongs to the whole process, so it is put back before later tests format anything.
  setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  std::filesystem::remove_all(dir);
}

TEST_F(WriterTest, ColorsMatricesAndLengths) {
  SVGWriter& w = NewWriter();
  char c[8];
  // Channels run from 0 to 1 and are rounded: 0.5 * 255 = 127.5 becomes 128, or 80 in hex. Values
  // outside are clamped and a NaN counts as 0, as the next call shows.
  SVGWriter::FormatColor(1, 0.5f, 0, c);
  EXPECT_STREQ(c, "#FF8000");
  SVGWriter::FormatColor(-2, 7, std::nanf(""), c);
  EXPECT_STREQ(c, "#00FF00");
  XPString t;
  w.AppendTransform(SVGMatrix{1, 0, 0, 2, 0, 0}, &t, false);
  EXPECT_STREQ(t.CStr(), " transform=\"matrix(1 0 0 2 0 0)\"");
  t.Clear();
  w.AppendTransform(SVGMatrix(), &t, false);
  EXPECT_STREQ(t.CStr(), "");
  w.AppendTransform(SVGMatrix(), &t, true);
  EXPECT_STREQ(t.CStr(), " transform=\"matrix(1 0 0 1 0 0)\"");
  // WriteMatrix replaces the text already in t, where AppendTransform adds to it, and it uses the
  // exponent form for small values.
  w.WriteMatrix(&t, SVGMatrix{0.123456f, 0.0004f, 0, 1, 0.5f, -3});
  EXPECT_STREQ(t.CStr(), "0.1235 4.000000e-004 0 1 0.5 -3");
  struct L {
    int32_t unit;
    const char* text;
  } lengths[] = {
      {0, " width=\"100px\""}, {1, " width=\"100%\""}, {8, " width=\"100ex\""}, {9, " width=\"100\""}, {-1, ""}};
  for (const auto& l : lengths) {
    w.LengthAttribute(&t, "width", 100, l.unit);
    EXPECT_STREQ(t.CStr(), l.text) << l.unit;
  }
  // A list with one unit serves all four values, while in {0, 2} the second unit goes to y and
  // width and height stay bare. A negative width drops the whole group of attributes.
  w.RegionAttributes(&t, 1, 2, 3, 4, {1});
  EXPECT_STREQ(t.CStr(), " x=\"1%\" y=\"2%\" width=\"3%\" height=\"4%\"");
  w.RegionAttributes(&t, 1, 2, 3, 4, {});
  EXPECT_STREQ(t.CStr(), " x=\"1\" y=\"2\" width=\"3\" height=\"4\"");
  w.RegionAttributes(&t, 1, 2, 3, 4, {0, 2});
  EXPECT_STREQ(t.CStr(), " x=\"1\" y=\"2in\" width=\"3\" height=\"4\"");
  w.RegionAttributes(&t, 1, 2, -3, 4, {1});
  EXPECT_STREQ(t.CStr(), "");
  // A custom format receives eight strings, each number followed by its unit.
  w.RegionAttributes(&t, 1, 2, 3, 4, {5}, "%s%s,%s%s,%s%s,%s%s");
  EXPECT_STREQ(t.CStr(), "1pt,2pt,3pt,4pt");
  EXPECT_STREQ(w.GetLengthUnitText(0), "");
  EXPECT_STREQ(w.GetLengthUnitText(6), "pc");
  EXPECT_STREQ(w.GetLengthUnitText(7), "");
}

// Codes outside 0 to 6 answer 7 and keep the old value.
TEST_F(WriterTest, SetLengthUnitsRange) {
  SVGWriter& w = NewWriter();
  EXPECT_EQ(w.SetLengthUnits(4), 0);
  for (int32_t bad : {7, -1, 100}) {
    EXPECT_EQ(w.SetLengthUnits(bad), 7) << bad;
    EXPECT_EQ(w.GetLengthUnits(), 4);
  }
}

// Translate acts on e and f only; products apply the right operand first.
TEST_F(WriterTest, TransformsAndMatrixProducts) {
  SVGWriter& w = NewWriter();
  w.Concat(SVGMatrix{2, 0, 0, 2, 0, 0});
  w.Translate(10, 5);
  SVGMatrix m;
  w.GetCurMatrix(&m);
  EXPECT_EQ(m.a, 2);
  EXPECT_EQ(m.e, 10);
  EXPECT_EQ(m.f, 5);
  // Concat runs the new offset through the current scale: e = 2 * 3 + 10 = 16 and f = 2 * 4 + 5 =
  // 13. The Translate above added its 10 and 5 unscaled.
  w.Concat(SVGMatrix{1, 0, 0, 1, 3, 4});
  w.GetCurMatrix(&m);
  EXPECT_EQ(m.e, 16);
  EXPECT_EQ(m.f, 13);
  SVGMatrix scale{2, 0, 0, 2, 0, 0}, move{1, 0, 0, 1, 1, 0};
  SVGMatrix first = SVGWriter::MatrixMultiply(scale, move);  // scale, then move
  EXPECT_EQ(first.e, 1);
  SVGWriter::MatrixConcat(&scale, move);  // scale·move: move first
  EXPECT_EQ(scale.e, 2);
}

// Save and Restore bring the state back and reset the pending transform;
// an empty stack answers 6.
TEST_F(WriterTest, GraphicsStateStack) {
  SVGWriter& w = NewWriter();
  w.SetExtraAttribute(XPString("a=\"1\""));
  w.Save();
  w.SetExtraAttribute(XPString("b=\"2\""));
  w.Translate(1, 1);
  w.Restore();
  XPString extra;
  w.GetExtraAttribute(&extra);
  EXPECT_STREQ(extra.CStr(), "a=\"1\"");
  SVGMatrix m;
  w.GetCurMatrix(&m);
  EXPECT_TRUE(m.IsIdentity());
  w.SetExtraAttribute(XPString("c"));
  // This reloads the top state without popping it: the pending "c" is lost, and the stack still
  // holds its one entry until the next Restore.
  EXPECT_EQ(w.GetTopStackState(), 0);
  w.GetExtraAttribute(&extra);
  EXPECT_STREQ(extra.CStr(), "");
  EXPECT_EQ(w.StackSize(), 1u);
  w.Restore();
  EXPECT_EQ(w.GetTopStackState(), 6);
  w.Translate(2, 2);
  w.Restore();  // an empty stack only resets the transform
  w.GetCurMatrix(&m);
  EXPECT_TRUE(m.IsIdentity());
}

}  // namespace
