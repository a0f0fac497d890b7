/*
 * Turns ranges of styled text into flat style records and answers a shaping engine's questions
 * about them: fonts, sizes, features, kerning and special spaces. Build resolves a range's style
 * sheet against its paragraph's default style and may shorten the range; the finished records are
 * appended to the client's array and from then on addressed by an index that starts at 1. Pair
 * kerning goes by the record's kern type to a manual amount, the font's own kerning or the optical
 * kerner. Kerners and kerning instances are made at the first request and kept in the record until
 * Build resets them.
 */
#include "TXKStyleClientControl.h"

#include <algorithm>
#include <cstring>

#include "KWServices/KWServices.h"

#include "TXKConstants.h"
#include "TXKDocument.h"
#include "TXKDocumentResources.h"
#include "TXKException.h"
#include "TXKFeatureValues.h"
#include "TXKFontFamilies.h"
#include "TXKGlyphGeneratorSegment.h"
#include "TXKGlyphGeometry.h"
#include "TXKGlyphRunFontRecord.h"
#include "TXKLanguages.h"
#include "TXKLineAdjustments.h"
#include "TXKParagraphSheet.h"
#include "TXKRunData.h"
#include "TXKShadowStyles.h"
#include "TXKTextModel.h"
#include "TXKTypewellShaping.h"
#include "TXKZVBFont.h"

namespace TXK {

namespace {

constexpr const char* kSource = "txklib/source/TXKStyleClientControl";

// The engine's optical kerner of a font at a size.
class ZVBOpticalKerner : public OpticalKerningTriple {
public:
  ZVBOpticalKerner(const ConstAutoResource<VirtualFont>& font, Real size) : triple_(font, size) {}
  void PairKerning(Real& out, std::int32_t glyph1, std::int32_t glyph2) override {
    triple_.PairKerning(out, glyph1, glyph2);
  }
  // Two kerners can be combined only when both are of this class. With another kind the result
  // stays 0, which GetOpticalPairKerning reports as no kerning.
  void CrossPairKerning(Real& out, std::int32_t glyph1, std::int32_t glyph2, OpticalKerningTriple& other) override {
    out = 0;
    if (auto* kerner = dynamic_cast<ZVBOpticalKerner*>(&other))
      triple_.CrossPairKerning(out, glyph1, glyph2, kerner->triple_);
  }

private:
  ZVBFontTriple triple_;
};

// Shared by all clients. A null maker turns optical kerning off, since OpticalFor then returns
// null for every run.
OpticalTripleMaker gOpticalMaker = &MakeZVBOpticalKerner;

// The document's settings, or the defaults of a document without them.
const DocumentSettings& SettingsOf(TextModel* model) {
  static const DocumentSettings defaults;
  Document* document = model ? model->GetDocument() : nullptr;
  return document ? document->GetSettings() : defaults;
}

// 8-bit names widened to UTF-16 units.
StaticArray<unsigned short, 64> Units(const char* bytes, std::int32_t length) {
  StaticArray<unsigned short, 64> out;
  // Going through unsigned char keeps high bytes positive: 0xE9 becomes 0x00E9, where a signed
  // char would give 0xFFE9.
  for (std::int32_t i = 0; i < length; ++i) out.Append(static_cast<unsigned char>(bytes[i]));
  return out;
}

}  // namespace

AutoPtr<OpticalKerningTriple> MakeZVBOpticalKerner(const ConstAutoResource<VirtualFont>& font, Real size) {
  return AutoPtr<OpticalKerningTriple>(new ZVBOpticalKerner(font, size));
}

// Returns the former maker so that a caller can put it back. Kerners that runs already hold are
// not remade.
OpticalTripleMaker SetOpticalTripleMaker(OpticalTripleMaker maker) {
  OpticalTripleMaker previous = gOpticalMaker;
  gOpticalMaker = maker;
  return previous;
}

// ---- the run record ---------------------------------------------------------------------

KWGlyphraStyleRun& KWGlyphraStyleRun::operator=(const KWGlyphraStyleRun& other) {
  // The copy is written out field by field, so a field added to the record must be added here as
  // well or assignment will silently leave the old value. Kerners and metrics instances already
  // made go along with the copy.
  if (this == &other) return *this;
  start = other.start;
  styleSheet = other.styleSheet;
  overrides = other.overrides;
  font = other.font;
  fontSize = other.fontSize;
  horizontalScale = other.horizontalScale;
  verticalScale = other.verticalScale;
  baselineShift = other.baselineShift;
  alignmentShift = other.alignmentShift;
  orientation = other.orientation;
  baselineDirection = other.baselineDirection;
  reservedFlag = other.reservedFlag;
  reservedValue = other.reservedValue;
  tracking = other.tracking;
  kernType = other.kernType;
  manualKern = other.manualKern;
  rotation = other.rotation;
  language = other.language;
  std::memcpy(scriptTag, other.scriptTag, sizeof scriptTag);
  featureCount = other.featureCount;
  std::memcpy(featureTags, other.featureTags, sizeof featureTags);
  std::memcpy(featureValues, other.featureValues, sizeof featureValues);
  fauxSmallCaps = other.fauxSmallCaps;
  lowerCaseRun = other.lowerCaseRun;
  smallCapScale = other.smallCapScale;
  opticalOwn = other.opticalOwn;
  opticalOther = other.opticalOther;
  metricsOther = other.metricsOther;
  metricsOwn = other.metricsOwn;
  fontAccess = other.fontAccess;
  return *this;
}

// The broker references go first, then the triples, then the font.
KWGlyphraStyleRun::~KWGlyphraStyleRun() {
  // Assigning empty handles here fixes the order of release. Left to the compiler, the members
  // would go in the reverse order of their declaration.
  metricsOther = FontEngineHandle();
  metricsOwn = FontEngineHandle();
  opticalOwn = AutoPtr<OpticalKerningTriple>();
  opticalOther = AutoPtr<OpticalKerningTriple>();
}

bool KWGlyphraStyleRun::AppendFeature(std::uint32_t tag, std::int32_t value) {
  // Stored styles and alternate choices can ask for more than the record
  // holds: the later ones are dropped.
  if (featureCount >= kFeatureCapacity) return false;
  // The tags and values are parallel arrays, and featureCount says how many entries of both are
  // valid.
  featureTags[featureCount] = tag;
  featureValues[featureCount] = value;
  ++featureCount;
  return true;
}

// Fills the record from the style at the beginning of the range, so the range must not span a
// style change. With synthetic small caps textRange.end may be moved back; the caller has to
// continue from the new end, not from the one it passed in. Throws ProgrammerException when there
// is no style sheet or no font.
void KWGlyphraStyleRun::Build(TextModelRange& textRange, std::int32_t runStart, const FontGroupInfo* lineMetrics,
                              const FrameBaselineAlignment* frameAlignment, bool vertical) {
  // Kerners and instances depend on the font and size of the previous build, so they must go
  // before the record is filled again.
  opticalOwn = AutoPtr<OpticalKerningTriple>();
  opticalOther = AutoPtr<OpticalKerningTriple>();
  metricsOther = FontEngineHandle();
  metricsOwn = FontEngineHandle();
  start = runStart;

  TextModelIterator at = textRange.begin;
  at.SyncStyleRunCache();
  at.SyncParagraphRunCache();
  const ConstAutoResource<StyleSheet> sheet = at.GetStyleSheet();
  if (!sheet.IsSet()) throw ProgrammerException(kSource, 160);
  styleSheet = sheet.Get();
  // The glyph generator reads every style with the paragraph's default
  // style as the override record.
  const ConstAutoResource<ParagraphSheet> paragraph = at.GetParagraphSheet();
  // This is a bare address inside the paragraph sheet, and the handle that found the sheet ends
  // with this method. The model must therefore keep the sheet alive as long as the record is in
  // use.
  overrides = paragraph.IsSet() ? &paragraph.Get()->GetDefaultStyle() : nullptr;
  const StyleSheet& s = *styleSheet;
  const StyleSheet::Features* o = overrides;

  TextModel* model = textRange.GetModel();
  Document* document = model ? model->GetDocument() : nullptr;
  fontAccess = document ? &document->GetResources() : nullptr;
  font = s.GetFont(o);
  if (!font.IsSet()) throw ProgrammerException(kSource, 172);

  // The style argument is 1 for italic, 2 for bold and 3 for both. When the font has no such
  // styled form, the plain font stays in place.
  const bool bold = s.GetFauxBold(o), italic = s.GetFauxItalic(o);
  if (bold || italic) {
    const ConstAutoResource<VirtualFont> styled = font.Get()->GetStyledFont(bold && italic ? 3
                                                                            : bold         ? 2
                                                                                           : 1,
                                                                            fontAccess);
    if (styled.IsSet()) font = styled;
  }

  horizontalScale = s.GetHorizontalScale(o);
  verticalScale = s.GetVerticalScale(o);
  fontSize = s.GetFontSize(o);
  // Tracking is stored in thousandths and kept as a fraction: 50 becomes 0.05. It is not
  // multiplied by the font size here, and GetTracking hands it out in this form.
  tracking = Real(s.GetTracking(o)) / 1000.0f;
  baselineShift = s.GetBaselineShift(o);
  baselineDirection = s.GetBaselineDirection(o);

  // Only a vertical line sets its runs sideways; a horizontal one keeps
  // orientation 0 and turns its characters by their own rotation.
  if (vertical) {
    orientation = 2;
    rotation = 0;
  } else {
    orientation = 0;
    rotation = s.GetCharacterRotation(o);
  }
  reservedFlag = 0;
  reservedValue = 0;
  alignmentShift = 0;

  // A kern belongs to the gap before a character, so the kern that follows the range's first
  // character is read from the second one. Type 0 is manual, with an amount in thousandths: -25 is
  // kept as -0.025 and multiplied by the font size when it is asked for. Other types leave
  // manualKern at 0.
  TextModelIterator next = textRange.begin;
  next.Next();
  const std::pair<std::int32_t, std::int32_t> kern = next.KernBefore();
  kernType = kern.first;
  manualKern = kern.first == 0 ? Real(kern.second) / 1000.0f : 0.0f;

  language = s.GetLanguage(o);
  // The run's script, for the pair kerning the font keeps under it.
  std::memset(scriptTag, 0, sizeof scriptTag);
  // The first character for which a script tag is found decides for the whole run; if none has
  // one, the tag stays zero and kerning falls back to the default language.
  for (TextModelIterator at = textRange.begin; at < textRange.end; at.Next()) {
    std::uint32_t c = at.GetCharacter();
    if (c >= 0xD800 && c <= 0xDBFF) {
      TextModelIterator low = at;
      low.Next();
      if (low < textRange.end && low.GetCharacter() >= 0xDC00 && low.GetCharacter() <= 0xDFFF) {
        // Joins a surrogate pair before the lookup: D835 DC00 gives 0x10000 + (0x35 << 10) + 0 =
        // 0x1D400. Moving the iterator to the low half lets the loop's Next step past both units.
        c = 0x10000 + ((c - 0xD800) << 10) + (std::uint32_t(low.GetCharacter()) - 0xDC00);
        at = low;
      }
    }
    char tag[4] = {};
    if (KWUDGetCharacterProperty(c, KWServices::kPropertyScriptTag, tag, 4) == 0 && tag[0]) {
      std::memcpy(scriptTag, tag, sizeof scriptTag);
      break;
    }
  }

  // Aligns the run to the line's metrics, using the scales as they are before small caps and
  // superscript shrink them, so a superscript is aligned like its full-size neighbours. For the
  // centred case 3, a line extent of 20 and a run extent of 10 shift the run by 5. Alignment 2 and
  // unknown values leave the shift at 0.
  if (lineMetrics) {
    FontGroupInfo metrics;
    font.Get()->GetFontMetrics(metrics, 0, fontSize, horizontalScale, verticalScale);
    const FontGroupInfo::Box lineEm = MetricsFirstBox(*lineMetrics), runEm = MetricsFirstBox(metrics);
    const FontGroupInfo::Box lineIcf = MetricsSecondBox(*lineMetrics), runIcf = MetricsSecondBox(metrics);
    switch (s.GetStyleRunAlignment(o)) {
      case 0: alignmentShift -= lineEm[1] - runEm[1]; break;
      case 1: alignmentShift -= lineIcf[1] - runIcf[1]; break;
      case 3: alignmentShift += (MetricsFirstExtent(*lineMetrics) - MetricsFirstExtent(metrics)) / 2; break;
      case 4: alignmentShift -= lineIcf[0] - runIcf[0]; break;
      case 5: alignmentShift -= lineEm[0] - runEm[0]; break;
      default: break;
    }
  }

  const DocumentSettings& settings = SettingsOf(model);
  fauxSmallCaps = s.GetFontCaps(o) == 1 && font.Get()->NeedsSyntheticSmallCaps();
  lowerCaseRun = 0;
  smallCapScale = 0;
  // Synthetic small caps need one scale per run, so the range is cut at the first character that
  // differs from the first one in whether upper-casing changes it. For "abC" the run ends before
  // "C" with lowerCaseRun set, and the next build has to start at "C", which keeps its full size.
  if (fauxSmallCaps) {
    TextModelIterator walk = textRange.begin;
    lowerCaseRun = !IsUnchangedByUpperCase(walk.GetCharacter());
    for (walk.Next(); walk < textRange.end; walk.Next()) {
      if (!IsUnchangedByUpperCase(walk.GetCharacter()) != bool(lowerCaseRun)) {
        textRange.end = walk;
        break;
      }
    }
    if (lowerCaseRun) {
      // The scale is remembered as well as multiplied in, because GetSizes has to divide it out
      // again.
      smallCapScale = settings.smallCapSize;
      horizontalScale *= smallCapScale;
      verticalScale *= smallCapScale;
    }
  }

  // The shift is computed before the scales are reduced, so it follows the surrounding size. With
  // position 0.3, size 10 and vertical scale 1 the baseline moves by 3; after a reduction to 0.6
  // it would move by only 1.8. In a small-cap run the scale has already been lowered above, which
  // makes the shift smaller too.
  switch (s.GetFontBaseline(o)) {
    case 1:
      baselineShift += settings.superscriptPosition * verticalScale * fontSize;
      horizontalScale *= settings.superscriptSize;
      verticalScale *= settings.superscriptSize;
      break;
    case 2:
      baselineShift -= settings.subscriptPosition * verticalScale * fontSize;
      horizontalScale *= settings.subscriptSize;
      verticalScale *= settings.subscriptSize;
      break;
    default: break;
  }

  // Measured afresh, with the run's orientation and its final scales, because small caps and
  // superscript have changed the size since the line alignment above.
  if (frameAlignment) {
    FontGroupInfo metrics;
    font.Get()->GetFontMetrics(metrics, orientation, fontSize, horizontalScale, verticalScale);
    alignmentShift += FrameBaselineAlignmentMove(metrics, frameAlignment->type, orientation);
  }

  featureCount = 0;
  std::memset(featureTags, 0, sizeof featureTags);
  std::memset(featureValues, 0, sizeof featureValues);
  // The value -1 says that no particular alternate was chosen. Order matters: when the record is
  // full, AppendFeature drops what comes later, so the required ligatures go first and the chosen
  // alternate glyph's features last.
  auto add = [&](const char(&tag)[5]) { AppendFeature(PackTag(tag), -1); };
  add("rlig");
  if (s.GetLigatures(o)) add("liga");
  if (s.GetDiscretionaryLigatures(o)) {
    add("dlig");
    add("hlig");
  }
  if (s.GetFractions(o)) add("frac");
  if (s.GetOrdinals(o)) add("ordn");
  if (s.GetSwash(o)) {
    add("swsh");
    add("cswh");
  }
  if (s.GetTitling(o)) add("titl");
  if (s.GetOrnaments(o)) add("ornm");
  if (s.GetStylisticAlternates(o)) add("salt");
  if (s.GetSlashedZero(o)) add("zero");
  if (s.GetConnectionForms(o)) {
    add("calt");
    add("clig");
  }
  if (s.GetOverlapSwash(o)) add("ovlp");
  if (s.GetJustificationAlternates(o)) add("jalt");
  if (s.GetStretchedAlternates(o)) add("strr");
  // Bit i stands for stylistic set i + 1, written with two digits: bit 0 gives "ss01", bit 9 gives
  // "ss10" and bit 19 gives "ss20".
  const std::int32_t sets = s.GetStylisticSets(o);
  for (int i = 0; i < 20; ++i) {
    if (!(sets & (1 << i))) continue;
    const char tag[5] = {'s', 's', char('0' + (i + 1) / 10), char('0' + (i + 1) % 10), 0};
    add(tag);
  }
  switch (s.GetFigureStyle(o)) {
    case 1:
      add("tnum");
      add("lnum");
      break;
    case 2:
      add("pnum");
      add("onum");
      break;
    case 3:
      add("pnum");
      add("lnum");
      break;
    case 4:
      add("tnum");
      add("onum");
      break;
    default: break;
  }
  TextModelIterator glyphAt = textRange.begin;
  glyphAt.SyncFourthRunCache();
  // The run index is checked first because the position may lie past the last glyph run. The cast
  // gives null for run data of another type, and then no alternate is applied.
  const auto* alternate =
      model && glyphAt.GlyphRun() < model->GlyphRuns().RunCount()
          ? dynamic_cast<const AlternateGlyphRunData*>(model->GlyphRuns().RunData(glyphAt.GlyphRun()).Get())
          : nullptr;
  if (alternate && alternate->glyph.glyphId != -1 && alternate->glyph.features.Length() > 0) {
    const AlternateGlyph& choice = alternate->glyph;
    // The features are four-letter tags written one after another without separators: a length of
    // 8 holds two tags, and a remainder shorter than four is ignored. A tag without a matching
    // choice index gets -1. The loop ends at the first tag that no longer fits.
    const std::int32_t tags = choice.features.Length() / 4;
    for (std::int32_t t = 0; t < tags; ++t) {
      const char* c = choice.features.Elements() + 4 * t;
      const char tag[5] = {c[0], c[1], c[2], c[3], 0};
      const std::int32_t value = t < choice.choiceIndexes.Length() ? choice.choiceIndexes[t] : -1;
      if (!AppendFeature(PackTag(tag), value)) break;
    }
  }
}

// Reports a small-cap run at its full size: size 10 with scale 1 and small-cap scale 0.7 is kept
// as 0.7, gives 7, and is divided back to 10. The engine gets the reduction separately through
// GetFeatureValue. A superscript's reduction stays in. The test for zero prevents a division by
// zero.
void KWGlyphraStyleRun::GetSizes(Real& horizontal, Real& vertical) const {
  horizontal = horizontalScale * fontSize;
  vertical = verticalScale * fontSize;
  if (lowerCaseRun && !RealsClose(smallCapScale, 0)) {
    horizontal /= smallCapScale;
    vertical /= smallCapScale;
  }
}

void* KWGlyphraStyleRun::FontDictionary() const {
  if (!font.IsSet()) return nullptr;
  // The font keeps its own count: the temporary one goes at once.
  return font.Get()->GetFontDict().Get();
}

void KWGlyphraStyleRun::MakeShadowStyles(ShadowStyles& out, std::int32_t embeddingLevel,
                                         std::int32_t complementaryFontIndex, DocumentResources* access,
                                         Real scale) const {
  // The run's own font stays in use unless a companion is asked for, is bound to the font and can
  // be resolved through the document's resources. Only the horizontal scale is multiplied by the
  // scale argument.
  ConstAutoResource<VirtualFont> shown = font;
  if (complementaryFontIndex != 0 && access) {
    if (void* record = KWServicesFontInfo::GetCompanion(FontDictionary())) {
      const ConstAutoResource<VirtualFont> complementary =
          access->FindOrAddFont(FontEngineHandle(static_cast<Kux_T_NMT::YWObject>(record), false), Array<Real>());
      if (complementary.IsSet()) shown = complementary;
    }
  }
  out = ShadowStyles(start, true, shown, RealPair{horizontalScale * scale, verticalScale}, orientation,
                     baselineDirection, baselineShift, alignmentShift, embeddingLevel, complementaryFontIndex, kernType,
                     false, styleSheet, overrides);
}

// ---- the client -------------------------------------------------------------------------

void TXKStyleClientControl::AppendRun(const KWGlyphraStyleRun& run) {
  // The array copies a run of its own buffer before it grows.
  runs.Append(run);
}

// Indices start at 1. An index of 0 throws here, so methods that accept 0 as "no run" must deal
// with it before they call this.
KWGlyphraStyleRun& TXKStyleClientControl::Run(std::int32_t index) {
  if (index < 1 || index > runs.Length()) throw ProgrammerException(kSource, 330);
  return runs[index - 1];
}

const KWGlyphraStyleRun& TXKStyleClientControl::Run(std::int32_t index) const {
  if (index < 1 || index > runs.Length()) throw ProgrammerException(kSource, 330);
  return runs[index - 1];
}

void TXKStyleClientControl::MakeShadowStyles(ShadowStyles& out, const GlyphraRunInfo& info, DocumentResources* access,
                                             Real scale) const {
  Run(info.styleRun).MakeShadowStyles(out, info.embeddingLevel, info.complementaryFontIndex, access, scale);
}

// Only run a's manual kern is looked at, since the kern after a is the one that lies between the
// two runs; other kern types do not prevent a match.
bool TXKStyleClientControl::StylesMatchWithoutManualKern(std::int32_t a, std::int32_t b) {
  const KWGlyphraStyleRun& r = Run(a);
  return StylesMatch(a, b) && (r.kernType != 0 || RealsClose(r.manualKern, 0));
}

// Compares the resolved values first, then returns early when both runs share one sheet, and only
// for different sheets compares the remaining attributes one by one. Kerning is left out, as
// KerningMatches handles it.
bool TXKStyleClientControl::StylesMatch(std::int32_t a, std::int32_t b) {
  const KWGlyphraStyleRun& x = Run(a);
  const KWGlyphraStyleRun& y = Run(b);
  if (!(x.font == y.font) || !RealsClose(x.fontSize, y.fontSize) || !RealsClose(x.horizontalScale, y.horizontalScale) ||
      !RealsClose(x.verticalScale, y.verticalScale) || x.language != y.language ||
      !RealsClose(x.baselineShift, y.baselineShift) || !RealsClose(x.alignmentShift, y.alignmentShift) ||
      x.orientation != y.orientation || x.baselineDirection != y.baselineDirection ||
      x.reservedFlag != y.reservedFlag || x.reservedValue != y.reservedValue)
    return false;
  if (x.styleSheet == y.styleSheet) return true;
  if (!x.styleSheet || !y.styleSheet) return false;
  const StyleSheet& s = *x.styleSheet;
  const StyleSheet& t = *y.styleSheet;
  const StyleSheet::Features* o = x.overrides;
  const StyleSheet::Features* p = y.overrides;
  if (s.GetFauxBold(o) != t.GetFauxBold(p) || s.GetFauxItalic(o) != t.GetFauxItalic(p)) return false;
  // Between different sheets any rotation prevents a match, even when both angles are equal.
  if (!RealsClose(s.GetCharacterRotation(o), 0) || !RealsClose(t.GetCharacterRotation(p), 0)) return false;
  if (s.GetFontBaseline(o) != t.GetFontBaseline(p)) return false;
  if (s.GetEnableWariChu(o) != t.GetEnableWariChu(p) || s.GetWariChuLineCount(o) != t.GetWariChuLineCount(p) ||
      s.GetWariChuLineGap(o) != t.GetWariChuLineGap(p) ||
      !(s.GetWariChuSubLineAmount(o) == t.GetWariChuSubLineAmount(p)) ||
      s.GetWariChuWidowAmount(o) != t.GetWariChuWidowAmount(p) ||
      s.GetWariChuOrphanAmount(o) != t.GetWariChuOrphanAmount(p) ||
      s.GetWariChuJustification(o) != t.GetWariChuJustification(p) || s.GetJiDori(o) != t.GetJiDori(p))
    return false;
  // The same array needs no comparison of its names.
  const Array<StupidCharString>& names = s.GetType1EncodingNames(o);
  const Array<StupidCharString>& others = t.GetType1EncodingNames(p);
  return &names == &others || StupidCharStringArraysEqual(names, others);
}

// Manual kerning is an amount kept in run a and does not depend on the neighbour, so the styles
// need to match only for the other kern types.
bool TXKStyleClientControl::StylesMatchForKerning(std::int32_t a, std::int32_t b) {
  if (Run(a).kernType == 0) return true;
  return StylesMatch(a, b);
}

// The amounts are compared only when both runs are kerned manually.
bool TXKStyleClientControl::KerningMatches(std::int32_t a, std::int32_t b) {
  const KWGlyphraStyleRun& x = Run(a);
  const KWGlyphraStyleRun& y = Run(b);
  if (x.kernType != y.kernType) return false;
  return x.kernType != 0 || RealsClose(x.manualKern, y.manualKern);
}

void* TXKStyleClientControl::GetFontDictionary(std::int32_t index, float* horizontalSize, float* verticalSize) {
  GetSizes(index, horizontalSize, verticalSize);
  return Run(index).FontDictionary();
}

// Finds the font engine's counterpart of a run's font. The sizes are filled in first, so they are
// valid even when null is returned. The result is bound to the font dictionary, and later calls
// return it without searching by name.
void* TXKStyleClientControl::GetWorldReadyFont(std::int32_t index, float* horizontalSize, float* verticalSize) {
  GetSizes(index, horizontalSize, verticalSize);
  void* dict = Run(index).FontDictionary();
  if (!dict) return nullptr;
  if (void* bound = KWServicesFontInfo::GetCompanion(dict)) return bound;
  IKWFontAccess* access = KWServicesFontAccess();
  if (!access) return nullptr;
  char style[256] = {};
  char family[256] = {};
  // The access answers whether it copied the name (NUL terminated).
  if (access->KWGetStyleName(dict, style, std::int32_t(sizeof style)) == 0) style[0] = 0;
  if (access->KWGetFamilyName(dict, family, std::int32_t(sizeof family)) == 0) family[0] = 0;
  // The last byte is cleared so that strlen stops inside the buffer even if a name fills it
  // completely.
  style[sizeof style - 1] = family[sizeof family - 1] = 0;
  const std::int32_t styleLength = std::int32_t(std::strlen(style));
  const std::int32_t familyLength = std::int32_t(std::strlen(family));
  if (familyLength == 0) return nullptr;
  const StaticArray<unsigned short, 64> familyUnits = Units(family, familyLength);
  const StaticArray<unsigned short, 64> styleUnits = Units(style, styleLength);
  FontEngineHandle found;
  bool ok = FindFontByFamilyAndStyle(familyUnits.Elements(), familyUnits.Length(), styleUnits.Elements(),
                                     styleUnits.Length(), found);
  // The search goes from narrow to wide: family with style, then "Medium" for the fallback family
  // alone, then any font of the family.
  if (!ok && std::strcmp(family, kWorldReadyFallbackFamily) == 0) {
    const StaticArray<unsigned short, 64> medium = Units("Medium", 6);
    ok = FindFontByFamilyAndStyle(familyUnits.Elements(), familyUnits.Length(), medium.Elements(), medium.Length(),
                                  found);
  }
  if (!ok) ok = FindFontByFamily(familyUnits.Elements(), familyUnits.Length(), found);
  if (!ok) return nullptr;
  // The font info keeps its own counts on both.
  KWServicesFontInfo::StoreCompanion(dict, found.Get());
  // The local handle ends on return, so the bare pointer stays valid through the count taken by
  // StoreCompanion; that call must come first.
  return found.Get();
}

// Language indices outside 0 to 48 are answered with 256 instead of being looked up.
std::int32_t TXKStyleClientControl::GetLanguageCode(std::int32_t index) {
  const std::int32_t language = Run(index).language;
  if (language < 0 || language > 48) return 256;
  return KWLanguageFromLanguageIndex(language);
}

std::int32_t TXKStyleClientControl::GetFeatureCount(std::int32_t index) { return Run(index).featureCount; }

void TXKStyleClientControl::GetFeature(std::int32_t index, std::int32_t i, std::uint32_t* tag, std::int32_t* value) {
  const KWGlyphraStyleRun& r = Run(index);
  // An index outside the list is not an error: it gives tag 0 and value -1.
  const bool inside = i >= 0 && i < r.featureCount;
  if (tag) *tag = inside ? r.featureTags[i] : 0;
  if (value) *value = inside ? r.featureValues[i] : -1;
}

float TXKStyleClientControl::GetTracking(std::int32_t index) { return Run(index).tracking; }

bool TXKStyleClientControl::HasMetricsKernWithFont(std::int32_t index, void* font) {
  // Index 0 means no run and must be caught here, because Run would throw.
  if (index == 0) return false;
  return Run(index).kernType == 1 && Run(index).FontDictionary() == font;
}

bool TXKStyleClientControl::GetPairKerning(std::int32_t run1, std::int32_t glyph1, std::int32_t run2,
                                           std::int32_t glyph2, bool reversed, float* x, float* y, void* font1,
                                           void* font2) {
  // The defaults are filled in before a pair is reversed. Otherwise run 0 would be passed on as
  // the first run, where the kerning methods do not replace it, and Run would throw.
  if (run2 == 0) run2 = run1;
  if (!font2) font2 = font1;
  const KWGlyphraStyleRun& r = Run(run1);
  switch (r.kernType) {
    case 0:
      // Manual kerning ignores the glyphs and the second run. It answers true even for an amount
      // of 0, and writes only x: -0.025 at size 12 gives -0.3.
      if (x) *x = r.manualKern * r.fontSize;
      return true;
    // A reversed pair (right-to-left text, given in logical order) is asked
    // left glyph first, as both kernings read a pair: the font's own then
    // meets it in the order its script runs (the shaper turns a pair of a
    // right-to-left script round), the optical one sees the shapes as they
    // stand on the line.
    case 1:
    case 3:
      if (reversed) return GetMetricsPairKerning(run2, glyph2, run1, glyph1, x, y, font2, font1);
      return GetMetricsPairKerning(run1, glyph1, run2, glyph2, x, y, font1, font2);
    case 2:
      if (reversed) return GetOpticalPairKerning(run2, glyph2, run1, glyph1, x, y, font2, font1);
      return GetOpticalPairKerning(run1, glyph1, run2, glyph2, x, y, font1, font2);
    default: return false;
  }
}

std::int32_t TXKStyleClientControl::GetDiacriticPosition(std::int32_t index) {
  const KWGlyphraStyleRun& r = Run(index);
  switch (r.styleSheet->GetDiacVPos(r.overrides)) {
    case 0: return 0;
    case 1: return 129;
    case 2: return 130;
    case 3: return 131;
    default: return 194;
  }
}

std::int32_t TXKStyleClientControl::GetDigitSet(std::int32_t index) {
  const KWGlyphraStyleRun& r = Run(index);
  return r.styleSheet->GetDigitSet(r.overrides);
}

bool TXKStyleClientControl::GetLigatures(std::int32_t index) {
  const KWGlyphraStyleRun& r = Run(index);
  return r.styleSheet->GetLigatures(r.overrides);
}

bool TXKStyleClientControl::GetKashidasOff(std::int32_t index) {
  const KWGlyphraStyleRun& r = Run(index);
  // Every setting other than 1 counts as off.
  return r.styleSheet->GetKashidas(r.overrides) != 1;
}

std::int32_t TXKStyleClientControl::GetFontCaps(std::int32_t index) {
  const KWGlyphraStyleRun& r = Run(index);
  const std::int32_t caps = r.styleSheet->GetFontCaps(r.overrides);
  // Values outside 1 to 3 are reported as 0, no caps.
  return caps >= 1 && caps <= 3 ? caps : 0;
}

void TXKStyleClientControl::GetDiacriticOffsets(std::int32_t index, float* x, float* y) {
  const KWGlyphraStyleRun& r = Run(index);
  if (x) *x = r.styleSheet->GetDiacXOffset(r.overrides);
  if (y) *y = r.styleSheet->GetDiacYOffset(r.overrides);
}

// Classifies characters that are not set with their own glyph. Tab, plain spaces and the soft
// hyphen are only named, with glyph and width left untouched; the sized spaces get the font's
// space glyph and a width computed from the font size, without the run's scales.
std::int32_t TXKStyleClientControl::GetSpecialCharacter(std::int32_t index, std::uint32_t character,
                                                        std::int32_t* glyph, float* width) {
  switch (character) {
    case 0x0009: return kGlyphraSpecialTab;
    case 0x0020:
    case 0x00A0: return kGlyphraSpecialSpace;
    case 0x00AD: return kGlyphraSpecialSoftHyphen;
    default: break;
  }
  const KWGlyphraStyleRun& r = Run(index);
  const VirtualFont& f = *r.font.Get();
  auto glyphOf = [&](std::uint32_t c, std::int32_t& out) { return f.GetGlyphForCharacter(out, c, 0, 1000); };
  // The advance of a glyph at unit size, in ems.
  auto advanceOf = [&](std::int32_t g) {
    Point<Real> advance;
    FontBox box;
    FontEngineHandle instance;
    // Measuring at size 1 gives the advance in ems, so the callers below multiply it by the font
    // size.
    f.GetGlyphExtent(g, advance, box, 0, 1.0f, 1.0f, instance);
    return advance.x;
  };
  std::int32_t space = 0;
  // A font without a space glyph falls back to glyph 0.
  if (!glyphOf(0x20, space)) space = 0;
  Real w = 0;
  switch (character) {
    case 0x2002: w = r.fontSize * 0.5f; break;
    case 0x2003: w = r.fontSize; break;
    case 0x2007:
    case 0x2008: {
      std::int32_t g = 0;
      // A figure space is as wide as the zero and a punctuation space as wide as the full stop, or
      // as the space if the font lacks that glyph. A zero 0.5 em wide gives 6 at size 12.
      if (!glyphOf(character == 0x2007 ? '0' : '.', g)) g = space;
      w = r.fontSize * advanceOf(g);
      break;
    }
    // At size 12 this gives 1.5, the hair space below 0.5, and the narrow no-break space, a third
    // of a normal space 0.25 em wide, gives 1.
    case 0x2009: w = r.fontSize * 0.125f; break;
    case 0x200A: w = r.fontSize / 24.0f; break;
    case 0x202F: w = r.fontSize * advanceOf(space) / 3.0f; break;
    case 0x200B:
    case 0x200E:
    case 0x200F:
    case 0x202A:
    case 0x202B:
    case 0x202C:
    case 0x202D:
    case 0x202E:
    // Zero-width characters and direction marks also count as sized spaces, so they take a space
    // glyph of width 0 and leave nothing visible on the line.
    case 0xFEFF: w = 0; break;
    default: return kGlyphraSpecialNone;
  }
  if (glyph) *glyph = space;
  if (width) *width = w;
  return kGlyphraSpecialSizedSpace;
}

float TXKStyleClientControl::GetRotationAngle(std::int32_t index) { return Run(index).rotation; }

// Returns the number of bytes written, 4 for an answered question and 0 otherwise; on 0 the buffer
// is unchanged. For kerning, a run that is not kerned manually answers 1e8 in place of an amount.
std::int32_t TXKStyleClientControl::GetFeatureValue(std::uint32_t tableTag, std::uint32_t featureTag,
                                                    std::int32_t index, void* value, std::int32_t size) {
  if (tableTag != kGlyphraTableCORE || !value || size < std::int32_t(sizeof(float))) return 0;
  const KWGlyphraStyleRun& r = Run(index);
  float answer = 0;
  if (featureTag == kGlyphraFeatureKern)
    answer = r.kernType != 0 ? 1e8f : r.manualKern * r.fontSize;
  else if (featureTag == kGlyphraFeatureSmallCapScale)
    answer = r.smallCapScale;
  else
    return 0;
  // Copied bytewise because the caller's buffer need not be aligned for a float.
  std::memcpy(value, &answer, sizeof answer);
  return 4;
}

void TXKStyleClientControl::GetSizes(std::int32_t index, float* horizontalSize, float* verticalSize) {
  Real h = 0, v = 0;
  Run(index).GetSizes(h, v);
  if (horizontalSize) *horizontalSize = h;
  if (verticalSize) *verticalSize = v;
}

// Gives the kerner for the run's own font, or for a component font that the engine uses in its
// place. The run owns the kerner, so the pointer must not be kept beyond the run's next Build or
// its end. Null means that no kerner can be had.
OpticalKerningTriple* TXKStyleClientControl::OpticalFor(std::int32_t index, void* dict) {
  KWGlyphraStyleRun& r = Run(index);
  if (!gOpticalMaker) return nullptr;
  if (dict == r.FontDictionary()) {
    if (!r.opticalOwn.Get()) r.opticalOwn = gOpticalMaker(r.font, r.fontSize);
    return r.opticalOwn.Get();
  }
  if (!r.opticalOther.Get()) {
    // A component font is known only by its dictionary, so the document's resources are needed to
    // turn it into a font.
    if (!r.fontAccess || !dict) return nullptr;
    float h = 0, v = 0;
    GetSizes(index, &h, &v);
    const ConstAutoResource<VirtualFont> component =
        r.fontAccess->FindOrAddFont(FontEngineHandle(static_cast<Kux_T_NMT::YWObject>(dict), false), Array<Real>());
    if (!component.IsSet()) return nullptr;
    r.opticalOther = gOpticalMaker(component, h);
  }
  return r.opticalOther.Get();
}

bool TXKStyleClientControl::GetOpticalPairKerning(std::int32_t run1, std::int32_t glyph1, std::int32_t run2,
                                                  std::int32_t glyph2, float* x, float* y, void* font1, void* font2) {
  if (run2 == 0) run2 = run1;
  if (!font2) font2 = font1;
  OpticalKerningTriple* first = OpticalFor(run1, font1);
  OpticalKerningTriple* second = OpticalFor(run2, font2);
  if (!first || !second) return false;
  Real value = 0;
  // One shared kerner handles both glyphs itself; two different ones have to measure the pair
  // across fonts or sizes.
  if (first == second)
    first->PairKerning(value, glyph1, glyph2);
  else
    first->CrossPairKerning(value, glyph1, glyph2, *second);
  // An optical value of exactly 0 is reported as no kerning, with x and y left untouched.
  if (value == 0) return false;
  if (x) *x = value;
  if (y) *y = 0;
  return true;
}

bool TXKStyleClientControl::GetMetricsPairKerning(std::int32_t run1, std::int32_t glyph1, std::int32_t run2,
                                                  std::int32_t glyph2, float* x, float* y, void* font1, void* font2) {
  if (run2 == 0) run2 = run1;
  if (!font2) font2 = font1;
  KWGlyphraStyleRun& a = Run(run1);
  const KWGlyphraStyleRun& b = Run(run2);
  // Font kerning is read from a single instance, so both glyphs must come from the same font at
  // the same size and scales; any other pair gets none.
  if (font1 != font2 || !font1 || !RealsClose(a.fontSize, b.fontSize) ||
      !RealsClose(a.horizontalScale, b.horizontalScale) || !RealsClose(a.verticalScale, b.verticalScale))
    return false;
  const bool own = font1 == a.FontDictionary();
  // A reference, so that the instance made below is stored in the run and used again for its next
  // pair.
  FontEngineHandle& instance = own ? a.metricsOwn : a.metricsOther;
  if (instance.IsEmpty()) {
    float h = 0, v = 0;
    if (own)
      GetWorldReadyFont(run1, &h, &v);
    else
      GetSizes(run1, &h, &v);
    // Stored only once it is made.
    FontEngineHandle made = NewPairKerningInstance(static_cast<Kux_T_NMT::YWObject>(font1), h, v);
    // A failure leaves the slot empty, so the next request tries again.
    if (made.IsEmpty()) return false;
    instance = made;
  }
  // Under the run's script and language; DFLT when the run has no script.
  char script[5] = {}, lang[5] = {};
  std::memcpy(script, a.scriptTag, 4);
  const char* named = LanguageTagFromLanguageIndex(a.language);
  // A language tag is used only together with a script: "latn" with "DEU " asks for "DEU ", while
  // a run without a script asks for "dflt". Both arrays have five zeroed bytes, so copying four
  // leaves them terminated.
  std::copy_n(script[0] && std::strncmp(named, "DFLT", 4) != 0 ? named : "dflt", 4, lang);
  const Point<Real> kern = KernPairThroughInstance(instance, glyph1, glyph2, script, lang);
  if (x) *x = kern.x;
  if (y) *y = kern.y;
  // Unlike the optical method, this answers true even when the kern found is 0.
  return true;
}

}  // namespace TXK
