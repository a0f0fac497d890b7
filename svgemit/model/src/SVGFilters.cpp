/*
 * Names filter primitive elements by number and reads the region and units from the start tag of a
 * filter element in a piece of text. The reader is a plain text search rather than an XML parser:
 * it finds the tag, looks up each attribute inside it and turns the leading number of the value
 * into a coordinate.
 */
#include "svgmodel/SVGFilters.h"

#include <cstdlib>

// Valid types run from 0 to 16, where 9 gives "feGaussianBlur"; any other type answers null, so
// callers must test for it.
const char* FilterElementName(int32_t type) {
  static const char* const kNames[] = {"feUnknown",
                                       "feBlend",
                                       "feColorMatrix",
                                       "feComponentTransfer",
                                       "feComposite",
                                       "feConvolveMatrix",
                                       "feDiffuseLighting",
                                       "feDisplacementMap",
                                       "feFlood",
                                       "feGaussianBlur",
                                       "feImage",
                                       "feMerge",
                                       "feMorphology",
                                       "feOffset",
                                       "feSpecularLighting",
                                       "feTile",
                                       "feTurbulence"};
  return type >= 0 && type <= 16 ? kNames[type] : nullptr;
}

namespace {

// The value of name="value" inside [tag, end); empty when absent.
std::string FindAttributeValue(const std::string& text, std::size_t tag, std::size_t end, const char* name) {
  std::size_t from = tag;
  const std::size_t len = std::char_traits<char>::length(name);
  for (;;) {
    std::size_t at = text.find(name, from);
    if (at == std::string::npos || at >= end) return std::string();
    std::size_t p = at + len;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    // The name counts only if an equals sign follows, after optional blanks or tabs. Otherwise the
    // search goes on one character later, so " x" passes over " xlink:href" and still finds a
    // later " x=".
    if (p < text.size() && text[p] == '=') {
      std::size_t q1 = text.find('"', p);
      if (q1 == std::string::npos) return std::string();
      std::size_t q2 = text.find('"', q1 + 1);
      if (q2 == std::string::npos) return std::string();
      return text.substr(q1 + 1, q2 - q1 - 1);
    }
    from = at + 1;
  }
}

// Trailing text is ignored, so "10%" reads as 10; an empty value or one without a number reads as
// 0.
float LeadingNumber(const std::string& s) { return s.empty() ? 0.0f : std::strtof(s.c_str(), nullptr); }

}  // namespace

int32_t ParseFilterElement(const std::string& text, float* x, float* y, float* right, float* bottom, int32_t* units) {
  const std::size_t tag = text.find("<filter");
  // No filter tag: 7 is returned and none of the outputs is written.
  if (tag == std::string::npos) return 7;
  std::size_t end = text.find('>', tag);
  if (end == std::string::npos) end = text.size();
  const std::string u = FindAttributeValue(text, tag, end, "filterUnits");
  // 1 stands for an absent filterUnits as well as for any value other than the two tested here.
  int32_t code = 1;
  if (u == "objectBoundingBox")
    code = 2;
  else if (u == "userSpace")
    code = 0;
  // The blank in the name keeps the search from matching the last letter of a longer attribute
  // name.
  const float vx = LeadingNumber(FindAttributeValue(text, tag, end, " x"));
  const float vy = LeadingNumber(FindAttributeValue(text, tag, end, " y"));
  const std::string w = FindAttributeValue(text, tag, end, "width");
  const std::string h = FindAttributeValue(text, tag, end, "height");
  const float vw = LeadingNumber(w), vh = LeadingNumber(h);
  if (x) *x = vx;
  if (y) *y = vy;
  // An x of 10 and a width of 50 give 60. A missing, zero or negative width gives 100 whatever x
  // is; the height works the same way. Each output may be null.
  if (right) *right = !w.empty() && vw > 0 ? vx + vw : 100;
  if (bottom) *bottom = !h.empty() && vh > 0 ? vy + vh : 100;
  if (units) *units = code;
  return 0;
}
