/*
 * Answers the text engine's questions about one font by calling the font engine through tables of
 * procedures. A font is a dictionary handle plus an identifier; the identifier is what gets
 * streamed, and SetStreamContext finds the dictionary for it again. From these two the code makes
 * instances (the dictionary at a scale, direction and encoding), and through the instances it
 * finds glyphs, measures them and applies features. Metrics, instances and glyph answers are kept
 * in members that const methods fill on first use, so a change of dictionary or design values has
 * to be followed by a reset of them.
 */
#include "TXKTypewellFont.h"

#include "TXKDocumentResources.h"
#include "TXKException.h"
#include "TXKFontDictRetriever.h"
#include "TXKLanguages.h"
#include "TXKOpenTypeFeatureList.h"
#include "TXKScriptTypes.h"

#include "KWServices/KWServices.h"
#include "Typewell/Typewell.h"  // the shaping record types only
#include "kuxglue/KuxGlue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace TXK {

namespace {
constexpr const char* kSourceFile = "TXKTypewellFont";
// Stands for "no particular technology" when the engine is asked for a font; it lies outside the
// real technologies 0 to 4.
constexpr std::int32_t kAnyTechnology = 0x40000000;
}  // namespace

// In mode 2 just the name and the design values pass through the stream, and the three integers
// keep the values they had. In other modes a missing Type reads as -1, which
// TypeToEngineTechnology turns into kAnyTechnology.
void TypewellFontIdentifier::Stream(TXK::Stream& stream) {
  stream.StreamString(name, StreamKey{"Name", 0, 2});
  if (stream.mode != 2) {
    stream.StreamIntegerWithDefault(&scriptType, StreamKey{"ScriptType", 1, 2}, 0);
    stream.StreamIntegerWithDefault(&type, StreamKey{"Type", 2, 2}, -1);
    stream.StreamIntegerWithDefault(&synthetic, StreamKey{"Synthetic", 3, 2}, 0);
  }
  stream.StreamIntArray(mmAxis, StreamKey{"MMAxis", 4, 2});
}

// Compares by value, with the design values as fixed-point integers, so no tolerance is needed. A
// name of another class is unequal, not an error.
bool TypewellFontIdentifier::IsSameAs(const VirtualResourceName& other) const {
  const auto* o = dynamic_cast<const TypewellFontIdentifier*>(&other);
  if (!o || name.Length() != o->name.Length() || scriptType != o->scriptType || type != o->type ||
      synthetic != o->synthetic || mmAxis.Length() != o->mmAxis.Length())
    return false;
  for (std::int32_t i = 0; i < name.Length(); ++i)
    if (name[i] != o->name[i]) return false;
  for (std::int32_t i = 0; i < mmAxis.Length(); ++i)
    if (mmAxis[i] != o->mmAxis[i]) return false;
  return true;
}

// Converts to 16.16 fixed point, cutting toward zero: 1.5 becomes 98304 and -0.5 becomes -32768.
// NaN gives 0 and values out of range stop at the integer limits, because casting such a double to
// an integer is undefined in C++.
std::int32_t DesignValueToFixed(float value) {
  const double scaled = std::trunc(double(value) * 65536.0);
  if (!(scaled == scaled)) return 0;  // NaN
  if (scaled >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (scaled <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return std::int32_t(scaled);
}

// Types 0 to 4 are the same in both numberings. Type 100 and unknown types both raise an
// exception, told apart by the number it carries.
std::int32_t TypeToEngineTechnology(std::int32_t type) {
  if (type >= 0 && type <= 4) return type;
  if (type == -1) return kAnyTechnology;
  if (type == 100) throw ProgrammerException(kSourceFile, 795);
  throw ProgrammerException(kSourceFile, 799);
}

// Looks at the two low bits and ignores the rest: 7 gives 3, 6 gives 2, 5 gives 1 and 4 gives 0.
std::int32_t SyntheticStyleFromBits(std::int32_t bits) {
  if ((bits & 3) == 3) return 3;
  if (bits & 2) return 2;
  return bits & 1;
}

}  // namespace TXK

namespace TXK {

namespace {

using namespace Kux_T_NMT;

constexpr std::int32_t kNameUnits = 256;
constexpr std::int32_t kNameUTF16 = 1;
constexpr std::int32_t kEncodingUTF16 = 13;
constexpr std::int32_t kEncodingBytes = 3;
constexpr std::int32_t kInstanceOptions = 15;
// The status reported when the query fails. It differs from 1 and 2, the values tested for here,
// so a failed query is taken neither for a substitute nor for status two.
constexpr std::int32_t kStatusUnknown = 0x40000000;

KuxProc* DictProcs() {
  KuxProc* t = GetTypewellFontDictProcs();
  if (!t) ThrowMissingInterface();
  return t;
}
KuxProc* InstanceProcs() {
  KuxProc* t = GetTypewellFontInstanceProcs();
  if (!t) ThrowMissingInterface();
  return t;
}

// One dictionary query whose engine error is dropped: false when there is
// no dictionary or the engine failed.
template <class... A>
bool Safe(const FontEngineHandle& dict, std::int32_t method, A... args) {
  if (dict.IsEmpty()) return false;
  try {
    return TypewellCall(DictProcs(), method, dict.Get(), args...);
  } catch (const CKuxError&) {
    return false;
  }
}

// The fallback covers an empty dictionary, an engine error and a call that returns false, so
// callers can't tell these apart from a font that really holds the fallback value.
std::int32_t SafeInt(const FontEngineHandle& dict, std::int32_t method, std::int32_t fallback) {
  std::int32_t v = 0;
  return Safe(dict, method, &v) ? v : fallback;
}

// The stand-in gives dictionary values in font units; the font keeps them
// per em.
Real UnitsPerEm(const FontEngineHandle& dict) {
  // Callers divide by this result, so zero and negative answers become 1, which leaves the values
  // unscaled.
  const std::int32_t units = SafeInt(dict, TypewellFontDict::kGetUnitsPerEm, 0);
  return units > 0 ? Real(units) : Real(1);
}

// The engine's box (x min, y min, x max, y max, y up) as the font keeps it:
// top, bottom, left, right with y growing downward.
FontBox BoxFromEngine(const float (&v)[4], Real scale) {
  // Negating y swaps the roles of the two y values: the engine's maximum becomes the top. With
  // scale 1/1000, (0, -200, 1000, 800) gives top -0.8, bottom 0.2, left 0 and right 1.
  return FontBox{-v[3] * scale, -v[1] * scale, v[0] * scale, v[2] * scale};
}

FontGroupInfo::Box Stored(const FontBox& b) { return {b.top, b.bottom, b.left, b.right}; }

// Directions 0 and 2 run horizontally; other values are handled as vertical throughout this code.
bool Horizontal(std::int32_t direction) { return direction == 0 || direction == 2; }

// A code point as one or two UTF-16 units; the count.
std::int32_t ToUnits(std::uint32_t c, unsigned short (&units)[2]) {
  // U+1F600 less 0x10000 is 0xF600, whose high bits give 0xD83D and low ten bits 0xDE00. A value
  // above 0x10FFFF would be cut to its low 16 bits, so callers turn those away first.
  if (c >= 0x10000 && c <= 0x10FFFF) {
    c -= 0x10000;
    units[0] = static_cast<unsigned short>(0xD800 + (c >> 10));
    units[1] = static_cast<unsigned short>(0xDC00 + (c & 0x3FF));
    return 2;
  }
  units[0] = static_cast<unsigned short>(c);
  return 1;
}

// The Windows code page of a code-page record as the engine's script
// (pages without a script of their own read as Roman).
std::int32_t EngineScriptOfCodePage(std::int32_t page) {
  // The results are in the engine's script numbering and must go through
  // ScriptTypeFromEngineScript before they are compared with the text engine's own script numbers.
  switch (page) {
    case 1250: return 29;
    case 1251: return 7;
    case 1253: return 6;
    case 1255: return 5;
    case 1256: return 4;
    case 1258: return 30;
    case 874: return 21;
    case 932: return 1;
    case 936: return 25;
    case 949: return 3;
    case 950: return 2;
    default: return 0;
  }
}

// What the engine's substitutions did, gathered through the callbacks in
// input order.
struct SubstitutionLog {
  // The input index counts glyphs as they stood before substitution. Kind 1 is one glyph for one,
  // 2 is one glyph for several and 4 is a ligature. The count is the glyphs produced for kind 2
  // but the glyphs consumed for kind 4.
  struct Event {
    std::int32_t input;
    std::int32_t kind;
    std::int32_t count;
  };
  std::vector<Event> events;
};

// The callbacks get the log back through the request's client pointer, so they need no shared
// state. The new glyph number is not logged, since ApplyFeatures reads it from the records.
extern "C" std::int32_t LogOne(void* client, std::int32_t index, std::int32_t) {
  static_cast<SubstitutionLog*>(client)->events.push_back({index, 1, 1});
  return 0;
}
extern "C" std::int32_t LogMany(void* client, std::int32_t index, const std::int32_t*, std::int32_t count) {
  static_cast<SubstitutionLog*>(client)->events.push_back({index, 2, count});
  return 0;
}
extern "C" std::int32_t LogLigate(void* client, std::int32_t first, std::int32_t count, std::int32_t) {
  static_cast<SubstitutionLog*>(client)->events.push_back({first, 4, count});
  return 0;
}
// Here the joined glyphs come as a list of indices; the event is logged at the first of them, or
// at 0 if the list is empty.
extern "C" std::int32_t LogLigateList(void* client, const std::int32_t* indices, std::int32_t count, std::int32_t) {
  static_cast<SubstitutionLog*>(client)->events.push_back({count > 0 ? indices[0] : 0, 4, count});
  return 0;
}
// The order must match the fields of YWFeatureCallbacks: one for one, one for many, ligature,
// ligature by list.
const YWFeatureCallbacks kLogCallbacks = {&LogOne, &LogMany, &LogLigate, &LogLigateList};

}  // namespace

// ---- construction and identity ----------------------------------------------------

TypewellFont::TypewellFont() { Clear(); }

// The copy takes over the metrics and the two lookup instances but not the lookup table, the
// measuring instances, the known extents or the feature answers. Those start from their defaults
// and fill again as the copy is used. A new member that affects results must be added to this
// list.
TypewellFont::TypewellFont(const TypewellFont& other)
    : VirtualFont(other),
      identifier_(other.identifier_),
      dict_(other.dict_),
      substituted_(other.substituted_),
      metrics_(other.metrics_),
      metricsValid_(other.metricsValid_),
      spaceGlyph_(other.spaceGlyph_),
      spaceCached_(other.spaceCached_),
      notdefGlyph_(other.notdefGlyph_),
      notdefCached_(other.notdefCached_),
      layoutFeatures_(other.layoutFeatures_),
      layoutCached_(other.layoutCached_),
      unicodeInstance_(other.unicodeInstance_),
      byteInstance_(other.byteInstance_) {}

// The given design values survive because FillIdentifierFromDict fills in the other identifier
// fields and leaves mmAxis alone. An empty dictionary is a caller's mistake and raises an
// exception.
TypewellFont::TypewellFont(const FontEngineHandle& dict, const Array<Real>& designValues) {
  Clear();
  if (dict.IsEmpty()) throw ProgrammerException(kSourceFile, 2256);
  dict_ = dict;
  identifier_.mmAxis.RemoveAll();
  for (std::int32_t i = 0; i < designValues.Length(); ++i)
    identifier_.mmAxis.Append(DesignValueToFixed(designValues[i]));
  ResetMetrics();
  FillIdentifierFromDict();
}

TypewellFont::~TypewellFont() = default;

// Drops the dictionary and what was derived from it; the identifier stays, so the font keeps its
// name.
void TypewellFont::Clear() {
  dict_ = FontEngineHandle();
  ResetMetrics();
}

// Forgets what was worked out from the dictionary and the design values. The instances have to go
// too, because NewInstance builds the design values into them. A new cache that depends on either
// belongs here and in SetFontDict.
void TypewellFont::ResetMetrics() {
  metrics_ = FontGroupInfo();
  metricsValid_ = false;
  spaceCached_ = notdefCached_ = layoutCached_ = false;
  spaceGlyph_ = notdefGlyph_ = -1;
  layoutFeatures_ = false;
  unicodeInstance_ = FontEngineHandle();
  byteInstance_ = FontEngineHandle();
  lookups_.clear();
  placingInstance_ = FontEngineHandle();
  extentInstance_ = FontEngineHandle();
  ForgetKnownExtents();
  featurePresence_.Clear();
}

// Puts another dictionary behind the font and reads the identifier again from it. With an empty
// dictionary the name, script, type and synthetic style stay as they were, but the design values
// are still dropped.
void TypewellFont::SetFontDict(const FontEngineHandle& dict) {
  dict_ = dict;
  if (metricsValid_) {
    metrics_ = FontGroupInfo();
    metricsValid_ = false;
  }
  spaceCached_ = notdefCached_ = false;
  // The lookup instances and the layout answer belong to the old dictionary
  // too: kept, they would answer its glyphs for the new one.
  layoutCached_ = false;
  unicodeInstance_ = FontEngineHandle();
  byteInstance_ = FontEngineHandle();
  lookups_.clear();
  placingInstance_ = FontEngineHandle();
  extentInstance_ = FontEngineHandle();
  ForgetKnownExtents();
  featurePresence_.Clear();
  // Design values are positions on the old font's axes and mean nothing for another dictionary.
  identifier_.mmAxis.RemoveAll();
  if (!dict_.IsEmpty()) FillIdentifierFromDict();
}

void TypewellFont::FillIdentifierFromDict() {
  // A substitute takes its name from the font behind it.
  FontEngineHandle named = dict_;
  // Status 1 marks a substitute. If no font can be had from behind it, the substitute's own name
  // is used.
  if (SafeFontStatus() == 1) {
    FontEngineHandle shadow = SafeShadowFont();
    if (!shadow.IsEmpty()) named = shadow;
  }
  char16_t units[kNameUnits];
  std::int32_t length = 0;
  identifier_.name.RemoveAll();
  using NameProc = KuxErrorRef (*)(YWObject, void*, std::int32_t, std::int32_t, std::int32_t*);
  if (!named.IsEmpty()) {
    KuxErrorRef e = TypewellProc<NameProc>(DictProcs(), TypewellFontDict::kGetFontName)(named.Get(), units, kNameUnits,
                                                                                        kNameUTF16, &length);
    // This call goes through the raw procedure, which returns its error instead of throwing. A
    // failure leaves the name empty and the remaining fields are still filled.
    if (e) {
      CKuxError dropped(e);
      length = 0;
    }
  }
  for (std::int32_t i = 0; i < length && i < kNameUnits; ++i)
    identifier_.name.Append(static_cast<unsigned short>(units[i]));
  identifier_.scriptType = ScriptTypeFromEngineScript(SafeWritingScript());
  // A failed query reads as technology 0, which passes the check, so the exception is raised just
  // for a number the engine itself gave outside 0 to 4.
  const std::int32_t technology = SafeTechnology();
  if (technology < 0 || technology > 4) throw ProgrammerException(kSourceFile, 908);
  identifier_.type = technology;
  identifier_.synthetic = SyntheticStyleFromBits(SafeSyntheticBits());
}

// The dictionary can't be streamed; after reading, SetStreamContext must run before the font can
// answer from it.
void TypewellFont::Stream(TXK::Stream& stream) { stream.StreamObject(&identifier_, StreamKey{"Identifier", 0, 2}); }

// The context is a DocumentResources pointer passed as an integer. Its retriever looks for a
// dictionary matching the identifier; without resources or a retriever the font is left with an
// empty dictionary, and its queries then give their fallbacks.
void TypewellFont::SetStreamContext(std::intptr_t context) {
  dict_ = FontEngineHandle();
  substituted_ = false;
  auto* resources = reinterpret_cast<DocumentResources*>(context);
  if (resources && resources->FontDictRetriever()) {
    bool anyTechnology = false;
    resources->FontDictRetriever()->FindFontDict(dict_, identifier_, &anyTechnology, false);
    // The font counts as substituted when the retriever reports that it went by any technology and
    // also found a dictionary.
    substituted_ = anyTechnology && !dict_.IsEmpty();
  }
  // A multiple-axis font whose identifier came without design values takes the font's defaults.
  // Values already in the identifier are kept.
  if (SafeNumDesignAxes() > 0 && identifier_.mmAxis.Length() == 0) {
    Array<Real> values;
    if (SafeDefaultDesignVector(values))
      for (std::int32_t i = 0; i < values.Length(); ++i) identifier_.mmAxis.Append(DesignValueToFixed(values[i]));
  }
  // Done last, once both the dictionary and the design values are settled, so that nothing derived
  // from the earlier ones remains.
  ResetMetrics();
}

AutoPtr<VirtualResourceName> TypewellFont::GetName() const {
  return AutoPtr<VirtualResourceName>(new TypewellFontIdentifier(identifier_));
}

// Replaces the identifier alone; the dictionary is not looked up again here. A name of another
// class is ignored.
void TypewellFont::SetName(const VirtualResourceName& name) {
  if (const auto* id = dynamic_cast<const TypewellFontIdentifier*>(&name)) identifier_ = *id;
}

bool TypewellFont::HasSameNameAs(const VirtualFont& other) const {
  const AutoPtr<VirtualResourceName> mine = GetName();
  const AutoPtr<VirtualResourceName> theirs = other.GetName();
  return mine && theirs && mine->IsSameAs(*theirs);
}

// Compares the design values in the fixed-point form the identifier keeps, so differences lost in
// that form don't count: 0.500001 and 0.5 both become 32768. The dictionaries must be the same
// engine object; an equal name is not enough.
bool TypewellFont::IsSameFont(FontEngineHandle dict, const Array<Real>& designValues) const {
  if (!SameEngineObject(dict, dict_) || designValues.Length() != identifier_.mmAxis.Length()) return false;
  for (std::int32_t i = 0; i < designValues.Length(); ++i)
    if (DesignValueToFixed(designValues[i]) != identifier_.mmAxis[i]) return false;
  return true;
}

AutoPtr<VirtualFont> TypewellFont::Clone() const { return AutoPtr<VirtualFont>(new TypewellFont(*this)); }

// A font that already has a synthetic style is used with its own dictionary, so styles are not
// stacked. The result is empty when there are no resources or no styled dictionary could be made.
ConstAutoResource<VirtualFont> TypewellFont::GetStyledFont(std::int32_t style, DocumentResources* resources) const {
  if (!resources) return ConstAutoResource<VirtualFont>();
  FontEngineHandle styled;
  if (identifier_.synthetic != 0)
    styled = dict_;
  else if (resources->FontDictRetriever()) {
    // The retriever names the face after the identifier's synthetic style.
    TypewellFontIdentifier wanted(identifier_);
    wanted.synthetic = style;
    resources->FontDictRetriever()->MakeSyntheticFontDict(styled, dict_, style, wanted);
  }
  if (styled.IsEmpty()) return ConstAutoResource<VirtualFont>();
  Array<Real> values;
  // Back from 16.16 to reals, as FindOrAddFont is given them: 98304 becomes 1.5.
  for (std::int32_t i = 0; i < identifier_.mmAxis.Length(); ++i) values.Append(Real(identifier_.mmAxis[i]) / 65536.0f);
  return resources->FindOrAddFont(styled, values);
}

// ---- safe dictionary queries -------------------------------------------------------

std::int32_t TypewellFont::SafeNumGlyphs() const { return SafeInt(dict_, TypewellFontDict::kGetNumGlyphs, 0); }
// The fallback -1 equals no real glyph, so when the query fails, the lookups reject no glyph as
// .notdef.
std::int32_t TypewellFont::SafeNotdefGlyph() const { return SafeInt(dict_, TypewellFontDict::kGetNotdefGlyphID, -1); }
std::int32_t TypewellFont::SafeTechnology() const { return SafeInt(dict_, TypewellFontDict::kGetFontTechnology, 0); }
std::int32_t TypewellFont::SafeSyntheticBits() const { return SafeInt(dict_, TypewellFontDict::kGetSyntheticStyle, 0); }
// On failure both values are left untouched, so the caller must set them beforehand. The engine's
// position is positive above the baseline: -100 in a font of 1000 units per em becomes 0.1.
void TypewellFont::SafeUnderlineInfo(Real& position, Real& thickness) const {
  float p = 0, t = 0;
  if (!Safe(dict_, TypewellFontDict::kGetUnderlineInfo, &p, &t)) return;
  // Below the baseline is positive, as y grows downward.
  const Real scale = 1.0f / UnitsPerEm(dict_);
  position = -p * scale;
  thickness = t * scale;
}
bool TypewellFont::SafeCJKPropHorizMetrics() const {
  return SafeInt(dict_, TypewellFontDict::kCJKHasPropHorizMetrics, 0) != 0;
}
bool TypewellFont::SafeCJKPropVertMetrics() const {
  return SafeInt(dict_, TypewellFontDict::kCJKHasPropVertMetrics, 0) != 0;
}
std::int32_t TypewellFont::SafeNumDesignAxes() const { return SafeInt(dict_, TypewellFontDict::kGetNumDesignAxes, 0); }
// The buffer is sized by the axis count, and the smaller of that and the engine's count is read,
// so a larger count can't run past the buffer. On failure the caller's array is unchanged.
bool TypewellFont::SafeDefaultDesignVector(Array<Real>& values) const {
  const std::int32_t axes = SafeNumDesignAxes();
  if (axes <= 0) return false;
  std::vector<float> v(std::size_t(axes), 0.0f);
  std::int32_t count = 0;
  if (!Safe(dict_, TypewellFontDict::kGetDefaultDesignVector, v.data(), axes, &count)) return false;
  values.RemoveAll();
  for (std::int32_t i = 0; i < std::min(count, axes); ++i) values.Append(v[std::size_t(i)]);
  return true;
}
std::int32_t TypewellFont::SafeWritingScript() const { return SafeInt(dict_, TypewellFontDict::kGetWritingScript, 0); }
std::int32_t TypewellFont::SafeNumCodePages() const { return SafeInt(dict_, TypewellFontDict::kGetNumCodePages, 0); }
// The page keeps the caller's value when the query fails.
void TypewellFont::SafeNthCodePage(std::int32_t index, std::int32_t& page) const {
  std::int32_t v = 0;
  if (Safe(dict_, TypewellFontDict::kGetNthCodePage, index, &v)) page = v;
}
std::int32_t TypewellFont::SafeFontStatus() const {
  return SafeInt(dict_, TypewellFontDict::kGetFontStatus, kStatusUnknown);
}
std::int32_t TypewellFont::SafeNumFeatures() const { return SafeInt(dict_, TypewellFontDict::kGetNumFeatures, 0); }
// Five bytes are copied: the four characters of the tag and a closing zero. The buffer starts
// zeroed, so the tag is closed even if the engine writes just the four characters.
void TypewellFont::SafeNthFeature(std::int32_t index, char (&tag)[5]) const {
  char v[5] = {};
  if (Safe(dict_, TypewellFontDict::kGetNthFeature, index, static_cast<char*>(v))) std::memcpy(tag, v, 5);
}
void TypewellFont::SafeBox(std::int32_t method, FontBox& box) const {
  float v[4] = {};
  if (Safe(dict_, method, static_cast<float*>(v))) box = BoxFromEngine(v, 1.0f / UnitsPerEm(dict_));
}
// On failure the three values stay as the caller set them. With 1000 units per em, 800 and -200
// become -0.8 and 0.2; the line gap is a distance and keeps its sign.
void TypewellFont::SafeHorizontalMetrics(Real& ascender, Real& descender, Real& lineGap) const {
  float a = 0, d = 0, g = 0;
  if (!Safe(dict_, TypewellFontDict::kGetHorizontalMetrics, &a, &d, &g)) return;
  // y grows downward: the ascender above the baseline is negative.
  const Real scale = 1.0f / UnitsPerEm(dict_);
  ascender = -a * scale;
  descender = -d * scale;
  lineGap = g * scale;
}
// The handle takes over the object the engine hands back. It is empty when the query fails.
FontEngineHandle TypewellFont::SafeShadowFont() const {
  YWObject shadow = nullptr;
  FontEngineHandle held;
  if (Safe(dict_, TypewellFontDict::kGetShadowFont, &shadow)) held.StoreAdopted(shadow);
  return held;
}

// ---- queries ------------------------------------------------------------------------

std::int32_t TypewellFont::GetScript() const {
  // This script comes from the services and not from the dictionary, and has its own numbering,
  // hence a different conversion from the one used for the writing script.
  return ScriptTypeFromServicesScript(KWServicesFontInfo::GetFontScript(dict_.Get()));
}

// The font's own script is accepted at once. Otherwise one of the font's code pages must map to
// the script, and scripts 8 and 29 must pass a glyph test as well.
bool TypewellFont::SupportsScript(std::int32_t script) const {
  if (script == GetScript()) return true;
  bool listed = false;
  const std::int32_t pages = SafeNumCodePages();
  for (std::int32_t i = 0; i < pages && !listed; ++i) {
    std::int32_t page = 0;
    SafeNthCodePage(i, page);
    // These two page numbers count for script 7 alone and skip the code-page table, which would
    // read them as Roman.
    if (page == 99999 || page == -999)
      listed = script == 7;
    else
      listed = ScriptTypeFromEngineScript(EngineScriptOfCodePage(page)) == script;
  }
  if (!listed) return false;
  // For these two scripts a listed code page is not proof enough: the font must also hold a
  // typical letter, the Cyrillic capital De or the g with breve.
  if (script == 8) return HasGlyphForCharacter(0x0414);
  if (script == 29) return HasGlyphForCharacter(0x011F);
  return true;
}

bool TypewellFont::HasFontStatusTwo() const { return SafeFontStatus() == 2; }

// A failed query counts as no features, and that answer is kept too until the font is reset.
bool TypewellFont::HasLayoutFeatures() const {
  if (!layoutCached_) {
    layoutFeatures_ = SafeNumFeatures() != 0;
    layoutCached_ = true;
  }
  return layoutFeatures_;
}

// With no dictionary the answer is yes. Unlike the Safe queries, an engine error here goes on to
// the caller instead of reading as "not found".
bool TypewellFont::NeedsSyntheticSmallCaps() const {
  if (dict_.IsEmpty()) return true;
  std::int32_t found = 0;
  TypewellCall(DictProcs(), TypewellFontDict::kHasFeature, dict_.Get(), "smcp", &found);
  return found == 0;
}

// Having outlines is not enough: the lowest permission bit must be set too. A failed query of
// either kind makes the answer no.
bool TypewellFont::HasUsableOutlines() const {
  return SafeInt(dict_, TypewellFontDict::kHasOutlines, 0) != 0 &&
         (SafeInt(dict_, TypewellFontDict::kGetPermissions, 0) & 1) != 0;
}

FontBox TypewellFont::GetIdeographicEmBox() const {
  FontBox b;
  SafeBox(TypewellFontDict::kGetIdeoEmBBox, b);
  return b;
}
FontBox TypewellFont::GetICFBox() const {
  FontBox b;
  SafeBox(TypewellFontDict::kGetICFBox, b);
  return b;
}
FontBox TypewellFont::GetFontBBox() const {
  FontBox b;
  SafeBox(TypewellFontDict::kGetFontBBox, b);
  return b;
}
void TypewellFont::GetHorizontalMetrics(Real& ascender, Real& descender, Real& lineGap) const {
  SafeHorizontalMetrics(ascender, descender, lineGap);
}

// ---- instances and glyph lookup -----------------------------------------------------

FontEngineHandle TypewellFont::NewInstance(std::int32_t direction, Real scaleX, Real scaleY, bool unicode) const {
  // Without a dictionary the handle goes back empty, and callers must test for that. An engine
  // error while making the encoding or the instance is passed on.
  FontEngineHandle instance;
  if (dict_.IsEmpty()) return instance;
  FontEngineHandle encoding;
  encoding.StoreAdopted(TypewellNewPredefinedEncoding(unicode ? kEncodingUTF16 : kEncodingBytes));
  // A scaling matrix with no skew and no offset; boxes and advances measured through the instance
  // come out already scaled by it.
  const float matrix[6] = {scaleX, 0, 0, scaleY, 0, 0};
  float design[4] = {};
  // At most four design values reach the engine; with none, a null pointer is passed in place of
  // an array of zeros.
  const std::int32_t count = std::min<std::int32_t>(identifier_.mmAxis.Length(), 4);
  for (std::int32_t i = 0; i < count; ++i) design[i] = float(identifier_.mmAxis[i]) / 65536.0f;
  instance.StoreAdopted(TypewellCreate(&GetTypewellFontInstanceProcs, TypewellFontInstance::kNewFontInstance,
                                       dict_.Get(), static_cast<const float*>(matrix),
                                       std::int32_t(Horizontal(direction) ? 0 : 1), encoding.Get(),
                                       static_cast<const float*>(count ? design : nullptr), count, kInstanceOptions));
  return instance;
}

// Puts a cache in front of LookUpGlyphThroughEngine. The glyph is -1 when nothing is found. The
// fromUnicode flag is set to true but not to false, so the caller must clear it first.
bool TypewellFont::LookUpGlyph(const unsigned short* units, std::int32_t count, const FontEngineHandle& unicode,
                               const FontEngineHandle& bytes, std::int32_t& glyph, bool* fromUnicode) const {
  glyph = -1;
  // Text repeats its characters: the font's own instances answer each unit
  // once.
  CachedLookup* cached = nullptr;
  // The cache serves single low units asked through the font's own two horizontal instances.
  // Vertical instances can map differently, so they go to the engine.
  if (count == 1 && units[0] < kLookupCacheUnits && !unicodeInstance_.IsEmpty() &&
      unicode.Get() == unicodeInstance_.Get() && bytes.Get() == byteInstance_.Get()) {
    // These are bare addresses that keep nothing alive. The resets clear the table together with
    // the instances, so an address used again later can't match old answers.
    const void* owner[3] = {dict_.Get(), unicode.Get(), bytes.Get()};
    if (lookups_.empty() || !std::equal(owner, owner + 3, lookupsFor_)) {
      lookups_.assign(std::size_t(kLookupCacheUnits), CachedLookup());
      std::copy(owner, owner + 3, lookupsFor_);
    }
    cached = &lookups_[units[0]];
    // State 0 means not asked yet, 1 not found, 2 found through the byte encoding and 3 found
    // through Unicode. Hence 2 and up count as found.
    if (cached->state != 0) {
      glyph = cached->glyph;
      if (cached->state == 3 && fromUnicode) *fromUnicode = true;
      return cached->state >= 2;
    }
  }
  bool viaUnicode = false;
  const bool found = LookUpGlyphThroughEngine(units, count, unicode, bytes, glyph, viaUnicode);
  if (viaUnicode && fromUnicode) *fromUnicode = true;
  // Misses are kept as well, so an absent character costs one engine lookup. If the engine throws,
  // this line isn't reached and the entry stays unasked.
  if (cached) {
    cached->glyph = glyph;
    cached->state = !found ? 1 : viaUnicode ? 3 : 2;
  }
  return found;
}

bool TypewellFont::LookUpGlyphThroughEngine(const unsigned short* units, std::int32_t count,
                                            const FontEngineHandle& unicode, const FontEngineHandle& bytes,
                                            std::int32_t& glyph, bool& viaUnicode) const {
  const std::int32_t notdef = NotdefGlyph();
  if (!unicode.IsEmpty()) {
    std::int32_t g = -1, used = 0;
    YWObject mapped = nullptr;
    // The engine takes the text as bytes, two for each UTF-16 unit, so a surrogate pair passes 4.
    TypewellCall(InstanceProcs(), TypewellFontInstance::kGetGlyphID, unicode.Get(),
                 reinterpret_cast<const std::uint8_t*>(units), std::int32_t(2 * count), &g, &used, &mapped);
    FontEngineHandle mappedFont;
    mappedFont.StoreAdopted(mapped);
    // The engine also hands back the font that supplied the glyph. Without that font, or with
    // .notdef, the Unicode answer doesn't count and the byte encoding is tried.
    if (!mappedFont.IsEmpty() && g >= 0 && g != notdef) {
      glyph = g;
      viaUnicode = true;
      return true;
    }
  }
  // The fallback holds for one unit below 127, which fits a single byte, in a font that isn't
  // composite and whose script isn't 1.
  if (count == 1 && units[0] < 127 && !IsCompositeFont() && GetScript() != 1 && !bytes.IsEmpty()) {
    const std::uint8_t byte = static_cast<std::uint8_t>(units[0]);
    std::int32_t g = -1, used = 0;
    YWObject mapped = nullptr;
    TypewellCall(InstanceProcs(), TypewellFontInstance::kGetGlyphID, bytes.Get(), &byte, std::int32_t(1), &g, &used,
                 &mapped);
    FontEngineHandle mappedFont;
    mappedFont.StoreAdopted(mapped);
    if (g >= 0 && g != notdef) {
      glyph = g;
      return true;
    }
  }
  return false;
}

// Runs one feature over the whole input. The kinds array runs parallel to the output: 0 for an
// unchanged glyph, otherwise the kind of the substitution that made it.
void TypewellFont::ApplyFeatures(const FontEngineHandle& instance, const Array<std::int32_t>& input,
                                 Array<std::int32_t>& output, Array<std::int32_t>& kinds, const char* tag,
                                 const char* script, const char* language, std::int32_t value) {
  output.RemoveAll();
  kinds.RemoveAll();
  const std::int32_t n = input.Length();
  if (n == 0 || instance.IsEmpty()) return;
  // The range includes both ends, so it is 0 to n - 1; the early return for empty input keeps n -
  // 1 from wrapping round.
  const std::uint32_t range[2] = {0, std::uint32_t(n - 1)};
  std::int32_t capacity = 2 * n;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Room for at least n records, since the input is written into them even if the engine asked
    // for less. Records and log are made anew for each attempt, so a first attempt that ran out of
    // room leaves no events behind.
    std::vector<YWGlyphRecord> records(std::size_t(std::max(capacity, n)));
    for (std::int32_t i = 0; i < n; ++i) records[std::size_t(i)] = YWGlyphRecord{input[i], 0, 0, 0, 0};
    SubstitutionLog log;
    YWFeatureRequest request{};
    request.numFeatures = 1;
    request.tags = tag;
    request.ranges = range;
    request.values = &value;
    // Exactly four bytes are copied, so the script and language tags must be that long, padded if
    // need be; no closing zero is copied.
    std::memcpy(request.script, script, 4);
    std::memcpy(request.language, language, 4);
    request.callbacks = &kLogCallbacks;
    request.client = &log;
    std::int32_t done = 0, needed = 0;
    TypewellCall(InstanceProcs(), TypewellFontInstance::kApplyFeatures, instance.Get(), records.data(), n,
                 std::int32_t(records.size()), static_cast<const YWFeatureRequest*>(&request), &done, &needed);
    if (!done) {
      // The second attempt takes the room the engine asked for.
      capacity = needed;
      continue;
    }
    for (std::int32_t i = 0; i < needed; ++i) output.Append(records[std::size_t(i)].glyphID);
    for (std::int32_t i = 0; i < needed; ++i) kinds.Append(0);
    // Turns input positions into output positions. After a ligature of the first two glyphs the
    // shift is -1, so an event at input 2 marks output 1. After one glyph becomes three the shift
    // is 2, and input 1 is found at output 3. This relies on the events coming in input order.
    std::int32_t shift = 0;
    for (const auto& e : log.events) {
      const std::int32_t at = e.input + shift;
      if (e.kind == 2) {
        for (std::int32_t k = 0; k < e.count && at + k < needed; ++k) kinds[at + k] = 2;
        shift += e.count - 1;
      } else {
        if (at >= 0 && at < needed) kinds[at] = e.kind;
        if (e.kind == 4) shift -= e.count - 1;
      }
    }
    return;
  }
}

// A failed query is kept as -1 and not asked again until the font is reset.
std::int32_t TypewellFont::NotdefGlyph() const {
  if (!notdefCached_) {
    notdefGlyph_ = SafeNotdefGlyph();
    notdefCached_ = true;
  }
  return notdefGlyph_;
}

// A font without a space gets its .notdef glyph here, which is why GetGlyphForCharacter compares
// the two.
std::int32_t TypewellFont::SpaceGlyph() const {
  if (!spaceCached_) {
    spaceGlyph_ = CharacterToGlyph(0x20);
    spaceCached_ = true;
  }
  return spaceGlyph_;
}

// Goes through the services' shaper and not the font's instances, and falls back to .notdef; the
// result is -1 if that is unknown too.
std::int32_t TypewellFont::CharacterToGlyph(std::uint32_t character) const {
  std::int32_t glyph = -1;
  if (LookupGlyphThroughShaper(dict_, character, glyph, 0) && glyph >= 0) return glyph;
  return NotdefGlyph();
}

bool TypewellFont::LookupGlyphThroughShaper(const FontEngineHandle& dict, std::uint32_t character, std::int32_t& glyph,
                                            std::int32_t) {
  IKWFontContext* context = KWServicesFontContext();
  if (!context || dict.IsEmpty()) return false;
  KWParagraphEngine* engine = context->BorrowEngine();
  if (!engine) return false;
  engine->Reset(0);
  const std::int32_t found = engine->LookupGlyph(dict.Get(), character);
  // The engine goes back before the result is tested, so both the found and the failed way out
  // return it.
  context->ReturnEngine(engine);
  if (found < 0) return false;
  glyph = found;
  // Glyph 0 is the .notdef glyph of every font the engine opens.
  return found != 0;
}

// Control characters below 32 count as present, as they need no glyph of their own. The horizontal
// instances are made on first use and shared with GetGlyphForCharacter.
bool TypewellFont::HasGlyphForCharacter(std::uint32_t character) const {
  if (character < 32) return true;
  if (dict_.IsEmpty() || character > 0x10FFFF) return false;
  if (unicodeInstance_.IsEmpty()) unicodeInstance_ = NewInstance(0, 1.0f, 1.0f, true);
  if (byteInstance_.IsEmpty()) byteInstance_ = NewInstance(0, 1.0f, 1.0f, false);
  unsigned short units[2];
  const std::int32_t n = ToUnits(character, units);
  std::int32_t glyph = -1;
  return LookUpGlyph(units, n, unicodeInstance_, byteInstance_, glyph);
}

bool TypewellFont::GetGlyphForCharacter(std::int32_t& glyph, std::uint32_t character, std::int32_t direction,
                                        std::int32_t language) const {
  // A horizontal space takes the kept answer. A vertical one goes the general way, since it may
  // have a vertical form.
  if (Horizontal(direction) && character == 0x20) {
    glyph = SpaceGlyph();
    return glyph != NotdefGlyph();
  }
  if (dict_.IsEmpty() || character > 0x10FFFF) {
    glyph = -1;
    return false;
  }
  FontEngineHandle unicode, bytes;
  if (Horizontal(direction)) {
    if (unicodeInstance_.IsEmpty()) unicodeInstance_ = NewInstance(0, 1.0f, 1.0f, true);
    if (byteInstance_.IsEmpty()) byteInstance_ = NewInstance(0, 1.0f, 1.0f, false);
    unicode = unicodeInstance_;
    bytes = byteInstance_;
  } else {
    // Vertical instances are made for this call and not kept, so the lookup below bypasses the
    // cache.
    unicode = NewInstance(direction, 1.0f, 1.0f, true);
    bytes = NewInstance(direction, 1.0f, 1.0f, false);
  }
  unsigned short units[2];
  const std::int32_t n = ToUnits(character, units);
  if (!LookUpGlyph(units, n, unicode, bytes, glyph)) return false;
  if (!Horizontal(direction)) {
    // The lookup gives the upright base glyph, and the OpenType "vert" feature then swaps in its
    // vertical form. If the feature yields no output, the base glyph stays.
    Array<std::int32_t> in, out, kinds;
    in.Append(glyph);
    ApplyFeatures(unicode, in, out, kinds, "vert", ScriptTagFromLanguageIndex(language),
                  LanguageTagFromLanguageIndex(language));
    if (out.Length() > 0) glyph = out[0];
  }
  return true;
}

// ---- metrics --------------------------------------------------------------------------

void TypewellFont::GetGlyphExtent(std::int32_t glyph, Point<Real>& advance, FontBox& box, std::int32_t direction,
                                  Real scaleX, Real scaleY, FontEngineHandle& instance) const {
  // An instance passed in is measured as it is, and the direction and scales are then ignored. An
  // empty handle receives the shared instance, so a caller can pass it again for the next glyph.
  if (instance.IsEmpty()) {
    // Instances never change once made, so measuring calls share one.
    const PlacingKey key = KeyFor(Horizontal(direction) ? 0 : 1, {scaleX, 0, 0, scaleY});
    // A zero scale keeps its sign in the instance's matrix.
    const bool sameSigns = std::signbit(scaleX) == std::signbit(extentKey_.matrix[0]) &&
                           std::signbit(scaleY) == std::signbit(extentKey_.matrix[3]);
    // The signs are compared separately because 0 and -0 are equal in a plain comparison.
    if (extentInstance_.IsEmpty() || !(key == extentKey_) || !sameSigns) {
      extentInstance_ = NewInstance(direction, scaleX, scaleY, true);
      extentKey_ = key;
    }
    instance = extentInstance_;
  }
  advance = Point<Real>{};
  if (instance.IsEmpty()) return;
  KnownExtent* known = nullptr;
  if (glyph >= 0 && glyph < kKnownExtentGlyphs) {
    // The known extents belong to one instance at a time; measuring through another one starts
    // them afresh.
    if (knownExtentsFor_.Get() != instance.Get()) {
      knownExtentsFor_ = instance;
      // A new stamp makes every kept answer stale at once.
      if (++knownExtentsStamp_ == 0) {
        // The stamp has wrapped round, so entries left from long ago could match a new one. The
        // table is wiped before counting goes on from 1.
        knownExtents_.assign(knownExtents_.size(), KnownExtent());
        knownExtentsStamp_ = 1;
      }
    }
    // Grows to at least double, up to the limit, so rising glyph numbers don't resize it on each
    // call: glyph 10 in an empty table gives 11 entries, and glyph 11 then gives 22.
    if (knownExtents_.size() <= std::size_t(glyph))
      knownExtents_.resize(
          std::min(std::max(std::size_t(glyph) + 1, 2 * knownExtents_.size()), std::size_t(kKnownExtentGlyphs)));
    known = &knownExtents_[std::size_t(glyph)];
    if (known->stamp == knownExtentsStamp_) {
      advance = known->advance;
      box = known->box;
      return;
    }
  }
  float x = 0, y = 0;
  bool measured = true;
  try {
    TypewellCall(InstanceProcs(), TypewellFontInstance::kGetWidth, instance.Get(), glyph, &x, &y);
  } catch (const CKuxError&) {
    x = y = 0;  // a failed advance counts as none
    measured = false;
  }
  // The instance itself is asked, since one passed in by the caller need not agree with the
  // direction argument. The other part of the advance stays 0.
  std::int32_t vertical = 0;
  TypewellCall(InstanceProcs(), TypewellFontInstance::kGetWritingDirection, instance.Get(), &vertical);
  if (vertical)
    advance.y = y;
  else
    advance.x = x;
  float v[4] = {};
  TypewellCall(InstanceProcs(), TypewellFontInstance::kGetBBox, instance.Get(), glyph, static_cast<float*>(v));
  // Scale 1, because the instance's matrix has already been applied; this just turns the box to y
  // growing downward.
  box = BoxFromEngine(v, 1.0f);
  // Only a whole answer is kept; a failed advance is asked again.
  if (known && measured) {
    known->stamp = knownExtentsStamp_;
    known->advance = advance;
    known->box = box;
  }
}

// The stamp may start again at 0 because the table is emptied with it, so no entry is left with an
// old stamp. The next instance measured gets stamp 1.
void TypewellFont::ForgetKnownExtents() const {
  knownExtentsFor_ = FontEngineHandle();
  knownExtents_.clear();
  knownExtentsStamp_ = 0;
}

void TypewellFont::GetGlyphBearings(Real& lead, Real& trail, std::int32_t glyph, std::int32_t direction, Real scaleX,
                                    Real scaleY) const {
  FontEngineHandle instance = NewInstance(direction, scaleX, scaleY, true);
  if (instance.IsEmpty()) return;
  float x = 0, y = 0;
  try {
    TypewellCall(InstanceProcs(), TypewellFontInstance::kGetWidth, instance.Get(), glyph, &x, &y);
  } catch (const CKuxError&) {
    x = y = 0;
  }
  float v[4] = {};
  TypewellCall(InstanceProcs(), TypewellFontInstance::kGetBBox, instance.Get(), glyph, static_cast<float*>(v));
  const FontBox box = BoxFromEngine(v, 1.0f);
  if (Horizontal(direction)) {
    lead = box.left;
    trail = x - box.right;
  } else {
    lead = box.top;
    trail = y - box.bottom;
  }
}

// The result is a height above the baseline, positive upward, unlike the tops of boxes. The
// default stands in for a missing glyph and for a box whose top lies within the tolerance of the
// baseline, such as an empty one.
Real TypewellFont::GetGlyphTop(std::uint32_t character, const FontEngineHandle& instance, Real defaultTop) const {
  const std::int32_t glyph = CharacterToGlyph(character);
  if (glyph == NotdefGlyph() || glyph < 0 || instance.IsEmpty()) return defaultTop;
  float v[4] = {};
  TypewellCall(InstanceProcs(), TypewellFontInstance::kGetBBox, instance.Get(), glyph, static_cast<float*>(v));
  const Real top = -BoxFromEngine(v, 1.0f).top;
  return RealsClose(top, 0) ? defaultTop : top;
}

void TypewellFont::ComputeMetrics() const {
  const FontBox fontBox = GetFontBBox();
  const FontBox emBox = GetIdeographicEmBox();
  const FontBox icfBox = GetICFBox();
  FontEngineHandle instance = NewInstance(0, 1.0f, 1.0f, true);
  Point<Real> spaceAdvance;
  if (!instance.IsEmpty()) {
    FontBox ignored;
    GetGlyphExtent(SpaceGlyph(), spaceAdvance, ignored, 0, 1.0f, 1.0f, instance);
  }
  // The order matters, as a fallback uses an earlier result: a missing X takes the font box's
  // height, and a missing x takes half the cap height, so 0.7 gives 0.35.
  const Real capHeight = GetGlyphTop('X', instance, -fontBox.top);
  const Real xHeight = GetGlyphTop('x', instance, capHeight * 0.5f);
  const Real dHeight = GetGlyphTop('d', instance, -emBox.top);
  Real ascender = 0, descender = 0, lineGap = 0;
  SafeHorizontalMetrics(ascender, descender, lineGap);
  // The stored ascender is negative above the baseline, so it is turned round here. A font that
  // gives none, or next to none, takes the height of its d.
  Real ascent = -ascender;
  if (!(ascent > kRealTolerance)) ascent = dHeight;
  Real underlinePosition = 0, underlineThickness = 0;
  SafeUnderlineInfo(underlinePosition, underlineThickness);
  metrics_ =
      FontGroupInfo(1.0f, 1.0f, 1.0f, spaceAdvance.x, ascent, fontBox.bottom, Stored(emBox), Stored(fontBox),
                    Stored(icfBox), xHeight, underlinePosition, underlineThickness, SafeCJKPropHorizMetrics() ? 1 : 0,
                    SafeCJKPropVertMetrics() ? 1 : 0, dHeight, -fontBox.top, capHeight);
  // Set last, so that an engine error on the way leaves the metrics invalid and the next call
  // computes them again.
  metricsValid_ = true;
}

// The reference is to the font's own copy at size 1, which a reset or a new dictionary overwrites;
// callers that scale it must copy it first.
const FontGroupInfo& TypewellFont::Metrics() const {
  if (!metricsValid_) ComputeMetrics();
  return metrics_;
}

void TypewellFont::GetFontMetrics(FontGroupInfo& out, std::int32_t rotationClass, Real size, Real horizontalScale,
                                  Real verticalScale) const {
  // Works on the caller's copy, so the kept metrics stay unscaled. Scaling comes before rotation,
  // so the horizontal and vertical scales apply to the unrotated axes.
  out = Metrics();
  out.ScaleTo(size, horizontalScale, verticalScale);
  out.RotateForVertical(rotationClass != 0);
}

// ---- operations of later stretches ----------------------------------------------------

void TypewellFont::NotBuilt(std::int32_t slot) { throw ProgrammerException(kSourceFile, slot); }

// DecodeText (33) and EncodeText (34): TXKTranslatorCache.cpp.
// GetSingleGlyph (27), ShapeCharacters (28), GetAlternates (29), PositionGlyphs (30),
// PositionGlyphsRounded (31), GetKerning (32),
// HasFeatureAlternate (35): TXKTypewellShaping.cpp.
// DrawGlyphs (36) and GetGlyphOutlines (37): TXKTypewellDrawing.cpp.

}  // namespace TXK
