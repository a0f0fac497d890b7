// The basic shapes, use and the reference element.
#include "writer_test_support.h"

TEST_F(WriterTest, ShapeTexts) {
  SVGWriter& w = NewWriter();
  // Zero coordinates and zero radii are left out of the tag.
  w.Rect(0, 0, 10, 5, 0, 0, nullptr, true);
  w.Rect(0, 3, 10, 5, 2, 0, nullptr, true);
  // A single non-zero radius is written as rx even when it was given as ry; with both non-zero, as
  // in the next call, each gets its own attribute.
  w.Rect(1, 0, 10, 5, 0, 4, nullptr, true);
  w.Rect(0, 0, 10, 5, -1, 5, nullptr, true);
  w.Line(1, 2, 3, 4, nullptr, true);
  w.Ellipse(5, 6, 7, 8, nullptr, true);
  // A last argument of false leaves the element open, so CloseCircle must supply the end tag.
  w.Circle(5, 6, 2.5f, nullptr, false);
  w.CloseCircle();
  EXPECT_EQ(Take(),
            "<rect width=\"10\" height=\"5\"/>\r\n"
            "<rect y=\"3\" width=\"10\" height=\"5\" rx=\"2\"/>\r\n"
            "<rect x=\"1\" width=\"10\" height=\"5\" rx=\"4\"/>\r\n"
            "<rect width=\"10\" height=\"5\" rx=\"-1\" ry=\"5\"/>\r\n"
            "<line x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\"/>\r\n"
            "<ellipse cx=\"5\" cy=\"6\" rx=\"7\" ry=\"8\"/>\r\n"
            "<circle cx=\"5\" cy=\"6\" r=\"2.5\">\r\n"
            "</circle>\r\n");
  float p[2];
  w.GetCurrentPoint(p);
  EXPECT_EQ(p[0], 5);  // the centre
  // An open rectangle's end tag at its own indentation.
  w.SetDepth(1);
  w.Rect(0, 0, 1, 1, 0, 0, nullptr, false);
  w.CloseRect();
  // Take returns only what was written since the previous Take, so the earlier shapes don't show
  // up here.
  EXPECT_EQ(Take(), "\t<rect width=\"1\" height=\"1\">\r\n\t</rect>\r\n");
}

TEST_F(WriterTest, PolygonsUseAndReferences) {
  SVGWriter& w = NewWriter();
  const float pts[] = {1, 2, -3, 4, 5, -6};
  // Two points are too few and a null array is no input: both calls return 7 and write nothing.
  EXPECT_EQ(w.Polyline(pts, 2, nullptr, true), 7);
  EXPECT_EQ(w.Polygon(nullptr, 3, nullptr, true, true), 7);
  EXPECT_EQ(Take(), "");
  w.SetDepth(2);
  EXPECT_EQ(w.Polygon(pts, 3, nullptr, true, true), 0);
  // At depth 2 the two tabs appear twice, before the tag and inside points after the last pair.
  EXPECT_EQ(Take(), "\t\t<polygon points=\"1,2 -3,4 5,-6 \t\t\"/>\r\n");
  w.SetDepth(0);
  w.Polyline(pts, 3, nullptr, false);
  w.ClosePolyline();
  EXPECT_EQ(Take(), "<polyline points=\"1,2 -3,4 5,-6 \">\r\n</polyline>\r\n");

  EXPECT_EQ(w.Use(XPString(""), 0, 0, 0, 0, nullptr), 7);
  // One non-zero size is enough for both to be written, hence height="0" beside width 10; the zero
  // y is dropped. With both sizes zero, as in the call for the hostile identifier, neither
  // appears.
  EXPECT_EQ(w.Use(XPString("g1"), 3, 0, 10, 0, nullptr), 0);
  EXPECT_EQ(Take(), "<use xlink:href=\"#g1\"  width=\"10\" height=\"0\" x=\"3\"/>\r\n");
  // A hostile identifier stays inside its attribute.
  w.Use(XPString("a\"b<&'"), 0, 0, 0, 0, nullptr);
  EXPECT_EQ(Take(), "<use xlink:href=\"#a&quot;b&lt;&amp;&apos;\" />\r\n");
  w.WriteRefElement("tref", XPString("t&1"));
  EXPECT_EQ(Take(), "<tref  xlink:href=\"#t&amp;1\" />\r\n");
  // CloseElement writes just the end of a tag, "/>" for true and " >" for false, even with no
  // element begun before it.
  w.CloseElement(true);
  w.CloseElement(false);
  EXPECT_EQ(Take(), "/>\r\n >\r\n");
}
