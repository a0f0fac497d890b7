/*
 * Edits a glyph array under substitution and runs the font engine's shaping over it. LayoutGlyphs
 * copies the caller's glyphs, hands the engine a table of callbacks, and copies results back only
 * if the engine and the buffer end with the same count. Each callback converts an input index to a
 * current buffer place through ShapingRun, then calls an edit function that keeps the glyphs, the
 * per-glyph arrays and the ranges in step and notifies the client. Overflow is a lasting state of
 * the buffer: once it is set, edits stop and only the needed room is still counted.
 */
#include "TXKGlyphBuffer.h"

#include "TXKFontAccess.h"

#include "Typewell/Typewell.h"  // the shaping record types only
#include "kuxglue/KuxGlue.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace TXK {

// Only ever enlarges, filling the new elements with fill. The old block is released after the
// copy, so a failed allocation returns false with the contents intact. Elements are copied as raw
// bytes, so T must be trivially copyable.
template <class T>
bool KWGrowableArray<T>::Grow(std::int32_t n, T fill) {
  if (n <= size_) return true;
  T* grown = static_cast<T*>(KWMalloc(sizeof(T) * std::size_t(n)));
  if (!grown) return false;
  if (size_ > 0) std::memcpy(grown, data_, sizeof(T) * std::size_t(size_));
  std::fill(grown + size_, grown + n, fill);
  KWFree(data_);
  data_ = grown;
  size_ = n;
  return true;
}

// The body of Grow lives in this source file, so an element type used elsewhere needs its own
// instantiation here to link.
template class KWGrowableArray<std::int32_t>;
template class KWGrowableArray<std::uint8_t>;

// Keeps the caller's entries pointer without copying, so that storage must hold capacity records
// and outlive the buffer. A negative n counts as 0 and capacity never falls below count: n 5 with
// room 3 gives 5. The side arrays are sized for the full capacity at once, each glyph starting as
// one component with no flags.
GlyphBuffer::GlyphBuffer(KWGlyphRecord* entries, std::int32_t n, std::int32_t room)
    : glyphs(entries), count(std::max(n, 0)), capacity(std::max(room, std::max(n, 0))) {
  const std::int32_t slots = std::max(capacity, 1);
  if (!componentCounts.Grow(slots, 1) || !flags.Grow(slots, 0) || !ligatureCounts.Grow(slots, 0))
    throw std::bad_alloc();
}

namespace {

void Tell(GlyphBuffer* b, std::int32_t index, std::int32_t code, std::int32_t value) {
  if (b->client && b->client->event) b->client->event(b->client->userData, index, code, value);
}

// Moves the elements [from, count) of a per-glyph array by shift places.
template <class T>
void MoveTail(T* data, std::int32_t from, std::int32_t count, std::int32_t shift) {
  // Source and target overlap, hence memmove. A positive shift opens a hole and needs count +
  // shift elements of storage; a negative one closes it.
  if (count > from) std::memmove(data + from + shift, data + from, sizeof(T) * std::size_t(count - from));
}

// Removes the place q: later entries and per-glyph values move down and the
// ranges after it follow (starts after q, ends after q when strictly is set,
// else ends at or after q; never below 0).
void RemovePlace(GlyphBuffer* b, std::int32_t q, bool endsAtOrAfter) {
  // All per-glyph arrays must move together, or flags and counts would describe the wrong glyphs.
  // Removing place 5 turns a range 2 to 5 into 2 to 4 when endsAtOrAfter is set and leaves it at 2
  // to 5 otherwise. The count drops last because the moves above still need the old one.
  MoveTail(b->glyphs, q + 1, b->count, -1);
  MoveTail(b->componentCounts.Data(), q + 1, b->count, -1);
  MoveTail(b->flags.Data(), q + 1, b->count, -1);
  MoveTail(b->ligatureCounts.Data(), q + 1, b->count, -1);
  for (std::int32_t r = 0; b->ranges && r < b->rangeCount; ++r) {
    std::int32_t* range = b->ranges + 2 * r;
    if (range[0] > q) range[0] = std::max(range[0] - 1, 0);
    if (endsAtOrAfter ? range[1] >= q : range[1] > q) range[1] = std::max(range[1] - 1, 0);
  }
  --b->count;
}

bool InBuffer(const GlyphBuffer* b, std::int32_t index) { return index >= 0 && index < b->count; }

}  // namespace

// Does nothing after an overflow or for a place outside the buffer. The client is told after the
// edit, when the new glyph is already in place.
void SubstituteOne(GlyphBuffer* b, std::int32_t index, std::int32_t glyph) {
  if (b->state == kGlyphBufferOverflow || !InBuffer(b, index)) return;
  b->glyphs[index].glyphID = glyph;
  b->componentCounts.Data()[index] = 1;
  b->flags.Data()[index] = kGlyphSubstituted;
  Tell(b, index, kGlyphEventSubstituted, 1);
}

void SubstituteMany(GlyphBuffer* b, std::int32_t p, const std::int32_t* g, std::int32_t n) {
  if (n < 1 || !g) return;
  if (b->state == kGlyphBufferOverflow) {
    // No edit is made any more, but the growth is still added up so the caller learns the full
    // room needed. With 10 glyphs and capacity 11, expanding one into 3 overflows with neededRoom
    // 12; a later expansion into 4 raises it to 15.
    b->neededRoom += n - 1;
    return;
  }
  if (!InBuffer(b, p)) return;
  if (n == 1) {
    SubstituteOne(b, p, g[0]);
    return;
  }
  const std::int32_t grown = b->count + n - 1;
  if (b->capacity < grown) {
    b->state = kGlyphBufferOverflow;
    b->neededRoom = grown;
    return;
  }
  // The constructor already sized these arrays for capacity, so this normally returns at once. An
  // allocation failure is reported in the same way as lack of room, before anything has been
  // changed.
  if (!b->componentCounts.Grow(grown, 1) || !b->flags.Grow(grown, 0) || !b->ligatureCounts.Grow(grown, 0)) {
    b->state = kGlyphBufferOverflow;
    b->neededRoom = grown;
    return;
  }
  b->glyphs[p].glyphID = g[0];
  b->componentCounts.Data()[p] = n;
  b->flags.Data()[p] = kGlyphExpanded;
  // Opens n - 1 places behind p, using the old count. With 5 glyphs, p 1 and n 3, places 2 to 4
  // move to 4 to 6, and the loop further down fills 2 and 3.
  MoveTail(b->glyphs, p + 1, b->count, n - 1);
  MoveTail(b->componentCounts.Data(), p + 1, b->count, n - 1);
  MoveTail(b->flags.Data(), p + 1, b->count, n - 1);
  MoveTail(b->ligatureCounts.Data(), p + 1, b->count, n - 1);
  for (std::int32_t r = 0; b->ranges && r < b->rangeCount; ++r) {
    std::int32_t* range = b->ranges + 2 * r;
    // A range that contains p grows to cover all the new glyphs, and a range behind it moves as a
    // whole. For p 4 and n 3, range 4 to 4 becomes 4 to 6 and 5 to 8 becomes 7 to 10.
    if (range[0] > p) range[0] += n - 1;
    if (range[1] >= p) range[1] += n - 1;
  }
  b->count = grown;
  for (std::int32_t k = 1; k < n; ++k) {
    // The added glyphs take over the position of the first one; only the first carries the
    // expanded flag and the count n.
    b->glyphs[p + k] = KWGlyphRecord{g[k], b->glyphs[p].x, b->glyphs[p].y};
    b->componentCounts.Data()[p + k] = 1;
    b->flags.Data()[p + k] = 0;
    b->ligatureCounts.Data()[p + k] = 0;
  }
  Tell(b, p, kGlyphEventExpanded, n);
}

// Replaces the half-open stretch [p, e) by one glyph. A stretch of one is an ordinary substitution
// and is reported as such.
void Ligate(GlyphBuffer* b, std::int32_t p, std::int32_t e, std::int32_t glyph) {
  if (b->state == kGlyphBufferOverflow || !InBuffer(b, p) || e <= p || e > b->count) return;
  if (e - p == 1) {
    SubstituteOne(b, p, glyph);
    return;
  }
  b->glyphs[p].glyphID = glyph;
  b->componentCounts.Data()[p] = e - p;
  b->flags.Data()[p] = kGlyphLigatureHead;
  // Events go out before any place is removed, so their indices still name the components. For p 2
  // and e 5 the client gets a ligature of 3 at 2, then components at 3 with value 0 and at 4 with
  // value 3; the last component carries the total.
  Tell(b, p, kGlyphEventLigature, e - p);
  for (std::int32_t i = p + 1; i < e - 1; ++i) Tell(b, i, kGlyphEventComponent, 0);
  Tell(b, e - 1, kGlyphEventComponent, e - p);
  // Removing from the back keeps the lower places still to be removed at their indices.
  for (std::int32_t m = e - 1; m > p; --m) RemovePlace(b, m, true);
}

// Joins glyphs that need not be adjacent: with places 1 and 3, the glyph at 2 stays and the one at
// 4 moves to 3. The whole list is checked before the first change, so a bad index leaves the
// buffer untouched. A repeat of the first index is refused because the head itself would then be
// removed. Returns 1 when the ligature was made, which the caller needs to know before shifting
// later indices.
std::int32_t LigateList(GlyphBuffer* b, const std::int32_t* i, std::int32_t n, std::int32_t glyph) {
  if (b->state == kGlyphBufferOverflow || !i || n < 1) return 0;
  for (std::int32_t k = 0; k < n; ++k)
    if (!InBuffer(b, i[k]) || (k > 0 && i[k] == i[0])) return 0;
  b->glyphs[i[0]].glyphID = glyph;
  b->flags.Data()[i[0]] = kGlyphLigatureHead;
  b->ligatureCounts.Data()[i[0]] = n;
  Tell(b, i[0], kGlyphEventLigature, n);
  for (std::int32_t k = 1; k < n; ++k) Tell(b, i[k], kGlyphEventComponent, k == n - 1 ? n : 0);
  // Going from the last index backwards relies on ascending places, so that a removal does not
  // move those still to come. Ranges that end exactly on a removed place keep their end here,
  // unlike in Ligate.
  for (std::int32_t k = n - 1; k >= 1; --k)
    if (InBuffer(b, i[k])) RemovePlace(b, i[k], false);
  return 1;
}

std::int32_t GlyphAt(const GlyphBuffer* b, std::int32_t index) {
  return InBuffer(b, index) ? b->glyphs[index].glyphID : -1;
}

// A place outside the buffer answers 1, the same as a glyph nothing has changed.
std::int32_t ComponentCountAt(const GlyphBuffer* b, std::int32_t index) {
  return InBuffer(b, index) ? b->componentCounts.Data()[index] : 1;
}

void SetComponentCountAt(GlyphBuffer* b, std::int32_t index, std::int32_t value) {
  if (InBuffer(b, index)) b->componentCounts.Data()[index] = value;
}

void* ClientLookup(GlyphBuffer* b, std::int32_t index) {
  if (b->state == kGlyphBufferOverflow || !InBuffer(b, index) || !b->client || !b->client->lookup) return nullptr;
  // Preset so that a lookup which stores nothing yields null.
  void* value = nullptr;
  b->client->lookup(b->client->userData, index, &value);
  return value;
}

bool RangesCover(const GlyphBuffer* b, const std::int32_t* indices, std::int32_t n, const std::int32_t* rangeList,
                 std::int32_t k) {
  // Without ranges, or without a list of them, nothing is restricted and the answer is true; this
  // is tested even before the overflow state.
  if (!b->ranges || b->rangeCount <= 0 || !rangeList) return true;
  if (b->state == kGlyphBufferOverflow) return false;
  if (!indices || n < 1) return true;  // nothing listed is covered
  // Only the first and last index are tested, so the indices must be ascending. Ranges include
  // both ends: range 2 to 6 covers indices 3 and 5 but not 3 and 7. One listed range must cover
  // them alone, and range numbers that do not exist are skipped.
  const std::int32_t first = indices[0], last = indices[n - 1];
  for (std::int32_t j = 0; j < k; ++j) {
    const std::int32_t r = rangeList[j];
    if (r < 0 || r >= b->rangeCount) continue;
    if (b->ranges[2 * r] <= first && b->ranges[2 * r + 1] >= last) return true;
  }
  return false;
}

// Event 5 depends on the event 4 before it, whose value is kept in the client. Event 4 with 3,
// then event 5 with 0 and with 1, reach the client as 3, 0 and 3, the same pattern Ligate reports.
// An unknown event is still delivered, with code 0.
void TranslateEvent(GlyphBufferClient* client, std::int32_t index, std::int32_t engineEvent, std::int32_t value) {
  if (!client) return;
  std::int32_t code = 0;
  switch (engineEvent) {
    case 1: code = kGlyphEventSubstituted; break;
    case 2: code = kGlyphEventEngineStep; break;
    case 3: code = kGlyphEventExpanded; break;
    case 4:
      client->storedValue = value;
      code = kGlyphEventLigature;
      break;
    case 5:
      code = kGlyphEventComponent;
      value = value == 1 ? client->storedValue : 0;
      break;
    default: break;
  }
  if (client->event) client->event(client->userData, index, code, value);
}

std::int32_t AskContinue(GlyphBufferClient* client, std::int32_t value) {
  return client && client->askContinue ? client->askContinue(client->userData, value) : 0;
}

namespace {

// The font engine's class of one glyph (0 when it has none).
std::int32_t EngineClass(void* dict, std::int32_t glyph) {
  using namespace Kux_T_NMT;
  // Every failure, thrown or returned, ends as class 0. Nothing may escape, because this runs
  // inside a callback the engine makes.
  if (!dict) return 0;
  try {
    KuxProc* t = GetTypewellFontDictProcs();
    if (!t) return 0;
    using Proc = KuxErrorRef (*)(YWObject, const std::int32_t*, std::int32_t, std::int32_t*);
    std::int32_t cls = 0;
    KuxErrorRef e =
        TypewellProc<Proc>(t, TypewellFontDict::kGetGlyphClassValues)(static_cast<YWObject>(dict), &glyph, 1, &cls);
    if (!e) return cls;
    CKuxError dropped(e);
  } catch (...) {
  }
  return 0;
}

}  // namespace

void MarkGlyphClass(GlyphClassifier* c, std::int32_t index, std::int32_t options) {
  if (!c || !c->marks || index < 0 || index >= c->count) return;
  std::uint8_t& mark = c->marks[index];
  // A value of 64 or more means one of the two class bits is already set, so a glyph is classed
  // once and later calls keep the first result.
  if (mark >= 64) return;
  const std::int32_t cls =
      c->classes ? c->classes[index] : EngineClass(c->dict, c->glyphs ? c->glyphs[index].glyphID : 0);
  // Class 3 sets 128 if the option asks for it, everything else sets 64; the lower six bits are
  // kept.
  mark = std::uint8_t(mark | (cls == 3 && (options & kMarkClassOption) ? 128 : 64));
}

// n counts integers, not pairs, and an odd last one is ignored. Pairs 5, 9 and 2, 7 with n 4 give
// low 2 and high 9. Each pair must be in low, high order, and fewer than two values leave the span
// at its defaults.
GlyphSpan GlyphBounds(const std::int32_t* pairs, std::int32_t n) {
  GlyphSpan span;
  if (!pairs || n < 2) return span;
  span.low = pairs[0];
  span.high = pairs[1];
  for (std::int32_t i = 2; i + 1 < n; i += 2) {
    span.low = std::min(span.low, pairs[i]);
    span.high = std::max(span.high, pairs[i + 1]);
  }
  return span;
}

int CompareNoCaseASCII(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Bytes are compared unsigned, so values above 127 sort after ASCII. The terminator takes part
    // as 0, which puts a prefix first: "ab" against "ABc" gives -99. Both pointers must be
    // non-null.
    const std::uint8_t x = ToLowerASCII(std::uint8_t(*a)), y = ToLowerASCII(std::uint8_t(*b));
    if (x != y) return int(x) - int(y);
    if (!x) return 0;
  }
}

// ---- shaping through the font engine -----------------------------------------

namespace {

// The engine reports its changes at input indices, in input order; the run
// maps them to the buffer's places as the buffer grows and shrinks. A shift
// for the glyphs after a changed cluster applies from the next cluster on.
struct ShapingRun {
  GlyphBuffer* buffer;
  std::int32_t shift = 0;
  std::int32_t pendingFrom = 0;
  std::int32_t pendingShift = 0;

  // Calls must come in input order, since a pending shift, once taken up, also applies to any
  // lower index asked for later. After input 1 expands into 3 glyphs, input 1 still maps to place
  // 1 while input 2 maps to place 4.
  std::int32_t Place(std::int32_t input) {
    if (pendingShift != 0 && input >= pendingFrom) {
      shift += pendingShift;
      pendingShift = 0;
    }
    return input + shift;
  }
  // Changes that arrive before the pending shift is taken up are added together and start at the
  // later of their limits.
  void After(std::int32_t from, std::int32_t by) {
    pendingFrom = pendingShift != 0 ? std::max(pendingFrom, from) : from;
    pendingShift += by;
  }
  // What the feature callbacks return to the engine: 1 once the buffer has overflowed, else 0.
  std::int32_t Answer() const { return buffer->state == kGlyphBufferOverflow ? 1 : 0; }
};

ShapingRun& RunOf(void* client) { return *static_cast<ShapingRun*>(client); }

extern "C" std::int32_t ShapeOne(void* client, std::int32_t index, std::int32_t glyph) {
  ShapingRun& run = RunOf(client);
  SubstituteOne(run.buffer, run.Place(index), glyph);
  return run.Answer();
}

extern "C" std::int32_t ShapeMany(void* client, std::int32_t index, const std::int32_t* glyphs, std::int32_t n) {
  ShapingRun& run = RunOf(client);
  SubstituteMany(run.buffer, run.Place(index), glyphs, n);
  // An overflowed buffer has not moved its glyphs, so no shift is recorded for it.
  if (run.buffer->state != kGlyphBufferOverflow && n > 1) run.After(index + 1, n - 1);
  return run.Answer();
}

extern "C" std::int32_t ShapeLigature(void* client, std::int32_t first, std::int32_t n, std::int32_t glyph) {
  ShapingRun& run = RunOf(client);
  const std::int32_t p = run.Place(first);
  Ligate(run.buffer, p, p + n, glyph);
  // A ligature of inputs 4 to 6 shifts the glyphs from input 7 on by -2, so input 7 maps to place
  // 5 if nothing changed before it.
  if (run.buffer->state != kGlyphBufferOverflow && n > 1) run.After(first + n, -(n - 1));
  return run.Answer();
}

extern "C" std::int32_t ShapeLigatureList(void* client, const std::int32_t* indices, std::int32_t n,
                                          std::int32_t glyph) {
  ShapingRun& run = RunOf(client);
  if (!indices || n < 1) return 0;
  constexpr std::int32_t kMostComponents = 64;
  if (n > kMostComponents) return 0;  // no font makes such a ligature; left alone
  std::int32_t places[kMostComponents];
  // All places are worked out before the edit, while the buffer still matches the current shift.
  for (std::int32_t k = 0; k < n; ++k) places[k] = run.Place(indices[k]);
  if (LigateList(run.buffer, places, n, glyph)) run.After(indices[n - 1] + 1, -(n - 1));
  return run.Answer();
}

// Filled by position, so the order must follow the fields of YWFeatureCallbacks.
const YWFeatureCallbacks kShapingCallbacks = {&ShapeOne, &ShapeMany, &ShapeLigature, &ShapeLigatureList};

// The classify, continue and event callbacks of a mode-3 run.
extern "C" void ShapeClassify(void* classifier, std::int32_t index, std::int32_t options) {
  MarkGlyphClass(static_cast<GlyphClassifier*>(classifier), index, options);
}

// The client here and in ShapeEvent is the caller's GlyphBufferClient, set as eventClient, and not
// the ShapingRun that the four feature callbacks receive.
extern "C" std::int32_t ShapeAskContinue(void* client, std::int32_t value) {
  return AskContinue(static_cast<GlyphBufferClient*>(client), value);
}

extern "C" void ShapeEvent(void* client, std::int32_t index, std::int32_t event, std::int32_t value) {
  TranslateEvent(static_cast<GlyphBufferClient*>(client), index, event, value);
}

constexpr std::int32_t kClassifyMode = 3;
constexpr std::int32_t kStackClasses = 256;

// The dictionary of a font instance, with its own reference (none when the
// engine gives none).
Kux_T_NMT::CKuxTypewellObject InstanceDict(Kux_T_NMT::YWObject instance) {
  using namespace Kux_T_NMT;
  // A null instance, a missing procedure table or an engine error all return this empty holder, so
  // callers must cope with a null dictionary.
  CKuxTypewellObject held;
  KuxProc* t = instance ? GetTypewellFontInstanceProcs() : nullptr;
  if (!t) return held;
  using Proc = KuxErrorRef (*)(YWObject, YWObject*);
  YWObject dict = nullptr;
  if (KuxErrorRef e = TypewellProc<Proc>(t, TypewellFontInstance::kGetFont)(instance, &dict)) {
    CKuxError dropped(e);
    return held;
  }
  held.StoreAdopted(dict);
  return held;
}

// The engine's class of each of n glyphs, all 0 when it gives none.
void FillEngineClasses(Kux_T_NMT::YWObject dict, const KWGlyphRecord* glyphs, std::int32_t n, std::int32_t* classes) {
  using namespace Kux_T_NMT;
  // Zeroed first so that each early return leaves a usable table, and again after an error in case
  // the engine wrote part of it.
  std::fill(classes, classes + n, 0);
  KuxProc* t = dict && n > 0 ? GetTypewellFontDictProcs() : nullptr;
  if (!t) return;
  struct Ids {
    std::int32_t* p;
    ~Ids() { KWFree(p); }
  } ids{static_cast<std::int32_t*>(KWMalloc(sizeof(std::int32_t) * std::size_t(n)))};
  if (!ids.p) return;
  for (std::int32_t i = 0; i < n; ++i) ids.p[i] = glyphs[i].glyphID;
  using Proc = KuxErrorRef (*)(YWObject, const std::int32_t*, std::int32_t, std::int32_t*);
  if (KuxErrorRef e = TypewellProc<Proc>(t, TypewellFontDict::kGetGlyphClassValues)(dict, ids.p, n, classes)) {
    CKuxError dropped(e);
    std::fill(classes, classes + n, 0);
  }
}

constexpr std::int32_t kLayoutFlag = 0x20;

}  // namespace

// Returns 0 on success. On overflow the caller's glyphs and count stay unchanged and capacity is
// raised to the largest need found, so the caller can enlarge its arrays and call again. The bytes
// array is cleared at the start and may hold marks even after a failure.
std::int32_t Typewell5aBasedFontAccess::LayoutGlyphs(void* instance, KWGlyphRecord* glyphs, std::int32_t* count,
                                                     std::int32_t* capacity, LayoutOptions* options,
                                                     std::int32_t /*extra*/) {
  using namespace Kux_T_NMT;
  if (!glyphs || !count || !capacity || !options) return kGlyphBufferOverflow;
  try {
    // Step 1: the instance's reference for the call (none for a null or
    // refused one; the engine then answers an error).
    CKuxTypewellObject inst(static_cast<YWObject>(instance), false);
    // A capacity below the count is lifted to it: count 5 with capacity 3 gives room 5.
    const std::int32_t n = std::max(*count, 0), room = std::max(*capacity, n);
    if (options->bytes && n > 0) std::memset(options->bytes, 0, std::size_t(n));

    // The buffer works on its own copy of the entries, so a run that fails
    // leaves the caller's as they were.
    struct Entries {
      KWGlyphRecord* p;
      ~Entries() { KWFree(p); }
    } entries{static_cast<KWGlyphRecord*>(KWMalloc(sizeof(KWGlyphRecord) * std::size_t(std::max(room, 1))))};
    if (!entries.p) throw std::bad_alloc();
    std::copy(glyphs, glyphs + n, entries.p);
    GlyphBuffer buffer(entries.p, n, room);
    buffer.ranges = options->ranges;
    buffer.rangeCount = options->ranges ? std::max(options->rangeCount, 0) : 0;
    buffer.client = options->client;

    struct Records {
      YWGlyphRecord* p;
      ~Records() { KWFree(p); }
    } records{static_cast<YWGlyphRecord*>(KWMalloc(sizeof(YWGlyphRecord) * std::size_t(std::max(room, 1))))};
    if (!records.p) throw std::bad_alloc();
    // The engine works on this second array while the callbacks edit the buffer, so both go
    // through the same changes separately and are compared at the end.
    for (std::int32_t i = 0; i < n; ++i) records.p[i] = {glyphs[i].glyphID, glyphs[i].x, glyphs[i].y, 0, 0};

    ShapingRun run{&buffer};
    YWFeatureRequest request{};
    request.numFeatures = std::max(options->numFeatures, 0);
    request.tags = options->tags;
    request.ranges = options->featureRanges;
    request.values = options->values;
    std::memcpy(request.script, options->script, 4);
    std::memcpy(request.language, options->language, 4);
    request.flags = options->flags | kLayoutFlag;
    request.callbacks = &kShapingCallbacks;
    request.client = &run;

    // Mode 3: the engine also classifies glyphs, asks whether to go on and
    // reports its steps. The classes come from the engine once for the run
    // unless the flag byte's lowest bit asks for them glyph by glyph.
    GlyphClassifier classifier;
    // The dictionary and both class tables are declared outside the mode test because the
    // classifier points at them until the engine call returns.
    CKuxTypewellObject dict;
    std::int32_t stackClasses[kStackClasses];
    struct HeapClasses {
      std::int32_t* p = nullptr;
      ~HeapClasses() { KWFree(p); }
    } heapClasses;
    if (options->mode == kClassifyMode) {
      dict = InstanceDict(inst.Get());
      classifier.marks = options->bytes;
      // These are the caller's input glyphs, which stay unchanged during the run, so the engine's
      // input indices fit them. A count of 0 without a bytes array makes MarkGlyphClass refuse
      // every index.
      classifier.glyphs = glyphs;
      classifier.count = options->bytes ? n : 0;
      classifier.dict = dict.Get();
      if (!(options->flagByte & 1) && options->bytes && n > 0) {
        std::int32_t* classes = stackClasses;
        // Up to 256 glyphs use the stack table; longer runs allocate one that is freed on every
        // way out.
        if (n > kStackClasses) {
          heapClasses.p = static_cast<std::int32_t*>(KWMalloc(sizeof(std::int32_t) * std::size_t(n)));
          if (!heapClasses.p) throw std::bad_alloc();
          classes = heapClasses.p;
        }
        FillEngineClasses(dict.Get(), glyphs, n, classes);
        classifier.classes = classes;
      }
      request.ClassifyGlyph = &ShapeClassify;
      request.classifier = &classifier;
      request.AskContinue = &ShapeAskContinue;
      request.ReportEvent = &ShapeEvent;
      request.eventClient = options->client;
    }
    std::int32_t done = 0, needed = 0;
    KuxProc* table = GetTypewellFontInstanceProcs();
    if (!table) ThrowMissingInterface();
    TypewellCall(table, TypewellFontInstance::kApplyFeatures, inst.Get(), records.p, n, room,
                 static_cast<const YWFeatureRequest*>(&request), &done, &needed);
    // Glyph ids come from the buffer and positions from the engine's records at the same index, so
    // differing counts would pair the wrong ones. With room 8, an engine need of 12 and a buffer
    // need of 10, capacity becomes 12.
    if (!done || buffer.state == kGlyphBufferOverflow || buffer.count != needed) {
      *capacity = std::max({needed, buffer.neededRoom, room});
      return kGlyphBufferOverflow;
    }
    // The output arrays must hold buffer.count entries, which may exceed the incoming count but
    // not room. Only the first n bytes were cleared at the start, so places past n take the
    // buffer's flags alone.
    for (std::int32_t i = 0; i < buffer.count; ++i)
      glyphs[i] = KWGlyphRecord{buffer.glyphs[i].glyphID, records.p[i].x, records.p[i].y};
    // The class marks of a mode-3 run stay at the places they were made.
    if (options->bytes && options->mode == kClassifyMode)
      for (std::int32_t i = 0; i < buffer.count; ++i)
        options->bytes[i] = std::uint8_t((i < n ? options->bytes[i] : 0) | buffer.flags.Data()[i]);
    else if (options->bytes)
      std::copy(buffer.flags.Data(), buffer.flags.Data() + buffer.count, options->bytes);
    if (options->componentCounts)
      std::copy(buffer.componentCounts.Data(), buffer.componentCounts.Data() + buffer.count, options->componentCounts);
    *count = buffer.count;
    *capacity = room;
    return 0;
  } catch (...) {
    // A failed allocation or any other exception ends here with capacity unchanged, unlike an
    // overflow that found a larger need.
    return kGlyphBufferOverflow;
  }
}

}  // namespace TXK
