// The common attribute block of the model's element record, path style text
// against a parent, the path-style setters, gradients and solid colours.
#include "writer_test_support.h"

#include <functional>

namespace {

// Attribute block text of one record on a fresh utf-8 (or iso-8859-1) writer.
struct AttributeCase {
  const char* label;
  // Changes a default-constructed record, so a row names just the fields it is about.
  std::function<void(SVGElementAttributes&)> fill;
  std::string expected;
  int32_t encoding = 2;
  // Asks for x and y from the writer's current point, which the test sets to (0, 5).
  bool withPosition = false;
};

// Every row gets a fresh writer, so no pending transform or extra attribute carries over from the
// row before. The current point's x is 0 and is left out, which is why the position row expects y
// alone.
TEST_F(WriterTest, ElementAttributePiecesInOrder) {
  // Static, so the captureless lambdas can name it and the pointer stored in the record stays
  // valid. Three bytes make exactly one Base64 group, "aGkh", without padding.
  static const unsigned char kBytes[] = {'h', 'i', '!'};
  const std::vector<AttributeCase> cases = {
      {"defaults", [](SVGElementAttributes&) {}, ""},
      {"id escaped", [](SVGElementAttributes& a) { a.id = "a<'&"; }, " id=\"a&lt;&apos;&amp;\""},
      {"position y only", [](SVGElementAttributes&) {}, " y=\"5\"", 2, true},
      {"href ends with a blank", [](SVGElementAttributes& a) { a.href = "b.svg#x\""; },
       " xlink:href=\"b.svg#x&quot;\" "},
      {"data wins over href",
       [](SVGElementAttributes& a) {
         // With both set, the embedded data is written and the link is dropped. The blank that
         // follows a plain href is absent after data.
         a.href = "b.svg";
         a.data = kBytes;
         a.data_length = 3;
         a.data_type = "text/plain";
       },
       " xlink:href=\"data:text/plain;base64,aGkh\""},
      {"data without type",
       [](SVGElementAttributes& a) {
         // Without a media type the reference still keeps its semicolon: "data:;base64,".
         a.data = kBytes;
         a.data_length = 3;
       },
       " xlink:href=\"data:;base64,aGkh\""},
      {"negative data length writes no reference",
       [](SVGElementAttributes& a) {
         a.data = kBytes;
         a.data_length = -3;
       },
       ""},
      {"scripts keep apostrophes",
       [](SVGElementAttributes& a) {
         // The index selects the event name: 0 is onfocusin and 21 is onscroll. Double quotes are
         // escaped because they delimit the value; apostrophes stay, unlike in an id, where they
         // become &apos;.
         a.event_scripts[0] = "f('x\")";
         a.event_scripts[21] = "g()";
       },
       " onfocusin=\"f('x&quot;)\" onscroll=\"g()\""},
      {"entity reference unchanged",
       [](SVGElementAttributes& a) {
         // A value that is one whole entity reference passes through, so it can refer to an entity
         // such as the ns_flows one the writer declares in its document type.
         a.extra_attributes = {{"flow", "&ns_flows;"}};
       },
       " flow=\"&ns_flows;\""},
      {"ampersand escaped",
       [](SVGElementAttributes& a) {
         a.extra_attributes = {{"k", "a&b"}};
       },
       " k=\"a&amp;b\""},
      {"markup between & and ; escaped",
       [](SVGElementAttributes& a) {
         // Beginning with & and ending with ; is not enough to count as a reference: what stands
         // between must be a name. Otherwise the inner quote would end the value and onload would
         // become an attribute of its own.
         a.extra_attributes = {{"k", "&\" onload=\"x\";"}};
       },
       " k=\"&amp;&quot; onload=&quot;x&quot;;\""},
      {"name made an XML name",
       [](SVGElementAttributes& a) {
         // A character not allowed in a name becomes _xHHHH_ with its hexadecimal code, so the
         // blank gives _x0020_ and the quote _x0022_.
         a.extra_attributes = {{"a b\"", "1"}};
       },
       " a_x0020_b_x0022_=\"1\""},
      {"UTF-8 name kept",
       [](SVGElementAttributes& a) {
         a.extra_attributes = {{"gr\xC3\xBC\xC3\x9F", "1"}};
       },
       " gr\xC3\xBC\xC3\x9F=\"1\""},
      {"UTF-8 non-name made ASCII",
       [](SVGElementAttributes& a) {
         // The blank makes this no valid name, and then the UTF-8 bytes are replaced one by one:
         // C3 BC gives _x00C3__x00BC_, not a single code for the letter.
         a.extra_attributes = {{"\xC3\xBC b", "1"}};
       },
       " _x00C3__x00BC__x0020_b=\"1\""},
      {"iso-8859-1 non-ASCII name made a name",
       [](SVGElementAttributes& a) {
         // Here each byte counts as one iso-8859-1 character. C3 is a letter and stays, while BC
         // is a fraction sign, which no XML name may hold, so it is replaced.
         a.extra_attributes = {{"\xC3\xBC", "1"}};
       },
       " \xC3_x00BC_=\"1\"", 1},
      {"empty name: no attribute; NUL made a name",
       [](SVGElementAttributes& a) {
         // The explicit length of 1 is needed, since a string built from "\0" alone would be empty
         // and test the wrong case. The empty name is skipped without stopping the attributes
         // after it.
         a.extra_attributes = {{"", "1"}, {std::string("\0", 1), "2"}, {"k", "3"}};
       },
       " _x0000_=\"2\" k=\"3\""},
      {"iso-8859-1 value",
       [](SVGElementAttributes& a) {
         // Values, unlike names, are decoded from UTF-8 first: the two bytes C3 A9 become the one
         // character reference &#xE9;.
         a.extra_attributes = {{"k", "\xC3\xA9<"}};
       },
       " k=\"&#xE9;&lt;\"", 1},
      {"pause all, timeline",
       [](SVGElementAttributes& a) {
         // For pause, 0 means all and 1 means none; a default record writes neither attribute, as
         // the first row shows.
         a.pause = 0;
         a.timeline = 0;
       },
       " a:pause=\"all\" a:timeline=\"independent\""},
      {"pause none", [](SVGElementAttributes& a) { a.pause = 1; }, " a:pause=\"none\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SVGWriter& w = NewWriter(c.encoding);
    w.SetCurrentPoint(0, 5);
    SVGElementAttributes a;
    c.fill(a);
    XPString out;
    // The last argument says whether the element takes the pending transform; none is pending
    // here.
    w.AppendElementAttributes(&out, &a, c.withPosition, true);
    EXPECT_EQ(std::string(out.CStr()), c.expected);
  }
}

// Every piece at once, in the fixed order, then the writer's two pieces.
TEST_F(WriterTest, ElementAttributesAllPiecesAndPendingTransformOnce) {
  // The current point's y is 0, so only x appears. The href piece ends with a blank of its own,
  // hence the two blanks before onclick.
  SVGWriter& w = NewWriter();
  w.SetCurrentPoint(2.5f, 0);
  w.Translate(1, 2);
  // The extra attribute is ready-made markup: it is added after a blank and its quotes are not
  // escaped.
  w.SetExtraAttribute(XPString("fill=\"url(#g)\""));
  SVGElementAttributes a;
  a.id = "e";
  a.href = "x.png";
  a.event_scripts[7] = "go()";
  a.extra_attributes = {{"width", "4"}, {"height", "3"}};
  a.pause = 0;
  // Timeline 5 gives "independent" just as 0 does in the table above.
  a.timeline = 5;
  XPString out;
  w.AppendElementAttributes(&out, &a, true, true);
  EXPECT_STREQ(out.CStr(),
               " id=\"e\" x=\"2.5\" xlink:href=\"x.png\"  onclick=\"go()\" width=\"4\" height=\"3\""
               " a:pause=\"all\" a:timeline=\"independent\" fill=\"url(#g)\""
               " transform=\"matrix(1 0 0 1 1 2)\"");
  out.Clear();
  // A null record is allowed and still yields the writer's own pieces. The transform was used up
  // by the call before, whereas the extra attribute stays in force.
  w.AppendElementAttributes(&out, nullptr, false, true);
  EXPECT_STREQ(out.CStr(), " fill=\"url(#g)\"");
  // An element that takes no pending transform leaves it for the next.
  w.Translate(3, 0);
  out.Clear();
  // Both calls append to the same text, so the extra attribute shows twice and the transform once,
  // from the second call.
  w.AppendElementAttributes(&out, nullptr, false, false);
  w.AppendElementAttributes(&out, nullptr, false, true);
  EXPECT_STREQ(out.CStr(), " fill=\"url(#g)\" fill=\"url(#g)\" transform=\"matrix(1 0 0 1 3 0)\"");
  // Written through an element: the id follows the name after two blanks.
  Take();
  // The position is not requested here, so the current point of 2.5 leaves no x.
  w.WriteElement(XPString("use"), &a, true, false);
  EXPECT_EQ(Take(),
            "<use  id=\"e\" xlink:href=\"x.png\"  onclick=\"go()\" width=\"4\" height=\"3\" a:pause=\"all\""
            " a:timeline=\"independent\" fill=\"url(#g)\"/>\r\n");
}

// 60 bytes make 20 groups of four characters, 80 in all, so exactly one line break is needed.
TEST_F(WriterTest, EncodeBase64DataBreaksLinesAt76) {
  SVGWriter& w = NewWriter();
  std::string bytes(60, 'a');  // 80 characters of Base64
  XPString out("kept");
  // With no data the text is left as it was; with data, the next call replaces it, so "kept" is
  // gone from the result.
  EXPECT_EQ(w.EncodeBase64Data(&out, bytes.data(), 0), kSVGNoError);
  EXPECT_STREQ(out.CStr(), "kept");
  EXPECT_EQ(w.EncodeBase64Data(&out, bytes.data(), int32_t(bytes.size())), kSVGNoError);
  std::string text = out.CStr();
  ASSERT_EQ(text.rfind(";base64,", 0), 0u);
  // Strips the eight characters of ";base64," so that positions count from the first Base64
  // character.
  text = text.substr(8);
  // 80 characters plus one break make 81. The break is at index 76, a multiple of four, so it
  // falls between groups and a whole "YWFh" follows it.
  ASSERT_EQ(text.size(), 81u);
  EXPECT_EQ(text[76], '\n');
  EXPECT_EQ(text.substr(0, 4), "YWFh");
  EXPECT_EQ(text.substr(77), "YWFh");
}

// ---- path style text ------------------------------------------------------------------

svgColor Gradient(const std::string& name, float offset = 0.25f) {
  // Every call builds a new paint server, so two calls with the same arguments give equal but
  // separate objects. The tests of paints written once depend on that.
  svgColor c;
  c.kind = svgColor::kGradient;
  auto* g = new svgLinearGradient(name, 0, SVGMatrix(), 0, 0, 1, 1, 0);
  g->stops.push_back(std::make_unique<svgGradientStop>(offset, svgColor(1.0f, 0.0f, 0.0f), 1.0f));
  c.SetPaint(g);
  return c;
}

struct StyleCase {
  const char* label;
  // Applied to a default style. Since the parent is a default style too, any text produced comes
  // from this change.
  std::function<void(svgPathStyle&)> change;
  std::string expected;
};

// One row per declaration: the style differs from its parent in that field only.
TEST_F(WriterTest, PathStyleDeclarationPerField) {
  // Stroke on with the default colour is enough to write the paint: black appears although the
  // parent holds the same colour.
  auto stroked = [](svgPathStyle& s) { s.stroke_on = true; };
  const std::vector<StyleCase> cases = {
      {"visibility", [](svgPathStyle& s) { s.visible = false; }, "visibility:hidden;"},
      {"display", [](svgPathStyle& s) { s.display = 8; }, "display:table-row-group;"},
      {"display other", [](svgPathStyle& s) { s.display = 99; }, "display:none;"},
      {"overflow", [](svgPathStyle& s) { s.overflow = 3; }, "overflow:auto;"},
      {"overflow 5 unwritten", [](svgPathStyle& s) { s.overflow = 5; }, ""},
      {"shape-rendering", [](svgPathStyle& s) { s.shape_rendering = 5; }, "shape-rendering:crispEdges;"},
      {"shape-rendering 2 unwritten", [](svgPathStyle& s) { s.shape_rendering = 2; }, ""},
      {"image-rendering", [](svgPathStyle& s) { s.image_rendering = 2; }, "image-rendering:optimizeQuality;"},
      {"color-rendering", [](svgPathStyle& s) { s.color_rendering = 6; }, "color-rendering:inherit;"},
      {"opacity", [](svgPathStyle& s) { s.opacity = 0.5f; }, "opacity:0.5;"},
      {"clip-path", [](svgPathStyle& s) { s.clip_path = "c1"; }, "clip-path:url(#c1);"},
      {"clip-path none", [](svgPathStyle& s) { s.clip_path = "none"; }, "clip-path:url(none);"},
      {"mask", [](svgPathStyle& s) { s.mask = "inherit"; }, "mask:url(inherit);"},
      {"fill-rule", [](svgPathStyle& s) { s.fill_rule = 0; }, "fill-rule:evenodd;"},
      {"clip-rule", [](svgPathStyle& s) { s.clip_rule = 0; }, "clip-rule:evenodd;"},
      {"fill none", [](svgPathStyle& s) { s.fill_on = false; }, "fill:none;"},
      {"fill colour", [](svgPathStyle& s) { s.fill.color = svgColor(1.0f, 0.5f, 0.0f); }, "fill:#FF8000;"},
      {"fill by name",
       [](svgPathStyle& s) {
         // A colour by name needs no paint server; the name is wrapped as a reference, "url(#p1)",
         // and no element is written for it.
         s.fill.color.kind = svgColor::kByName;
         s.fill.color.name = "p1";
       },
       "fill:url(#p1);"},
      {"fill skipped",
       [](svgPathStyle& s) {
         // Flag 1 holds back the fill paint even though the colour differs from the parent's. In
         // the row above it, 0.5 becomes 80 in hexadecimal: 0.5 * 255 = 127.5, rounded up to 128.
         s.fill.color = svgColor(1.0f, 0.5f, 0.0f);
         s.paint_flags = 1;
       },
       ""},
      {"fill-opacity", [](svgPathStyle& s) { s.fill.opacity = 0.25f; }, "fill-opacity:0.25;"},
      {"filter", [](svgPathStyle& s) { s.filter = "f"; }, "filter:url(#f);"},
      {"stroke paint", stroked, "stroke:#000000;"},
      {"stroke skipped",
       [](svgPathStyle& s) {
         // Flag 2 holds back the stroke paint alone; width, caps, joins and dashes are still
         // written. The stroke rows below set it so that their expected text holds just the
         // property under test.
         s.stroke_on = true;
         s.paint_flags = 2;
       },
       ""},
      {"stroke-width",
       [](svgPathStyle& s) {
         s.stroke_on = true;
         s.paint_flags = 2;
         s.stroke.width = 2.5f;
       },
       "stroke-width:2.5;"},
      {"stroke-linecap",
       [](svgPathStyle& s) {
         s.stroke_on = true;
         s.paint_flags = 2;
         s.stroke.line_cap = 2;
       },
       "stroke-linecap:square;"},
      {"stroke-linecap 3 unwritten",
       [](svgPathStyle& s) {
         s.stroke_on = true;
         s.paint_flags = 2;
         // A value outside the known caps is left out rather than replaced by a default, unlike
         // display, where 99 is written as "none".
         s.stroke.line_cap = 3;
       },
       ""},
      {"stroke-linejoin",
       [](svgPathStyle& s) {
         s.stroke_on = true;
         s.paint_flags = 2;
         s.stroke.line_join = 1;
       },
       "stroke-linejoin:round;"},
      {"stroke-miterlimit",
       [](svgPathStyle& s) {
         s.stroke_on = true;
         s.paint_flags = 2;
         s.stroke.miter_limit = 10;
       },
       "stroke-miterlimit:10;"},
      {"stroke-opacity",
       [](svgPathStyle& s) {
         s.stroke_on = true;
         s.paint_flags = 2;
         s.stroke.opacity = 0.75f;
       },
       "stroke-opacity:0.75;"},
      {"stroke-dasharray",
       [](svgPathStyle& s) {
         s.stroke_on = true;
         s.paint_flags = 2;
         // The count says how many of the values are used. The offset follows as a property of its
         // own.
         s.stroke.dash.count = 2;
         s.stroke.dash.values[0] = 3;
         s.stroke.dash.values[1] = 1.5f;
         s.stroke.dash.offset = 1;
       },
       "stroke-dasharray:3,1.5;stroke-dashoffset:1;"},
      {"dash offset alone",
       [](svgPathStyle& s) {
         s.stroke_on = true;
         s.paint_flags = 2;
         // An offset without dashes has nothing to act on, so with a count of 0 nothing is
         // written.
         s.stroke.dash.offset = 1;
       },
       ""},
      {"dash count past six",
       [](svgPathStyle& s) {
         s.stroke_on = true;
         s.paint_flags = 2;
         // The count is limited to six, the number of values written, so 40 does not read past the
         // array.
         s.stroke.dash.count = 40;
         for (float& v : s.stroke.dash.values) v = 1;
       },
       "stroke-dasharray:1,1,1,1,1,1;"},
      {"knockout", [](svgPathStyle& s) { s.knockout = true; }, "tollan-knockout:true;"},
      {"blending", [](svgPathStyle& s) { s.blend_mode = 16; }, "tollan-blending-mode:compatibleOverprint;"},
      {"blending 17 unwritten", [](svgPathStyle& s) { s.blend_mode = 17; }, ""},
      {"fill share", [](svgPathStyle& s) { s.fill_opacity_share = 1; }, "tollan-fill-opacity-share:1;"},
      {"stroke share", [](svgPathStyle& s) { s.stroke_opacity_share = 1; }, "tollan-stroke-opacity-share:1;"},
      {"share", [](svgPathStyle& s) { s.opacity_share = 1; }, "tollan-opacity-share:1;"},
      {"isolated", [](svgPathStyle& s) { s.new_background = true; }, "enable-background:new    ;"},
  };
  // One writer serves all the rows, because both calls below get their style as an argument. The
  // empty Take at the end shows that making style text writes nothing to the document here; only a
  // gradient paint does.
  SVGWriter& w = NewWriter();
  const svgPathStyle parent;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    svgPathStyle style;
    c.change(style);
    // The old content must disappear, even in rows that expect an empty result.
    XPString out("old");
    w.PreparePathStyleStringTwoPath(parent, style, &out);
    EXPECT_EQ(std::string(out.CStr()), c.expected);
    out = "old";
    // The form without a parent compares with a default style, so it must give the same text as
    // the call above.
    w.PreparePathStyleString(style, &out);
    EXPECT_EQ(std::string(out.CStr()), c.expected);
  }
  EXPECT_EQ(Take(), "");
}

// Shows what equality with the parent does: clip-path is left out, but opacity and
// enable-background are repeated. The background has blanks in place of numbers, as a path style
// carries no view box.
TEST_F(WriterTest, PathStyleAgainstParentAndSavedState) {
  SVGWriter& w = NewWriter();
  svgPathStyle parent, style;
  parent.opacity = style.opacity = 0.5f;
  parent.clip_path = style.clip_path = "c";
  parent.new_background = style.new_background = true;
  XPString out;
  w.PreparePathStyleStringTwoPath(parent, style, &out);
  EXPECT_STREQ(out.CStr(), "opacity:0.5;enable-background:new    ;");
  // Suppressed: the text keeps what it held.
  style.no_style = true;
  // Without suppression this would add visibility:hidden, so the unchanged text shows that
  // no_style returned before the text was replaced.
  style.visible = false;
  w.PreparePathStyleStringTwoPath(parent, style, &out);
  EXPECT_STREQ(out.CStr(), "opacity:0.5;enable-background:new    ;");
  // Extensions off: no extension property at all.
  style = svgPathStyle();
  style.knockout = true;
  style.blend_mode = 3;
  style.opacity_share = 1;
  // The text becomes empty here, so switching extensions off still replaces the old content, in
  // contrast to no_style.
  w.SetExtensionsEnabled(0);
  w.PreparePathStyleString(style, &out);
  EXPECT_STREQ(out.CStr(), "");
  w.SetExtensionsEnabled(2);
  // The single form compares with the innermost saved state.
  svgPathStyle current;
  current.fill_on = false;
  w.SetPathStyle(current);
  w.PreparePathStyleStringSingle(&out);
  EXPECT_STREQ(out.CStr(), "fill:none;");
  // Save makes the current style the state to compare with, so the difference, and with it the
  // text, vanishes.
  w.Save();
  w.PreparePathStyleStringSingle(&out);
  EXPECT_STREQ(out.CStr(), "");
  w.Restore();
  svgPathStyle back;
  w.GetPathStyle(&back);
  EXPECT_EQ(back, current);
}

// A gradient fill writes the gradient once, then refers to its id.
TEST_F(WriterTest, GradientPaintInStyleText) {
  // Making style text has a side effect here: the gradient element goes to the document before the
  // text that refers to it can be used.
  SVGWriter& w = NewWriter();
  svgPathStyle style;
  style.fill.color = Gradient("g1");
  XPString out;
  w.PreparePathStyleString(style, &out);
  EXPECT_STREQ(out.CStr(), "fill:url(#g1);");
  EXPECT_EQ(Take(),
            "<linearGradient id=\"g1\">\r\n\t<stop  offset=\"0.25\" style=\"stop-color:#FF0000\"/>\r\n"
            "</linearGradient>\r\n");
  style.stroke_on = true;
  // An equal gradient in a separate object is recognised by its content, so the stroke reuses the
  // id and nothing more is written.
  style.stroke.color = Gradient("g1");
  w.PreparePathStyleString(style, &out);
  EXPECT_STREQ(out.CStr(), "fill:url(#g1);stroke:url(#g1);");
  EXPECT_EQ(Take(), "");
}

TEST_F(WriterTest, PathStyleSettersAnswerSevenOutOfRange) {
  SVGWriter& w = NewWriter();
  EXPECT_EQ(w.SetBlendingMode(16), kSVGNoError);
  EXPECT_EQ(w.SetBlendingMode(17), kSVGOutOfRange);
  // The largest unsigned value is what a caller's -1 turns into; the range check refuses it like
  // 17.
  EXPECT_EQ(w.SetBlendingMode(0xFFFFFFFFu), kSVGOutOfRange);
  // A refused value leaves the earlier one in place.
  EXPECT_EQ(w.GetBlendingMode(), 16);
  using Setter = int32_t (SVGWriter::*)(uint32_t);
  using Getter = int32_t (SVGWriter::*)() const;
  // Pairs of member pointers let one loop check three properties with the same rule: 0 and 1 are
  // accepted, and 2 is refused without changing the stored 1.
  const std::pair<Setter, Getter> shares[] = {{&SVGWriter::SetFillOpacityShare, &SVGWriter::GetFillOpacityShare},
                                              {&SVGWriter::SetStrokeOpacityShare, &SVGWriter::GetStrokeOpacityShare},
                                              {&SVGWriter::SetOpacityShare, &SVGWriter::GetOpacityShare}};
  for (auto [set, get] : shares) {
    EXPECT_EQ((w.*set)(1), kSVGNoError);
    EXPECT_EQ((w.*set)(2), kSVGOutOfRange);
    EXPECT_EQ((w.*get)(), 1);
    EXPECT_EQ((w.*set)(0), kSVGNoError);
    EXPECT_EQ((w.*get)(), 0);
  }
  w.SetIsolated(true);
  w.SetKnockout(true);
  EXPECT_EQ(w.GetIsolated(), 1);
  EXPECT_EQ(w.GetKnockout(), 1);
  svgPathStyle s;
  // The single setters and the path style work on the same state: SetIsolated shows up as
  // new_background, and the blend mode is still the 16 accepted above.
  w.GetPathStyle(&s);
  EXPECT_TRUE(s.new_background && s.knockout);
  EXPECT_EQ(s.blend_mode, 16);
}

// ---- gradients and solid colours -------------------------------------------------------

svgColor Linear(svgLinearGradient* g) {
  // Both steps are needed: a colour marked as a gradient but without a paint server is refused by
  // WriteGradient, as a later test shows.
  svgColor c;
  c.kind = svgColor::kGradient;
  c.SetPaint(g);
  return c;
}

TEST_F(WriterTest, GradientElements) {
  struct Case {
    const char* label;
    // A function rather than a colour, so a row builds its paint only when it runs.
    std::function<svgColor()> make;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"linear: id only", [] { return Linear(new svgLinearGradient("a", 0, SVGMatrix(), 0, 0, 1, 1, 0)); },
       "<linearGradient id=\"a\">\r\n</linearGradient>\r\n"},
      {"linear: every attribute",
       [] {
         // Units 1 gives userSpaceOnUse; 0 writes nothing and 2 gives objectBoundingBox. The
         // coordinates 0 0 1 0 are written in full, zeros included, while the rows with 0 0 1 1
         // show none.
         auto* g = new svgLinearGradient("b", 1, SVGMatrix{2, 0, 0, 2, 0, 0}, 0, 0, 1, 0, 1);
         g->stops.push_back(std::make_unique<svgGradientStop>("s1", 0.0f, svgColor(0.0f, 0.0f, 1.0f), 0.5f));
         // Numbers this small are written with an exponent of three digits. A stop without an id
         // leaves two blanks after its name.
         g->stops.push_back(std::make_unique<svgGradientStop>(0.0001f, svgColor(1.0f, 1.0f, 1.0f), 0.0002f));
         // Midpoint stops are a separate list, written after the ordinary stops. An opacity of 1
         // is left out.
         g->midpoint_stops.push_back(std::make_unique<svgGradientStop>(0.5f, svgColor(), 1.0f));
         return Linear(g);
       },
       "<linearGradient id=\"b\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\""
       " gradientTransform=\"matrix(2 0 0 2 0 0)\" spreadMethod=\"reflect\">\r\n"
       "\t<stop id=\"s1\" offset=\"0\" style=\"stop-color:#0000FF;stop-opacity:0.5\"/>\r\n"
       "\t<stop  offset=\"1.000000e-004\" style=\"stop-color:#FFFFFF;stop-opacity:2.000000e-004\"/>\r\n"
       "\t<a:midPointStop  offset=\"0.5\" style=\"stop-color:#000000\"/>\r\n"
       "</linearGradient>\r\n"},
      {"linear: repeat", [] { return Linear(new svgLinearGradient("c", 2, SVGMatrix(), 0, 0, 1, 1, 7)); },
       "<linearGradient id=\"c\" gradientUnits=\"objectBoundingBox\" spreadMethod=\"repeat\">\r\n"
       "</linearGradient>\r\n"},
      {"radial: focus at centre, transform before units",
       [] {
         svgColor c;
         c.kind = svgColor::kGradient;
         // The focus equals the centre, so fx and fy are left out. The radial form also writes
         // gradientTransform before gradientUnits, the reverse of the linear one.
         c.SetPaint(new svgRadialGradient("r", 1, SVGMatrix{1, 0, 0, 1, 5, 0}, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1));
         return c;
       },
       "<radialGradient id=\"r\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\" gradientTransform=\"matrix(1 0 0 1 5 0)\""
       " gradientUnits=\"userSpaceOnUse\">\r\n</radialGradient>\r\n"},
      {"radial: focus",
       [] {
         svgColor c;
         c.kind = svgColor::kGradient;
         // The focus (1, 4) differs from the centre (1, 2) in y only, yet both fx and fy are
         // written.
         c.SetPaint(new svgRadialGradient("q", 0, SVGMatrix(), 1, 2, 3, 1, 4, 0));
         return c;
       },
       "<radialGradient id=\"q\" cx=\"1\" cy=\"2\" r=\"3\" fx=\"1\" fy=\"4\">\r\n</radialGradient>\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SVGWriter& w = NewWriter();
    XPString id;
    EXPECT_EQ(w.WriteGradient(c.make(), &id), kSVGNoError);
    EXPECT_EQ(Take(), c.expected);
  }
}

// The writer remembers paints by their whole content, not by id or object, and the count grows
// even for a paint it refuses to write.
TEST_F(WriterTest, PaintsAreWrittenOnceAndRejectedOnesCount) {
  SVGWriter& w = NewWriter();
  XPString id;
  EXPECT_EQ(w.WriteGradient(Gradient("g"), &id), kSVGNoError);
  EXPECT_NE(Take(), "");
  // A marker value: the id must be filled in even when the gradient is already written and there
  // is no output.
  id = "x";
  EXPECT_EQ(w.WriteGradient(Gradient("g"), &id), kSVGNoError);
  EXPECT_STREQ(id.CStr(), "g");
  EXPECT_EQ(Take(), "");
  // A different stop makes a different paint.
  EXPECT_EQ(w.WriteGradient(Gradient("g", 0.5f), &id), kSVGNoError);
  EXPECT_NE(Take(), "");

  svgColor solid;
  solid.kind = svgColor::kSolid;
  auto* server = new svgSolidColor("sc", svgColor(0.0f, 1.0f, 0.0f), 1.0f);
  solid.SetPaint(server);
  // Not a gradient: 2, yet it counts as written.
  EXPECT_EQ(w.WriteGradient(solid, &id), kSVGNotAGradient);
  EXPECT_STREQ(id.CStr(), "sc");
  // The three are "g" with a stop at 0.25, "g" with a stop at 0.5, and the refused solid colour.
  // Because it is counted, the WriteSolidColor call below succeeds without writing anything.
  EXPECT_EQ(w.WrittenPaintCount(), 3u);
  EXPECT_EQ(w.WriteSolidColor(solid, &id), kSVGNoError);
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(w.WrittenPaintCount(), 3u);

  // The colour refers to this same object, so the new name makes it a paint the writer has not
  // seen, and the element is written at last.
  server->name = "sc2";
  EXPECT_EQ(w.WriteSolidColor(solid, &id), kSVGNoError);
  EXPECT_EQ(Take(), "<solidColor id=\"sc2\" solid-color=\"#00FF00\" solid-opacity=\"1\"/>\r\n");
  EXPECT_EQ(w.WriteSolidColor(Gradient("h"), &id), kSVGNotASolidColor);
  EXPECT_EQ(Take(), "");
  // A gradient with no paint server: 2, and the id is empty.
  svgColor empty;
  empty.kind = svgColor::kGradient;
  EXPECT_EQ(w.WriteGradient(empty, &id), kSVGNotAGradient);
  EXPECT_STREQ(id.CStr(), "");
}

// Gradient and stop ids are escaped in every encoding.
TEST_F(WriterTest, GradientIdsEscapedInEveryEncoding) {
  // The same gradient in two encodings: iso-8859-1 writes the accented letter as a character
  // reference, UTF-8 as its two bytes. The markup characters are escaped alike in both.
  const std::pair<int32_t, std::string> rows[] = {
      {1,
       "<linearGradient id=\"a&quot;&lt;&#xE9;\">\r\n\t<stop id=\"&amp;&apos;&gt;\" offset=\"0\""
       " style=\"stop-color:#000000\"/>\r\n</linearGradient>\r\n"},
      {2,
       "<linearGradient id=\"a&quot;&lt;\xC3\xA9\">\r\n\t<stop id=\"&amp;&apos;&gt;\" offset=\"0\""
       " style=\"stop-color:#000000\"/>\r\n</linearGradient>\r\n"},
  };
  for (const auto& [encoding, expected] : rows) {
    SCOPED_TRACE(encoding);
    SVGWriter& w = NewWriter(encoding);
    auto* g = new svgLinearGradient("a\"<\xC3\xA9", 0, SVGMatrix(), 0, 0, 1, 1, 0);
    g->stops.push_back(std::make_unique<svgGradientStop>("&'>", 0.0f, svgColor(), 1.0f));
    XPString id;
    w.WriteGradient(Linear(g), &id);
    EXPECT_EQ(Take(), expected);
    // The id handed back is the stored name.
    EXPECT_STREQ(id.CStr(), "a\"<\xC3\xA9");
  }
  // In UTF-16 the escaping has to happen as well, so the expected text is escaped first and then
  // converted as a whole.
  SVGWriter& w = NewWriter(3);
  svgColor solid;
  solid.kind = svgColor::kSolid;
  auto* server = new svgSolidColor("<", svgColor(), 1.0f);
  solid.SetPaint(server);
  XPString id;
  w.WriteSolidColor(solid, &id);
  EXPECT_EQ(Take(), Utf16LE("<solidColor id=\"&lt;\" solid-color=\"#000000\" solid-opacity=\"1\"/>\r\n"));
}

}  // namespace
