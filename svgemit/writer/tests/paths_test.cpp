// Path data: the exact texts of segment sequences, the element around them,
// and wrapping between segments.
#include "golden_support.h"
#include "writer_test_support.h"

#include <cctype>
#include <functional>

// Each case draws into a fresh writer, and the whole element is compared, so every blank, comma
// and letter choice counts.
TEST_F(WriterTest, PathDataTexts) {
  struct Case {
    const char* what;
    std::function<void(SVGWriter&)> draw;
    const char* data;
  } cases[] = {
      {"worked example",
       [](SVGWriter& w) {
         w.MoveTo(10, 10);
         w.LineTo(20, 10);
         w.LineTo(20, 20);
         // The curve goes from (20,20) to (10,20), and its relative form drops the comma before
         // each minus sign. The next line's 10.0004 is written as the start's 10, and V10 is one
         // character shorter than v-10.
         w.CurveTo(20, 30, 10, 30, 10, 20);
         w.LineTo(10, 10.0004f);
         w.ClosePath();
       },
       "M10,10h10v10c0,10-10,10-10,0V10z"},
      {"later moves take a blank, also after a close",
       [](SVGWriter& w) {
         w.MoveTo(1, 2);
         w.LineTo(5, 7);
         w.MoveTo(3, 4);
         w.ClosePath();
         w.MoveTo(-5, -6);
       },
       "M1,2l4,5 M3,4z M-5-6"},
      {"zero-length line ties to relative",
       [](SVGWriter& w) {
         w.MoveTo(0, 0);
         w.LineTo(7, 7);
         // The relative l0,0 and the absolute L7,7 are equally long, and a tie goes to the
         // relative form.
         w.LineTo(7, 7);
       },
       "M0,0l7,7l0,0"},
      {"absolute when strictly shorter",
       [](SVGWriter& w) {
         w.MoveTo(1000, 1000);
         w.LineTo(1, 1);
       },
       "M1000,1000L1,1"},
      {"smooth cubic",
       [](SVGWriter& w) {
         w.MoveTo(0, 0);
         w.CurveTo(10, 0, 20, 10, 20, 20);
         // The first control point (20,30) mirrors (20,10) about the current point (20,20), so it
         // can be left out and the shorter s form is used.
         w.CurveTo(20, 30, 30, 40, 40, 40);
       },
       "M0,0c10,0,20,10,20,20s10,20,20,20"},
      {"no smooth form after a quadratic, a line or a close",
       [](SVGWriter& w) {
         w.MoveTo(0, 0);
         w.CurveToQuad(10, 0, 20, 10);
         // The point (30,20) does mirror the quadratic's control point (10,0) about (20,10), yet s
         // is not allowed here, because SVG reflects only the control point of a preceding cubic.
         w.CurveTo(30, 20, 40, 20, 50, 20);
         w.LineTo(60, 20);
         w.CurveTo(70, 20, 80, 30, 90, 30);
       },
       "M0,0q10,0,20,10c10,10,20,10,30,10h10c10,0,20,10,30,10"},
      {"snapping is absolute and exact",
       [](SVGWriter& w) {
         w.MoveTo(1.5f, 2.5f);
         w.LineTo(5, 2.5f);
         w.CurveTo(5, 5, 3, 5, 1.5004f, 2.5004f);
       },
       "M1.5,2.5H5C5,5,3,5,1.5,2.5"},
      {"vertical and horizontal forms",
       [](SVGWriter& w) {
         w.MoveTo(100, 100);
         w.LineTo(100, 5);
         w.LineTo(3, 5);
       },
       "M100,100V5H3"},
      {"commas dropped before minus signs only",
       [](SVGWriter& w) {
         w.MoveTo(-1, -2);
         // Relative to (-1,-2) the points are (-2,6), (6,-4) and (-6,-6). Both forms take 13
         // characters, so the relative one wins.
         w.CurveTo(-3, 4, 5, -6, -7, -8);
       },
       "M-1-2c-2,6,6-4-6-6"},
  };
  for (const auto& c : cases) {
    SVGWriter& w = NewWriter();
    w.BeginPath(nullptr);
    c.draw(w);
    w.EndPath(true);
    EXPECT_EQ(Take(), std::string("<path d=\"") + c.data + "\"/>\r\n") << c.what;
  }
}

TEST_F(WriterTest, PathElementWithChildrenAndAlone) {
  SVGWriter& w = NewWriter();
  SVGElementAttributes a;
  a.id = "p";
  w.BeginPath(&a);
  w.MoveTo(1, 1);
  // A child element ends the path's start tag, so EndPath must then write a separate closing tag
  // instead of the short "/>".
  w.BeginElement(XPString("title"), nullptr, true, false);
  w.EndElement(true);
  w.EndPath(true);
  EXPECT_EQ(Take(), "<path id=\"p\" d=\"M1,1\">\r\n\t<title>\r\n\t</title>\r\n</path>\r\n");
  EXPECT_EQ(w.Depth(), 0);
  // Outside a path a move writes nothing and only moves the point.
  w.MoveTo(4, 5);
  float p[2];
  w.GetCurrentPoint(p);
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(p[0], 4);
  EXPECT_EQ(p[1], 5);
  // The close tag form stays at its depth.
  w.BeginPath(nullptr);
  w.EndPath(false);
  w.ClosePathTag();
  EXPECT_EQ(Take(), "<path d=\"\">\r\n</path>\r\n");
  EXPECT_EQ(w.Depth(), 1);
  XPString shorter;
  // The first number is the absolute value and the second the reference: r1 beats A1000. For 5 and
  // 4 both texts have two characters, and the absolute one is kept, unlike in path segments.
  w.FormatShorter(1000, 999, "A%s", "r%s", &shorter);
  EXPECT_EQ(shorter, "r1");
  w.FormatShorter(5, 4, "A%s", "r%s", &shorter);
  EXPECT_EQ(shorter, "A5");  // ties go absolute here
}

TEST_F(WriterTest, LongPathDataWrapsBetweenSegments) {
  SVGWriter& w = NewWriter();
  w.BeginPath(nullptr);
  w.MoveTo(0, 0);
  // Fractions such as .125 and .5 keep the segments long enough to force several breaks.
  for (int i = 0; i < 100; ++i) w.LineTo(float(i * 7 % 13) + 0.125f, float(i % 5) + 100.5f);
  w.EndPath(true);
  const std::string doc = Take();
  size_t lines = 0;
  for (size_t at = doc.find("\r\n"); at != std::string::npos; at = doc.find("\r\n", at + 2)) {
    ++lines;
    // A continuation starts one level deeper, with a segment letter.
    if (at + 2 < doc.size()) {
      EXPECT_EQ(doc[at + 2], '\t');
      EXPECT_TRUE(isalpha(static_cast<unsigned char>(doc[at + 3]))) << doc.substr(at, 8);
    }
  }
  EXPECT_GT(lines, 3u);
  // The length measured leaves out the line end but includes the tab that starts a continuation.
  for (size_t start = 0, end; (end = doc.find("\r\n", start)) != std::string::npos; start = end + 2)
    EXPECT_LE(end - start, 129u);
}
