// Shaping, positioning and alternates of the font over the font engine.
#include "TXKTypewellShaping.h"

#include "KWServices/KWServices.h"

#include "TXKCharacters.h"
#include "TXKConstants.h"
#include "TXKFactory.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKHiddenGlyphFont.h"
#include "TXKShadowStyles.h"
#include "TXKStyleRunCursor.h"
#include "TXKStyleSheet.h"
#include "TXKThreadLists.h"
#include "TXKDocument.h"
#include "TXKTextModel.h"
#include "TXKLanguages.h"
#include "TXKOpenTypeFeatureList.h"
#include "TXKRunData.h"
#include "TXKTypewellFont.h"
#include "TXKUndoContext.h"

#include "Typewell/Typewell.h"  // the shaping record types only
#include "kuxglue/KuxGlue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace TXK {

using namespace Kux_T_NMT;

// ---- per-glyph positioning flags ------------------------------------------------------

bool GPOSFeaturesOnGlyph::CanMergeWith(const BaseUndoRunData& next) const {
  const auto* o = dynamic_cast<const GPOSFeaturesOnGlyph*>(&next);
  return o && *o == *this;
}

AutoPtr<GPOSFeaturesRun> NewGPOSFeaturesRun(std::int32_t length) {
  using Factory = DynamicFactory<GPOSFeaturesOnGlyph, BaseUndoRunData>;
  AutoPtr<GPOSFeaturesRun> runs(
      new GPOSFeaturesRun(CreateUndoContext(), AutoPtr<RunDataFactory>(AutoPtr<Factory>(new Factory())), 0, 0, 0, 0));
  if (length > 0) runs->InsertRun(runs->PositionAt(0), AutoPtr<BaseUndoRunData>(new GPOSFeaturesOnGlyph()), length);
  return runs;
}

namespace {

// Every piece of [start, end) gets change applied to a copy of its value.
template <class Change>
void ChangePieces(GPOSFeaturesRun& runs, std::int32_t start, std::int32_t end, Change change) {
  start = std::clamp(start, 0, runs.TotalLength());
  end = std::clamp(end, start, runs.TotalLength());
  if (start == end) return;
  runs.Split(start);
  runs.Split(end);
  for (std::int32_t p = start; p < end;) {
    const std::int32_t r = runs.RunIndexAt(p, -1);
    const std::int32_t pieceEnd = runs.RunStart(r) + runs.RunLength(r);
    const GPOSFeaturesOnGlyph* old = runs.DataAt(r);
    GPOSFeaturesOnGlyph value = old ? *old : GPOSFeaturesOnGlyph();
    change(value);
    if (!old || !(value == *old))
      runs.SetRunDataAt(runs.CursorAtRunIndex(r), AutoPtr<BaseUndoRunData>(new GPOSFeaturesOnGlyph(value)));
    p = pieceEnd;
  }
}

}  // namespace

void SetSecondGPOSFlag(GPOSFeaturesRun& runs, std::int32_t start, std::int32_t end, std::uint8_t second) {
  ChangePieces(runs, start, end, [&](GPOSFeaturesOnGlyph& v) { v.second = second; });
}

void SetGPOSFlags(GPOSFeaturesRun& runs, std::int32_t start, std::int32_t end, std::uint8_t first,
                  std::uint8_t second) {
  ChangePieces(runs, start, end, [&](GPOSFeaturesOnGlyph& v) {
    v.first = first;
    v.second = second;
  });
}

// ---- the per-character lookup of shaping ------------------------------------------------

namespace {

bool LooksUpAsSpace(unsigned short c) {
  return c == 0x0009 || (c >= 0x2000 && c <= 0x200B) || c == 0x000D || c == 0x2029 || c == 0x0003;
}

// The number the feature-tag table gives a tag (1 the first), 0 for others.
std::int32_t FeatureTagNumber(const char* tag) {
  const std::uint32_t packed = std::uint32_t(std::uint8_t(tag[0])) | std::uint32_t(std::uint8_t(tag[1])) << 8 |
                               std::uint32_t(std::uint8_t(tag[2])) << 16 | std::uint32_t(std::uint8_t(tag[3])) << 24;
  for (std::int32_t i = 0; i < kPackedFeatureTagCount; ++i)
    if (PackedFeatureTag[i] == packed) return i + 1;
  return 0;
}

KuxProc* InstanceTable() {
  KuxProc* t = GetTypewellFontInstanceProcs();
  if (!t) ThrowMissingInterface();
  return t;
}

}  // namespace

void TypewellFont::CharacterToGlyphInRun(const unsigned short* units, std::int32_t available, std::int32_t& glyph,
                                         std::int32_t& count, std::int32_t capsMode, std::int32_t language,
                                         const FontEngineHandle& unicode, const FontEngineHandle& bytes) const {
  count = 1;
  glyph = -1;
  if (available <= 0) return;
  unsigned short c = units[0];
  if (IsSoftHyphen(c)) return;
  bool replaced = false;
  const bool pair = available > 1 && IsHighSurrogate(c) && IsLowSurrogate(units[1]);
  if (available > 1 && !pair && !IsCharacterBoundary(c, units[1]) && !(c == 0x0D && units[1] == 0x0A)) {
    // A base and a combining mark: the font's precomposed glyph when the
    // pair composes to one it has; else the base alone, and the mark takes
    // a glyph of its own as the next character.
    const std::uint32_t composed = KWUDComposePair(c, units[1]);
    std::int32_t precomposed = -1;
    const unsigned short unit = static_cast<unsigned short>(composed);
    if (composed != 0 && composed <= 0xFFFF && LookUpGlyph(&unit, 1, unicode, bytes, precomposed) && precomposed > 0) {
      glyph = precomposed;
      count = 2;
      return;
    }
  }
  if (available > 1 && (pair || (c == 0x0D && units[1] == 0x0A))) {
    count = 2;
  } else if (LooksUpAsSpace(c)) {
    c = 0x0020;
    replaced = true;
  } else if (capsMode == 2 || (capsMode == 1 && NeedsSyntheticSmallCaps())) {
    ConvertCase(c, false, language);
  }
  const unsigned short looked[2] = {c, count == 2 ? units[1] : static_cast<unsigned short>(0)};
  if (!LookUpGlyph(looked, count, unicode, bytes, glyph)) glyph = replaced ? 1 : NotdefGlyph();
}

// ---- alternates ----------------------------------------------------------------------------

void TypewellFont::CollectAlternates(const Array<std::int32_t>& glyphs, Array<AlternateGlyph>& list,
                                     std::int32_t direction, bool appendAalt, bool keepAll, std::int32_t language,
                                     const Array<char>* tags) const {
  if (glyphs.Length() == 0 || dict_.IsEmpty()) return;
  const char* script = ScriptTagFromLanguageIndex(language);
  const char* lang = LanguageTagFromLanguageIndex(language);
  std::vector<std::string> order;
  if (tags && tags->Length() >= 4) {
    for (std::int32_t i = 0; i + 4 <= tags->Length(); i += 4) order.emplace_back(tags->Elements() + i, 4);
  } else {
    const std::int32_t n = SafeNumFeatures();
    for (std::int32_t i = 0; i < n; ++i) {
      char tag[5] = {};
      SafeNthFeature(i, tag);
      if (tag[0]) order.emplace_back(tag, 4);
    }
  }
  // "aalt" gathers what the other features give, so it comes last, once.
  bool aalt = false;
  std::vector<std::string> walk;
  for (const std::string& t : order) {
    if (t == "aalt") {
      aalt = true;
      continue;
    }
    walk.push_back(t);
  }
  if (aalt && appendAalt) walk.emplace_back("aalt");

  const FontEngineHandle instance = NewInstance(direction, 1.0f, 1.0f, true);
  if (instance.IsEmpty()) return;
  const std::int32_t own = glyphs.Length() == 1 ? glyphs[0] : -1;
  Array<std::int32_t> out, kinds;
  for (const std::string& tag : walk) {
    std::int32_t alternates = 1;
    if (glyphs.Length() == 1) {
      alternates = 0;
      TypewellCall(GetTypewellFontDictProcs(), TypewellFontDict::kGetNumAlternates, dict_.Get(), &alternates, glyphs[0],
                   tag.c_str(), script, lang);
    }
    for (std::int32_t i = 1; i <= alternates; ++i) {
      ApplyFeatures(instance, glyphs, out, kinds, tag.c_str(), script, lang, alternates > 1 ? i : -1);
      // Only a substitution over the whole sequence is an alternate.
      if (out.Length() != 1 || (glyphs.Length() == 1 && kinds[0] == 0)) continue;
      const std::int32_t g = out[0];
      bool listed = false, same = false;
      const AlternateGlyph entry(g, tag.c_str(), 1, &i);
      for (std::int32_t k = 0; k < list.Length(); ++k) {
        listed |= list[k].glyphId == g;
        same |= list[k] == entry;
      }
      if (same || !(keepAll || (g != own && !listed))) continue;
      list.Append(entry);
    }
  }
}

void TypewellFont::GetAlternates(Array<AlternateGlyph>& out, Array<unsigned short>& outCharacters,
                                 const Array<unsigned short>& characters, std::int32_t glyph, std::int32_t direction,
                                 bool keepAll, std::int32_t language, const Array<char>* tags) const {
  outCharacters = characters;
  if (glyph != -1) {
    Array<std::int32_t> one;
    one.Append(glyph);
    CollectAlternates(one, out, direction, false, keepAll, language, tags);
  }
  if (characters.Length() == 0 || dict_.IsEmpty()) return;
  const FontEngineHandle unicode = NewInstance(direction, 1.0f, 1.0f, true);
  const FontEngineHandle bytes = NewInstance(direction, 1.0f, 1.0f, false);
  Array<std::int32_t> sequence;
  for (std::int32_t i = 0; i < characters.Length();) {
    std::int32_t g = -1, used = 1;
    CharacterToGlyphInRun(characters.Elements() + i, characters.Length() - i, g, used, 0, language, unicode, bytes);
    if (g >= 0) sequence.Append(g);
    i += used;
  }
  CollectAlternates(sequence, out, direction, true, keepAll, language, tags);
}

std::int32_t TypewellFont::HasFeatureAlternate(unsigned short character, std::int32_t glyph) const {
  std::int32_t own = -1;
  if (!GetGlyphForCharacter(own, character, 0, 30)) return 0;
  Array<unsigned short> text, copied;
  text.Append(character);
  Array<AlternateGlyph> alternates;
  GetAlternates(alternates, copied, text, -1, 0, true, 30, nullptr);
  for (std::int32_t i = 0; i < alternates.Length(); ++i)
    if (alternates[i].glyphId == glyph && alternates[i].features.Length() >= 4)
      return FeatureTagNumber(alternates[i].features.Elements());
  return 0;
}

// ---- kerning of one pair -------------------------------------------------------------------

void TypewellFont::GetKerning(Point<Real>& out, std::int32_t left, std::int32_t right, const VirtualFont& other,
                              std::int32_t mode, std::int32_t direction, Real scale) const {
  out = Point<Real>{};
  if (mode != 1 || dict_.IsEmpty() || !SameEngineObject(other.GetFontDict(), dict_)) return;
  const FontEngineHandle instance = NewInstance(direction, scale, scale, true);
  if (instance.IsEmpty()) return;
  out = KernPairThroughInstance(instance, left, right);
}

Point<Real> KernPairThroughInstance(const FontEngineHandle& instance, std::int32_t left, std::int32_t right,
                                    const char* script, const char* language) {
  Point<Real> out{};
  YWGlyphRecord records[4] = {{left, 0, 0, 0, 0}, {right, 0, 0, 0, 0}};
  const std::uint32_t range[2] = {0, 1};
  const std::int32_t value = -1;
  YWFeatureRequest request{};
  request.numFeatures = 1;
  request.tags = "kern";
  request.ranges = range;
  request.values = &value;
  // A font keeps most of its pairs under the script's own entry: DFLT
  // alone misses them.
  std::memcpy(request.script, script && script[0] ? script : "DFLT", 4);
  std::memcpy(request.language, language && language[0] ? language : "dflt", 4);
  request.flags = kFeaturePositions;
  std::int32_t done = 0, needed = 0;
  TypewellCall(InstanceTable(), TypewellFontInstance::kApplyFeatures, instance.Get(),
               static_cast<YWGlyphRecord*>(records), std::int32_t(2), std::int32_t(4),
               static_cast<const YWFeatureRequest*>(&request), &done, &needed);
  if (done && needed >= 2) {
    out.x = records[1].x;
    out.y = records[1].y;
  }
  return out;
}

FontEngineHandle NewPairKerningInstance(Kux_T_NMT::YWObject dict, Real horizontalSize, Real verticalSize) {
  FontEngineHandle instance;
  if (!dict) return instance;
  FontEngineHandle encoding;
  encoding.StoreAdopted(TypewellNewPredefinedEncoding(13));
  const float matrix[6] = {horizontalSize, 0, 0, verticalSize, 0, 0};
  instance.StoreAdopted(TypewellCreate(&GetTypewellFontInstanceProcs, TypewellFontInstance::kNewFontInstance, dict,
                                       static_cast<const float*>(matrix), std::int32_t(0), encoding.Get(),
                                       static_cast<const float*>(nullptr), std::int32_t(0), std::int32_t(15)));
  return instance;
}

// ---- shaping ------------------------------------------------------------------------------

namespace {

// What the engine's substitutions did, in input order; the output glyphs
// of all steps are kept one after another in the record.
struct Substitution {
  std::int32_t kind;  // 1 one for one, 2 one for several, 4 several for one
  std::int32_t input;
  std::int32_t count;      // input glyphs of a ligature, output glyphs of a multiple one
  std::size_t glyphStart;  // the step's output glyphs in the record
  std::size_t glyphCount;
};
struct SubstitutionRecord {
  std::vector<Substitution> steps;
  std::vector<std::int32_t> glyphs;

  void Add(std::int32_t kind, std::int32_t input, std::int32_t count, const std::int32_t* out, std::int32_t n) {
    steps.push_back({kind, input, count, glyphs.size(), std::size_t(std::max(n, 0))});
    glyphs.insert(glyphs.end(), out, out + std::max(n, 0));
  }
  void Clear() {
    steps.clear();
    glyphs.clear();
  }
  std::span<const std::int32_t> GlyphsOf(const Substitution& step) const {
    return std::span<const std::int32_t>(glyphs.data() + step.glyphStart, step.glyphCount);
  }
};

extern "C" std::int32_t RecordOne(void* client, std::int32_t index, std::int32_t glyph) {
  static_cast<SubstitutionRecord*>(client)->Add(1, index, 1, &glyph, 1);
  return 0;
}
extern "C" std::int32_t RecordMany(void* client, std::int32_t index, const std::int32_t* glyphs, std::int32_t count) {
  static_cast<SubstitutionRecord*>(client)->Add(2, index, count, glyphs, count);
  return 0;
}
extern "C" std::int32_t RecordLigature(void* client, std::int32_t first, std::int32_t count, std::int32_t glyph) {
  static_cast<SubstitutionRecord*>(client)->Add(4, first, count, &glyph, 1);
  return 0;
}
extern "C" std::int32_t RecordLigatureList(void* client, const std::int32_t* indices, std::int32_t count,
                                           std::int32_t glyph) {
  static_cast<SubstitutionRecord*>(client)->Add(4, count > 0 ? indices[0] : 0, count, &glyph, 1);
  return 0;
}
const YWFeatureCallbacks kRecordCallbacks = {&RecordOne, &RecordMany, &RecordLigature, &RecordLigatureList};

// The list's substitution features over the glyphs [first, first + n) of
// the buffer, in at most two attempts (the second with the room the engine
// asked for). False when both failed.
bool ApplyFeatureList(const FontEngineHandle& instance, const StaticArray<std::int32_t, 300>& glyphs,
                      std::int32_t first, std::int32_t n, const OpenTypeFeatureList& list, SubstitutionRecord& record) {
  const ProcessFeaturesArguments a = list.MakeProcessFeaturesArguments(21);
  // A line's ranges and records fit on the stack; more take the heap.
  constexpr std::size_t kInlineRanges = 64, kInlineRecords = 256;
  std::uint32_t inlineRanges[kInlineRanges];
  std::vector<std::uint32_t> heapRanges;
  std::uint32_t* ranges = inlineRanges;
  if (2 * std::size_t(std::max(a.count, 0)) > kInlineRanges) {
    heapRanges.resize(2 * std::size_t(a.count));
    ranges = heapRanges.data();
  }
  for (std::int32_t k = 0; k < 2 * a.count; ++k) ranges[std::size_t(k)] = a.ranges[k] - std::uint32_t(first);
  YWGlyphRecord inlineRecords[kInlineRecords];
  std::unique_ptr<YWGlyphRecord[]> heapRecords;
  std::int32_t capacity = 2 * n;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The room past the input is the engine's to write.
    const std::size_t room = std::size_t(std::max(capacity, n));
    YWGlyphRecord* records = inlineRecords;
    if (room > kInlineRecords) {
      heapRecords.reset(new YWGlyphRecord[room]);
      records = heapRecords.get();
    }
    for (std::int32_t i = 0; i < n; ++i) records[std::size_t(i)] = YWGlyphRecord{glyphs[first + i], 0, 0, 0, 0};
    record.Clear();
    // Room for a change of every glyph, so the engine's reports rarely grow
    // the lists.
    record.steps.reserve(std::size_t(n));
    record.glyphs.reserve(std::size_t(n));
    YWFeatureRequest request{};
    request.numFeatures = a.count;
    request.tags = a.tags;
    request.ranges = ranges;
    request.values = a.values;
    std::memcpy(request.script, a.script, 4);
    std::memcpy(request.language, a.language, 4);
    request.callbacks = &kRecordCallbacks;
    request.client = &record;
    std::int32_t done = 0, needed = 0;
    TypewellCall(InstanceTable(), TypewellFontInstance::kApplyFeatures, instance.Get(), records, n, std::int32_t(room),
                 static_cast<const YWFeatureRequest*>(&request), &done, &needed);
    if (done) return true;
    capacity = needed;
  }
  record.Clear();
  return false;
}

// The values of a from index first on (or from its end, when shorter):
// count zeros. The array grows as an insertion at its end would grow it.
void ZeroTail(Array<Real>& a, std::int32_t first, std::int32_t count) {
  const std::int32_t kept = std::min(first, a.Length());
  a.Resize(kept);
  if (count <= 0) return;
  a.Resize(kept + count);
  std::fill(a.Elements() + kept, a.Elements() + kept + count, Real(0));
}

// The buffer's per-glyph values from glyph first on: zeros for each glyph
// and the pen after them.
void ZeroPositionsFrom(GlyphRunBuffer& buffer, std::int32_t first) {
  const std::int32_t n = buffer.GlyphCount() - first;
  for (Array<Real>* a : {&buffer.DiacXOffsets(), &buffer.DiacYOffsets(), &buffer.LeftOffsets()}) ZeroTail(*a, first, n);
  for (Array<Real>* a : {&buffer.XOrigins(), &buffer.YOrigins()}) ZeroTail(*a, first, n + 1);
}

// ShapeText's glyph id per unit.
struct UnitGlyphs {
  std::vector<std::int32_t> ids;
};
// ApplyRunFeatures' input characters and substitutions of a run.
struct RunSubstitutions {
  std::vector<std::int32_t> owners;
  SubstitutionRecord record;
};

// The substitutions go into the buffer character by character. A running
// flag, clear at the start, marks the style runs that no longer export
// their text glyph for glyph: any change but a vertical form in vertical
// text sets it.
void UpdateMappingAfterFeatures(const TypewellFont& font, GlyphRunBuffer& buffer, const SubstitutionRecord& record,
                                const std::vector<std::int32_t>& owners, bool vertical, const FontEngineHandle& unicode,
                                const FontEngineHandle& bytes) {
  bool changed = false;
  for (const Substitution& step : record.steps) {
    const std::span<const std::int32_t> out = record.GlyphsOf(step);
    if (step.input < 0 || std::size_t(step.input) >= owners.size() || out.empty()) continue;
    const std::int32_t character = owners[std::size_t(step.input)];
    if (step.kind == 1) {
      const std::int32_t at = buffer.Mapping()->InputToOutput(character, 1, 0).Normalized();
      if (at < 0 || at >= buffer.GlyphCount()) changed = true;
      if (!changed && !vertical) {
        changed = true;
      } else if (!changed) {
        // A vertical form alone keeps the run exportable.
        const unsigned short unit = (*buffer.Characters())[character];
        std::int32_t plain = -1;
        Array<std::int32_t> in, forms, kinds;
        if (font.LookUpGlyph(&unit, 1, unicode, bytes, plain)) {
          in.Append(plain);
          TypewellFont::ApplyFeatures(unicode, in, forms, kinds, "vert", "DFLT", "dflt");
        }
        changed = forms.Length() != 1 || forms[0] != out[0];
      }
      buffer.SetGlyphOfCharacter(out[0], character, changed);
    } else if (step.kind == 4) {
      changed = true;
      buffer.SetLigature(out[0], step.count, character);
    } else if (step.kind == 2) {
      changed = true;
      buffer.ExpandCharacter(character, out, 0);
    }
  }
}

}  // namespace

void TypewellFont::ShapeText(GlyphRunBuffer& buffer, std::span<const unsigned short> text,
                             const std::vector<ShapingRun>& runs, std::int32_t direction, const HiddenGlyphFont* hidden,
                             bool withFeatures, std::int32_t indexBase) const {
  const std::int32_t n = std::int32_t(text.size());
  if (n == 0) return;
  const std::int32_t base = buffer.Mapping()->CharacterCount();
  const std::int32_t glyphBase = buffer.GlyphCount();
  // Horizontal runs use the font's own unit-size pair.
  const bool horizontal = direction == 0 || direction == 2;
  if (horizontal && unicodeInstance_.IsEmpty()) unicodeInstance_ = NewInstance(0, 1.0f, 1.0f, true);
  if (horizontal && byteInstance_.IsEmpty()) byteInstance_ = NewInstance(0, 1.0f, 1.0f, false);
  // The font's own pair is used in place: no count taken for each run.
  FontEngineHandle ownUnicode, ownBytes;
  if (!horizontal) {
    ownUnicode = NewInstance(direction, 1.0f, 1.0f, true);
    ownBytes = NewInstance(direction, 1.0f, 1.0f, false);
  }
  const FontEngineHandle& unicode = horizontal ? unicodeInstance_ : ownUnicode;
  const FontEngineHandle& bytes = horizontal ? byteInstance_ : ownBytes;
  // The glyph count, asked once a run's chosen glyph could stand as it is.
  std::int32_t numGlyphs = -1;

  // One id per unit: a character of several units gives its glyph and
  // placeholders.
  ThreadLists<UnitGlyphs> unitGlyphs;
  std::vector<std::int32_t>& ids = unitGlyphs->ids;
  // Runs that cover the text in order write every unit below (a further
  // unit of a character its -1); otherwise the units start as -1.
  bool inOrder = true;
  std::int32_t reached = 0;
  for (const ShapingRun& run : runs) {
    const std::int32_t start = std::clamp(run.start, 0, n), end = std::clamp(run.end, start, n);
    inOrder = inOrder && start == reached;
    reached = end;
  }
  if (inOrder && reached == n)
    ids.resize(std::size_t(n));
  else
    ids.assign(std::size_t(n), -1);
  // An ASCII unit followed by ASCII (or the run's end) is a whole character
  // that no case mode or space rule changes when it is not one of the
  // space-like controls: its glyph is the font's lookup, asked once per
  // code here.
  std::int32_t asciiGlyph[0x80];
  bool asciiKnown[0x80] = {};
  // A line has a few runs: their records stay on the stack.
  StaticArray<AutoPtr<ShadowStyles>, 8> styles;
  // Whether some unit may be left without a glyph: set for every -1 written
  // and unless the runs cover the text in order, one after another.
  bool placeholders = false;
  std::int32_t covered = 0;
  for (const ShapingRun& run : runs) {
    const std::int32_t start = std::clamp(run.start, 0, n), end = std::clamp(run.end, start, n);
    if (start != covered) placeholders = true;
    covered = end;
    AutoPtr<ShadowStyles> style(run.styles ? new ShadowStyles(*run.styles) : new ShadowStyles());
    style->SetIndex(indexBase + start);
    styles.Append(style);
    const std::int32_t caps = run.sheet ? run.sheet->GetFontCaps() : 0;
    const std::int32_t language = run.sheet ? run.sheet->GetLanguage() : kDefaultLanguageIndex;
    const AlternateGlyph* chosen = run.alternate;
    const bool usable = chosen && chosen->glyphId >= 0 && chosen->features.Length() == 0;
    if (usable && numGlyphs < 0) numGlyphs = SafeNumGlyphs();
    const bool direct = usable && chosen->glyphId < numGlyphs;
    const bool caseMapped = caps == 1 || caps == 2;
    for (std::int32_t i = start; i < end;) {
      if (direct) {
        ids[std::size_t(i)] = i == start ? chosen->glyphId : -1;
        placeholders = placeholders || i != start;
        ++i;
        continue;
      }
      // The plain ASCII units from here, in a loop of their own, through
      // local pointers: a store to the byte flags may alias the vectors'
      // own pointers, which were read again at every unit.
      if (!caseMapped) {
        std::int32_t* const out = ids.data();
        const unsigned short* const at = text.data();
        // The space-like controls below U+0080 (U+0003, U+0009, U+000D).
        constexpr std::uint32_t kSpaceLikeControls = 1u << 0x03 | 1u << 0x09 | 1u << 0x0D;
        while (i < end) {
          const unsigned short c = at[i];
          if (c >= 0x80 || (c < 0x20 && (kSpaceLikeControls >> c & 1u)) || (i + 1 != end && at[i + 1] >= 0x80)) break;
          if (!asciiKnown[c]) {
            const unsigned short unit = c;
            if (!LookUpGlyph(&unit, 1, unicode, bytes, asciiGlyph[c])) asciiGlyph[c] = NotdefGlyph();
            asciiKnown[c] = true;
            // A code's glyph is written at its first unit, here: a -1 is
            // noted once.
            placeholders = placeholders || asciiGlyph[c] == -1;
          }
          out[i] = asciiGlyph[c];
          ++i;
        }
        if (i == end) break;
      }
      std::int32_t glyph = -1, units = 1;
      CharacterToGlyphInRun(text.data() + i, end - i, glyph, units, caps, language, unicode, bytes);
      ids[std::size_t(i)] = glyph;
      // The further units of a character are -1.
      for (std::int32_t k = i + 1; k < std::min(i + units, end); ++k) ids[std::size_t(k)] = -1;
      placeholders = placeholders || glyph == -1 || units > 1;
      i += std::max(units, 1);
    }
  }
  if (covered != n) placeholders = true;

  // The new glyphs are not placed yet: zero positions, one pen past them,
  // the pen after the glyphs already there becoming the first new origin.
  // They are written once the glyphs are final (also when shaping ends by
  // an exception); until then the position arrays end before the new
  // glyphs, so the glyph changes of shaping leave them alone.
  for (Array<Real>* a :
       {&buffer.XOrigins(), &buffer.YOrigins(), &buffer.DiacXOffsets(), &buffer.DiacYOffsets(), &buffer.LeftOffsets()})
    if (a->Length() > glyphBase) a->RemoveRange(glyphBase, a->Length());
  try {
    buffer.Glyphs().InsertElements(glyphBase, ids.data(), n);
    buffer.AppendCharacters(text);
    buffer.AppendStyledRun(n, n, styles, true);
    // Most fonts hide no character: no look-up a character then.
    if (hidden && hidden->mappings.Length() > 0) {
      for (std::int32_t i = 0; i < n; ++i) {
        unsigned short alternate = 0;
        if (hidden->LookUp(text[std::size_t(i)], alternate)) buffer.AddHiddenGlyph(alternate, glyphBase + i);
      }
    }
    // In text order, so each deletion lands at the end of the mapping's list.
    if (placeholders)
      for (std::int32_t i = 0; i < n; ++i)
        if (ids[std::size_t(i)] == -1) buffer.DeleteGlyphOfCharacter(base + i);
    if (withFeatures && !unicode.IsEmpty()) ApplyRunFeatures(buffer, text, runs, base, direction, unicode, bytes, ids);
  } catch (...) {
    ZeroPositionsFrom(buffer, glyphBase);
    throw;
  }
  ZeroPositionsFrom(buffer, glyphBase);
}

OpenTypeFeatureList& TypewellFont::ShapingList(std::int32_t direction, std::int32_t language,
                                               const InputOutputMapping& mapping) const {
  // A list that took no count on the dictionary (or on another one) is made
  // again, as a list of its own would be.
  if (!shapingList_ || shapingList_->Font().Get() != dict_.Get() || shapingDirection_ != direction ||
      shapingLanguage_ != language) {
    shapingList_.reset();
    shapingList_ = std::make_unique<OpenTypeFeatureList>(dict_, direction, language, 0, mapping);
    shapingList_->UsePresenceMemo(&featurePresence_);
    shapingDirection_ = direction;
    shapingLanguage_ = language;
  } else {
    shapingList_->RestartWith(mapping, 0);
  }
  return *shapingList_;
}

void TypewellFont::ApplyRunFeatures(GlyphRunBuffer& buffer, std::span<const unsigned short> text,
                                    const std::vector<ShapingRun>& runs, std::int32_t base, std::int32_t direction,
                                    const FontEngineHandle& unicode, const FontEngineHandle& bytes,
                                    const std::vector<std::int32_t>& ids) const {
  const std::int32_t n = std::int32_t(text.size());

  const bool vertical = !(direction == 0 || direction == 2);
  ThreadLists<RunSubstitutions> lists;
  for (const ShapingRun& run : runs) {
    const std::int32_t start = std::clamp(run.start, 0, n), end = std::clamp(run.end, start, n);
    if (start == end) continue;
    const InputOutputMapping& mapping = *buffer.Mapping();
    const std::pair<GlyphPosition, GlyphPosition> glyphs = mapping.InputRangeToOutput(base + start, base + end, 0);
    const std::int32_t g0 = glyphs.first.Normalized(), g1 = glyphs.second.Normalized();
    if (g1 <= g0 || g1 > buffer.GlyphCount()) continue;
    const std::int32_t language = run.sheet ? run.sheet->GetLanguage() : kDefaultLanguageIndex;
    OpenTypeFeatureList& list = ShapingList(direction, language, mapping);
    const OpenTypeFeatureList::CharacterRange characters{base + start, base + end, false};
    if (run.sheet)
      list.AddStyleFeatures(*run.sheet, nullptr, characters, text.subspan(std::size_t(start), std::size_t(end - start)),
                            false);
    else {
      // Without a style only what no setting turns off.
      list.Add("ccmp", characters, -1, false);
      list.Add("locl", characters, -1, false);
      if (list.IsVertical()) list.AddIfPresent("vert", characters, -1, false);
    }
    if (run.alternate && run.alternate->glyphId >= 0) list.AddAlternateFeatures(characters, *run.alternate);
    if (!list.HasEntries()) continue;
    // The character each input glyph shows: the run's units that kept a
    // glyph, as no feature has changed the run yet.
    std::vector<std::int32_t>& owners = lists->owners;
    // Written through a pointer, at most a unit each, then cut to those kept.
    owners.resize(std::size_t(end - start));
    std::int32_t* const owner = owners.data();
    std::size_t kept = 0;
    for (std::int32_t i = start; i < end; ++i) {
      owner[kept] = base + i;
      kept += ids[std::size_t(i)] != -1;
    }
    owners.resize(kept);
    if (std::int32_t(owners.size()) != g1 - g0) continue;  // a mapping that disagrees with the glyphs changes nothing
    SubstitutionRecord& record = lists->record;
    if (!ApplyFeatureList(unicode, buffer.Glyphs(), g0, g1 - g0, list, record)) continue;
    // The run's glyphs lie in one style run and one adjustment run, whose
    // lengths then follow the changes once, also when a change throws.
    struct RunLengthEdit {
      GlyphRunBuffer& buffer;
      ~RunLengthEdit() { buffer.EndRunLengthEdit(); }
    } edit{buffer};
    buffer.BeginRunLengthEdit(g0, g1);
    UpdateMappingAfterFeatures(*this, buffer, record, owners, vertical, unicode, bytes);
  }
}

void TypewellFont::ShapeRange(GlyphRunBuffer& buffer, const TextModelRange& range, std::int32_t direction,
                              const ShadowStyles* styles) const {
  TextModel* model = range.GetModel();
  const std::int32_t start = range.begin.Position(), end = range.end.Position();
  if (!model || end <= start) return;
  // The range's characters a chunk at a time (a position past the text
  // reads as 0, as the iterator answers there).
  std::vector<unsigned short> text(std::size_t(end - start), 0);
  const std::int32_t stored = std::clamp(model->Characters().Count(), start, end);
  model->Characters().CopyOut(start, stored, text.data());
  std::vector<ShapingRun> runs;
  std::vector<ConstAutoResource<StyleSheet>> sheets;  // kept while the runs point at them
  TextModelIterator at = range.begin;
  BaseUndoRun& styleRuns = model->StyleRuns();
  BaseUndoRun& glyphRuns = model->GlyphRuns();
  auto runEnd = [](BaseUndoRun& runs, std::int32_t r) {
    return r + 1 < runs.RunCount() ? runs.RunStart(r + 1) : runs.TotalLength();
  };
  for (std::int32_t p = start; p < end;) {
    at.SetPosition(p);
    std::int32_t stop = std::min(end, runEnd(styleRuns, at.StyleRun()));
    const std::int32_t g = at.GlyphRun();
    const AlternateGlyph* alternate = nullptr;
    if (g >= 0 && g < glyphRuns.RunCount()) {
      stop = std::min(stop, runEnd(glyphRuns, g));
      const auto* data = dynamic_cast<const AlternateGlyphRunData*>(glyphRuns.RunData(g).Get());
      if (data && data->HasValue()) alternate = &data->glyph;
    }
    stop = std::max(stop, p + 1);
    sheets.push_back(at.GetStyleSheet());
    ShapingRun run;
    run.start = p - start;
    run.end = stop - start;
    run.sheet = sheets.back().IsSet() ? sheets.back().Get() : nullptr;
    run.alternate = alternate;
    if (styles) run.styles = AutoPtr<ShadowStyles>(new ShadowStyles(*styles));
    runs.push_back(run);
    p = stop;
  }
  Document* document = model->GetDocument();
  const HiddenGlyphFont* hidden = document ? &document->GetSettings().hiddenGlyphFont : nullptr;
  ShapeText(buffer, std::span<const unsigned short>(text.data(), text.size()), runs, direction, hidden,
            HasLayoutFeatures());
}

void TypewellFont::ShapeCharacters(GlyphRunBuffer& buffer, const TextModelRange& range, StyleRunCursor& cursor,
                                   std::int32_t direction, std::int32_t) const {
  ShapeRange(buffer, range, direction, cursor.OverrideRecord());
}

bool TypewellFont::GetSingleGlyph(std::int32_t& glyph, unsigned short character, std::int32_t, std::int32_t option,
                                  const ShadowStyles& styles, std::int32_t) const {
  GlyphRunBuffer buffer;
  ShapingRun run;
  run.end = 1;
  run.styles = AutoPtr<ShadowStyles>(new ShadowStyles(styles));
  ShapeText(buffer, std::span<const unsigned short>(&character, 1), {run}, option, nullptr, HasLayoutFeatures());
  if (buffer.GlyphCount() != 1) return false;
  glyph = buffer.Glyphs()[0];
  return true;
}

// ---- placing glyphs -------------------------------------------------------------------

std::int32_t TypewellFont::WidthModeForAntiAlias(std::int32_t antiAlias) {
  switch (antiAlias) {
    case 1:
    case 2:
    case 4:
    case 5: return 1;
    case 3: return 3;
    default: return 0;
  }
}

FontEngineHandle TypewellFont::NewInstance(std::int32_t direction, const Real (&m)[4], Real scaleX, Real scaleY) const {
  FontEngineHandle instance;
  if (dict_.IsEmpty()) return instance;
  FontEngineHandle encoding;
  encoding.StoreAdopted(TypewellNewPredefinedEncoding(13));
  const float matrix[6] = {scaleX * m[0], m[1], m[2], scaleY * m[3], 0, 0};
  float design[4] = {};
  const std::int32_t count = std::min<std::int32_t>(identifier_.mmAxis.Length(), 4);
  for (std::int32_t i = 0; i < count; ++i) design[i] = float(identifier_.mmAxis[i]) / 65536.0f;
  instance.StoreAdopted(TypewellCreate(&GetTypewellFontInstanceProcs, TypewellFontInstance::kNewFontInstance,
                                       dict_.Get(), static_cast<const float*>(matrix),
                                       std::int32_t(direction == 0 || direction == 2 ? 0 : 1), encoding.Get(),
                                       static_cast<const float*>(count ? design : nullptr), count, std::int32_t(15)));
  return instance;
}

TypewellFont::PlacingKey TypewellFont::KeyFor(std::int32_t direction, const Real (&matrix)[4]) const {
  PlacingKey key;
  key.dict = dict_.Get();
  key.direction = direction;
  std::copy(matrix, matrix + 4, key.matrix);
  key.axisCount = std::min<std::int32_t>(identifier_.mmAxis.Length(), 4);
  for (std::int32_t i = 0; i < key.axisCount; ++i) key.axes[i] = identifier_.mmAxis[i];
  return key;
}

FontEngineHandle TypewellFont::PlacingInstance(std::int32_t direction, const Real (&matrix)[4]) const {
  const PlacingKey key = KeyFor(direction, matrix);
  // Lines placed one after another share their instance.
  if (placingInstance_.IsEmpty() || !(key == placingKey_)) {
    placingInstance_ = NewInstance(direction, matrix, 1.0f, 1.0f);
    placingKey_ = key;
  }
  return placingInstance_;
}

FontEngineHandle TypewellFont::PlaceAdvances(Array<Point<Real>>& positions, const Array<std::int32_t>& glyphs,
                                             std::int32_t& first, std::int32_t& end, Point<Real> pen,
                                             const RunPlacement& run) const {
  // Emptied, not freed: a caller placing line after line keeps its room.
  positions.RemoveRange(0, positions.Length());
  first = std::clamp(first, 0, glyphs.Length());
  end = std::clamp(end, first, glyphs.Length());
  if (run.orientation == 2) pen.x -= run.capHeight / 2;
  const FontEngineHandle instance = PlacingInstance(run.orientation == 1 ? 1 : 0, run.glyphMatrix);
  // The stand-in's advance query has no slot for the width mode.
  (void)WidthModeForAntiAlias(run.antiAlias);
  // The run's advances in one call; a run with a glyph the engine refuses
  // asks glyph by glyph, so only that glyph loses its advance.
  // A line's advances fit on the stack; a longer run takes the heap.
  constexpr std::size_t kInlineAdvances = 2 * 256;
  const std::size_t values = 2 * std::size_t(end - first);
  float inlineAdvances[kInlineAdvances];
  std::vector<float> heapAdvances;
  float* advances = inlineAdvances;
  if (values > kInlineAdvances) {
    heapAdvances.resize(values);
    advances = heapAdvances.data();
  }
  std::fill(advances, advances + values, 0.0f);
  bool batched = instance.IsEmpty() || end == first;
  if (!batched) {
    try {
      TypewellCall(InstanceTable(), TypewellFontInstance::kGetWidths, instance.Get(), glyphs.Elements() + first,
                   end - first, advances);
      batched = true;
    } catch (const CKuxError&) {
      std::fill(advances, advances + values, 0.0f);
    }
  }
  if (batched) {
    // The pens written in place: one per glyph and the one after them. The
    // pen stays in registers: a pen added to in memory and read back whole
    // stalled every glyph on the store of its one coordinate.
    positions.Resize(end - first + 1);
    Point<Real>* const pens = positions.Elements();
    Real penX = pen.x, penY = pen.y;
    const std::int32_t count = end - first;
    if (run.orientation == 0) {
      for (std::int32_t k = 0; k < count; ++k) {
        pens[k] = Point<Real>{penX, penY};
        penX += advances[2 * std::size_t(k)];
      }
    } else {
      // Vertically the pen moves by the y advance; turned, by the x one.
      const std::size_t along = run.orientation == 1 ? 1 : 0;
      for (std::int32_t k = 0; k < count; ++k) {
        pens[k] = Point<Real>{penX, penY};
        penY += advances[2 * std::size_t(k) + along];
      }
    }
    pens[end - first] = Point<Real>{penX, penY};
    return instance;
  }
  for (std::int32_t i = first; i < end; ++i) {
    positions.Append(pen);
    float x = 0, y = 0;
    try {
      TypewellCall(InstanceTable(), TypewellFontInstance::kGetWidth, instance.Get(), glyphs[i], &x, &y);
    } catch (const CKuxError&) {
      x = y = 0;  // a failed advance counts as none
    }
    if (run.orientation == 0)
      pen.x += x;
    else
      pen.y += run.orientation == 1 ? y : x;
  }
  positions.Append(pen);
  return instance;
}

void TypewellFont::PlaceGlyphs(Array<Point<Real>>& positions, const Array<std::int32_t>& glyphs, std::int32_t first,
                               std::int32_t end, Point<Real> pen, const RunPlacement& run, bool kerning,
                               GPOSFeaturesRun* flags, const Array<std::int32_t>& runEnds) const {
  if (!RealsClose(run.characterRotation, 0)) kerning = false;
  const FontEngineHandle instance = PlaceAdvances(positions, glyphs, first, end, pen, run);
  if (!flags) return;
  // Without the kerning switch no glyph keeps its kerning flag.
  if (!kerning) ChangePieces(*flags, 0, flags->TotalLength(), [](GPOSFeaturesOnGlyph& v) { v.first = 0; });
  ApplyPositioningFeatures(instance, glyphs, first, end, positions, *flags, runEnds, run.orientation, run.language);
}

namespace {

Real RoundHalfAway(Real v) { return v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f); }

}  // namespace

void TypewellFont::RoundPlacedGlyphs(Array<Point<Real>>& positions, const RunPlacement& run) {
  const bool alongX = run.orientation == 0;
  if (!run.fractionalWidths && positions.Length() > 1) {
    // Summed as whole numbers from the first pen, so no correction drifts.
    const Real start = alongX ? positions[0].x : positions[0].y;
    Real previous = start;
    double whole = 0;
    for (std::int32_t i = 1; i < positions.Length(); ++i) {
      Real& at = alongX ? positions[i].x : positions[i].y;
      whole += RoundHalfAway(at - previous);
      previous = at;
      at = Real(double(start) + whole);
    }
  }
  if (!run.fractionalGlyphHeights)
    for (std::int32_t i = 0; i < positions.Length(); ++i) {
      Real& across = alongX ? positions[i].y : positions[i].x;
      across = RoundHalfAway(across);
    }
}

namespace {

// The run's values for placing its glyphs, from the style-run cursor.
TypewellFont::RunPlacement PlacementOf(StyleRunCursor& cursor) {
  TypewellFont::RunPlacement run;
  run.orientation = cursor.GetOrientation();
  run.characterRotation = cursor.GetCharacterRotation();
  Matrix m;
  cursor.GetGlyphMatrix(m);
  run.glyphMatrix[0] = m.a;
  run.glyphMatrix[1] = m.b;
  run.glyphMatrix[2] = m.c;
  run.glyphMatrix[3] = m.d;
  run.capHeight = cursor.GetFontMetrics().MetricFourToSeven(6);
  run.language = cursor.GetLanguage();
  run.fractionalWidths = cursor.UseFractionalWidths();
  if (const TextModel* model = cursor.GetIterator().GetModel()) {
    run.antiAlias = model->GetStorySheet().antiAlias;
    run.fractionalGlyphHeights = model->GetStorySheet().UseFractionalGlyphHeights();
  }
  return run;
}

// The values RoundPlacedGlyphs reads, without the run's matrix and metrics.
TypewellFont::RunPlacement RoundingOf(StyleRunCursor& cursor) {
  TypewellFont::RunPlacement run;
  run.orientation = cursor.GetOrientation();
  run.fractionalWidths = cursor.UseFractionalWidths();
  if (const TextModel* model = cursor.GetIterator().GetModel())
    run.fractionalGlyphHeights = model->GetStorySheet().UseFractionalGlyphHeights();
  return run;
}

}  // namespace

void TypewellFont::PositionGlyphs(Array<Point<Real>>& positions, const Array<std::int32_t>& glyphs, std::int32_t first,
                                  std::int32_t end, Point<Real> pen, StyleRunCursor& cursor, bool kerning,
                                  bool positioningFeatures, void*) const {
  const RunPlacement run = PlacementOf(cursor);
  first = std::clamp(first, 0, glyphs.Length());
  end = std::clamp(end, first, glyphs.Length());
  const bool flagged = positioningFeatures && end > first;
  // The run's glyphs kern by its auto-kern kind and take its proportional
  // metrics; the kern kind at its end marks its last glyph. These are the
  // pieces a flag run set so would have (the last glyph a piece of its own
  // whenever its kind is set), and kerning off or a rotated character
  // leaves no kerning flag to clear.
  PositioningSegment segments[2];
  std::size_t count = 0;
  if (flagged) {
    const std::int32_t n = end - first;
    const bool kerned = kerning && RealsClose(run.characterRotation, 0);
    const std::uint8_t proportional = cursor.GetProportionalMetrics() ? 1 : 0;
    // The kind at the run's end is the kind GetKernAfter gives first, which
    // is always the run's own: no walk to the next character for it.
    const std::int32_t boundary = cursor.GetAutoKern();
    const std::uint8_t kern = std::uint8_t(kerned && boundary == 1);
    if (boundary == 1 || boundary == 2) {
      if (n > 1) segments[count++] = PositioningSegment{n - 1, true, kern, proportional};
      segments[count++] =
          boundary == 1 ? PositioningSegment{n, true, std::uint8_t(kerned), 1} : PositioningSegment{n, true, 0, 0};
    } else {
      segments[count++] = PositioningSegment{n, true, kern, proportional};
    }
  }
  const FontEngineHandle instance = PlaceAdvances(positions, glyphs, first, end, pen, run);
  if (flagged)
    ApplyPositioningSegments(instance, glyphs, first, end, positions,
                             std::span<const PositioningSegment>(segments, count), Array<std::int32_t>(),
                             run.orientation, run.language);
}

void TypewellFont::PositionGlyphsRounded(Array<Point<Real>>& positions, const Array<std::int32_t>& glyphs,
                                         std::int32_t first, std::int32_t end, Point<Real> pen, StyleRunCursor& cursor,
                                         void* context) const {
  PositionGlyphs(positions, glyphs, first, end, pen, cursor, true, true, context);
  RoundPlacedGlyphs(positions, RoundingOf(cursor));
}

// ---- positioning features ---------------------------------------------------------------

bool TypewellFont::HasMarkGlyph(const Array<std::int32_t>& glyphs, std::int32_t first, std::int32_t end) const {
  if (!markGlyphsKnown_) {
    markGlyphsKnown_ = true;
    markGlyphs_.clear();
    const std::int32_t n = dict_.IsEmpty() ? 0 : SafeNumGlyphs();
    if (n > 0) {
      std::vector<std::int32_t> ids(static_cast<std::size_t>(n)), classes(static_cast<std::size_t>(n), 0);
      for (std::int32_t g = 0; g < n; ++g) ids[std::size_t(g)] = g;
      try {
        TypewellCall(GetTypewellFontDictProcs(), TypewellFontDict::kGetGlyphClassValues, dict_.Get(),
                     static_cast<const std::int32_t*>(ids.data()), n, classes.data());
        markGlyphs_.resize(std::size_t(n));
        for (std::int32_t g = 0; g < n; ++g) markGlyphs_[std::size_t(g)] = classes[std::size_t(g)] == 3;
      } catch (const CKuxError&) {
        markGlyphs_.clear();  // a font without glyph classes has no marks to place
      }
    }
  }
  for (std::int32_t i = std::max(first, 0); i < std::min(end, glyphs.Length()); ++i) {
    const std::int32_t g = glyphs[i];
    if (g >= 0 && std::size_t(g) < markGlyphs_.size() && markGlyphs_[std::size_t(g)]) return true;
  }
  return false;
}

namespace {

constexpr std::int32_t kPositioningPiece = 50;
constexpr std::int32_t kWorkPoints = 256;

}  // namespace

OpenTypeFeatureList& TypewellFont::PositioningList(std::int32_t orientation, std::int32_t language) const {
  // A list that took no count on the dictionary (or on another one) is made
  // again, as a list of its own would be.
  if (!positioningList_ || positioningList_->Font().Get() != dict_.Get() || positioningOrientation_ != orientation ||
      positioningLanguage_ != language) {
    // The glyphs of a piece stand for themselves in its feature list.
    InputOutputMapping identity;
    identity.AddCharacters(kPositioningPiece + 1);
    identity.AddGlyphs(kPositioningPiece + 1);
    positioningList_.reset();
    positioningList_ = std::make_unique<OpenTypeFeatureList>(dict_, orientation, language, 0, identity, 0);
    positioningList_->UsePresenceMemo(&featurePresence_);
    positioningOrientation_ = orientation;
    positioningLanguage_ = language;
  }
  return *positioningList_;
}

void TypewellFont::ApplyPositioningFeatures(const FontEngineHandle& instance, const Array<std::int32_t>& glyphs,
                                            std::int32_t first, std::int32_t end, Array<Point<Real>>& positions,
                                            GPOSFeaturesRun& flags, const Array<std::int32_t>& runEnds,
                                            std::int32_t orientation, std::int32_t language) const {
  if (flags.TotalLength() < end - first) return;
  std::vector<PositioningSegment> segments(std::size_t(flags.RunCount()));
  for (std::int32_t r = 0; r < flags.RunCount(); ++r) {
    const GPOSFeaturesOnGlyph* v = flags.DataAt(r);
    segments[std::size_t(r)] = PositioningSegment{flags.RunStart(r) + flags.RunLength(r), v != nullptr,
                                                  v ? v->first : std::uint8_t(0), v ? v->second : std::uint8_t(0)};
  }
  ApplyPositioningSegments(instance, glyphs, first, end, positions, segments, runEnds, orientation, language);
}

void TypewellFont::ApplyPositioningSegments(const FontEngineHandle& instance, const Array<std::int32_t>& glyphs,
                                            std::int32_t first, std::int32_t end, Array<Point<Real>>& positions,
                                            std::span<const PositioningSegment> flags,
                                            const Array<std::int32_t>& runEnds, std::int32_t orientation,
                                            std::int32_t language) const {
  const std::int32_t n = end - first;
  if (n <= 0 || instance.IsEmpty() || !HasLayoutFeatures() || positions.Length() != n + 1 || first < 0 ||
      end > glyphs.Length() || flags.empty() || flags.back().end < n)
    return;
  const bool vertical = orientation != 0 && orientation != 2;
  StaticArray<YWGlyphRecord, kWorkPoints> records(kWorkPoints, true);
  // One list for every piece, emptied for each.
  OpenTypeFeatureList& list = PositioningList(orientation, language);
  std::size_t segment = 0;  // the flags' segment of the glyph looked at, only moving on
  std::int32_t runStart = 0;
  for (std::int32_t r = 0; r <= runEnds.Length() && runStart < n; ++r) {
    const std::int32_t runEnd = r < runEnds.Length() ? std::clamp(runEnds[r], runStart, n) : n;
    for (std::int32_t piece = runStart; piece < runEnd; piece += kPositioningPiece) {
      const std::int32_t pieceEnd = std::min(piece + kPositioningPiece, runEnd);
      // The glyph after the piece joins the call, so the pair across the
      // cut is kerned and its move reaches the pens after the piece.
      const std::int32_t callEnd = pieceEnd < n ? pieceEnd + 1 : pieceEnd;
      list.RestartAt(piece);
      for (std::int32_t p = piece; p < pieceEnd;) {
        while (segment + 1 < flags.size() && flags[segment].end <= p) ++segment;
        const PositioningSegment& flag = flags[segment];
        const std::int32_t segmentEnd = std::min(pieceEnd, flag.end);
        const PositioningSegment* v = flag.flagged ? &flag : nullptr;
        const std::int32_t before = list.EntryCount();
        bool kerned = false;
        if (v && v->kern) {
          list.AddKerning(OpenTypeFeatureList::CharacterRange{p, segmentEnd < n ? segmentEnd + 1 : segmentEnd, false});
          kerned = list.EntryCount() > before;
          if (kerned) list.AddProportionalMetrics(OpenTypeFeatureList::CharacterRange{p, segmentEnd, false});
        }
        if (v && v->proportional && !(kerned && list.EntryCount() > before + 1))
          list.AddProportionalMetrics(OpenTypeFeatureList::CharacterRange{p, segmentEnd, false});
        p = segmentEnd;
      }
      // Combining marks sit on their bases as the font's anchors place them.
      if (!vertical && HasMarkGlyph(glyphs, first + piece, first + pieceEnd)) {
        const OpenTypeFeatureList::CharacterRange all{piece, pieceEnd, false};
        list.AddIfPresent("mark", all, -1, false);
        list.AddIfPresent("mkmk", all, -1, false);
      }
      if (!list.HasEntries()) continue;

      const std::int32_t count = callEnd - piece;
      // Within the record array's room (a piece and the glyph after it),
      // written in place; the pens they start from stay in `positions` until
      // the call's answer is read.
      records.Resize(count);
      YWGlyphRecord* const recordAt = records.Elements();
      const Point<Real>* const from = positions.Elements() + piece;
      const std::int32_t* const ids = glyphs.Elements() + first + piece;
      if (vertical)
        for (std::int32_t k = 0; k < count; ++k) recordAt[k] = YWGlyphRecord{ids[k], 0, 0, 0, 0};
      else
        for (std::int32_t k = 0; k < count; ++k) recordAt[k] = YWGlyphRecord{ids[k], from[k].x, from[k].y, 0, 0};
      const ProcessFeaturesArguments a = list.MakeProcessFeaturesArguments(2);
      YWFeatureRequest request{};
      request.numFeatures = a.count;
      request.tags = a.tags;
      request.ranges = a.ranges;
      request.values = a.values;
      std::memcpy(request.script, a.script, 4);
      std::memcpy(request.language, a.language, 4);
      request.flags = vertical ? 0 : kFeaturePositions;
      std::int32_t done = 0, needed = 0;
      TypewellCall(InstanceTable(), TypewellFontInstance::kApplyFeatures, instance.Get(), records.Elements(), count,
                   records.Length(), static_cast<const YWFeatureRequest*>(&request), &done, &needed);
      if (!done || needed != count) continue;  // positioning keeps the glyphs as they are
      // The engine's pens of the call, in the run's coordinates, written over
      // the piece's pens one by one: each pen is read (and, vertically, the
      // one after it) before it is written.
      Point<Real>* const at = positions.Elements() + piece;
      const std::int32_t written = pieceEnd - piece;
      Point<Real> moved{0, 0};
      if (vertical) {
        Real along = 0;  // the advance changes so far
        for (std::int32_t k = 0; k < count; ++k) {
          const Point<Real> old = at[k];
          const Real nominal = positions[std::min(piece + k + 1, n)].y - old.y;
          moved = Point<Real>{old.x + recordAt[k].x, old.y - recordAt[k].y + along};
          along += recordAt[k].yAdvance - nominal;
          if (k < written) at[k] = moved;
        }
      } else {
        // The engine's y grows upward.
        for (std::int32_t k = 0; k < written; ++k) at[k] = Point<Real>{recordAt[k].x, 2 * at[k].y - recordAt[k].y};
        const std::int32_t k = count - 1;
        moved = k < written ? at[k] : Point<Real>{recordAt[k].x, 2 * at[k].y - recordAt[k].y};
      }
      const Point<Real> oldNext = positions[pieceEnd];
      Point<Real> newNext;
      if (callEnd > pieceEnd) {
        newNext = moved;
      } else if (vertical) {
        // The last piece: the end pen follows the last glyph's new advance.
        newNext = Point<Real>{oldNext.x, moved.y + recordAt[count - 1].yAdvance};
      } else {
        newNext = Point<Real>{recordAt[count - 1].x + recordAt[count - 1].xAdvance, oldNext.y};
      }
      const Real dx = newNext.x - oldNext.x, dy = newNext.y - oldNext.y;
      // The pens after the piece move along the line (and add +0 across it).
      const Real moveX = vertical ? 0 : dx, moveY = vertical ? dy : 0;
      Point<Real>* const after = positions.Elements();
      for (std::int32_t k = pieceEnd; k <= n; ++k) {
        after[k].x += moveX;
        after[k].y += moveY;
      }
    }
    runStart = runEnd;
  }
}

}  // namespace TXK
