// Text areas and flows, images, clip paths, masks and the mask filters.
#include "writer_test_support.h"

#include <svgmodel/SVGCSSLiterals.h>

#include <cstring>

namespace {

template <class T>
void Put(void* block, size_t offset, T value) {
  std::memcpy(static_cast<char*>(block) + offset, &value, sizeof value);
}

// A region payload of the given kind holding the values (null: missing).
void* Region(int32_t kind, const std::vector<CSVGUnknownLiteral*>& values) {
  // Clears the block so that a slot without a payload reads as null. The loop below does not check
  // its bound, so more than four values would write past the block. The caller gets the block with
  // one reference to give up.
  void* block = GetKuxMemoryProcs()->Alloc(SVGPayload::kArrayHeader + 4 * sizeof(void*));
  std::memset(block, 0, SVGPayload::kArrayHeader + 4 * sizeof(void*));
  Put<int32_t>(block, 0, 1);
  Put<int32_t>(block, 4, 16);
  Put<int32_t>(block, 8, 4);
  Put<int32_t>(block, 12, kind);
  for (size_t i = 0; i < values.size(); ++i) {
    void* payload = values[i] ? values[i]->GetValue() : nullptr;
    // The literal keeps using its own payload, so the block takes a reference of its own; without
    // it the two would give up the same one.
    if (payload) SVGPayload::AddRef(payload);
    Put<void*>(block, 16 + i * sizeof(void*), payload);
  }
  return block;
}

}  // namespace

// The four values stand for x, y, width and height in that order, as the second case shows: tenPx,
// zero, width, autoWord gives x 10px and width 200px. The tag names the width before x, and the
// zero y and automatic height are left out.
TEST_F(WriterTest, TextAreaRegions) {
  CSVGLengthLiteral zero(0, 0), zeroPx(0, 3), tenPx(10, 3), width(200, 3);
  CSVGKeywordLiteral autoWord(2);
  struct Case {
    const char* what;
    int32_t kind;
    std::vector<CSVGUnknownLiteral*> values;
    const char* tag;
  } cases[] = {
      {"all defaults", 2, {&zero, &zeroPx, &autoWord, &autoWord}, "<textArea>"},
      {"width then x", 2, {&tenPx, &zero, &width, &autoWord}, "<textArea width=\"200.000000px\" x=\"10.000000px\">"},
      {"not a rectangle", 3, {&tenPx, &tenPx, &width, &width}, "<textArea>"},
      {"x and y missing", 2, {nullptr, nullptr, &autoWord, &autoWord}, "<textArea x=\"0.000000\" y=\"0.000000\">"},
  };
  for (const Case& c : cases) {
    SVGWriter& w = NewWriter();
    void* payload = Region(c.kind, c.values);
    {
      CSVGRegionLiteral region(payload);
      // Released only after the literal is built, which from here on must keep the block alive by
      // itself. The inner braces end the literal before the next case makes a new block.
      SVGPayload::Release(payload);
      w.BeginTextArea(nullptr, &region);
      w.EndTextArea();
    }
    EXPECT_EQ(Take(), std::string("\r\n\t") + c.tag + "\r\n\t</textArea>\r\n") << c.what;
    EXPECT_EQ(w.Depth(), 0);
  }
}

TEST_F(WriterTest, FlowsAreInTheirNamespaceAndNeverWrapped) {
  SVGWriter& w = NewWriter();
  w.BeginFlowDef(nullptr);
  w.BeginFlowMap(nullptr);
  w.EndFlowMap();
  w.EndFlowDef();
  w.BeginFlow(nullptr);
  w.BeginP(nullptr);
  w.BeginSpan(nullptr);
  // Longer than the 128 characters a line may hold, so a writer that wrapped here would put a line
  // break among the x's and change the text of the flow.
  const std::string text(300, 'x');
  w.TextOut(text.data(), int32_t(text.size()));
  w.EndSpan();
  w.EndP();
  w.EndFlow();
  EXPECT_EQ(w.MaxCharsPerLineNow(), 128);
  EXPECT_EQ(Take(),
            "<flowDef  xmlns=\"&ns_flows;\">\r\n\t<flowMap>\r\n\t</flowMap>\r\n</flowDef>\r\n"
            "<flow  xmlns=\"&ns_flows;\">\r\n\t<p><span>" +
                text + "</span></p>\r\n</flow>\r\n");
}

TEST_F(WriterTest, ImagesLinkTheirDataBeforeAnyHref) {
  SVGWriter& w = NewWriter();
  // The first three bytes, 89 50 4E, encode as iVBO, and the last, 47, as Rw==. With no data type
  // set, the link has nothing between "data:" and the semicolon.
  static const unsigned char png[] = {0x89, 'P', 'N', 'G'};
  SVGElementAttributes a;
  a.data = png;
  a.data_length = 4;
  a.href = "ignored.png";
  svgPathStyle s;
  s.opacity = 0.5f;
  w.SetPathStyle(s);
  w.Image(0, 0, 10, 20, &a);
  EXPECT_EQ(Take(),
            "<image style=\"opacity:0.5;\" width=\"10\" height=\"20\" xlink:href=\"data:;base64,iVBORw==\"/>\r\n");
  SVGElementAttributes link;
  link.href = "a&b.png";
  w.SetDepth(1);
  w.BeginImage(3, 4, 1, 1, &link);
  w.EndImage();
  EXPECT_EQ(Take(), "\t<image width=\"1\" height=\"1\" x=\"3\" y=\"4\" xlink:href=\"a&amp;b.png\" >\r\n\t</image>\r\n");
  // A large picture passes whole, past the format buffer.
  std::vector<unsigned char> big(20000, 7);
  SVGElementAttributes large;
  large.data = big.data();
  large.data_length = int32_t(big.size());
  large.data_type = "image/png";
  w.Image(0, 0, 1, 1, &large);
  const std::string doc = Take();
  // Base64 turns every 3 bytes into 4 characters: 20000 bytes make 6667 groups, or 26668
  // characters. A shorter document means the data was cut, and the tail check shows that the tag
  // was still closed.
  EXPECT_GT(doc.size(), 26000u);
  EXPECT_EQ(doc.substr(doc.size() - 5), "\"/>\r\n");
}

TEST_F(WriterTest, ClipPathsMasksAndTheirUnits) {
  SVGWriter& w = NewWriter();
  SVGElementAttributes a;
  a.id = "m";
  const std::vector<int32_t> percent{1}, bare{0}, percentThenBare{1, 0};
  w.BeginMask(2, 0, 0, 1, 1, nullptr, &a);
  w.EndMask();
  w.BeginMask(0, 0, 0, 100, 100, &percent, nullptr);
  w.EndMask();
  w.BeginMask(1, 10, 20, 30, 40, &bare, nullptr);
  w.EndMask();
  w.BeginClipPath(&a);
  w.EndClipPath();
  EXPECT_EQ(Take(),
            "<mask maskUnits=\"objectBoundingBox\" id=\"m\">\r\n</mask>\r\n"
            "<mask>\r\n</mask>\r\n"
            "<mask maskUnits=\"userSpaceOnUse\" x=\"10\" y=\"20\" width=\"30\" height=\"40\">\r\n</mask>\r\n"
            "<clipPath id=\"m\">\r\n</clipPath>\r\n");
  // Unit code 1 writes a percent sign and code 0 a bare number. With only two codes for four
  // values, x takes the first and y the second, while width and height fall back to the first: 30%
  // and 40%.
  EXPECT_EQ(w.PrepareBoundingBoxUnits(" u=\"%s\"", 3, 10, 20, 30, 40, &percentThenBare),
            " u=\"strokeWidth\" x=\"10%\" y=\"20\" width=\"30%\" height=\"40%\"");
  // A negative width drops all four values but keeps the units attribute.
  EXPECT_EQ(w.PrepareBoundingBoxUnits(" u=\"%s\"", 2, 0, 0, -1, 1, nullptr), " u=\"objectBoundingBox\"");
  EXPECT_EQ(w.StackSize(), 1u);
  EXPECT_STREQ(w.GetMaskFilterName(false), "SVG_MaskFilter");
  EXPECT_STREQ(w.GetMaskFilterName(true), "SVG_MaskClipFilter");
  EXPECT_STREQ(w.GetInvertMaskFilterName(false), "SVG_InvertMaskFilter");
  EXPECT_STREQ(w.GetInvertMaskFilterName(true), "SVG_InvertMaskClipFilter");
  w.SetDepth(1);
  w.WriteMaskFilter(true);
  EXPECT_EQ(Take(),
            "\t<defs>\r\n\t\t<filter id=\"SVG_MaskClipFilter\" filterUnits=\"objectBoundingBox\" >\r\n"
            "\t\t\t<feColorMatrix type=\"matrix\" values=\"1 0 0 0 0  0 1 0 0 0  0 0 1 0 0  0 0 0 1 0\"/>\r\n"
            "\t\t</filter>\r\n\t</defs>\r\n");
  w.SetDepth(0);
  // Each colour row computes 1 - c, so 0.25 becomes 0.75, and alpha is kept. The second matrix
  // ignores its input and yields opaque white, over which the inverted picture is laid.
  w.WriteInvertMaskFilter(false);
  EXPECT_EQ(Take(),
            "<defs>\r\n\t<filter id=\"SVG_InvertMaskFilter\" filterUnits=\"objectBoundingBox\" >\r\n"
            "\t\t<feColorMatrix type=\"matrix\" values=\"-1 0 0 0 1  0 -1 0 0 1  0 0 -1 0 1  0 0 0 1 0\""
            " color-interpolation-filters=\"sRGB\" result=\"source\"/>\r\n"
            "\t\t<feColorMatrix type=\"matrix\" values=\"0 0 0 0 1  0 0 0 0 1  0 0 0 0 1  0 0 0 0 1\""
            " in=\"BackgroundImage\" result=\"back\"/>\r\n"
            "\t\t<feBlend mode=\"normal\" in2=\"back\" in=\"source\"/>\r\n\t</filter>\r\n</defs>\r\n");
}
