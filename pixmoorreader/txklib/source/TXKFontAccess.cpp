/*
 * Gives text layout a plain C-style view of an external font engine. Methods take opaque pointers,
 * hold an engine reference where one is needed for the call, go through a slot of the engine's
 * procedure tables and turn the answer into a value or a status code. Feature processing hands the
 * engine a set of C callbacks and a FeatureRun, and the callbacks edit the caller's glyph array in
 * place while the engine walks it. Fonts found through a family or by name are shared through Keep
 * and lent to the caller, while instances, encodings, translators, lists and families are owned by
 * the caller and go back through the matching release method.
 */
#include "TXKFontAccess.h"

#include "kuxglue/KuxGlue.h"
#include "kuxglue/KuxTypewellFeatures.h"

#include "Typewell/Typewell.h"  // the shaping record types only
#include "Win32/Files.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace TXK {

namespace {

using namespace Kux_T_NMT;

// Compared with a font's status in IsUsable, where a match rules the font out.
constexpr std::int32_t kAnyTechnology = 0x40000000;
// Length in units of the local name and path buffers, and also the capacity told to the engine, so
// the two must change together.
constexpr std::int32_t kNameUnits = 256;
// Asks a name slot for UTF-16 units; the calls that read into a char buffer pass 0 in the same
// place.
constexpr std::int32_t kNameUTF16 = 1;
// Runs of up to this many glyphs keep their classes on the stack in KWProcessFeatures; longer ones
// use the heap.
constexpr std::int32_t kLocalClasses = 256;
// Code points converted without a heap buffer. The local array has twice as many units, 14, since
// a code point may need a surrogate pair.
constexpr std::int32_t kLocalCodePoints = 7;

YWObject Y(void* p) { return static_cast<YWObject>(p); }

// Every table is fetched through here, so a missing interface is reported before a slot is read
// through a null pointer.
KuxProc* Table(KuxProc* (*accessor)()) {
  KuxProc* t = accessor();
  if (!t) ThrowMissingInterface();
  return t;
}

// The object goes first and the rest follow in the slot's own order. Argument types are deduced
// from the call, which is why callers cast buffers, nulls and literals to exactly the type the
// slot takes.
template <class... A>
void Engine(KuxProc* (*accessor)(), std::int32_t index, YWObject object, A... args) {
  TypewellCall(Table(accessor), index, object, args...);
}

// One engine reference on an object for the length of a call; a null or
// unreferenceable object holds null.
struct Held : CKuxTypewellObject {
  // False asks for an added reference. The release methods pass true to the same constructor to
  // take over the caller's reference instead.
  explicit Held(void* object) : CKuxTypewellObject(Y(object), false) {}
};

// Serves the dictionary slots whose one result is an integer written through a pointer, with no
// further arguments.
std::int32_t DictInt(std::int32_t method, YWObject dict) {
  std::int32_t v = 0;
  Engine(&GetTypewellFontDictProcs, method, dict, &v);
  return v;
}

// The dictionary of an instance, with its own reference.
CKuxTypewellObject InstanceFont(YWObject instance) {
  // The slot hands out a reference already counted for the receiver, so it is adopted rather than
  // added to; adding one would leave the dictionary alive for good.
  YWObject dict = nullptr;
  Engine(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetFont, instance, &dict);
  CKuxTypewellObject held;
  held.StoreAdopted(dict);
  return held;
}

// OpenType tags of nine Indic scripts and Khmer, tried in this order by LacksComplexScripts until
// one is present.
const char* const kComplexScripts[] = {"deva", "beng", "guru", "gujr", "orya", "telu", "knda", "taml", "mlym", "khmr"};

// Folds only A to Z, so the result doesn't depend on the locale. Both strings must end in a zero.
bool EqualIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? char(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? char(*b + 32) : *b;
    // Tested before the end, so that a shorter string stops the loop: for "Bold" and "Bold Italic"
    // the zero meets a space and the answer is false.
    if (x != y) return false;
    if (!x) return true;
  }
}

// The callbacks get back the pointer KWProcessFeatures passed as client data, which is its local
// FeatureRun.
FeatureRun& Run(void* run) { return *static_cast<FeatureRun*>(run); }

// Both the notification record and its function are optional. The index counts in the run as it
// stands at the moment of the call.
void Notify(FeatureRun& r, std::int32_t kind, std::int32_t index, std::int32_t glyph) {
  if (r.notification && r.notification->notify) r.notification->notify(r.notification->client, kind, index, glyph);
}

// Shifts the feature ranges after a position by a number of glyphs.
void ShiftRanges(FeatureRun& r, std::int32_t after, std::int32_t shift) {
  // The ranges are the request's own array, not a copy, so the caller finds them changed after the
  // run.
  if (!r.ranges) return;
  for (std::int32_t f = 0; f < r.featureCount; ++f) {
    std::int32_t* range = r.ranges + 2 * f;
    // Ranges are inclusive pairs. Three glyphs in place of the one at 2 give after 2 and shift 2,
    // so {1, 4} becomes {1, 6}; a glyph removed at 2 turns {3, 5} into {2, 4}. The maximum keeps a
    // bound from passing to the left of the changed position.
    if (range[0] > after) range[0] = std::max(after, range[0] + shift);
    if (range[1] > after) range[1] = std::max(after, range[1] + shift);
  }
}

// Removes one glyph (and its flag byte and component count).
void RemoveGlyph(FeatureRun& r, std::int32_t index) {
  // Glyphs, component counts and flag bytes are parallel arrays and must be closed up together.
  // With 5 glyphs and index 1, the 3 records after it move down by one.
  std::memmove(r.glyphs + index, r.glyphs + index + 1, sizeof(KWGlyphRecord) * std::size_t(r.count - index - 1));
  std::memmove(r.componentCounts + index, r.componentCounts + index + 1,
               sizeof(std::int32_t) * std::size_t(r.count - index - 1));
  if (r.flagBytes) std::memmove(r.flagBytes + index, r.flagBytes + index + 1, std::size_t(r.count - index - 1));
  // Lowered after the moves, whose lengths are worked out from the old count.
  --r.count;
  ShiftRanges(r, index, -1);
}

}  // namespace

// Answers 1 when the text was written and 0 when it was refused, in which case the buffer is
// untouched. The limit leaves one unit beyond the closing zero: a size of 256 takes 254 units and
// refuses 255.
std::int32_t UTF16ToASCII(const char16_t* units, std::int32_t count, char* buffer, std::int32_t size) {
  if (!buffer || count >= size - 1) return 0;
  // Keeps the low seven bits, so a unit outside ASCII turns into another character rather than
  // being rejected: 0x00E9 becomes 0x69, the letter i.
  for (std::int32_t i = 0; i < count; ++i) buffer[i] = char(units[i] & 0x7F);
  buffer[count] = 0;
  return 1;
}

// ---- the feature-processing work record and its callbacks ------------------------

FeatureRun::FeatureRun(void* inst, KWGlyphRecord* glyphRecords, std::int32_t glyphCount, std::int32_t cap,
                       KWFeatureRequest* request)
    : notification(request->notification),
      flagBytes(request->flagBytes),
      tags(request->tags),
      choiceIndexes(request->choiceIndexes),
      ranges(request->ranges),
      featureCount(request->featureCount),
      flags(request->flags),
      instance(inst),
      glyphs(glyphRecords),
      count(glyphCount),
      capacity(cap),
      componentCounts(nullptr) {
  // Room for every glyph, even when the caller's capacity is below its count.
  const std::int32_t slots = std::max({cap, glyphCount, std::int32_t(1)});
  // The room is taken to be at least the glyphs already there, so a capacity of 0 with 5 glyphs
  // counts as 5 and the first growth is what overflows.
  capacity = std::max(cap, glyphCount);
  // At least one slot is asked for, so that a null answer means memory ran out and not that an
  // empty run asked for zero bytes.
  componentCounts = static_cast<std::int32_t*>(KWMalloc(sizeof(std::int32_t) * std::size_t(slots)));
  if (!componentCounts) throw std::bad_alloc();
  // Glyphs start out standing for one component. The spare slots are set too, though an insertion
  // writes its own counts.
  for (std::int32_t i = 0; i < slots; ++i) componentCounts[i] = 1;
}

// The component counts are the one array the run owns; glyphs, flags, tags and ranges belong to
// the caller.
FeatureRun::~FeatureRun() { KWFree(componentCounts); }

extern "C" {

// Answers -1 outside the run, so a lookup may probe before the first or after the last glyph.
std::int32_t FeatureRunGlyphAt(void* run, std::int32_t index) {
  FeatureRun& r = Run(run);
  return index >= 0 && index < r.count ? r.glyphs[index].glyphID : -1;
}

// Answers 0 whether or not the glyph was replaced; a bad index is passed over silently.
std::int32_t FeatureRunSubstituteSingle(void* run, std::int32_t index, std::int32_t glyph) {
  FeatureRun& r = Run(run);
  // Once the run has overflowed, its glyphs no longer match what the engine believes it has
  // substituted, so editing stops and the rest of the pass merely adds up the room needed.
  if (r.state == kKWAccessBufferTooSmall || index < 0 || index >= r.count) return 0;
  r.glyphs[index].glyphID = glyph;
  // A ligature replaced by another glyph loses its component count here.
  r.componentCounts[index] = 1;
  if (r.flagBytes) r.flagBytes[index] = kKWGlyphSingle;
  Notify(r, kKWGlyphSingle, index, glyph);
  return 0;
}

// Puts n glyphs in place of one. Answers 1 when they don't fit and 0 otherwise. The caller's glyph
// array, and its flag bytes if given, need room for the whole capacity, since both grow in place.
std::int32_t FeatureRunSubstituteMultiple(void* run, std::int32_t index, const std::int32_t* list, std::int32_t n) {
  FeatureRun& r = Run(run);
  // One for one is a plain substitution and gets that flag and notification, with no move of the
  // tail.
  if (n == 1) return FeatureRunSubstituteSingle(run, index, list[0]);
  if (n < 1 || index < 0 || index >= r.count) return 0;
  if (r.state == kKWAccessBufferTooSmall) {
    r.capacity += n - 1;  // further overflows only add to the needed count
    return 1;
  }
  if (r.count + n - 1 > r.capacity) {
    r.state = kKWAccessBufferTooSmall;
    // From here the capacity means the count needed, not the room there is. With 10 glyphs, room
    // for 11 and n of 3, it becomes 12; a later n of 4 adds 3 more, giving 15, which
    // KWProcessFeatures hands to the caller.
    r.capacity = r.count + n - 1;
    return 1;
  }
  // The glyphs after the replaced one move up before the new ones are written, or they would be
  // overwritten. With 5 glyphs, index 1 and n of 3, glyphs 2 to 4 move to 4 to 6.
  const std::int32_t tail = r.count - index - 1;
  std::memmove(r.glyphs + index + n, r.glyphs + index + 1, sizeof(KWGlyphRecord) * std::size_t(tail));
  std::memmove(r.componentCounts + index + n, r.componentCounts + index + 1, sizeof(std::int32_t) * std::size_t(tail));
  if (r.flagBytes) std::memmove(r.flagBytes + index + n, r.flagBytes + index + 1, std::size_t(tail));
  for (std::int32_t k = 0; k < n; ++k) {
    // The new glyphs take the position of the one they replace. The first pass writes that same x
    // and y back, so later passes can still read them.
    r.glyphs[index + k] = KWGlyphRecord{list[k], r.glyphs[index].x, r.glyphs[index].y};
    // The first glyph carries the number of glyphs it was split into, the others 1.
    r.componentCounts[index + k] = k == 0 ? n : 1;
    if (r.flagBytes) r.flagBytes[index + k] = kKWGlyphMultiple;
  }
  r.count += n - 1;
  ShiftRanges(r, index, n - 1);
  Notify(r, kKWGlyphMultiple, index, list[0]);
  return 0;
}

// Joins the adjacent glyphs from first up to but not including end. The ligature stays at first
// and the others are removed.
std::int32_t FeatureRunLigateRange(void* run, std::int32_t first, std::int32_t end, std::int32_t glyph) {
  FeatureRun& r = Run(run);
  if (r.state == kKWAccessBufferTooSmall || first < 0 || end <= first || end > r.count) return 0;
  r.glyphs[first].glyphID = glyph;
  // Records how many glyphs were joined, which the engine can ask for later through
  // FeatureRunComponentCount.
  r.componentCounts[first] = end - first;
  if (r.flagBytes) r.flagBytes[first] = kKWGlyphLigature;
  Notify(r, kKWGlyphLigature, first, glyph);
  // Sent before any removal, so the index k is still the place of the component in the run as it
  // was.
  for (std::int32_t k = first + 1; k < end; ++k) Notify(r, 32, k, r.glyphs[first + 1].glyphID);
  // The same place is removed again and again because the rest closes up: for first 2 and end 5,
  // glyph 3 goes twice.
  for (std::int32_t k = first + 1; k < end; ++k) RemoveGlyph(r, first + 1);
  return 0;
}

// Joins glyphs that needn't be neighbours; those lying between them stay. The ligature takes the
// place named first in the list.
std::int32_t FeatureRunLigateComponents(void* run, const std::int32_t* indexes, std::int32_t n, std::int32_t glyph) {
  FeatureRun& r = Run(run);
  if (r.state == kKWAccessBufferTooSmall || n < 1) return 0;
  // The whole list is checked before the first change, so one bad index leaves the run as it was.
  for (std::int32_t k = 0; k < n; ++k)
    if (indexes[k] < 0 || indexes[k] >= r.count) return 0;
  const std::int32_t at = indexes[0];
  r.glyphs[at].glyphID = glyph;
  r.componentCounts[at] = n;
  if (r.flagBytes) r.flagBytes[at] = kKWGlyphLigature;
  Notify(r, kKWGlyphLigature, at, glyph);
  for (std::int32_t k = 1; k < n; ++k) Notify(r, 32, indexes[k], glyph);
  // The other components go, the highest index first so the rest stay put.
  std::vector<std::int32_t> rest(indexes + 1, indexes + n);
  std::sort(rest.begin(), rest.end(), [](std::int32_t a, std::int32_t b) { return a > b; });
  // Removing an index twice would take away a glyph that had moved into its place. The sort above
  // puts equal indexes side by side, as unique needs: {2, 5, 4, 5} leaves 5 and 4 to remove. An
  // index equal to the first is skipped below, which keeps the ligature.
  rest.erase(std::unique(rest.begin(), rest.end()), rest.end());
  for (std::int32_t index : rest)
    if (index != at) RemoveGlyph(r, index);
  return 0;
}

// Passes the question on to the caller's own function, with the glyph's present index in the run.
// Null stands for no information.
void* FeatureRunGlyphInfo(void* run, std::int32_t index) {
  FeatureRun& r = Run(run);
  if (r.state == kKWAccessBufferTooSmall || index < 0 || index >= r.count || !r.notification ||
      !r.notification->glyphInfo)
    return nullptr;
  return r.notification->glyphInfo(r.notification->client, index);
}

// Fills a place in the engine's callback list for which this adapter has nothing to do.
static void FeatureRunNoOperation() {}

// A glyph outside the run counts as a single component.
std::int32_t FeatureRunComponentCount(void* run, std::int32_t index) {
  FeatureRun& r = Run(run);
  return index >= 0 && index < r.count ? r.componentCounts[index] : 1;
}

void FeatureRunSetComponentCount(void* run, std::int32_t index, std::int32_t n) {
  FeatureRun& r = Run(run);
  if (index >= 0 && index < r.count) r.componentCounts[index] = n;
}

// Finds which alternate to use at a position, counted from 1. The same tag may be listed several
// times with different ranges, so the choice comes from the first entry with that tag whose range
// covers the position. With one tag listed for 0 to 3 with choice 2 and for 4 to 9 with choice 3,
// position 5 gives 3.
std::int32_t FeatureRunChooseAlternate(void* run, std::int32_t position, const std::int32_t* featureIndex,
                                       std::int32_t flag) {
  FeatureRun& r = Run(run);
  if (r.state == kKWAccessBufferTooSmall || !featureIndex || flag == 0 || *featureIndex >= r.featureCount ||
      *featureIndex < 0)
    return 1;
  // Choice indexes without ranges: the first alternate.
  if (!r.choiceIndexes || !r.ranges) return 1;
  // Tags are packed four bytes each with no terminator, hence the step of 4 and the comparison by
  // length.
  const char* tag = r.tags + 4 * *featureIndex;
  for (std::int32_t f = 0; f < r.featureCount; ++f) {
    const std::int32_t* range = r.ranges + 2 * f;
    if (range[0] <= position && position <= range[1] && std::memcmp(r.tags + 4 * f, tag, 4) == 0)
      return r.choiceIndexes[f] > 0 ? r.choiceIndexes[f] : 1;
  }
  return 1;
}

void FeatureRunAdjustPosition(void* run, std::int32_t index, float a, float b, float c) {
  FeatureRun& r = Run(run);
  if (index < 0 || index >= r.count) return;
  const bool rightToLeft = (r.flags & kKWRightToLeft) != 0;
  KWGlyphRecord& g = r.glyphs[index];
  if (c != 0) {
    // The x values are positions along the line, not widths, so a change of advance has to be
    // carried to the glyphs that follow: a c of -50 moves them all 50 to the left.
    for (std::int32_t k = index + 1; k < r.count; ++k) r.glyphs[k].x += c;
    if (rightToLeft) g.x += c - a;
  }
  if (a != 0 || b != 0) {
    if (rightToLeft) {
      g.x += c - a;
      g.y -= b;
    } else {
      // A positive b is taken from y, so a raised glyph has the smaller y.
      g.x += a;
      g.y -= b;
    }
  }
  // A call that moves nothing leaves the flag byte as it was.
  if (a == 0 && b == 0 && c == 0) return;
  if (r.flagBytes)
    r.flagBytes[index] =
        FeatureRunIsMark(r, index) && r.flagBytes[index] == 0 ? kKWGlyphMarkOnMark : kKWGlyphPositioned;
}

// Joins two glyphs at their anchor points. Kind 0 places the attached glyph from the base glyph's
// position; another kind moves it from where it stands, and does so only with a nonzero flag.
void FeatureRunAttach(void* run, std::int32_t base, float baseX, float baseY, std::int32_t attached, float attachedX,
                      float attachedY, std::int32_t kind, std::int32_t flag) {
  FeatureRun& r = Run(run);
  if (base < 0 || base >= r.count || attached < 0 || attached >= r.count) return;
  KWGlyphRecord& g = r.glyphs[attached];
  if (kind == 0) {
    // Makes the two anchors coincide. With the base at x 100, its anchor at 30 and the attached
    // glyph's anchor at 10, the attached glyph goes to 120. For y the difference is subtracted:
    // base y 0 with anchors 70 and 20 gives -50.
    g.x = r.glyphs[base].x + (baseX - attachedX);
    g.y = r.glyphs[base].y - (baseY - attachedY);
    if (r.flagBytes)
      r.flagBytes[attached] = FeatureRunIsMark(r, base) && r.flagBytes[base] != kKWGlyphPositioned ? kKWGlyphMarkOnMark
                                                                                                   : kKWGlyphPositioned;
  } else if (flag != 0) {
    g.x -= attachedX - baseX;
    g.y -= attachedY - baseY;
    if (r.flagBytes) r.flagBytes[attached] = kKWGlyphPositioned;
  }
}

// Decides whether a feature may act on a glyph. Ranges are read as they stand now, after any
// shifts by earlier insertions and removals, and both ends belong to the range.
std::int32_t FeatureRunRangeFilter(void* run, std::int32_t index, std::int32_t featureIndex) {
  FeatureRun& r = Run(run);
  // After an overflow the ranges no longer follow the engine's view of the run, so no feature is
  // let through.
  if (r.state == kKWAccessBufferTooSmall) return 0;
  if (!r.ranges || featureIndex < 0) return 1;
  if (featureIndex >= r.featureCount) return 0;
  const std::int32_t* range = r.ranges + 2 * featureIndex;
  return range[0] <= index && index <= range[1] ? 1 : 0;
}

}  // extern "C"

// Asks the engine about a single glyph. Class 3 is the mark class of the OpenType GDEF table. A
// run without a dictionary has no marks.
bool FeatureRunQueryGlyphClass(FeatureRun& run, const KWGlyphRecord& glyph) {
  if (!run.dict) return false;
  std::int32_t id = glyph.glyphID, cls = 0;
  Engine(&GetTypewellFontDictProcs, TypewellFontDict::kGetGlyphClassValues, Y(run.dict), &id, std::int32_t(1), &cls);
  return cls == 3;
}

// Uses the classes KWProcessFeatures read beforehand when there are any, and otherwise asks for
// the one glyph.
bool FeatureRunIsMark(FeatureRun& run, std::int32_t index) {
  if (index < 0 || index >= run.count) return false;
  if (run.classes) return run.classes[index] == 3;
  // This runs inside the positioning callbacks, called from the engine, and an exception must not
  // travel through the engine's frames. A failed query counts as not a mark.
  try {
    return FeatureRunQueryGlyphClass(run, run.glyphs[index]);
  } catch (...) {
    return false;
  }
}

// ---- the adapter --------------------------------------------------------------

Typewell5aBasedFontAccess::Typewell5aBasedFontAccess() : fFontSet(uint8_t(1)) {}

// Done in the body and so before the members, the font set among them, are destroyed. The script
// cache holds bare addresses, while the kept fonts hold references.
Typewell5aBasedFontAccess::~Typewell5aBasedFontAccess() {
  fScriptCache.clear();
  fKept.clear();
}

// Takes over the caller's reference and answers a borrowed pointer, which stays valid as long as
// fKept has the entry and must not be released by whoever receives it.
void* Typewell5aBasedFontAccess::Keep(YWObject counted) {
  CKuxTypewellObject held;
  held.StoreAdopted(counted);
  if (held.IsEmpty()) return nullptr;
  char name[kNameUnits];
  std::int32_t written = 0;
  Engine(&GetTypewellFontDictProcs, TypewellFontDict::kGetFontName, held.Get(), static_cast<void*>(name), kNameUnits,
         std::int32_t(0), &written);
  // One entry per font name. If the name is already there, the earlier object is answered and the
  // new reference is dropped on return, so repeated lookups of a font give the same pointer.
  auto [it, added] = fKept.try_emplace(std::string(name, std::size_t(std::max(written, 0))), held);
  return it->second.Get();
}

// The caller owns the new instance and gives it back through KWReleaseFontInstance. Value A has no
// effect.
void* Typewell5aBasedFontAccess::KWNewFontInstance(void* dict, const float* matrix, std::int32_t /*valueA*/,
                                                   void* encoding, std::int32_t valueB) {
  Held d(dict), e(encoding);
  // The stand-in's form: (out, dictionary, matrix, vertical, encoding, design
  // values, their count, options); value B is the vertical flag.
  return TypewellCreate(&GetTypewellFontInstanceProcs, TypewellFontInstance::kNewFontInstance, d.Get(), matrix, valueB,
                        e.Get(), static_cast<const float*>(nullptr), std::int32_t(0), std::int32_t(15));
}

// The temporary adopts the caller's reference and gives it up at the end of the statement. The
// other release methods work the same way.
void Typewell5aBasedFontAccess::KWReleaseFontInstance(void* instance) { CKuxTypewellObject(Y(instance), true); }

void* Typewell5aBasedFontAccess::KWNewPreDefinedEncoding(std::int32_t id) {
  return TypewellCreate(&GetTypewellEncodingProcs, TypewellEncoding::kNewFromPreDefEncoding, id);
}

// Looks each dictionary up once and remembers the answer by its address, since the search can take
// ten engine calls.
bool Typewell5aBasedFontAccess::LacksComplexScripts(void* dict) {
  auto it = fScriptCache.find(dict);
  if (it != fScriptCache.end()) return it->second;
  Held d(dict);
  bool none = true;
  for (const char* script : kComplexScripts) {
    std::int32_t present = 0;
    Engine(&GetTypewellFontDictProcs, TypewellFontDict::kIsScriptPresent, d.Get(), &present, script);
    if (present) {
      none = false;
      break;
    }
  }
  // Stored after the search has finished, so a search cut short by an exception leaves no entry
  // and is made again next time.
  fScriptCache.emplace(dict, none);
  return none;
}

std::int32_t Typewell5aBasedFontAccess::KWGetAdvanceWidth(void* instance, std::int32_t glyph, float* width,
                                                          std::int32_t count) {
  Held inst(instance);
  // A negative count skips the lookup. Its answer doesn't change the width, but it does fill the
  // script cache.
  if (count >= 0) {
    CKuxTypewellObject dict = InstanceFont(inst.Get());
    // The width form the rule picks has no slot in the stand-in's GetWidth:
    // both forms answer its unhinted advance.
    (void)LacksComplexScripts(dict.Get());
  }
  // The engine gives the advance as a vector; the x part is the width and y is dropped. The return
  // value is a constant 0, so it says nothing about failure.
  float x = 0, y = 0;
  Engine(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetWidth, inst.Get(), glyph, &x, &y);
  *width = x;
  return 0;
}

std::int32_t Typewell5aBasedFontAccess::KWGetGlyphWidth(void* instance, std::int32_t glyph, float* width) {
  Held inst(instance);
  float x = 0, y = 0;
  Engine(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetWidth, inst.Get(), glyph, &x, &y);
  *width = x;
  return 0;
}

std::int32_t Typewell5aBasedFontAccess::KWGetGlyphBBox(void* instance, std::int32_t glyph, float* box) {
  Held inst(instance);
  Engine(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetBBox, inst.Get(), glyph, box);
  return 0;
}

std::int32_t Typewell5aBasedFontAccess::KWGetICFBox(void* dict, float* box) {
  Held d(dict);
  Engine(&GetTypewellFontDictProcs, TypewellFontDict::kGetICFBox, d.Get(), box);
  return 0;
}

void Typewell5aBasedFontAccess::GetRangeBounds(const std::int32_t* ranges, std::int32_t integers, std::int32_t* start,
                                               std::int32_t* end) {
  *start = *end = 0;
  // The count is of integers, not of pairs. With nothing to read, both bounds stay 0.
  if (!ranges || integers <= 0) return;
  *start = ranges[0];
  *end = integers > 1 ? ranges[1] : ranges[0];
  // The bounds were seeded from the first pair rather than left at 0, which would pull the start
  // down. For {4, 9, 2, 6} the result is 2 and 9.
  for (std::int32_t i = 0; i + 1 < integers; i += 2) {
    *start = std::min(*start, ranges[i]);
    *end = std::max(*end, ranges[i + 1]);
  }
}

// Path for fonts with design axes: the engine takes the whole request in one call instead of
// working through the callbacks. No notifications are sent, and flag bytes and the request's
// ranges are left alone.
std::int32_t Typewell5aBasedFontAccess::ApplyFeaturesWithDesignAxes(void* instance, KWGlyphRecord* glyphs,
                                                                    std::int32_t* count, std::int32_t* capacity,
                                                                    KWFeatureRequest* request, std::int32_t) {
  Held inst(instance);
  // The working copy has room for at least the glyphs that come in, whatever capacity was given.
  const std::int32_t n = std::max(*count, 0), cap = std::max(*capacity, n);
  std::vector<YWGlyphRecord> records(std::size_t(std::max(cap, 1)));
  for (std::int32_t i = 0; i < n; ++i) records[std::size_t(i)] = {glyphs[i].glyphID, glyphs[i].x, glyphs[i].y, 0, 0};
  const std::int32_t features = std::max(request->featureCount, 0);
  std::vector<std::uint32_t> ranges(std::size_t(2 * features));
  // A feature with no positive choice index keeps -1.
  std::vector<std::int32_t> values(std::size_t(features), -1);
  for (std::int32_t f = 0; f < features; ++f) {
    // Negative bounds are raised to 0 before the cast, as -1 would turn into 4294967295. Without
    // ranges the feature covers 0 to n - 1.
    ranges[2 * std::size_t(f)] = request->ranges ? std::uint32_t(std::max(request->ranges[2 * f], 0)) : 0;
    ranges[2 * std::size_t(f) + 1] =
        request->ranges ? std::uint32_t(std::max(request->ranges[2 * f + 1], 0)) : std::uint32_t(std::max(n - 1, 0));
    if (request->choiceIndexes && request->choiceIndexes[f] > 0) values[std::size_t(f)] = request->choiceIndexes[f];
  }
  YWFeatureRequest r{};
  r.numFeatures = features;
  r.tags = request->tags;
  r.ranges = ranges.data();
  r.values = values.data();
  // Spreads a tag held as an integer over four characters, highest byte first: 0x6C61746E gives
  // "latn". Zero selects the fallback tag.
  auto putTag = [](char* to, std::int32_t tag, const char* otherwise) {
    if (tag == 0) {
      std::memcpy(to, otherwise, 4);
      return;
    }
    for (int k = 0; k < 4; ++k) to[k] = char(std::uint32_t(tag) >> (24 - 8 * k));
  };
  // With no script or language in the request, the OpenType default tags are used.
  putTag(r.script, request->value1, "DFLT");
  putTag(r.language, request->value2, "dflt");
  // The request's flags plus 0x20; the stand-in reads right-to-left (bit 0)
  // and positions (kFeaturePositions).
  r.flags = 0x20 | kFeaturePositions | ((request->flags & kKWRightToLeft) ? 1 : 0);
  std::int32_t done = 0, needed = 0;
  // Works on the copy, so when the room is too small the caller's glyphs and count are untouched
  // and a retry needs only a larger array.
  Engine(&GetTypewellFontInstanceProcs, TypewellFontInstance::kApplyFeatures, inst.Get(), records.data(), n, cap,
         static_cast<const YWFeatureRequest*>(&r), &done, &needed);
  if (!done) {
    *capacity = needed;
    return kKWAccessBufferTooSmall;
  }
  // On success the needed count is also the number of glyphs produced.
  for (std::int32_t i = 0; i < needed; ++i)
    glyphs[i] = {records[std::size_t(i)].glyphID, records[std::size_t(i)].x, records[std::size_t(i)].y};
  *count = needed;
  *capacity = cap;
  return kKWAccessOK;
}

// Runs the requested features over the glyphs in place and answers a status. Any exception on the
// way becomes kKWAccessException.
std::int32_t Typewell5aBasedFontAccess::KWProcessFeatures(void* instance, KWGlyphRecord* glyphs, std::int32_t* count,
                                                          std::int32_t* capacity, KWFeatureRequest* request,
                                                          std::int32_t value) {
  try {
    Held inst(instance);
    CKuxTypewellObject dict = InstanceFont(inst.Get());
    if (DictInt(TypewellFontDict::kGetNumDesignAxes, dict.Get()) > 0)
      return ApplyFeaturesWithDesignAxes(instance, glyphs, count, capacity, request, value);

    // Refers to the caller's glyphs, flags and ranges, so the callbacks' edits land there
    // directly. It is declared after the dictionary it borrows, and so is destroyed before it.
    FeatureRun run(inst.Get(), glyphs, *count, *capacity, request);
    run.dict = dict.Get();
    std::int32_t start = 0, end = *count;
    if (request->ranges) {
      GetRangeBounds(request->ranges, 2 * request->featureCount, &start, &end);
      // The bounds found are inclusive while the engine is given an exclusive end: {2, 5} becomes
      // 2 and 6.
      end += 1;
    }
    // Declared outside the block that fills it, because the callbacks read the classes during the
    // engine call further down.
    std::int32_t classBuffer[kLocalClasses];
    std::int32_t* classes = nullptr;
    struct FreeClasses {
      std::int32_t* p;
      ~FreeClasses() { KWFree(p); }
    } freeClasses{nullptr};
    std::int32_t mode = 1;
    if (!(request->flags & kKWKeepPositions)) {
      mode = 2;
      // The callbacks add to x and y, so starting from zero leaves the adjustments alone as the
      // result.
      for (std::int32_t i = 0; i < *count; ++i) glyphs[i].x = glyphs[i].y = 0;
      // Classes are read only to choose between flag values, so without flag bytes there is no
      // need to fetch them.
      if (request->flagBytes && *count > 0) {
        if (*count <= kLocalClasses) {
          classes = classBuffer;
        } else {
          freeClasses.p = static_cast<std::int32_t*>(KWMalloc(sizeof(std::int32_t) * std::size_t(*count)));
          if (!freeClasses.p) throw std::bad_alloc();
          classes = freeClasses.p;
        }
        std::int32_t* ids = static_cast<std::int32_t*>(KWMalloc(sizeof(std::int32_t) * std::size_t(*count)));
        if (!ids) throw std::bad_alloc();
        struct FreeIds {
          std::int32_t* p;
          ~FreeIds() { KWFree(p); }
        } freeIds{ids};
        for (std::int32_t i = 0; i < *count; ++i) ids[i] = glyphs[i].glyphID;
        // With all classes 0 no glyph is taken for a mark, and the callbacks don't go on to ask
        // the engine glyph by glyph.
        if (KWGetGlyphClassValues(dict.Get(), ids, *count, classes) != 0) std::fill(classes, classes + *count, 0);
        run.classes = classes;
      }
    }
    // The callbacks tell a glyph not yet touched by its flag being 0. Bytes past the count are
    // written when glyphs are inserted there.
    if (request->flagBytes) std::memset(request->flagBytes, 0, std::size_t(std::max(*count, 0)));

    auto process = reinterpret_cast<YWProcessFeaturesProc>(
        Table(&GetTypewellFontInstanceProcs)[TypewellFontInstance::kProcessFeatures]);
    // The order of the callbacks is the slot's signature and must not change. The range filter is
    // passed only when there are ranges, since without it the engine is free to apply features
    // throughout.
    KuxCheck(process(inst.Get(), &FeatureRunGlyphAt, &FeatureRunSubstituteSingle, &FeatureRunSubstituteMultiple,
                     &FeatureRunLigateRange, &FeatureRunLigateComponents, &FeatureRunGlyphInfo, &FeatureRunNoOperation,
                     &FeatureRunComponentCount, &FeatureRunSetComponentCount, &FeatureRunChooseAlternate,
                     &FeatureRunAdjustPosition, &FeatureRunAttach, &run, request->value1, request->value2,
                     request->tags, request->featureCount, mode, (request->flags & kKWRightToLeft) ? 1 : 0, *count,
                     start, end, request->ranges ? &FeatureRunRangeFilter : nullptr));
    // After an overflow the count stays as the caller gave it and the capacity holds the number
    // needed. The glyphs and ranges may by then be partly changed, so a retry has to begin from
    // fresh ones.
    if (run.state == 0) *count = run.count;
    *capacity = run.capacity;
    return run.state;
  } catch (...) {
    return kKWAccessException;
  }
}

// Looks up glyphs without an instance of the caller's, through a temporary one. Creating it may
// throw, while failures in the lookup itself come back as a status.
std::int32_t Typewell5aBasedFontAccess::KWGetGlyphIDsForText(void* dict, const void* text, std::int32_t byteLength,
                                                             void* encoding, std::int32_t value, KWGlyphRecord* glyphs,
                                                             std::int32_t* count) {
  // Only glyph numbers are read from this instance, so no scaling is needed.
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  void* instance = KWNewFontInstance(dict, identity, value, encoding, 0);
  struct Release {
    Typewell5aBasedFontAccess* self;
    void* inst;
    ~Release() { self->KWReleaseFontInstance(inst); }
  } release{this, instance};
  return KWGetGlyphIDs(instance, text, byteLength, glyphs, count);
}

// Turns the code points into UTF-16 and looks those up, so the encoding passed must be one that
// reads UTF-16 units in memory order.
std::int32_t Typewell5aBasedFontAccess::KWGetGlyphIDsForCodePoints(void* dict, const std::uint32_t* codePoints,
                                                                   std::int32_t n, void* encoding, std::int32_t value,
                                                                   KWGlyphRecord* glyphs, std::int32_t* glyphCount) {
  char16_t local[2 * kLocalCodePoints];
  char16_t* units = local;
  struct FreeUnits {
    char16_t* p;
    ~FreeUnits() { KWFree(p); }
  } freeUnits{nullptr};
  if (n > kLocalCodePoints) {
    // Four bytes per code point cover the worst case of two units each.
    freeUnits.p = static_cast<char16_t*>(KWMalloc(4 * std::size_t(n)));
    if (!freeUnits.p) throw std::bad_alloc();
    units = freeUnits.p;
  }
  std::int32_t u = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint32_t cp = codePoints[i];
    if (cp >= 0x10000) {
      // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset in the same addition.
      // U+1F600 gives 0xD83D and then 0xDE00.
      units[u++] = char16_t((cp >> 10) + 0xD7C0);
      units[u++] = char16_t((cp & 0x3FF) | 0xDC00);
    } else {
      units[u++] = char16_t(cp);
    }
  }
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  void* instance = KWNewFontInstance(dict, identity, value, encoding, 0);
  struct Release {
    Typewell5aBasedFontAccess* self;
    void* inst;
    ~Release() { self->KWReleaseFontInstance(inst); }
  } release{this, instance};
  // The length is in bytes, two for each unit written.
  return KWGetGlyphIDs(instance, units, 2 * u, glyphs, glyphCount);
}

bool Typewell5aBasedFontAccess::KWReserved19(void*, void*, void*, void*, void*) { return false; }

std::int32_t Typewell5aBasedFontAccess::KWGetGlyphClassValues(void* dict, const std::int32_t* glyphs,
                                                              std::int32_t count, std::int32_t* classes) {
  Held d(dict);
  // A font without class values answers an error (its GDEF is missing).
  KuxProc* t = Table(&GetTypewellFontDictProcs);
  using Proc = KuxErrorRef (*)(YWObject, const std::int32_t*, std::int32_t, std::int32_t*);
  // The slot is called directly so that its error comes back as a value: here a missing class
  // table is an ordinary answer, not a failure.
  KuxErrorRef e = TypewellProc<Proc>(t, TypewellFontDict::kGetGlyphClassValues)(d.Get(), glyphs, count, classes);
  if (!e) return kKWAccessOK;
  // Takes over the error object so that it is released on return.
  CKuxError dropped(e);
  return kKWAccessNotPresent;
}

void* Typewell5aBasedFontAccess::KWNewFamilyList() {
  // The stand-in's form: (out, flag); its lists are of the installed fonts.
  return TypewellCreate(&GetTypewellFamilyListProcs, TypewellFamilyList::kNewList, std::int32_t(0));
}

void Typewell5aBasedFontAccess::KWReleaseFamilyList(void* list) { CKuxTypewellObject(Y(list), true); }

// The font is lent to the caller and kept by the adapter, unlike the family it came from.
void* Typewell5aBasedFontAccess::KWGetNthFontOfFamily(void* family, std::int32_t index) {
  Held f(family);
  YWObject font = nullptr;
  Engine(&GetTypewellFamilyProcs, TypewellFamily::kGetNthFont, f.Get(), index, &font);
  return Keep(font);
}

std::int32_t Typewell5aBasedFontAccess::KWGetNumFamilies(void* list) {
  Held l(list);
  std::int32_t n = 0;
  Engine(&GetTypewellFamilyListProcs, TypewellFamilyList::kGetNumFamilies, l.Get(), &n);
  return n;
}

// The family carries its own reference, which the caller gives back through KWReleaseFamily.
void* Typewell5aBasedFontAccess::KWGetNthFamily(void* list, std::int32_t index) {
  Held l(list);
  YWObject family = nullptr;
  Engine(&GetTypewellFamilyListProcs, TypewellFamilyList::kGetNthFamily, l.Get(), index, &family);
  return family;
}

void Typewell5aBasedFontAccess::KWReleaseFamily(void* family) { KWReleaseFamilyList(family); }

std::int32_t Typewell5aBasedFontAccess::KWGetNumFontsOfFamily(void* family) {
  Held f(family);
  std::int32_t n = 0;
  Engine(&GetTypewellFamilyProcs, TypewellFamily::kGetNumFonts, f.Get(), &n);
  return n;
}

// Common path of the family, full and style names. Answers 1 when the name fitted and 0 when it
// didn't.
std::int32_t Typewell5aBasedFontAccess::SevenBitName(void* dict, std::int32_t method, char* buffer, std::int32_t size) {
  Held d(dict);
  char16_t units[kNameUnits];
  std::int32_t written = 0;
  Engine(&GetTypewellFontDictProcs, method, d.Get(), static_cast<void*>(units), kNameUnits, kNameUTF16, &written);
  return UTF16ToASCII(units, written, buffer, size);
}

std::int32_t Typewell5aBasedFontAccess::KWGetFamilyName(void* dict, char* buffer, std::int32_t size) {
  return SevenBitName(dict, TypewellFontDict::kGetFamilyName, buffer, size);
}

bool Typewell5aBasedFontAccess::KWGetPostScriptName(void* dict, char* buffer, std::int32_t size) {
  Held d(dict);
  char name[kNameUnits];
  std::int32_t written = 0;
  Engine(&GetTypewellFontDictProcs, TypewellFontDict::kGetFontName, d.Get(), static_cast<void*>(name), kNameUnits,
         std::int32_t(0), &written);
  // The same limit as in UTF16ToASCII: a size of 32 takes a name of 30 characters and refuses one
  // of 31.
  if (!buffer || written + 1 >= size) return false;
  std::memcpy(buffer, name, std::size_t(written));
  buffer[written] = 0;
  return true;
}

std::int32_t Typewell5aBasedFontAccess::KWGetFullName(void* dict, char* buffer, std::int32_t size) {
  return SevenBitName(dict, TypewellFontDict::kGetFullName, buffer, size);
}

std::int32_t Typewell5aBasedFontAccess::KWGetStyleName(void* dict, char* buffer, std::int32_t size) {
  return SevenBitName(dict, TypewellFontDict::kGetStyleName, buffer, size);
}

std::int16_t Typewell5aBasedFontAccess::KWGetWritingScript(void* dict) {
  Held d(dict);
  return std::int16_t(DictInt(TypewellFontDict::kGetWritingScript, d.Get()));
}

std::int16_t Typewell5aBasedFontAccess::KWGetFontTechnology(void* dict) {
  Held d(dict);
  return std::int16_t(DictInt(TypewellFontDict::kGetFontTechnology, d.Get()));
}

std::int32_t Typewell5aBasedFontAccess::KWGetNumCodePages(void* dict) {
  Held d(dict);
  return DictInt(TypewellFontDict::kGetNumCodePages, d.Get());
}

std::int32_t Typewell5aBasedFontAccess::KWGetNthCodePage(void* dict, std::int32_t index) {
  Held d(dict);
  std::int32_t page = 0;
  Engine(&GetTypewellFontDictProcs, TypewellFontDict::kGetNthCodePage, d.Get(), index, &page);
  return page;
}

std::int32_t Typewell5aBasedFontAccess::KWGetNotdefGlyphID(void* dict) {
  Held d(dict);
  return DictInt(TypewellFontDict::kGetNotdefGlyphID, d.Get());
}

namespace {
// The feature lookup of operations 39 and 40 (without the "****" case).
bool FeaturePresent(YWObject dict, const char* feature, const char* script, const char* language) {
  std::int32_t found = 0;
  if (DictInt(TypewellFontDict::kGetNumDesignAxes, dict) > 0) {
    // The stand-in's HasFeature looks over every script and language.
    Engine(&GetTypewellFontDictProcs, TypewellFontDict::kHasFeature, dict, feature, &found);
  } else {
    // A null language asks for the default language system; the script is passed on as given.
    Engine(&GetTypewellFontDictProcs, TypewellFontDict::kIsFeaturePresent, dict, &found, feature, script,
           language ? language : "dflt");
  }
  return found != 0;
}
}  // namespace

bool Typewell5aBasedFontAccess::KWHasScriptOrFeature(void* dict, const char* feature, const char* script,
                                                     const char* language) {
  Held d(dict);
  // Four asterisks stand for no particular feature: the question is then whether the font has the
  // script at all. Fonts with design axes don't get this treatment and are asked for the feature
  // literally.
  if (DictInt(TypewellFontDict::kGetNumDesignAxes, d.Get()) <= 0 && feature && std::strcmp(feature, "****") == 0) {
    std::int32_t found = 0;
    Engine(&GetTypewellFontDictProcs, TypewellFontDict::kIsScriptPresent, d.Get(), &found, script);
    return found != 0;
  }
  return FeaturePresent(d.Get(), feature, script, language);
}

// With a feature given, answers whether it is present and leaves tags and count alone. With none,
// it lists the font's features, and script and language play no part.
std::int32_t Typewell5aBasedFontAccess::KWGetFeatures(void* dict, const char* feature, char* tags, std::int32_t* count,
                                                      const char* script, const char* language) {
  Held d(dict);
  if (feature) return FeaturePresent(d.Get(), feature, script, language) ? kKWAccessOK : kKWAccessNotPresent;
  const std::int32_t n = DictInt(TypewellFontDict::kGetNumFeatures, d.Get());
  // The count is in tags, not bytes, and is left unchanged when the room is too small. Passing
  // null tags is the way to learn the number needed.
  if (tags && *count < n) return kKWAccessBufferTooSmall;
  if (tags) {
    for (std::int32_t i = 0; i < n; ++i) {
      // The extra byte leaves room for a terminator, which isn't copied: three features fill
      // exactly 12 bytes.
      char tag[5] = {};
      Engine(&GetTypewellFontDictProcs, TypewellFontDict::kGetNthFeature, d.Get(), i, static_cast<char*>(tag));
      std::memcpy(tags + 4 * i, tag, 4);
    }
  }
  *count = n;
  return kKWAccessOK;
}

void Typewell5aBasedFontAccess::KWGetHorizontalMetrics(void* dict, float* ascender, float* descender, float* lineGap) {
  Held d(dict);
  Engine(&GetTypewellFontDictProcs, TypewellFontDict::kGetHorizontalMetrics, d.Get(), ascender, descender, lineGap);
}

bool Typewell5aBasedFontAccess::KWGetWinLOGFONT(void* dict, void* buffer) {
  Held d(dict);
  Engine(&GetTypewellFontDictProcs, TypewellFontDict::kGetWinLOGFONT, d.Get(), buffer);
  return true;
}

void* Typewell5aBasedFontAccess::KWNewTranslator(void* dict, void* encoding) {
  Held d(dict), e(encoding);
  // The stand-in's form: (out, encoding, dictionary).
  return TypewellCreate(&GetTypewellTranslatorProcs, TypewellTranslator::kNewTranslator, e.Get(), d.Get());
}

void Typewell5aBasedFontAccess::KWReleaseTranslator(void* translator) { CKuxTypewellObject(Y(translator), true); }

std::int32_t Typewell5aBasedFontAccess::KWTranslateEncoding(void* translator, const std::uint8_t* input,
                                                            std::int32_t* position, void* /*encoding*/,
                                                            std::int32_t* output, std::int32_t* capacity,
                                                            std::int32_t* produced, std::int32_t /*value*/) {
  Held t(translator);
  *produced = *capacity;
  // The stand-in's form: (translator, bytes, byte count, source encoding,
  // output, capacity, out bytes consumed, out produced, out status); no
  // source encoding asks for the dictionary's glyphs of the translator's
  // own encoding. The position comes in as the byte count and goes out as
  // the bytes consumed.
  const std::int32_t bytes = *position;
  std::int32_t consumed = 0, made = 0, status = 0;
  Engine(&GetTypewellTranslatorProcs, TypewellTranslator::kTranslateEncoding, t.Get(), input, bytes,
         static_cast<void*>(nullptr), static_cast<void*>(output), *capacity, &consumed, &made, &status);
  *position = consumed;
  *produced = made;
  // Success takes all input consumed and some output made. If input is left and the output is
  // full, as with 10 bytes, room for 4 and 4 made, the buffer was too small; otherwise nothing was
  // found for the rest. The capacity goes out as the number made, so it must be set again before
  // another call.
  std::int32_t result = kKWAccessOK;
  if (consumed < bytes || made == 0)
    result = made >= *capacity && consumed < bytes ? kKWAccessBufferTooSmall : kKWAccessNothingFound;
  *capacity = made;
  return result;
}

std::int32_t Typewell5aBasedFontAccess::KWReserved47() { return 0; }

void* Typewell5aBasedFontAccess::KWNewCodePageEncoding(std::int32_t codePage) {
  return TypewellCreate(&GetTypewellEncodingProcs, TypewellEncoding::kNewFromCodePage, codePage);
}

void Typewell5aBasedFontAccess::KWReleaseEncoding(void* encoding) { CKuxTypewellObject(Y(encoding), true); }

// A failure reads as a font with no glyphs, which makes KWGetGlyphIDs replace the glyph numbers it
// gets with the notdef glyph.
std::int32_t Typewell5aBasedFontAccess::KWGetNumGlyphs(void* dict) {
  try {
    Held d(dict);
    return DictInt(TypewellFontDict::kGetNumGlyphs, d.Get());
  } catch (...) {
    return 0;
  }
}

void Typewell5aBasedFontAccess::KWReserved51(void*, void*, void*) {}

std::int32_t Typewell5aBasedFontAccess::KWGetNumPaths(void* dict) {
  Held d(dict);
  return DictInt(TypewellFontDict::kGetNumPaths, d.Get());
}

std::int32_t Typewell5aBasedFontAccess::KWGetNthPath(void* dict, std::int32_t index, KWPath* path) {
  Held d(dict);
  char16_t units[kNameUnits];
  std::int32_t length = 0;
  Engine(&GetTypewellFontDictProcs, TypewellFontDict::kGetNthPath, d.Get(), index, static_cast<char16_t*>(units),
         kNameUnits, &length);
  if (length <= 0) return kKWAccessNoPath;
  // The length is cut to the buffer's size, so a longer length reported by the engine can't make
  // the copy read past the array.
  path->path.assign(units, std::size_t(std::min(length, kNameUnits)));
  return kKWAccessOK;
}

// A font is offered to callers only if its status isn't one of the two ruled out here and it has
// at least one glyph.
bool Typewell5aBasedFontAccess::IsUsable(void* dict) {
  const std::int32_t status = DictInt(TypewellFontDict::kGetFontStatus, Y(dict));
  if (status == 3 || status == kAnyTechnology) return false;
  return DictInt(TypewellFontDict::kGetNumGlyphs, Y(dict)) > 0;
}

// Grades the match in quality: 0 the exact style, 1 a regular style, 2 some other style of the
// family, 4 nothing found. The font answered is lent by Keep, and is null when the grade stays at
// 4.
void* Typewell5aBasedFontAccess::KWFindFontByFamilyAndStyle(const char* family, const char* style,
                                                            std::int32_t* quality) {
  *quality = 4;
  void* candidate = nullptr;
  CKuxTypewellObject list;
  list.StoreAdopted(Y(KWNewFamilyList()));
  const std::int32_t families = KWGetNumFamilies(list.Get());
  // Stops at the first family that yields a candidate, since any candidate brings the grade to 2
  // or lower.
  for (std::int32_t i = 0; i<families&& * quality> 2; ++i) {
    CKuxTypewellObject fam;
    fam.StoreAdopted(Y(KWGetNthFamily(list.Get(), i)));
    const std::int32_t fonts = KWGetNumFontsOfFamily(fam.Get());
    for (std::int32_t j = 0; j < fonts; ++j) {
      void* font = nullptr;
      char name[kNameUnits];
      // A font that can't be read is passed over, so one bad font doesn't end the search.
      try {
        font = KWGetNthFontOfFamily(fam.Get(), j);
        if (!font || !IsUsable(font)) continue;
        // When the first font's family name differs, the break leaves the whole family without
        // reading its other fonts.
        if (j == 0 && (!KWGetFamilyName(font, name, kNameUnits) || !EqualIgnoringCase(name, family))) break;
        if (!KWGetStyleName(font, name, kNameUnits)) continue;
      } catch (...) {
        continue;
      }
      if (EqualIgnoringCase(name, style)) {
        *quality = 0;
        return font;
      }
      // A regular style displaces another candidate, but not the reverse. For a family of Bold,
      // Regular and Italic asked for "Black", Bold sets 2, Regular sets 1 and Italic changes
      // nothing, so Regular is answered.
      if (EqualIgnoringCase(name, "Regular") || EqualIgnoringCase(name, "Plain") || EqualIgnoringCase(name, "Roman")) {
        *quality = 1;
        candidate = font;
      } else if (*quality > 2) {
        *quality = 2;
        candidate = font;
      }
    }
  }
  return candidate;
}

void* Typewell5aBasedFontAccess::KWFindFontByName(const char* name) {
  try {
    YWObject found = nullptr;
    KuxStringAtomRef atom = nullptr;
    // The stand-in's form: (set, name, out font, out name atom); its
    // FindFontSimple searches every technology.
    Engine(&GetTypewellFontSetProcs, TypewellFontSet::kFindFontSimple, fFontSet.Get(), name, &found, &atom);
    // Adopted before Keep is called, so the atom is released even if Keep throws.
    CKuxStringAtom dropAtom(atom, true);
    void* kept = Keep(found);
    return kept && IsUsable(kept) ? kept : nullptr;
  } catch (...) {
    // An engine failure is reported the same way as a name that isn't found.
    return nullptr;
  }
}

// Answers true only when the font set's token has changed since the last sync. The engine is asked
// at most once for each second of the clock.
bool Typewell5aBasedFontAccess::KWSyncFonts() {
  const std::int64_t now = std::int64_t(Win32::GetTickCount() / 1000);
  // Compared for equality rather than order, so the wrap of the tick counter to zero doesn't stop
  // later syncs.
  if (now == fLastSyncSeconds) return false;
  std::int32_t token = 0;
  Engine(&GetTypewellFontSetProcs, TypewellFontSet::kSync, fFontSet.Get(), &token);
  // Set after the engine call, so a sync that throws can be tried again within the same second.
  fLastSyncSeconds = now;
  if (token == fSyncToken) return false;
  fSyncToken = token;
  return true;
}

// Writes glyph numbers alone; the x and y of the records keep what the caller had there.
std::int32_t Typewell5aBasedFontAccess::KWGetGlyphIDs(void* instance, const void* text, std::int32_t byteLength,
                                                      KWGlyphRecord* glyphs, std::int32_t* count) {
  try {
    Held inst(instance);
    const auto* bytes = static_cast<const std::uint8_t*>(text);
    std::int32_t n = 0;
    Engine(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetNumGlyphIDs, inst.Get(), bytes, byteLength, &n);
    // The count comes in as the room available and goes out as the number needed. It is written
    // before the size check, so a caller told the buffer is too small knows what to allocate.
    const std::int32_t capacity = *count;
    *count = n;
    if (capacity < n) return kKWAccessBufferTooSmall;
    if (n == 0) return kKWAccessNothingFound;
    KuxSharedBuffRef made = KuxNewSharedBufferV3(12 * std::size_t(n));
    // Frees the buffer on each way out, exceptions included. The glyph numbers read below live in
    // that buffer, so it must last until they are copied.
    struct ReleaseBuffer {
      KuxSharedBuffRef b;
      ~ReleaseBuffer() {
        if (KuxSharedBuffV3Procs* t = GetKuxSharedBuffV3Procs()) t->Release(b);
      }
    } release{made};
    auto* ids = static_cast<std::int32_t*>(GetKuxSharedBuffV3Procs()->GetBuffer(made));
    if (!ids) throw std::bad_alloc();
    std::int32_t got = 0, used = 0;
    // The stand-in writes one 32-bit glyph per character.
    Engine(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetGlyphIDs, inst.Get(), bytes, byteLength, ids, n,
           &got, &used);
    CKuxTypewellObject dict = InstanceFont(inst.Get());
    const std::int32_t glyphCount = KWGetNumGlyphs(dict.Get());
    const std::int32_t notdef = KWGetNotdefGlyphID(dict.Get());
    for (std::int32_t i = 0; i < n; ++i) {
      // Characters the engine gave no number for become notdef, and so does a number past the last
      // glyph: in a font of 500 glyphs, 499 is kept and 500 replaced.
      const std::int32_t id = i < got ? ids[i] : notdef;
      glyphs[i].glyphID = id > glyphCount - 1 ? notdef : id;
    }
    return kKWAccessOK;
  } catch (...) {
    return kKWAccessException;
  }
}

}  // namespace TXK
