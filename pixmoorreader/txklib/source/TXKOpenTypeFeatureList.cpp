/*
 * Turns character ranges and style settings into feature entries for the font engine. A character
 * range is mapped to glyphs, the font is asked whether it has the feature, and the entry is
 * appended to three parallel arrays or merged into an earlier one. Presence answers are kept at
 * two levels: bits in the list for the numbered style tags, and an optional FeaturePresenceMemo
 * that also serves the other tags. The argument record is made last, because it points into the
 * arrays that every addition may change.
 */
#include "TXKOpenTypeFeatureList.h"

#include "TXKCharacters.h"
#include "TXKLanguages.h"
#include "TXKTextModel.h"

#include "kuxglue/KuxGlue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace TXK {

using namespace Kux_T_NMT;

namespace {

// U+FFFD and U+001A are settled before the block is looked up, so their block has no say. U+FF71,
// for example, falls in the half-width range and is set sideways.
bool SetSidewaysByBlock(unsigned short c) {
  if (c == 0xFFFD) return true;
  if (c == 0x001A) return false;
  if (IsRomanBlock(UnicodeBlockOf(c))) return true;
  return (c >= 0xFF61 && c <= 0xFF9F) || (c >= 0xFB00 && c <= 0xFB06);
}

}  // namespace

bool IsSetSidewaysInVertical(unsigned short c) {
  // Asked for every character of a segment: the ASCII answers are the
  // block rule's, worked out once.
  static const auto ascii = [] {
    std::array<bool, 0x80> answers{};
    for (unsigned short u = 0; u < 0x80; ++u) answers[u] = SetSidewaysByBlock(u);
    return answers;
  }();
  return c < 0x80 ? ascii[c] : SetSidewaysByBlock(c);
}

bool IsSeparatorCharacter(unsigned short c) {
  switch (c) {
    case 0x0020:
    case 0x00A0:
    case 0x1680:
    case 0x202F:
    case 0x205F:
    case 0x2028:
    case 0x2029:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

OpenTypeFeatureList::OpenTypeFeatureList(const FontEngineHandle& font, std::int32_t orientation, std::int32_t language,
                                         std::int32_t mappingMode, const InputOutputMapping& mapping,
                                         std::int32_t characterBase)
    : font_(font.Get(), false, &GetTypewellFontDictProcs),
      orientation_(orientation),
      language_(language),
      mappingMode_(mappingMode),
      mapping_(mapping),
      characterBase_(characterBase) {
  // The mode is set on the list's own copy, so the caller's mapping keeps its mode.
  mapping_.SetMode(mappingMode_);
}

OpenTypeFeatureList::GlyphRange OpenTypeFeatureList::ToGlyphRange(const CharacterRange& characters) const {
  // The base shifts text indices to the mapping's own: with a base of 100, character 105 is the
  // mapping's character 5.
  return mapping_.InputRangeToOutput(characters.start, characters.end, characterBase_);
}

void OpenTypeFeatureList::Add(const char* tag, const CharacterRange& characters, std::int32_t value, bool noMerge) {
  const GlyphRange glyphs = ToGlyphRange(characters);
  AddGlyphs(tag, glyphs.first.Normalized(), glyphs.second.Normalized(), value, noMerge);
}

// Takes an exclusive end but stores the last glyph. With an entry over glyphs 0 to 4, adding 5 to
// 9 (exclusive) for the same tag and value changes its end to 8; starting at 6 instead appends a
// new entry.
void OpenTypeFeatureList::AddGlyphs(const char* tag, std::int32_t start, std::int32_t end, std::int32_t value,
                                    bool noMerge) {
  // An empty range must stop here, as end - 1 would otherwise be stored as a last glyph before the
  // first.
  if (start >= end) return;
  // Tags compared and stored as four-byte words.
  std::uint32_t word;
  std::memcpy(&word, tag, 4);
  if (!noMerge) {
    // The search runs backwards past entries of other tags and values, so a feature can continue
    // from one run to the next although other features were added in between.
    for (std::int32_t i = values_.Length() - 1; i >= 0; --i) {
      std::uint32_t held;
      std::memcpy(&held, tags_.Elements() + 4 * i, 4);
      if (values_[i] != value || held != word) continue;
      // Only the latest entry of the tag and value can grow.
      if (ranges_[2 * i + 1] == static_cast<unsigned int>(start - 1)) {
        ranges_[2 * i + 1] = static_cast<unsigned int>(end - 1);
        return;
      }
      break;
    }
  }
  // The arrays stay in step: entry n has tag bytes 4n to 4n + 3, ranges 2n and 2n + 1, and value
  // n. All three must be extended together.
  const std::int32_t at = tags_.Length();
  tags_.Resize(at + 4);
  std::memcpy(tags_.Elements() + at, &word, 4);
  ranges_.Append(static_cast<unsigned int>(start));
  ranges_.Append(static_cast<unsigned int>(end - 1));
  values_.Append(value);
}

// Answers 1 for present, 0 for absent and -1 for not known. Only one dictionary is remembered at a
// time, so another one is not known at all. Tag 0 marks a free slot and can never be looked up.
std::int32_t FeaturePresenceMemo::Find(const FontEngineHandle& dict, std::uint32_t tag) const {
  if (tag == 0 || dict.IsEmpty() || dict.Get() != dict_.Get()) return -1;
  // Probing goes slot by slot and wraps around; it ends only at the tag or at a free slot, so the
  // table must never fill up.
  for (std::uint32_t at = SlotOf(tag);; at = (at + 1) % kSlots) {
    if (tags_[at] == tag) return present_[at] ? 1 : 0;
    if (tags_[at] == 0) return -1;
  }
}

void FeaturePresenceMemo::Record(const FontEngineHandle& dict, std::uint32_t tag, bool present) {
  if (tag == 0 || dict.IsEmpty()) return;
  // Answers belong to one dictionary, so a different one empties the memo first.
  if (dict.Get() != dict_.Get()) {
    Clear();
    dict_ = dict;
  }
  for (std::uint32_t at = SlotOf(tag);; at = (at + 1) % kSlots) {
    if (tags_[at] == tag) {
      present_[at] = present;
      return;
    }
    if (tags_[at] == 0) {
      // At the limit a new tag is simply not remembered and the engine is asked for it each time;
      // tags already held can still be updated.
      if (count_ >= kMaxAnswers) return;
      tags_[at] = tag;
      present_[at] = present;
      ++count_;
      return;
    }
  }
}

void FeaturePresenceMemo::Clear() {
  dict_ = FontEngineHandle();
  count_ = 0;
  // present_ need not be cleared, because it is read only where a tag matches and is written
  // together with the tag.
  std::fill(std::begin(tags_), std::end(tags_), 0u);
}

// Asks the memo first, then the engine. An empty font has no features, and the engine is not
// called.
bool OpenTypeFeatureList::IsPresent(const char* tag) const {
  if (font_.IsEmpty()) return false;
  std::uint32_t packed = 0;
  std::memcpy(&packed, tag, 4);
  if (memo_) {
    const std::int32_t known = memo_->Find(font_, packed);
    if (known >= 0) return known != 0;
  }
  KuxProc* table = GetTypewellFontDictProcs();
  if (!table) ThrowMissingInterface();
  std::int32_t found = 0;
  // The engine gets a terminated copy, since callers may pass four bare bytes, such as the
  // stylistic set tags or a place inside an alternate's tag array.
  char key[5] = {tag[0], tag[1], tag[2], tag[3], 0};
  TypewellCall(table, TypewellFontDict::kIsFeaturePresent, font_.Get(), &found, static_cast<const char*>(key),
               static_cast<const char*>(nullptr), "dflt");
  // An error raised by the call leaves before this, so a failed query is not remembered as an
  // absence.
  if (memo_) memo_->Record(font_, packed, found != 0);
  return found != 0;
}

bool OpenTypeFeatureList::AddIfPresent(const char* tag, const CharacterRange& characters, std::int32_t value,
                                       bool noMerge) {
  // The result says whether the font has the feature, not whether an entry was added: an empty
  // glyph range still answers true.
  if (!IsPresent(tag)) return false;
  Add(tag, characters, value, noMerge);
  return true;
}

bool OpenTypeFeatureList::AddIfPresentAndSet(const char* tag, const StyleSheet& sheet,
                                             const StyleSheet::Features* overrides, Predicate predicate,
                                             const CharacterRange& characters) {
  // The style is asked only once the font is known to have the feature.
  if (!IsPresent(tag) || !(sheet.*predicate)(overrides)) return false;
  Add(tag, characters, -1, false);
  return true;
}

std::int32_t OpenTypeFeatureList::VerticalLigatureQuery() const { return IsPresent("vert") ? 1 : 0; }

namespace {

// The tags a style's settings may ask for, numbered for the list's kept
// answers (every run of a line asks most of them).
enum StyleTag : std::uint32_t {
  // The order must match kStyleTagNames, which is indexed by these numbers.
  kSmcp,
  kCase,
  kCpsp,
  kC2sc,
  kSups,
  kSubs,
  kSinf,
  kNumr,
  kDnom,
  kLiga,
  kDlig,
  kHlig,
  kSwsh,
  kCswh,
  kSalt,
  kCalt,
  kClig,
  kFrac,
  kOrdn,
  kTitl,
  kOrnm,
  kZero,
  kOvlp,
  kJalt,
  kStrr,
  kTnum,
  kLnum,
  kPnum,
  kOnum,
  kVert,
  kVpal,
  kVkna,
  kPalt,
  kHkna,
  kItal,
  kRuby,
  // From here to kJp04 the order also carries meaning: the Japanese alternate forms 1 to 11 are
  // turned into tags by counting on from kTrad.
  kTrad,
  kExpt,
  kJp78,
  kJp83,
  kHwid,
  kTwid,
  kQwid,
  kFwid,
  kPwid,
  kJp90,
  kJp04,
  kStyleTagCount
};
// A name left out would shift the ones after it and leave a null pointer at the end, which the
// compiler does not report.
constexpr const char* kStyleTagNames[kStyleTagCount] = {
    "smcp", "case", "cpsp", "c2sc", "sups", "subs", "sinf", "numr", "dnom", "liga", "dlig", "hlig",
    "swsh", "cswh", "salt", "calt", "clig", "frac", "ordn", "titl", "ornm", "zero", "ovlp", "jalt",
    "strr", "tnum", "lnum", "pnum", "onum", "vert", "vpal", "vkna", "palt", "hkna", "ital", "ruby",
    "trad", "expt", "jp78", "jp83", "hwid", "twid", "qwid", "fwid", "pwid", "jp90", "jp04"};
// Each tag number is a bit position in the list's two 64-bit masks.
static_assert(kStyleTagCount <= 64);

}  // namespace

bool OpenTypeFeatureList::AskStyleTag(std::uint64_t bit, const char* tag) const {
  // Asked before the known bit is set, so a query that throws leaves the tag unknown and it is
  // asked again.
  const bool present = IsPresent(tag);
  styleTagsKnown_ |= bit;
  if (present) styleTagsPresent_ |= bit;
  return present;
}

void OpenTypeFeatureList::AddStyleFeatures(const TextModelRange& range, bool noFractions) {
  TextModelIterator at = range.begin;
  // The sheet at the start of the range is used for all of it, so the range should lie within one
  // style run. Without a sheet nothing is added, not even the unconditional entries.
  const ConstAutoResource<StyleSheet> handle = at.GetStyleSheet();
  if (!handle.IsSet()) return;
  Array<unsigned short> text;
  InsertRangeText(text, 0, range);
  // The text model keeps no override features beside its style runs.
  AddStyleFeatures(*handle.Get(), nullptr, range.ToIndexRange(),
                   std::span<const unsigned short>(text.Elements(), std::size_t(text.Length())), noFractions);
}

// The order of the calls below is the order of new entries in the list. The text is read only for
// the vertical ligature test.
void OpenTypeFeatureList::AddStyleFeatures(const StyleSheet& s, const StyleSheet::Features* o, const CharacterRange& r,
                                           std::span<const unsigned short> text, bool noFractions) {
  // Every entry covers the same glyphs, and no entry changes the mapping.
  const GlyphRange glyphs = ToGlyphRange(r);
  const std::int32_t first = glyphs.first.Normalized(), end = glyphs.second.Normalized();
  // Adds the feature whenever the font has it, for settings already decided by the caller. The
  // result lets a caller fall back to another tag.
  auto present = [&](StyleTag t) {
    if (!IsStyleTagPresent(t, kStyleTagNames[t])) return false;
    AddGlyphs(kStyleTagNames[t], first, end, -1, false);
    return true;
  };
  // Adds the feature only if the font has it and the style getter also answers yes.
  auto set = [&](StyleTag t, Predicate p) {
    if (!IsStyleTagPresent(t, kStyleTagNames[t]) || !(s.*p)(o)) return false;
    AddGlyphs(kStyleTagNames[t], first, end, -1, false);
    return true;
  };

  // These two go in without asking the font or the style.
  AddGlyphs("ccmp", first, end, -1, false);
  AddGlyphs("locl", first, end, -1, false);

  switch (s.GetFontCaps(o)) {
    case 1: present(kSmcp); break;
    case 2:
      present(kCase);
      present(kCpsp);
      break;
    case 3:
      present(kSmcp);
      present(kC2sc);
      break;
    default: break;
  }
  switch (s.GetFontOTPosition(o)) {
    case 1: present(kSups); break;
    case 2:
      // The second tag is a fallback, used only when the font lacks "subs".
      if (!present(kSubs)) present(kSinf);
      break;
    case 3: present(kNumr); break;
    case 4: present(kDnom); break;
    default: break;
  }

  // Characters rotated by more than the tolerance, in either direction, get none of the features
  // in this block.
  if (std::fabs(s.GetCharacterRotation(o)) <= kRealTolerance) {
    bool ligatures = true;
    if (IsVertical()) {
      // In vertical text the font must have "vert", and one sideways character that is not a
      // separator turns "liga" off for the whole range. Sideways separators do not count. The
      // features after "liga" are not affected by this test.
      ligatures = IsStyleTagPresent(kVert, "vert");
      for (const unsigned short c : text)
        if (IsSetSidewaysInVertical(c) && !IsSeparatorCharacter(c)) ligatures = false;
    }
    if (ligatures) set(kLiga, &StyleSheet::GetLigatures);
    set(kDlig, &StyleSheet::GetDiscretionaryLigatures);
    set(kHlig, &StyleSheet::GetDiscretionaryLigatures);
    set(kSwsh, &StyleSheet::GetSwash);
    set(kCswh, &StyleSheet::GetSwash);
    set(kSalt, &StyleSheet::GetStylisticAlternates);
    set(kCalt, &StyleSheet::GetConnectionForms);
    set(kClig, &StyleSheet::GetContextualLigatures);
  }

  // Only "frac" is held back by noFractions; the numerator and denominator features chosen by
  // position above still apply.
  if (!noFractions) set(kFrac, &StyleSheet::GetFractions);

  set(kOrdn, &StyleSheet::GetOrdinals);
  set(kTitl, &StyleSheet::GetTitling);
  set(kOrnm, &StyleSheet::GetOrnaments);
  set(kZero, &StyleSheet::GetSlashedZero);
  set(kOvlp, &StyleSheet::GetOverlapSwash);
  set(kJalt, &StyleSheet::GetJustificationAlternates);
  set(kStrr, &StyleSheet::GetStretchedAlternates);

  const std::int32_t sets = s.GetStylisticSets(o);
  // Bit i stands for set i + 1, written with two digits: bit 0 gives "ss01", bit 9 gives "ss10"
  // and bit 19 gives "ss20".
  for (int i = 0; i < 20; ++i) {
    if (!(sets & (1 << i))) continue;
    const char tag[4] = {'s', 's', char('0' + (i + 1) / 10), char('0' + (i + 1) % 10)};
    // These tags have no number in StyleTag, so their answers are kept only in the memo, if there
    // is one.
    AddIfPresent(tag, r, -1, false);
  }

  // Styles 1 to 4 pair a width (tnum or pnum) with a form (lnum or onum). Any other value adds
  // neither.
  switch (s.GetFigureStyle(o)) {
    case 1:
      present(kTnum);
      present(kLnum);
      break;
    case 2:
      present(kPnum);
      present(kOnum);
      break;
    case 3:
      present(kPnum);
      present(kLnum);
      break;
    case 4:
      present(kTnum);
      present(kOnum);
      break;
    default: break;
  }

  if (IsVertical()) {
    // Added for every vertical range when the font has it, whatever the style says.
    present(kVert);
    set(kVpal, &StyleSheet::GetProportionalMetrics);
    set(kVkna, &StyleSheet::GetKana);
  } else {
    set(kPalt, &StyleSheet::GetProportionalMetrics);
    set(kHkna, &StyleSheet::GetKana);
  }
  set(kItal, &StyleSheet::GetItalics);
  set(kRuby, &StyleSheet::GetRuby);

  const std::int32_t form = s.GetJapaneseAlternateFeature(o);
  // Form 1 gives "trad", form 3 "jp78" and form 11 "jp04". The range check keeps the computed
  // number inside the tag table.
  if (form >= 1 && form <= 11) present(StyleTag(kTrad + std::uint32_t(form - 1)));
}

void OpenTypeFeatureList::AddAlternateFeatures(const CharacterRange& characters, const AlternateGlyph& alternate) {
  std::int32_t position = 0;
  // Tags lie end to end, four bytes each; leftover bytes that do not make a whole tag are ignored.
  const std::int32_t tags = alternate.features.Length() / 4;
  for (std::int32_t t = 0; t < tags; ++t) {
    const std::int32_t value = position < alternate.choiceIndexes.Length() ? alternate.choiceIndexes[position] : -1;
    // The choice moves on only for tags the font has. With tags "salt" and "trad", one choice
    // value 2 and a font without "salt", "trad" gets the 2. Once the choices run out, the
    // remaining tags get -1.
    if (AddIfPresent(alternate.features.Elements() + 4 * t, characters, value, false)) ++position;
  }
}

void OpenTypeFeatureList::AddKerning(const CharacterRange& characters) {
  // noMerge keeps each kerning range an entry of its own: glyphs 0 to 4 followed by 5 to 8 stay
  // two entries.
  AddIfPresent(IsVertical() ? "vkrn" : "kern", characters, -1, true);
}

void OpenTypeFeatureList::AddProportionalMetrics(const CharacterRange& characters) {
  AddIfPresent(IsVertical() ? "vpal" : "palt", characters, -1, false);
}

ProcessFeaturesArguments OpenTypeFeatureList::MakeProcessFeaturesArguments(std::int32_t firstWord) const {
  ProcessFeaturesArguments a;
  a.firstWord = firstWord;
  a.count = values_.Length();
  a.tags = tags_.Elements();
  a.ranges = ranges_.Elements();
  a.values = values_.Elements();
  // Script and language both come from the list's one language index, and are copied as four bytes
  // with no terminator.
  std::memcpy(a.script, ScriptTagFromLanguageIndex(language_), 4);
  std::memcpy(a.language, LanguageTagFromLanguageIndex(language_), 4);
  return a;
}

// ---- alternate-glyph records ----------------------------------------------------------

CharacterAlternates::CharacterAlternates(std::int32_t value, const Array<unsigned short>& text) : value(value) {
  // The parameter hides the member of the same name, hence this->.
  this->text = text;
}

CharacterAlternates::CharacterAlternates(const CharacterAlternates& other)
    : text(other.text), value(other.value), alternates(other.alternates) {}

CharacterAlternates& CharacterAlternates::operator=(const CharacterAlternates& other) {
  text = other.text;
  value = other.value;
  alternates = other.alternates;
  return *this;
}

ArrayIterator<AlternateGlyph> CharacterAlternates::FindAlternate(std::int32_t glyph) {
  // The iterator walks this object's own array, so it must not outlive the object. If no glyph
  // matches it stops where More() is false, and callers must test that before using Current().
  ArrayIterator<AlternateGlyph> it(&alternates);
  while (it.More() && it.Current().glyphId != glyph) it.Next();
  return it;
}

}  // namespace TXK
