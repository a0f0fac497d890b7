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

bool SetSidewaysByBlock(unsigned short c) {
  if (c == 0xFFFD)
    return true;
  if (c == 0x001A)
    return false;
  if (IsRomanBlock(UnicodeBlockOf(c)))
    return true;
  return (c >= 0xFF61 && c <= 0xFF9F) || (c >= 0xFB00 && c <= 0xFB06);
}

}  // namespace

bool IsSetSidewaysInVertical(unsigned short c) {
  // Asked for every character of a segment: the ASCII answers are the
  // block rule's, worked out once.
  static const auto ascii = [] {
    std::array<bool, 0x80> answers{};
    for (unsigned short u = 0; u < 0x80; ++u)
      answers[u] = SetSidewaysByBlock(u);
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
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

OpenTypeFeatureList::OpenTypeFeatureList(const FontEngineHandle& font, std::int32_t orientation,
                                         std::int32_t language, std::int32_t mappingMode,
                                         const InputOutputMapping& mapping, std::int32_t characterBase)
    : font_(font.Get(), false, &GetTypewellFontDictProcs),
      orientation_(orientation),
      language_(language),
      mappingMode_(mappingMode),
      mapping_(mapping),
      characterBase_(characterBase) {
  mapping_.SetMode(mappingMode_);
}

OpenTypeFeatureList::GlyphRange OpenTypeFeatureList::ToGlyphRange(const CharacterRange& characters) const {
  return mapping_.InputRangeToOutput(characters.start, characters.end, characterBase_);
}

void OpenTypeFeatureList::Add(const char* tag, const CharacterRange& characters, std::int32_t value, bool noMerge) {
  const GlyphRange glyphs = ToGlyphRange(characters);
  const std::int32_t start = glyphs.first.Normalized();
  const std::int32_t end = glyphs.second.Normalized();
  if (start >= end)
    return;
  if (!noMerge) {
    for (std::int32_t i = values_.Length() - 1; i >= 0; --i) {
      if (values_[i] != value || std::memcmp(tags_.Elements() + 4 * i, tag, 4) != 0)
        continue;
      // Only the latest entry of the tag and value can grow.
      if (ranges_[2 * i + 1] == static_cast<unsigned int>(start - 1)) {
        ranges_[2 * i + 1] = static_cast<unsigned int>(end - 1);
        return;
      }
      break;
    }
  }
  for (int k = 0; k < 4; ++k)
    tags_.Append(tag[k]);
  ranges_.Append(static_cast<unsigned int>(start));
  ranges_.Append(static_cast<unsigned int>(end - 1));
  values_.Append(value);
}

std::int32_t FeaturePresenceMemo::Find(const FontEngineHandle& dict, std::uint32_t tag) const {
  if (tag == 0 || dict.IsEmpty() || dict.Get() != dict_.Get())
    return -1;
  for (std::uint32_t at = SlotOf(tag);; at = (at + 1) % kSlots) {
    if (tags_[at] == tag)
      return present_[at] ? 1 : 0;
    if (tags_[at] == 0)
      return -1;
  }
}

void FeaturePresenceMemo::Record(const FontEngineHandle& dict, std::uint32_t tag, bool present) {
  if (tag == 0 || dict.IsEmpty())
    return;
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
      if (count_ >= kMaxAnswers)
        return;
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
  std::fill(std::begin(tags_), std::end(tags_), 0u);
}

bool OpenTypeFeatureList::IsPresent(const char* tag) const {
  if (font_.IsEmpty())
    return false;
  std::uint32_t packed = 0;
  std::memcpy(&packed, tag, 4);
  if (memo_) {
    const std::int32_t known = memo_->Find(font_, packed);
    if (known >= 0)
      return known != 0;
  }
  KuxProc* table = GetTypewellFontDictProcs();
  if (!table)
    ThrowMissingInterface();
  std::int32_t found = 0;
  char key[5] = {tag[0], tag[1], tag[2], tag[3], 0};
  TypewellCall(table, TypewellFontDict::kIsFeaturePresent, font_.Get(), &found, static_cast<const char*>(key),
               static_cast<const char*>(nullptr), "dflt");
  if (memo_)
    memo_->Record(font_, packed, found != 0);
  return found != 0;
}

bool OpenTypeFeatureList::AddIfPresent(const char* tag, const CharacterRange& characters, std::int32_t value,
                                       bool noMerge) {
  if (!IsPresent(tag))
    return false;
  Add(tag, characters, value, noMerge);
  return true;
}

bool OpenTypeFeatureList::AddIfPresentAndSet(const char* tag, const StyleSheet& sheet,
                                             const StyleSheet::Features* overrides, Predicate predicate,
                                             const CharacterRange& characters) {
  if (!IsPresent(tag) || !(sheet.*predicate)(overrides))
    return false;
  Add(tag, characters, -1, false);
  return true;
}

std::int32_t OpenTypeFeatureList::VerticalLigatureQuery() const { return IsPresent("vert") ? 1 : 0; }

void OpenTypeFeatureList::AddStyleFeatures(const TextModelRange& range, bool noFractions) {
  TextModelIterator at = range.begin;
  const ConstAutoResource<StyleSheet> handle = at.GetStyleSheet();
  if (!handle.IsSet())
    return;
  Array<unsigned short> text;
  InsertRangeText(text, 0, range);
  // The text model keeps no override features beside its style runs.
  AddStyleFeatures(*handle.Get(), nullptr, range.ToIndexRange(), std::span<const unsigned short>(
                                                                     text.Elements(), std::size_t(text.Length())),
                   noFractions);
}

void OpenTypeFeatureList::AddStyleFeatures(const StyleSheet& s, const StyleSheet::Features* o,
                                           const CharacterRange& r, std::span<const unsigned short> text,
                                           bool noFractions) {
  auto present = [&](const char* tag) { return AddIfPresent(tag, r, -1, false); };
  auto set = [&](const char* tag, Predicate p) { return AddIfPresentAndSet(tag, s, o, p, r); };

  Add("ccmp", r, -1, false);
  Add("locl", r, -1, false);

  switch (s.GetFontCaps(o)) {
    case 1: present("smcp"); break;
    case 2: present("case"); present("cpsp"); break;
    case 3: present("smcp"); present("c2sc"); break;
    default: break;
  }
  switch (s.GetFontOTPosition(o)) {
    case 1: present("sups"); break;
    case 2:
      if (!present("subs"))
        present("sinf");
      break;
    case 3: present("numr"); break;
    case 4: present("dnom"); break;
    default: break;
  }

  if (std::fabs(s.GetCharacterRotation(o)) <= kRealTolerance) {
    bool ligatures = true;
    if (IsVertical()) {
      ligatures = VerticalLigatureQuery() == 1;
      for (const unsigned short c : text)
        if (IsSetSidewaysInVertical(c) && !IsSeparatorCharacter(c))
          ligatures = false;
    }
    if (ligatures)
      set("liga", &StyleSheet::GetLigatures);
    set("dlig", &StyleSheet::GetDiscretionaryLigatures);
    set("hlig", &StyleSheet::GetDiscretionaryLigatures);
    set("swsh", &StyleSheet::GetSwash);
    set("cswh", &StyleSheet::GetSwash);
    set("salt", &StyleSheet::GetStylisticAlternates);
    set("calt", &StyleSheet::GetConnectionForms);
    set("clig", &StyleSheet::GetContextualLigatures);
  }

  if (!noFractions)
    set("frac", &StyleSheet::GetFractions);

  set("ordn", &StyleSheet::GetOrdinals);
  set("titl", &StyleSheet::GetTitling);
  set("ornm", &StyleSheet::GetOrnaments);
  set("zero", &StyleSheet::GetSlashedZero);
  set("ovlp", &StyleSheet::GetOverlapSwash);
  set("jalt", &StyleSheet::GetJustificationAlternates);
  set("strr", &StyleSheet::GetStretchedAlternates);

  const std::int32_t sets = s.GetStylisticSets(o);
  for (int i = 0; i < 20; ++i) {
    if (!(sets & (1 << i)))
      continue;
    const char tag[4] = {'s', 's', char('0' + (i + 1) / 10), char('0' + (i + 1) % 10)};
    AddIfPresent(tag, r, -1, false);
  }

  switch (s.GetFigureStyle(o)) {
    case 1: present("tnum"); present("lnum"); break;
    case 2: present("pnum"); present("onum"); break;
    case 3: present("pnum"); present("lnum"); break;
    case 4: present("tnum"); present("onum"); break;
    default: break;
  }

  if (IsVertical()) {
    present("vert");
    set("vpal", &StyleSheet::GetProportionalMetrics);
    set("vkna", &StyleSheet::GetKana);
  } else {
    set("palt", &StyleSheet::GetProportionalMetrics);
    set("hkna", &StyleSheet::GetKana);
  }
  set("ital", &StyleSheet::GetItalics);
  set("ruby", &StyleSheet::GetRuby);

  static const char* const kJapaneseForms[] = {"trad", "expt", "jp78", "jp83", "hwid", "twid",
                                               "qwid", "fwid", "pwid", "jp90", "jp04"};
  const std::int32_t form = s.GetJapaneseAlternateFeature(o);
  if (form >= 1 && form <= 11)
    present(kJapaneseForms[form - 1]);
}

void OpenTypeFeatureList::AddAlternateFeatures(const CharacterRange& characters, const AlternateGlyph& alternate) {
  std::int32_t position = 0;
  const std::int32_t tags = alternate.features.Length() / 4;
  for (std::int32_t t = 0; t < tags; ++t) {
    const std::int32_t value =
        position < alternate.choiceIndexes.Length() ? alternate.choiceIndexes[position] : -1;
    if (AddIfPresent(alternate.features.Elements() + 4 * t, characters, value, false))
      ++position;
  }
}

void OpenTypeFeatureList::AddKerning(const CharacterRange& characters) {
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
  std::memcpy(a.script, ScriptTagFromLanguageIndex(language_), 4);
  std::memcpy(a.language, LanguageTagFromLanguageIndex(language_), 4);
  return a;
}

// ---- alternate-glyph records ----------------------------------------------------------

CharacterAlternates::CharacterAlternates(std::int32_t value, const Array<unsigned short>& text) : value(value) {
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
  ArrayIterator<AlternateGlyph> it(&alternates);
  while (it.More() && it.Current().glyphId != glyph)
    it.Next();
  return it;
}

}  // namespace TXK
