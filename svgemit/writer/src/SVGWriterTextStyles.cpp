// Text style text: the face (which registers the font for embedding), the
// character and paragraph properties, and the extra properties of the text
// model, each only where the style differs from its parent.
#include "svgwriter/SVGKeywords.h"
#include "svgwriter/SVGWriter.h"

#include "SVGEngine.h"

#include <cstdio>
#include <cstring>

using KUX_NS::YWObject;

namespace {

// One constant serves both directions: BuildFaceStyleString appends it for vertical text and cuts
// it off again before looking the font up by name.
constexpr const char* kVerticalSuffix = kSVGVerticalSuffix;

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Appends "key:value;" declarations to a string it doesn't own. Both the writer and the string
// must outlive it, so the methods below create one as a local on each call.
class Out {
public:
  Out(const SVGWriter& w, XPString* out) : w_(w), out_(out) {}
  // The format must hold exactly one %s. snprintf returns the full length even when the buffer is
  // too small, which decides the path: 255 characters still fit beside the terminator in the
  // 256-byte buffer, while 256 or more are formatted a second time into a heap string of exactly
  // the needed size.
  void Text(const char* format, const char* value) {
    char small[256];
    int n = snprintf(small, sizeof small, format, value);
    if (n < 0) return;
    if (size_t(n) < sizeof small) {
      out_->Append(small, n);
      return;
    }
    // One byte more than the text for snprintf's terminator; only the n characters before it are
    // appended.
    std::string big(size_t(n) + 1, '\0');
    snprintf(big.data(), big.size(), format, value);
    out_->Append(big.data(), n);
  }
  // Formatting goes through the writer, so numbers here follow its FormatNumber. The format takes
  // the finished text and therefore needs %s, not a float conversion.
  void Number(const char* format, float value) {
    char n[32];
    w_.FormatNumber(value, n, true);
    Text(format, n);
  }
  void Int(const char* format, int32_t value) {
    char text[128];
    snprintf(text, sizeof text, format, int(value));
    out_->Append(text);
  }
  void Flag(const char* key, bool value) {
    out_->Append(key);
    out_->Append(":");
    out_->Append(value ? "true" : "false");
    out_->Append(";");
  }
  // The range check has to come before the table access, because codes come straight from the
  // style and may lie outside the table. Callers that add a range of their own narrow this check
  // further.
  void Keyword(const char* format, const SVGKeywordTable& table, int32_t code) {
    // A code outside its table writes nothing.
    if (code < 0 || code >= table.Count()) return;
    Text(format, table[code].CStr());
  }
  XPString* out() { return out_; }

private:
  const SVGWriter& w_;
  XPString* out_;
};

// First font of three lookups that successively loosen the match.
void FindFamily(const std::string& family, KUX_NS::YWObject* font) {
  YWObject set = nullptr;
  svgengine::Call(&KUX_NS::GetTypewellFontSetProcs, KUX_NS::TypewellFontSet::kNewProc, &set, uint8_t(1));
  SVGEngineRef heldSet(set, true);
  for (int32_t variant : {svgengine::kSearchPostScriptName, svgengine::kSearchFullName, svgengine::kSearchFamilyName}) {
    KUX_NS::KuxStringAtomRef atom = nullptr;
    svgengine::Call(&KUX_NS::GetTypewellFontSetProcs, KUX_NS::TypewellFontSet::kFindFont, set, family.c_str(), font,
                    &atom, svgengine::kAny, variant, svgengine::kAny);
    // The wrapper is destroyed at the end of this statement, so the atom isn't held beyond the
    // iteration that received it.
    if (atom) KUX_NS::CKuxStringAtom dropped(atom, true);
    if (*font) return;
  }
}

}  // namespace

// With an empty graphics stack the parent is a default-constructed style, so callers need no
// special case for the outermost level. Otherwise the reference points into the top stack entry
// and must not be kept once that entry is popped.
const SVGTextStyle& SVGWriter::ParentTextStyle() const {
  static const SVGTextStyle kDefault;
  return graphicsStack.empty() ? kDefault : graphicsStack.back()->textStyle;
}

int32_t SVGWriter::SetTextStyle(const SVGTextStyle& style) {
  textStyle = style;
  return kSVGNoError;
}

// A null pointer is accepted: nothing is copied and the result is still kSVGNoError.
int32_t SVGWriter::GetTextStyle(SVGTextStyle* out) const {
  if (out) *out = textStyle;
  return kSVGNoError;
}

// Takes the style by non-const reference because it may add the vertical suffix to font_family.
// CurrentFaceStyleString passes the writer's own textStyle, so there the longer name stays in the
// writer's state after the call.
int32_t SVGWriter::BuildFaceStyleString(const SVGTextStyle& parent, SVGTextStyle& style, XPString* out) {
  Out o(*this, out);
  // This must run before the family is copied and compared, so that the declaration and the font
  // list get the same suffixed name. A vertical style whose plain name equals its parent's then
  // counts as a different family. The EndsWith test stops a second call on the same style from
  // adding the suffix twice.
  if ((style.writing_mode == 2 || style.writing_mode == 5) && options.font_embedding != 1 &&
      !style.font_family.empty() && !EndsWith(style.font_family, kVerticalSuffix))
    style.font_family += kVerticalSuffix;
  const XPString family(style.font_family.c_str(), int32_t(style.font_family.size()));
  if (style.font_family != parent.font_family) {
    out->Append(SVGFontFamilyDeclaration(family));
    FontEntry entry;
    // A handle already in the style wins, and no lookup by name takes place. Otherwise the font is
    // searched by family name, and an empty family leaves the entry without a font.
    if (style.font) {
      entry.font = SVGEngineRef(reinterpret_cast<YWObject>(style.font), false);
    } else if (!style.font_family.empty()) {
      std::string base = style.font_family;
      // The lookup needs the plain family name, so the copy is cut at the first occurrence of the
      // suffix. The style and the list entry keep the full name. If nothing is left after the cut,
      // the search is skipped.
      const size_t cut = base.find(kVerticalSuffix);
      if (cut != std::string::npos) base.resize(cut);
      if (!base.empty()) FindFamily(base, entry.font.Out());
    }
    int32_t technology = 0;
    svgengine::Call(&KUX_NS::GetTypewellFontDictProcs, KUX_NS::TypewellFontDict::kGetFontTechnology, entry.font.Get(),
                    &technology);
    entry.optionWord = uint32_t(technology);
    entry.name = family;
    // The style array is optional. Without one the declaration is still written, but no font is
    // registered.
    if (styleArray) styleArray->GetFontList().AddFont(entry);
  } else if (styleArray) {
    styleArray->GetFontList().SelectFont(family);
  }
  if (style.font_script != parent.font_script && style.font_script >= 0 && style.font_script <= 4)
    o.Keyword("tollan-font-script:%s;", kSVGFontScript, style.font_script);
  return kSVGNoError;
}

// Compares s with p field by field and appends in the fixed order of the tests below. An unusable
// value is dropped silently, and the result is kSVGNoError in either case.
int32_t SVGWriter::BuildCharStyleString(const SVGTextStyle& p, const SVGTextStyle& s, XPString* out) const {
  Out o(*this, out);
  if (s.font_size != p.font_size) o.Number("font-size:%s;", s.font_size);
  if (s.text_rendering != p.text_rendering) {
    const char* r = nullptr;
    // Code 2 and codes outside 0 to 4 leave r null, so no declaration is written for them.
    switch (s.text_rendering) {
      case 0: r = "auto"; break;
      case 1: r = "optimizeSpeed"; break;
      case 3: r = "optimizeLegibility"; break;
      case 4: r = "geometricPrecision"; break;
      default: break;
    }
    if (r) o.Text("text-rendering:%s;", r);
  }
  if (s.glyph_orientation_horizontal != p.glyph_orientation_horizontal &&
      (s.writing_mode == 0 || textStyle.writing_mode == 3))
    o.Text("glyph-orientation-horizontal:%s;", s.glyph_orientation_horizontal.c_str());
  if (s.glyph_orientation_vertical != p.glyph_orientation_vertical &&
      (s.writing_mode == 2 || textStyle.writing_mode == 5))
    o.Text("glyph-orientation-vertical:%s;", s.glyph_orientation_vertical.c_str());
  if (s.dominant_baseline != p.dominant_baseline && s.dominant_baseline >= 0 && s.dominant_baseline <= 8)
    o.Keyword("dominant-baseline:%s;", kSVGDominantBaseline, s.dominant_baseline);
  if (s.alignment_baseline != p.alignment_baseline && s.alignment_baseline >= 0 && s.alignment_baseline <= 15)
    o.Keyword("alignment-baseline:%s;", kSVGAlignmentBaseline, s.alignment_baseline);
  // No range test is needed here, as Keyword itself drops codes outside the table. The same holds
  // for writing-mode and unicode-bidi below.
  if (s.text_anchor != p.text_anchor) o.Keyword("text-anchor:%s;", kSVGTextAnchor, s.text_anchor);
  // An empty string means there is no value to write, even where the parent has one.
  if (s.baseline_shift != p.baseline_shift && !s.baseline_shift.empty())
    o.Text("baseline-shift:%s;", s.baseline_shift.c_str());
  if (s.writing_mode != p.writing_mode) o.Keyword("writing-mode:%s;", kSVGWritingMode, s.writing_mode);
  if (s.direction != p.direction) o.Text("direction:%s;", s.direction ? "rtl" : "ltr");
  if (s.unicode_bidi != p.unicode_bidi) o.Keyword("unicode-bidi:%s;", kSVGUnicodeBidi, s.unicode_bidi);
  return kSVGNoError;
}

int32_t SVGWriter::BuildParaStyleString(const SVGTextStyle& p, const SVGTextStyle& s, XPString* out) const {
  Out o(*this, out);
  // Negative word spacing limits are never written, while the letter spacing limits below have no
  // such bound. A minimum of -1 is dropped here, but -0.05 as letter spacing is written.
  if (s.word_spacing_min != p.word_spacing_min && s.word_spacing_min >= 0)
    o.Number("tollan-justification-word-spacing-min:%s;", s.word_spacing_min);
  if (s.word_spacing_desired != p.word_spacing_desired && s.word_spacing_desired >= 0)
    o.Number("tollan-justification-word-spacing-desired:%s;", s.word_spacing_desired);
  if (s.word_spacing_max != p.word_spacing_max && s.word_spacing_max >= 0)
    o.Number("tollan-justification-word-spacing-max:%s;", s.word_spacing_max);
  if (s.letter_spacing_min != p.letter_spacing_min)
    o.Number("tollan-justification-letter-spacing-min:%s;", s.letter_spacing_min);
  if (s.letter_spacing_desired != p.letter_spacing_desired)
    o.Number("tollan-justification-letter-spacing-desired:%s;", s.letter_spacing_desired);
  if (s.letter_spacing_max != p.letter_spacing_max)
    o.Number("tollan-justification-letter-spacing-max:%s;", s.letter_spacing_max);
  if (s.letter_spacing != p.letter_spacing && !s.letter_spacing.empty())
    o.Text("letter-spacing:%s;", s.letter_spacing.c_str());
  if (s.line_height != p.line_height && !s.line_height.empty()) o.Text("line-height:%s;", s.line_height.c_str());
  if (s.word_spacing != p.word_spacing && !s.word_spacing.empty()) o.Text("word-spacing:%s;", s.word_spacing.c_str());
  // Both alignment properties share one keyword table and accept the codes 0 to 3.
  if (s.text_align != p.text_align && s.text_align >= 0 && s.text_align <= 3)
    o.Keyword("text-align:%s;", kSVGTextAlignment, s.text_align);
  if (s.text_align_last != p.text_align_last && s.text_align_last >= 0 && s.text_align_last <= 3)
    o.Keyword("text-align-last:%s;", kSVGTextAlignment, s.text_align_last);
  // Indents and paragraph spacing may be negative, so a difference from the parent is the only
  // condition.
  if (s.text_indent != p.text_indent) o.Number("text-indent:%s;", s.text_indent);
  if (s.start_indent != p.start_indent) o.Number("start-indent:%s;", s.start_indent);
  if (s.end_indent != p.end_indent) o.Number("end-indent:%s;", s.end_indent);
  if (s.space_before != p.space_before) o.Number("space-before:%s;", s.space_before);
  if (s.space_after != p.space_after) o.Number("space-after:%s;", s.space_after);
  return kSVGNoError;
}

// Compares the writer's current style with the top of the graphics stack. Unlike the face,
// character and paragraph strings, it has no default parent: an empty stack returns kSVGOutOfRange
// and leaves the output untouched.
int32_t SVGWriter::BuildTextExtrasString(XPString* out) {
  if (graphicsStack.empty()) return kSVGOutOfRange;
  const SVGTextStyle& p = graphicsStack.back()->textStyle;
  const SVGTextStyle& c = textStyle;
  Out o(*this, out);
  // Pairs each output key with a pointer to its bool member, so one loop compares and writes them
  // all. The order of the entries is the order in the output.
  const std::pair<const char*, bool SVGTextStyle::*> flags[] = {{"visible", &SVGTextStyle::visible},
                                                                {"locked", &SVGTextStyle::locked},
                                                                {"linked", &SVGTextStyle::linked},
                                                                {"wrapped", &SVGTextStyle::wrapped},
                                                                {"alternateGlyphs", &SVGTextStyle::alternate_glyphs},
                                                                {"asMask", &SVGTextStyle::as_mask},
                                                                {"overflowText", &SVGTextStyle::overflow_text}};
  for (const auto& [key, field] : flags)
    if (c.*field != p.*field) o.Flag(key, c.*field);
  if (c.underline != p.underline || c.overline != p.overline || c.line_through != p.line_through) {
    out->Append("text-decoration:");
    if (c.underline != p.underline) out->Append(" underline");
    if (c.overline != p.overline) out->Append(" overline");
    if (c.line_through != p.line_through) out->Append(" line-through");
    out->Append(";");
  }
  // A pattern id is written only when it is not empty, so dropping the parent's pattern produces
  // no declaration.
  if (!c.fill_pattern_id.empty() && c.fill_pattern_id != p.fill_pattern_id)
    o.Text("fillPatternID:%s;", c.fill_pattern_id.c_str());
  if (c.overprint_fill != p.overprint_fill) o.Flag("overPrintFill", c.overprint_fill);
  if (!c.stroke_pattern_id.empty() && c.stroke_pattern_id != p.stroke_pattern_id)
    o.Text("strokePatternID:%s;", c.stroke_pattern_id.c_str());
  if (c.overprint_stroke != p.overprint_stroke) o.Flag("overPrintStroke", c.overprint_stroke);
  if (c.horizontal_scale != p.horizontal_scale) o.Number("tollan-horizontal-scale:%s;", c.horizontal_scale);
  if (c.vertical_scale != p.vertical_scale) o.Number("tollan-vertical-scale:%s;", c.vertical_scale);
  if (c.kerning != p.kerning) o.Text("kerning:%s;", c.kerning.c_str());
  if (c.baseline_direction != p.baseline_direction && c.baseline_direction >= 0 && c.baseline_direction <= 2)
    o.Keyword("tollan-baseline-direction:%s;", kSVGBaselineDirection, c.baseline_direction);
  if (c.multi_lingual != p.multi_lingual && c.multi_lingual >= 0 && c.multi_lingual <= 12)
    o.Keyword("multiLingual:%s;", kSVGLanguage, c.multi_lingual);
  if (c.tsume != p.tsume) o.Flag("tsume", c.tsume);
  if (c.wari_chu != p.wari_chu) o.Flag("wariChu", c.wari_chu);
  if (c.moji_gumi != p.moji_gumi) o.Flag("mojiGumi", c.moji_gumi);
  if (c.hanging_roman != p.hanging_roman) o.Flag("tollan-hanging-roman", c.hanging_roman);
  if (c.kuri_kaeshi_moji != p.kuri_kaeshi_moji) o.Flag("kuriKaeshiMoji", c.kuri_kaeshi_moji);
  if (c.kinsoku_shori != p.kinsoku_shori && c.kinsoku_shori >= 0 && c.kinsoku_shori <= 1)
    o.Keyword("kinsokuShori:%s;", kSVGKinsoku, c.kinsoku_shori);
  if (c.hyphenate != p.hyphenate && c.hyphenate >= 0 && c.hyphenate <= 2)
    o.Keyword("hyphenate:%s;", kSVGThreeStateFlag, c.hyphenate);
  // Counts outside 0 to 1000 are left out rather than clamped: 1000 is written, 1001 writes
  // nothing.
  auto count = [&](const char* format, int32_t v, int32_t parent) {
    if (v != parent && v >= 0 && v <= 1000) o.Int(format, v);
  };
  count("hyphenation-remain-character-count:%d;", c.hyphenation_remain_count, p.hyphenation_remain_count);
  count("hyphenation-push-character-count:%d;", c.hyphenation_push_count, p.hyphenation_push_count);
  count("tollan-consecutive-hyphens:%d;", c.consecutive_hyphens, p.consecutive_hyphens);
  return kSVGNoError;
}

// Compares with a default style instead of the graphics stack, so the text doesn't depend on the
// nesting level. It still has the effects of BuildFaceStyleString: the style may gain the suffix,
// and the font is added to or selected in the style array's list.
int32_t SVGWriter::PrepareFaceStyleString(SVGTextStyle& style, XPString* out) {
  const SVGTextStyle parent;
  return BuildFaceStyleString(parent, style, out);
}
int32_t SVGWriter::PrepareCharStyleString(const SVGTextStyle& style, XPString* out) {
  const SVGTextStyle parent;
  return BuildCharStyleString(parent, style, out);
}
int32_t SVGWriter::PrepareParaStyleString(const SVGTextStyle& style, XPString* out) {
  const SVGTextStyle parent;
  return BuildParaStyleString(parent, style, out);
}
// Not a pure query: besides writing text it can change textStyle.font_family and the font list.
int32_t SVGWriter::CurrentFaceStyleString(XPString* out) {
  const SVGTextStyle parent = ParentTextStyle();
  return BuildFaceStyleString(parent, textStyle, out);
}
int32_t SVGWriter::CurrentCharStyleString(XPString* out) {
  return BuildCharStyleString(ParentTextStyle(), textStyle, out);
}
int32_t SVGWriter::CurrentParaStyleString(XPString* out) {
  return BuildParaStyleString(ParentTextStyle(), textStyle, out);
}
