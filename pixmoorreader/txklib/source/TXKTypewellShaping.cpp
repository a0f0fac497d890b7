// Shaping, positioning and alternates of the font over the font engine.
#include "TXKTypewellShaping.h"

#include "TXKCharacters.h"
#include "TXKConstants.h"
#include "TXKFactory.h"
#include "TXKLanguages.h"
#include "TXKOpenTypeFeatureList.h"
#include "TXKRunData.h"
#include "TXKTypewellFont.h"
#include "TXKUndoContext.h"

#include "Typewell/Typewell.h"  // the shaping record types only
#include "kuxglue/KuxGlue.h"

#include <algorithm>
#include <cstring>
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
  AutoPtr<GPOSFeaturesRun> runs(new GPOSFeaturesRun(
      CreateUndoContext(), AutoPtr<RunDataFactory>(AutoPtr<Factory>(new Factory())), 0, 0, 0, 0));
  if (length > 0)
    runs->InsertRun(runs->PositionAt(0), AutoPtr<BaseUndoRunData>(new GPOSFeaturesOnGlyph()), length);
  return runs;
}

namespace {

// Every piece of [start, end) gets change applied to a copy of its value.
template <class Change>
void ChangePieces(GPOSFeaturesRun& runs, std::int32_t start, std::int32_t end, Change change) {
  start = std::clamp(start, 0, runs.TotalLength());
  end = std::clamp(end, start, runs.TotalLength());
  if (start == end)
    return;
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
    if (PackedFeatureTag[i] == packed)
      return i + 1;
  return 0;
}

KuxProc* InstanceTable() {
  KuxProc* t = GetTypewellFontInstanceProcs();
  if (!t)
    ThrowMissingInterface();
  return t;
}

}  // namespace

void TypewellFont::CharacterToGlyphInRun(const unsigned short* units, std::int32_t available, std::int32_t& glyph,
                                         std::int32_t& count, std::int32_t capsMode, std::int32_t language,
                                         const FontEngineHandle& unicode, const FontEngineHandle& bytes) const {
  count = 1;
  glyph = -1;
  if (available <= 0)
    return;
  unsigned short c = units[0];
  if (IsSoftHyphen(c))
    return;
  bool replaced = false;
  if (available > 1 && ((IsHighSurrogate(c) && IsLowSurrogate(units[1])) || !IsCharacterBoundary(c, units[1]))) {
    count = 2;
  } else if (LooksUpAsSpace(c)) {
    c = 0x0020;
    replaced = true;
  } else if (capsMode == 2 || (capsMode == 1 && NeedsSyntheticSmallCaps())) {
    ConvertCase(c, false, language);
  }
  const unsigned short looked[2] = {c, count == 2 ? units[1] : static_cast<unsigned short>(0)};
  if (!LookUpGlyph(looked, count, unicode, bytes, glyph))
    glyph = replaced ? 1 : NotdefGlyph();
}

// ---- alternates ----------------------------------------------------------------------------

void TypewellFont::CollectAlternates(const Array<std::int32_t>& glyphs, Array<AlternateGlyph>& list,
                                     std::int32_t direction, bool appendAalt, bool keepAll, std::int32_t language,
                                     const Array<char>* tags) const {
  if (glyphs.Length() == 0 || dict_.IsEmpty())
    return;
  const char* script = ScriptTagFromLanguageIndex(language);
  const char* lang = LanguageTagFromLanguageIndex(language);
  std::vector<std::string> order;
  if (tags && tags->Length() >= 4) {
    for (std::int32_t i = 0; i + 4 <= tags->Length(); i += 4)
      order.emplace_back(tags->Elements() + i, 4);
  } else {
    const std::int32_t n = SafeNumFeatures();
    for (std::int32_t i = 0; i < n; ++i) {
      char tag[5] = {};
      SafeNthFeature(i, tag);
      if (tag[0])
        order.emplace_back(tag, 4);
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
  if (aalt && appendAalt)
    walk.emplace_back("aalt");

  const FontEngineHandle instance = NewInstance(direction, 1.0f, 1.0f, true);
  if (instance.IsEmpty())
    return;
  const std::int32_t own = glyphs.Length() == 1 ? glyphs[0] : -1;
  Array<std::int32_t> out, kinds;
  for (const std::string& tag : walk) {
    std::int32_t alternates = 1;
    if (glyphs.Length() == 1) {
      alternates = 0;
      TypewellCall(GetTypewellFontDictProcs(), TypewellFontDict::kGetNumAlternates, dict_.Get(), &alternates,
                   glyphs[0], tag.c_str(), script, lang);
    }
    for (std::int32_t i = 1; i <= alternates; ++i) {
      ApplyFeatures(instance, glyphs, out, kinds, tag.c_str(), script, lang, alternates > 1 ? i : -1);
      // Only a substitution over the whole sequence is an alternate.
      if (out.Length() != 1 || (glyphs.Length() == 1 && kinds[0] == 0))
        continue;
      const std::int32_t g = out[0];
      bool listed = false, same = false;
      const AlternateGlyph entry(g, tag.c_str(), 1, &i);
      for (std::int32_t k = 0; k < list.Length(); ++k) {
        listed |= list[k].glyphId == g;
        same |= list[k] == entry;
      }
      if (same || !(keepAll || (g != own && !listed)))
        continue;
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
  if (characters.Length() == 0 || dict_.IsEmpty())
    return;
  const FontEngineHandle unicode = NewInstance(direction, 1.0f, 1.0f, true);
  const FontEngineHandle bytes = NewInstance(direction, 1.0f, 1.0f, false);
  Array<std::int32_t> sequence;
  for (std::int32_t i = 0; i < characters.Length();) {
    std::int32_t g = -1, used = 1;
    CharacterToGlyphInRun(characters.Elements() + i, characters.Length() - i, g, used, 0, language, unicode, bytes);
    if (g >= 0)
      sequence.Append(g);
    i += used;
  }
  CollectAlternates(sequence, out, direction, true, keepAll, language, tags);
}

std::int32_t TypewellFont::HasFeatureAlternate(unsigned short character, std::int32_t glyph) const {
  std::int32_t own = -1;
  if (!GetGlyphForCharacter(own, character, 0, 30))
    return 0;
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
  if (mode != 1 || dict_.IsEmpty() || !SameEngineObject(other.GetFontDict(), dict_))
    return;
  const FontEngineHandle instance = NewInstance(direction, scale, scale, true);
  if (instance.IsEmpty())
    return;
  YWGlyphRecord records[4] = {{left, 0, 0, 0, 0}, {right, 0, 0, 0, 0}};
  const std::uint32_t range[2] = {0, 1};
  const std::int32_t value = -1;
  YWFeatureRequest request{};
  request.numFeatures = 1;
  request.tags = "kern";
  request.ranges = range;
  request.values = &value;
  std::memcpy(request.language, "dflt", 4);
  request.flags = kFeaturePositions;
  std::int32_t done = 0, needed = 0;
  TypewellCall(InstanceTable(), TypewellFontInstance::kApplyFeatures, instance.Get(), static_cast<YWGlyphRecord*>(records),
               std::int32_t(2), std::int32_t(4), static_cast<const YWFeatureRequest*>(&request), &done, &needed);
  if (done && needed >= 2) {
    out.x = records[1].x;
    out.y = records[1].y;
  }
}


// ---- positioning features ---------------------------------------------------------------

namespace {

constexpr std::int32_t kPositioningPiece = 50;
constexpr std::int32_t kWorkPoints = 256;

// A glyph and its pen as the engine takes them.
struct YWRealGlyphPoint {
  std::int32_t glyph;
  Real x, y;
};

}  // namespace

void TypewellFont::ApplyPositioningFeatures(const FontEngineHandle& instance, const Array<std::int32_t>& glyphs,
                                            std::int32_t first, std::int32_t end, Array<Point<Real>>& positions,
                                            GPOSFeaturesRun& flags, const Array<std::int32_t>& runEnds,
                                            std::int32_t orientation, std::int32_t language) const {
  const std::int32_t n = end - first;
  if (n <= 0 || instance.IsEmpty() || !HasLayoutFeatures() || positions.Length() != n + 1 ||
      first < 0 || end > glyphs.Length() || flags.TotalLength() < n)
    return;
  const bool vertical = orientation != 0 && orientation != 2;
  // The glyphs of the range stand for themselves in the feature list.
  InputOutputMapping identity;
  identity.AddCharacters(n + 1);
  identity.AddGlyphs(n + 1);

  StaticArray<YWRealGlyphPoint, kWorkPoints> points(kWorkPoints, true);
  StaticArray<YWGlyphRecord, kWorkPoints> records(kWorkPoints, true);
  std::int32_t runStart = 0;
  for (std::int32_t r = 0; r <= runEnds.Length() && runStart < n; ++r) {
    const std::int32_t runEnd = r < runEnds.Length() ? std::clamp(runEnds[r], runStart, n) : n;
    for (std::int32_t piece = runStart; piece < runEnd; piece += kPositioningPiece) {
      const std::int32_t pieceEnd = std::min(piece + kPositioningPiece, runEnd);
      // The glyph after the piece joins the call, so the pair across the
      // cut is kerned and its move reaches the pens after the piece.
      const std::int32_t callEnd = pieceEnd < n ? pieceEnd + 1 : pieceEnd;
      OpenTypeFeatureList list(dict_, orientation, language, 0, identity, piece);
      for (std::int32_t p = piece; p < pieceEnd;) {
        const std::int32_t k = flags.RunIndexAt(p, -1);
        const std::int32_t segmentEnd = std::min(pieceEnd, flags.RunStart(k) + flags.RunLength(k));
        const GPOSFeaturesOnGlyph* v = flags.DataAt(k);
        const std::int32_t before = list.EntryCount();
        bool kerned = false;
        if (v && v->first) {
          list.AddKerning(OpenTypeFeatureList::CharacterRange{p, segmentEnd < n ? segmentEnd + 1 : segmentEnd, false});
          kerned = list.EntryCount() > before;
          if (kerned)
            list.AddProportionalMetrics(OpenTypeFeatureList::CharacterRange{p, segmentEnd, false});
        }
        if (v && v->second && !(kerned && list.EntryCount() > before + 1))
          list.AddProportionalMetrics(OpenTypeFeatureList::CharacterRange{p, segmentEnd, false});
        p = segmentEnd;
      }
      if (!list.HasEntries())
        continue;

      const std::int32_t count = callEnd - piece;
      points.RemoveAll();
      records.RemoveAll();
      for (std::int32_t k = 0; k < count; ++k) {
        const Point<Real>& at = positions[piece + k];
        points.Append(YWRealGlyphPoint{glyphs[first + piece + k], at.x, at.y});
        records.Append(YWGlyphRecord{points[k].glyph, vertical ? 0.0f : at.x, vertical ? 0.0f : at.y, 0, 0});
      }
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
      TypewellCall(InstanceTable(), TypewellFontInstance::kApplyFeatures, instance.Get(), records.Elements(),
                   count, records.Length(), static_cast<const YWFeatureRequest*>(&request), &done, &needed);
      if (!done || needed != count)
        continue;  // positioning keeps the glyphs as they are
      // The engine's pens of the call, in the run's coordinates.
      StaticArray<Point<Real>, kWorkPoints> moved(kWorkPoints, true);
      Real along = 0;  // the advance changes so far, for vertical runs
      for (std::int32_t k = 0; k < count; ++k) {
        if (vertical) {
          const Real nominal = positions[std::min(piece + k + 1, n)].y - points[k].y;
          moved.Append(Point<Real>{points[k].x + records[k].x, points[k].y - records[k].y + along});
          along += records[k].yAdvance - nominal;
        } else {
          // The engine's y grows upward.
          moved.Append(Point<Real>{records[k].x, 2 * points[k].y - records[k].y});
        }
      }
      const Point<Real> oldNext = positions[pieceEnd];
      Point<Real> newNext;
      if (callEnd > pieceEnd) {
        newNext = moved[count - 1];
      } else if (vertical) {
        // The last piece: the end pen follows the last glyph's new advance.
        newNext = Point<Real>{oldNext.x, moved[count - 1].y + records[count - 1].yAdvance};
      } else {
        newNext = Point<Real>{records[count - 1].x + records[count - 1].xAdvance, oldNext.y};
      }
      for (std::int32_t k = piece; k < pieceEnd; ++k)
        positions[k] = moved[k - piece];
      const Real dx = newNext.x - oldNext.x, dy = newNext.y - oldNext.y;
      for (std::int32_t k = pieceEnd; k <= n; ++k) {
        positions[k].x += vertical ? 0 : dx;
        positions[k].y += vertical ? dy : 0;
      }
    }
    runStart = runEnd;
  }
}

}  // namespace TXK
