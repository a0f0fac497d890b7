/*
 * Computes pair kerning and edge insets in points from the shapes of glyph outlines. A
 * ZVBFontTriple holds three counted layers that equal fonts and sizes share through registries:
 * the font info over an engine dictionary, the font with its analysis and glyph profiles, and the
 * style with the calibration for one size. A request goes to the style, which asks the
 * library-wide ZVBKernCache first and measures profiles only on a miss. Each layer holds a count
 * on the one below, so they are built from the font info up. A style takes its values out of the
 * cache as it goes.
 */
#include "TXKZVBFont.h"

#include "kuxglue/KuxCore.h"
#include "kuxglue/KuxFloat.h"
#include "kuxglue/KuxTypewell.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <utility>
#include <vector>

namespace TXK {

using namespace Kux_T_NMT;

namespace {

constexpr std::int32_t kInstanceOptions = 15;
constexpr std::int32_t kUTF16Encoding = 13;
// One point in the fixed-point form that ZVBFixed gives, so a size can be compared with 6 *
// kPoint.
constexpr std::int32_t kPoint = kZVBOne;

// Throws when the memory table has no Alloc or the block is null, so callers use the result
// unchecked. The memory comes back raw: no constructor runs, and each caller fills its fields
// itself.
void* BrokerAllocate(std::size_t size) {
  KuxMemoryProcs* memory = GetKuxMemoryProcsOrThrow();
  void* block = memory && memory->Alloc ? memory->Alloc(size) : nullptr;
  if (!block) throw std::bad_alloc();
  return block;
}

// Runs from destructors, so it asks for the table with the getter whose null it can test instead
// of the throwing one.
void BrokerFree(void* block) {
  if (!block) return;
  if (KuxMemoryProcs* memory = GetKuxMemoryProcs())
    if (memory->Free) memory->Free(block);
}

KuxProc* InstanceTable() {
  KuxProc* t = GetTypewellFontInstanceProcs();
  if (!t) ThrowMissingInterface();
  return t;
}

KuxProc* DictTable() {
  KuxProc* t = GetTypewellFontDictProcs();
  if (!t) ThrowMissingInterface();
  return t;
}

// Character ranges of the three class bits.
struct ClassRange {
  // Both ends belong to the range; a single code has first equal to last.
  std::uint8_t first, last;
};
constexpr ClassRange kCapitalLike[] = {
    {0x21, 0x21}, {0x24, 0x25}, {0x30, 0x39}, {0x3F, 0x3F}, {0x41, 0x5A}, {0x80, 0x80}, {0x83, 0x83}, {0x89, 0x8A},
    {0x8C, 0x8C}, {0x8E, 0x8E}, {0x9F, 0x9F}, {0xA1, 0xA1}, {0xA3, 0xA3}, {0xA5, 0xA5}, {0xBF, 0xD6}, {0xD8, 0xDE}};
constexpr ClassRange kLowerCase[] = {{0x61, 0x7A}, {0x9A, 0x9A}, {0x9C, 0x9C}, {0x9E, 0x9E},
                                     {0xA2, 0xA2}, {0xDF, 0xF6}, {0xF8, 0xFF}};
constexpr ClassRange kPunctuation[] = {
    {0x21, 0x21}, {0x23, 0x26}, {0x28, 0x29}, {0x2B, 0x2B}, {0x2F, 0x2F}, {0x3A, 0x40}, {0x5B, 0x5D},
    {0x7B, 0x7B}, {0x7D, 0x7D}, {0x80, 0x80}, {0x83, 0x83}, {0x85, 0x87}, {0x89, 0x89}, {0x95, 0x95},
    {0xA1, 0xA5}, {0xA7, 0xA7}, {0xB1, 0xB1}, {0xB6, 0xB7}, {0xBF, 0xBF}, {0xD7, 0xD7}, {0xF7, 0xF7}};

// The class bits of the 256 codes, built once.
struct ClassTable {
  std::uint8_t bits[256] = {};
  ClassTable() {
    auto mark = [this](const ClassRange* ranges, std::size_t n, std::uint8_t bit) {
      // The inner counter is an int because ranges end at 0xFF, where an 8-bit counter would wrap
      // to 0 and never leave the loop. Bits are or-ed since ranges overlap across tables: 0x21 is
      // capital-like and punctuation, so it ends with 1 | 4 = 5.
      for (std::size_t i = 0; i < n; ++i)
        for (int c = ranges[i].first; c <= ranges[i].last; ++c) bits[c] |= bit;
    };
    mark(kCapitalLike, std::size(kCapitalLike), 1);
    mark(kLowerCase, std::size(kLowerCase), 2);
    mark(kPunctuation, std::size(kPunctuation), 4);
  }
};

const ClassTable& Classes() {
  static const ClassTable table;
  return table;
}

ZVBCharFlags FlagsOf(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  ZVBCharFlags f;
  f.bytes[0] = a;
  f.bytes[1] = b;
  f.bytes[2] = c;
  f.bytes[3] = d;
  return f;
}

// The live objects the kerners share, by what they are made of. The entries
// hold no count: each object takes its own out as it goes.
template <class Key, class Object>
std::map<Key, Object*>& Registry() {
  static auto* registry = new std::map<Key, Object*>();  // outlives every object
  return *registry;
}

using FontInfoKey = const void*;           // the font dictionary
using FontKey = const TXKZVBFontInfoObj*;  // its font info
// The font and the size's bits: exact, and total even for a NaN.
using StyleKey = std::pair<const ZVBFontObj*, std::uint64_t>;

StyleKey StyleKeyOf(const ZVBFontObj* font, double size) { return {font, std::bit_cast<std::uint64_t>(size)}; }

template <class Key, class Object>
void Forget(const Key& key, const Object* object) {
  auto& registry = Registry<Key, Object>();
  const auto found = registry.find(key);
  // The pointer is compared too, so an object that was never entered cannot remove the live object
  // that holds the same key.
  if (found != registry.end() && found->second == object) registry.erase(found);
}

// A new count on the live object of the key, or on one made and entered.
template <class Key, class Object, class Make>
Object* Shared(const Key& key, Make make) {
  auto& registry = Registry<Key, Object>();
  const auto found = registry.find(key);
  // The registry itself holds no count, so a found object gets a new one here for the caller.
  if (found != registry.end()) return KuxShare(found->second);
  // The object is counted before it is entered. If entering throws, giving the count back destroys
  // it, and its destructor's Forget then finds no entry to erase.
  Object* made = KuxShare(make());
  try {
    registry.emplace(key, made);
  } catch (...) {
    KuxUnshare(made);
    throw;
  }
  return made;
}

}  // namespace

// Turns the class bits into flags, with punctuation in both of the last two bytes: 0x21 has bits 5
// and gives 1, 0, 1, 1, while 0x61 has bits 2 and gives 0, 1, 0, 0. Codes outside 0 to 255 get
// default flags.
ZVBCharFlags ZVBCharacterClass(std::int32_t code) {
  if (code < 0 || code > 255) return ZVBCharFlags();
  const std::uint8_t bits = Classes().bits[code];
  const std::uint8_t punct = (bits & 4) ? 1 : 0;
  return FlagsOf((bits & 1) ? 1 : 0, (bits & 2) ? 1 : 0, punct, punct);
}

// ---- caches ------------------------------------------------------------------------------------------

ZVBFontAnalysis::~ZVBFontAnalysis() {
  // The analysis owns both caches, and the glyph cache owns its profiles, so a profile pointer is
  // good only while the analysis lives.
  delete glyphCache;
  delete flagsCache;
}

// A count of zero or less allocates no table, and Get and Set then treat each glyph as out of
// range.
ZVBCharCacheVector::ZVBCharCacheVector(std::int32_t glyphCount) : count_(std::max(glyphCount, 0)) {
  if (count_ > 0) {
    // A table of pointers to profiles.
    // NOLINTNEXTLINE(bugprone-sizeof-expression)
    slots_ = static_cast<ZVBGlyphProfile**>(BrokerAllocate(sizeof(ZVBGlyphProfile*) * std::size_t(count_)));
    // Set and the destructor delete whatever a slot holds, so the raw memory must be nulled before
    // either can run.
    std::fill(slots_, slots_ + count_, nullptr);
  }
}

ZVBCharCacheVector::~ZVBCharCacheVector() {
  for (std::int32_t i = 0; i < count_; ++i) delete slots_[i];
  // The table came from BrokerAllocate and must go back the same way, while the profiles in it are
  // ordinary objects freed by delete.
  BrokerFree(slots_);
}

ZVBGlyphProfile* ZVBCharCacheVector::Get(std::int32_t glyph) const {
  return glyph >= 0 && glyph < count_ ? slots_[glyph] : nullptr;
}

void ZVBCharCacheVector::Set(std::int32_t glyph, std::unique_ptr<ZVBGlyphProfile> entry) {
  if (glyph < 0 || glyph >= count_) return;  // beyond the font: not kept
  // Replacing an entry ends the old profile, so pointers taken earlier from Get for this glyph are
  // no longer valid.
  delete slots_[glyph];
  slots_[glyph] = entry.release();
}

ZVBCharCacheTree::~ZVBCharCacheTree() {
  for (auto& e : entries_) delete e.second;
}

ZVBGlyphProfile* ZVBCharCacheTree::Get(std::int32_t glyph) const {
  const auto found = entries_.find(glyph);
  return found == entries_.end() ? nullptr : found->second;
}

void ZVBCharCacheTree::Set(std::int32_t glyph, std::unique_ptr<ZVBGlyphProfile> entry) {
  const auto found = entries_.find(glyph);
  // A null entry for a known glyph removes it from the map; for an unknown glyph it does nothing.
  if (found != entries_.end()) {
    delete found->second;
    if (entry)
      found->second = entry.release();
    else
      entries_.erase(found);
    return;
  }
  if (entry) entries_.emplace(glyph, entry.release());
}

ZVBCharDataCacheVector::ZVBCharDataCacheVector(std::int32_t glyphCount) : count_(std::max(glyphCount, 0)) {
  if (count_ > 0) {
    bytes_ = static_cast<std::uint8_t*>(BrokerAllocate(std::size_t(count_)));
    std::memset(bytes_, 0, std::size_t(count_));
  }
}

ZVBCharDataCacheVector::~ZVBCharDataCacheVector() { BrokerFree(bytes_); }

std::uint8_t ZVBCharDataCacheVector::Packed(std::int32_t glyph) const {
  return glyph >= 0 && glyph < count_ ? bytes_[glyph] : 0;
}

void ZVBCharDataCacheVector::Get(ZVBCharFlags& out, std::int32_t glyph) const {
  const std::uint8_t b = Packed(glyph);
  // Bytes 2 and 3 are stored crosswise, byte 3 in bit 2 and byte 2 in bit 3, and Set must use the
  // same layout. Flags 1, 0, 1, 1 pack to 1 + 4 + 8 = 13 and read back unchanged.
  out = FlagsOf(b & 1, (b >> 1) & 1, (b >> 3) & 1, (b >> 2) & 1);
}

void ZVBCharDataCacheVector::Set(std::int32_t glyph, const ZVBCharFlags& flags) {
  if (glyph < 0 || glyph >= count_) return;
  bytes_[glyph] = std::uint8_t((flags.bytes[0] ? 1 : 0) | (flags.bytes[1] ? 2 : 0) | (flags.bytes[3] ? 4 : 0) |
                               (flags.bytes[2] ? 8 : 0));
}

void ZVBCharDataCacheTree::Get(ZVBCharFlags& out, std::int32_t glyph) const {
  const auto found = entries_.find(glyph);
  out = found == entries_.end() ? ZVBCharFlags() : found->second;
}

void ZVBCharDataCacheTree::Set(std::int32_t glyph, const ZVBCharFlags& flags) { entries_[glyph] = flags; }

// ---- font info ------------------------------------------------------------------------------------------

TXKZVBFontInfoObj::TXKZVBFontInfoObj(const FontEngineHandle& dict)
    : dict_(dict.IsEmpty() ? FontEngineHandle() : FontEngineHandle(dict.Get(), false, &GetTypewellFontDictProcs)) {}

// The key is still readable here because dict_ is released only after the destructor body.
TXKZVBFontInfoObj::~TXKZVBFontInfoObj() { Forget<FontInfoKey>(dict_.Get(), this); }

void TXKZVBFontInfoObj::GetFontDictionary(FontEngineHandle& out) const {
  out = dict_.IsEmpty() ? FontEngineHandle() : FontEngineHandle(dict_.Get(), false, &GetTypewellFontDictProcs);
}

void TXKZVBFontInfoObj::NewFontInstance(FontEngineHandle& out, const float* matrix) const {
  out = FontEngineHandle();
  if (dict_.IsEmpty()) return;
  FontEngineHandle encoding;
  // The encoding is needed for the creating call; its handle gives back the count when this method
  // returns.
  encoding.StoreAdopted(TypewellNewPredefinedEncoding(kUTF16Encoding));
  out.StoreAdopted(TypewellCreate(&GetTypewellFontInstanceProcs, TypewellFontInstance::kNewFontInstance, dict_.Get(),
                                  matrix, std::int32_t(0), encoding.Get(), static_cast<const float*>(nullptr),
                                  std::int32_t(0), kInstanceOptions));
}

// Makes the instance on first use with the identity matrix, so widths read from it are fractions
// of the font size. An attempt that yields nothing leaves instance_ empty, and the next call tries
// again.
const FontEngineHandle& TXKZVBFontInfoObj::Instance() const {
  if (instance_.IsEmpty() && !dict_.IsEmpty()) {
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    NewFontInstance(instance_, identity);
  }
  return instance_;
}

std::int32_t TXKZVBFontInfoObj::GlyphCount() const {
  std::int32_t n = 0;
  if (!dict_.IsEmpty()) TypewellCall(DictTable(), TypewellFontDict::kGetNumGlyphs, dict_.Get(), &n);
  return n;
}

std::int32_t TXKZVBFontInfoObj::ReservedGlyph() const {
  std::int32_t g = 0;
  if (!dict_.IsEmpty()) TypewellCall(DictTable(), TypewellFontDict::kGetNotdefGlyphID, dict_.Get(), &g);
  return g;
}

// Answers the glyph of one 16-bit unit, or -1 when the font has no instance, the engine does not
// consume the unit, or the glyph is negative or the reserved one.
std::int32_t TXKZVBFontInfoObj::GlyphForCharacter(std::uint16_t unit) const {
  const FontEngineHandle& instance = Instance();
  if (instance.IsEmpty()) return -1;
  std::uint8_t bytes[2];
  std::memcpy(bytes, &unit, 2);
  std::int32_t glyph = -1, used = 0;
  YWObject mapped = nullptr;
  TypewellCall(InstanceTable(), TypewellFontInstance::kGetGlyphID, instance.Get(),
               static_cast<const std::uint8_t*>(bytes), std::int32_t(2), &glyph, &used, &mapped);
  // Adopted so that its count is given back; only the glyph number is used.
  FontEngineHandle mappedFont;
  mappedFont.StoreAdopted(mapped);
  // The engine took one byte of the two, so the font reads single bytes and the lookup is repeated
  // with the low byte alone. The callers here pass units below 256, for which the low byte is the
  // whole character.
  if (used == 1) {
    const std::uint8_t one = static_cast<std::uint8_t>(unit & 0xFF);
    glyph = -1;
    used = 0;
    mapped = nullptr;
    TypewellCall(InstanceTable(), TypewellFontInstance::kGetGlyphID, instance.Get(),
                 static_cast<const std::uint8_t*>(&one), std::int32_t(1), &glyph, &used, &mapped);
    FontEngineHandle second;
    second.StoreAdopted(mapped);
    if (used != 1) return -1;
  } else if (used != 2) {
    return -1;
  }
  // The engine answers the reserved glyph for a character it lacks.
  return glyph < 0 || glyph == ReservedGlyph() ? -1 : glyph;
}

// The advance as a 16.16 fraction of the size: a width of 0.5 gives 32768.
std::int32_t TXKZVBFontInfoObj::UnitAdvanceFixed(std::int32_t glyph) const {
  const FontEngineHandle& instance = Instance();
  if (instance.IsEmpty()) return 0;
  float x = 0, y = 0;
  TypewellCall(InstanceTable(), TypewellFontInstance::kGetWidth, instance.Get(), glyph, &x, &y);
  FloatControlScope floats(4, true, false);
  return ZVBFixed(x);
}

// The advance in ten-thousandths of the size, rounded: a width of 0.25 gives 2500. Bearings and
// distances are turned into points on this same scale.
std::int32_t TXKZVBFontInfoObj::UnitAdvance(std::int32_t glyph) const {
  const FontEngineHandle& instance = Instance();
  if (instance.IsEmpty()) return 0;
  float x = 0, y = 0;
  TypewellCall(InstanceTable(), TypewellFontInstance::kGetWidth, instance.Get(), glyph, &x, &y);
  FloatControlScope floats(4, true, false);
  return static_cast<std::int32_t>(std::lround(double(x) * 10000.0));
}

// ---- the font analysis -------------------------------------------------------------------------------------

std::unique_ptr<ZVBFontAnalysis> ZVBAnalyzeFont(const TXKZVBFontInfoObj& info) {
  std::unique_ptr<ZVBFontAnalysis> a(new ZVBFontAnalysis());
  a->glyphCount = info.GlyphCount();
  a->reservedGlyph = info.ReservedGlyph();
  static const char16_t kReferences[ZVBFontAnalysis::kReferenceCount] = {u'T', u'H', u'I', u'x',
                                                                         u'p', u'O', u'o', u' '};
  for (int i = 0; i < ZVBFontAnalysis::kReferenceCount; ++i) a->glyphs[i] = info.GlyphForCharacter(kReferences[i]);
  std::int32_t& bigO = a->glyphs[ZVBFontAnalysis::kO];
  std::int32_t& smallO = a->glyphs[ZVBFontAnalysis::ko];
  // Either letter replaces the other when the font lacks one; with both missing, both stay -1 and
  // the calibration uses its fixed values.
  if (bigO < 0) bigO = smallO;
  if (smallO < 0) smallO = bigO;

  std::int32_t top = 0, bottom = 0;
  // Heights in thousandths of the size, kept when a reference glyph is missing or has no bounds.
  // Tops are measured downwards with the baseline at 750, so an H with top 50 gives cap 700, and a
  // top above row 42 is held at 708.
  std::int32_t cap = 666, descender = 250, xHeight = 666;
  if (a->glyphs[ZVBFontAnalysis::kH] >= 0 && ZVBOutlineBounds(info, a->glyphs[ZVBFontAnalysis::kH], 0.75f, top, bottom))
    cap = top < 42 ? 708 : 750 - top;
  // Here the baseline lies at 700, so a bottom of 900 gives a descender of 200. The limit 1000 -
  // cap keeps descender and capitals together within 1000.
  if (a->glyphs[ZVBFontAnalysis::kp] >= 0 && ZVBOutlineBounds(info, a->glyphs[ZVBFontAnalysis::kp], 0.7f, top, bottom))
    descender = std::min(1000 - cap, bottom - 700);
  if (a->glyphs[ZVBFontAnalysis::kx] >= 0 && ZVBOutlineBounds(info, a->glyphs[ZVBFontAnalysis::kx], 0.75f, top, bottom))
    xHeight = top <= 41 ? 708 : 750 - top;

  ZVBBands& b = a->bands;
  // Bands are hundredths of the size counted up from the descender. With descender 200, cap 700
  // and x-height 450 the baseline is 20, xHeight 65, cap 90 and low 7 + 20 + 2 = 29. The limit of
  // 99 keeps the upper two at or below the last band.
  b.baseline = descender * 100 / 1000;
  b.xHeight = std::min(99, (descender + xHeight) * 100 / 1000);
  b.cap = std::min(99, (descender + cap) * 100 / 1000);
  b.low = (cap / 10) * 100 / 1000 + b.baseline + 2;

  // The italic correction from the slope of the "I" stem in the middle third
  // of the capitals.
  if (a->glyphs[ZVBFontAnalysis::kI] >= 0) {
    // Extract is handed the analysis while it is half built: the reference glyphs and bands must
    // be set by now, and the caches are made only further down.
    const std::unique_ptr<ZVBGlyphProfile> stem = ZVBGlyphProfile::Extract(
        info, a->glyphs[ZVBFontAnalysis::kI], *a, FlagsOf(1, 0, 0, 0), false, kZVBAmountNear, kZVBAmountFar);
    if (stem) {
      const std::int32_t lo = b.baseline + (b.cap - b.baseline) / 3;
      const std::int32_t hi = b.baseline + 2 * (b.cap - b.baseline) / 3;
      std::int32_t h = 0;
      if (hi != lo) {
        const std::int32_t leftRise = stem->left[hi] - stem->left[lo];
        // The rise per height as a 16.16 fraction, one band being 100 units: a rise of 46 over 23
        // bands gives 46 * 6553 / 230 = 1310, about 0.02.
        h = static_cast<std::int32_t>(std::int64_t(leftRise) * 6553 / ((hi - lo) * 10));
        // The right edge must lean as the left one does, within 20 units, or the shape is no plain
        // stem and counts as upright. The limits on h, about 0.85 and -0.2, also keep h * 20000
        // below within 32 bits.
        if (std::abs(stem->right[lo] - stem->right[hi] - leftRise) > 20 || h > 55705 || h < -13107) h = 0;
      }
      // The sideways shift across one band, as the difference of the rounded shifts at heights 200
      // and 100: a slope of 13107 (0.2) gives 40 - 20 = 20.
      a->italicCorrection = ((h * 20000 / 100 + 4096) >> 16) - ((h * 10000 / 100 + 4096) >> 16);
    }
  }

  // Above the limit the caches are maps that grow with the glyphs used, instead of tables with a
  // slot for each glyph of the font.
  if (a->glyphCount > kZVBVectorCacheGlyphs) {
    a->glyphCache = new ZVBCharCacheTree();
    a->flagsCache = new ZVBCharDataCacheTree();
  } else {
    a->glyphCache = new ZVBCharCacheVector(a->glyphCount);
    a->flagsCache = new ZVBCharDataCacheVector(a->glyphCount);
  }
  for (std::int32_t code = 0; code < 256; ++code) {
    const std::int32_t g = info.GlyphForCharacter(static_cast<std::uint16_t>(code));
    // Skips missing characters and glyph 0. When several codes share a glyph, the highest code
    // sets its class, and glyphs that none of the 256 codes reaches keep default flags.
    if (g > 0) a->flagsCache->Set(g, ZVBCharacterClass(code));
  }
  return a;
}

// ---- the style calibration -----------------------------------------------------------------------------------

std::unique_ptr<ZVBStyleCalibration> ZVBCalibrate(const TXKZVBFontInfoObj& info, const ZVBFontAnalysis& a,
                                                  double size) {
  std::unique_ptr<ZVBStyleCalibration> k(new ZVBStyleCalibration());
  // Only a pointer is kept, so the analysis must outlive the calibration; ZVBStyleObj ensures it
  // by holding a count on the font that owns the analysis.
  k->analysis = &a;
  const ZVBBands& b = a.bands;
  std::int32_t s;
  {
    FloatControlScope floats(4, true, false);
    s = ZVBFixed(size);
  }
  // The height of the capitals in ten-thousandths: bands 90 and 20 give 7000.
  const std::int32_t c = (b.cap - b.baseline) * 100;
  std::int32_t t, w;
  // Small sizes get looser spacing and large ones tighter. With c = 7000, t is about 168 up to 6
  // points, 0 at 12 and about -112 from 72 on, while w goes from 0.45 through 0.5 to 0.55. The
  // pieces meet at the limits, since 0x8000 - 3277 = 29491 and 0x8000 + 3276 = 36044, so a change
  // to one constant needs its partner changed too.
  if (s <= 6 * kPoint) {
    t = ZVBMul(1572, c);
    w = 29491;
  } else if (s < 12 * kPoint) {
    const std::int32_t f = ZVBDiv(12 * kPoint - s, 6 * kPoint);
    t = ZVBMul(f, ZVBMul(1572, c));
    w = 0x8000 - ZVBMul(f, 3277);
  } else if (s < 72 * kPoint) {
    const std::int32_t f = ZVBDiv(s - 12 * kPoint, 60 * kPoint);
    t = ZVBMul(f, ZVBMul(-1048, c));
    w = 0x8000 + ZVBMul(f, 3276);
  } else {
    t = ZVBMul(-1048, c);
    w = 36044;
  }
  // A quarter of the space's advance in ten-thousandths: an advance of 16384 is 2500, so q becomes
  // 625. A font without a space keeps 1000.
  std::int32_t q = 1000;
  if (a.glyphs[ZVBFontAnalysis::kSpace] >= 0)
    q = static_cast<std::int32_t>(std::int64_t(info.UnitAdvanceFixed(a.glyphs[ZVBFontAnalysis::kSpace])) * 10000 /
                                  65536 / 4);
  k->tightening[0] = k->tightening[1] = t;
  k->weight = w;
  k->quarterSpace = q;

  // One reference glyph: its target, its own mean distance and its gap
  // after smoothing copies between the baseline and top.
  auto measure = [&](std::int32_t glyph, const ZVBCharFlags& flags, std::int32_t top, std::int32_t& target,
                     std::int32_t& self, std::int32_t& smoothed) -> std::unique_ptr<ZVBGlyphProfile> {
    std::unique_ptr<ZVBGlyphProfile> p;
    if (glyph >= 0) p = ZVBGlyphProfile::Extract(info, glyph, a, flags, true, kZVBAmountNear, kZVBAmountFar);
    if (!p) return p;
    // Takes the share 1 - w of the bearings plus twice t: with w at one half, t at 0 and bearings
    // of 400 each, the target is 400.
    target = ZVBMul(kZVBOne - w, p->rightBearing + 2 * t + p->leftBearing);
    self = ZVBMeanBandDistance(p->right, p->left, b.baseline, top);
    std::int32_t right[kZVBBandCount], left[kZVBBandCount];
    std::copy(p->right, p->right + kZVBBandCount, right);
    std::copy(p->left, p->left + kZVBBandCount, left);
    // The correction enters with opposite signs because a slant that brings one side nearer moves
    // the other away.
    ZVBSmooth(right, b, flags, b.baseline, top, 0x8000, 0x20000, a.italicCorrection);
    ZVBSmooth(left, b, flags, b.baseline, top, 0x8000, 0x20000, -a.italicCorrection);
    smoothed = ZVBMeanBandDistance(right, left, b.baseline, top);
    return p;
  };
  std::int32_t d1 = 0, d2 = 0;
  if (auto o = measure(a.glyphs[ZVBFontAnalysis::kO], FlagsOf(1, 0, 0, 0), b.cap, k->upperTarget, k->upperSelf, d1)) {
    k->upperGap = q / 5 + o->rightBearing + 2 * t + d1 + o->leftBearing;
  } else {
    k->upperTarget = 0;
    k->upperSelf = 1000;
  }
  if (auto o =
          measure(a.glyphs[ZVBFontAnalysis::ko], FlagsOf(0, 1, 0, 0), b.xHeight, k->lowerTarget, k->lowerSelf, d2)) {
    k->lowerGap = o->rightBearing + t + q / 5 + o->leftBearing + t + d2;
    // Unlike lowerGap, this leaves out the measured gap d2 and takes a third of q instead of a
    // fifth.
    k->looseGap = o->rightBearing + t + q / 3 + o->leftBearing + t;
  } else {
    k->lowerTarget = 0;
    k->lowerSelf = 1000;
    k->looseGap = q / 2;
  }
  return k;
}

// ---- the counted objects ---------------------------------------------------------------------------------------

ZVBFontObj::ZVBFontObj(TXKZVBFontInfoObj* fontInfo) : fontInfo_(KuxShare(fontInfo)) {
  try {
    // Without a dictionary there is no analysis. Profile then answers null, the styles get no
    // calibration, and their kernings and insets are 0.
    if (fontInfo_ && fontInfo_->HasDictionary()) analysis_ = ZVBAnalyzeFont(*fontInfo_).release();
  } catch (...) {
    // No destructor runs for a constructor that throws, so the count taken in the initialiser is
    // given back by hand.
    KuxUnshare(fontInfo_);
    throw;
  }
}

ZVBFontObj::~ZVBFontObj() {
  // Leaves the registry while the count on fontInfo_ still holds that address, so no new font info
  // can appear under the same key in the meantime.
  Forget<FontKey>(fontInfo_, this);
  delete analysis_;
  KuxUnshare(fontInfo_);
}

const ZVBGlyphProfile* ZVBFontObj::Profile(std::int32_t glyph) const {
  if (!analysis_) return nullptr;
  if (const ZVBGlyphProfile* cached = analysis_->glyphCache->Get(glyph)) return cached;
  ZVBCharFlags flags;
  analysis_->flagsCache->Get(flags, glyph);
  const bool smooth = glyph != analysis_->glyphs[ZVBFontAnalysis::kT];
  std::unique_ptr<ZVBGlyphProfile> p =
      ZVBGlyphProfile::Extract(*fontInfo_, glyph, *analysis_, flags, smooth, kZVBAmountNear, kZVBAmountFar);
  // A failed extraction is not stored, so the next request for the glyph tries again.
  if (!p) return nullptr;
  // After Set this pointer is only compared. For a glyph beyond a vector cache the profile is
  // already freed, Get answers null, and this method does too.
  ZVBGlyphProfile* kept = p.get();
  analysis_->glyphCache->Set(glyph, std::move(p));
  // A glyph beyond a vector cache is not kept: answer it once more fresh.
  return analysis_->glyphCache->Get(glyph) == kept ? kept : nullptr;
}

ZVBStyleObj::ZVBStyleObj(ZVBFontObj* font, double size) : size_(size), font_(KuxShare(font)) {
  try {
    if (font_ && font_->Analysis()) calibration_ = ZVBCalibrate(*font_->FontInfo(), *font_->Analysis(), size).release();
  } catch (...) {
    KuxUnshare(font_);
    throw;
  }
  // Each style gets a number of its own, so values cached for one that is gone can never match a
  // later style of the same font and size.
  serial_ = ZVBKernCache::NewSerial();
}

ZVBStyleObj::~ZVBStyleObj() {
  Forget(StyleKeyOf(font_, size_), this);
  // The serial is not used again, so entries left behind would never be found or freed.
  GetZVBKernCache().RemoveStyle(serial_);
  delete calibration_;
  KuxUnshare(font_);
}

namespace {

// Distances are ten-thousandths of the size: 250 at 12 points is 0.3 points.
Real InPoints(std::int64_t distance, double size) { return Real(double(distance) * size / 10000.0); }

}  // namespace

Real ZVBStyleObj::PairKerning(std::int32_t g1, std::int32_t g2) const {
  if (!calibration_) return 0;
  ZVBKernKey key;
  key.words[0] = g1;
  key.words[1] = g2;
  // Word 2 separates the kinds of value: 0 for a pair in one style, 1 for an edge inset, 2 for a
  // pair across styles. RemoveStyle relies on 2 to know that word 3 holds a pair node's serial.
  key.words[2] = 0;
  key.words[3] = serial_;
  ZVBKernCache& cache = GetZVBKernCache();
  Real value = 0;
  if (cache.Find(key, value)) return value;
  const ZVBGlyphProfile* p1 = font_->Profile(g1);
  const ZVBGlyphProfile* p2 = font_->Profile(g2);
  // A missing profile answers 0 without caching it.
  if (!p1 || !p2) return 0;
  // The kerning is the wanted distance less the space the two bearings already give: a distance of
  // 700 with bearings of 400 and 350 gives -50, which is -0.06 points at size 12.
  const std::int64_t v =
      std::int64_t(calibration_->PairDistance(*p1, *p2)) - (std::int64_t(p2->leftBearing) + p1->rightBearing);
  value = InPoints(v, size_);
  cache.Insert(key, value);
  return value;
}

Real ZVBStyleObj::CrossPairKerning(std::int32_t g1, const ZVBStyleObj& other, std::int32_t g2) const {
  if (!calibration_ || !other.calibration_) return 0;
  ZVBKernCache& cache = GetZVBKernCache();
  ZVBKernKey key;
  key.words[0] = g1;
  key.words[1] = g2;
  key.words[2] = 2;
  // The node stands for the two styles in this order, so swapping them leads to another entry.
  key.words[3] = cache.PairNode(*this, other);
  Real value = 0;
  if (cache.Find(key, value)) return value;
  // Works on a copy because the calibration is shared by each kerner of this style. The fields
  // below become the mean of both styles, such as weights 32768 and 36044 giving 34406; the rest
  // stay those of the first style.
  ZVBStyleCalibration work = *calibration_;
  const ZVBStyleCalibration& o = *other.calibration_;
  work.weight = std::int32_t((std::int64_t(work.weight) + o.weight) / 2);
  work.upperSelf = std::int32_t((std::int64_t(work.upperSelf) + o.upperSelf) / 2);
  work.lowerSelf = std::int32_t((std::int64_t(work.lowerSelf) + o.lowerSelf) / 2);
  work.limits[0] = std::int32_t((std::int64_t(work.limits[0]) + o.limits[0]) / 2);
  work.limits[1] = std::int32_t((std::int64_t(work.limits[1]) + o.limits[1]) / 2);
  std::int32_t s1, s2;
  {
    FloatControlScope floats(4, true, false);
    s1 = ZVBFixed(size_);
    s2 = ZVBFixed(other.size_);
  }
  const auto scales = Scaling(1, s1, s2);
  const ZVBGlyphProfile* p1 = font_->Profile(g1);
  const ZVBGlyphProfile* p2 = other.font_->Profile(g2);
  if (!p1 || !p2) return 0;
  const std::int64_t v =
      std::int64_t(work.ScaledDistance(*p1, scales.first, *p2, scales.second, false, *other.font_->Analysis())) -
      ZVBMul(p1->rightBearing, scales.first) - ZVBMul(p2->leftBearing, scales.second);
  // The distance counts in the size of the first style, which is why the bearings are scaled
  // before they are subtracted.
  value = InPoints(v, size_);
  cache.Insert(key, value);
  return value;
}

Real ZVBStyleObj::EdgeInset(std::int32_t side, Real extent, std::int32_t glyph) const {
  if (!calibration_) return 0;
  std::int32_t extent16, size16, clamped16;
  double clamped;
  {
    FloatControlScope floats(4, true, false);
    extent16 = ZVBFixed(extent);
    // Extents far from the size are pulled into its range: at size 10 the measuring uses 7.5 to
    // 40. The bounds need a size that is not negative. The key still carries the extent as given,
    // so 50 and 60 get separate entries with equal values.
    clamped = std::clamp(double(extent), 0.75 * size_, 4.0 * size_);
    size16 = ZVBFixed(size_);
    clamped16 = ZVBFixed(clamped);
  }
  ZVBKernKey key;
  // The order of extent and glyph follows the side, which keeps leading and trailing values of one
  // glyph apart.
  key.words[0] = side == 1 ? extent16 : glyph;
  key.words[1] = side == 1 ? glyph : extent16;
  key.words[2] = 1;
  key.words[3] = serial_;
  ZVBKernCache& cache = GetZVBKernCache();
  Real value = 0;
  if (cache.Find(key, value)) return value;

  const ZVBFontAnalysis& analysis = *font_->Analysis();
  // "T" is kept unsmoothed for pair kerning: the inset measures a smoothed
  // one of its own and leaves the cache as it was.
  std::unique_ptr<ZVBGlyphProfile> own;
  const ZVBGlyphProfile* p = nullptr;
  if (glyph == analysis.glyphs[ZVBFontAnalysis::kT]) {
    ZVBCharFlags flags;
    analysis.flagsCache->Get(flags, glyph);
    own = ZVBGlyphProfile::Extract(*font_->FontInfo(), glyph, analysis, flags, true, kZVBAmountNear, kZVBAmountFar);
    p = own.get();
  } else {
    p = font_->Profile(glyph);
  }
  if (!p) return 0;

  // The edge is modelled as a neighbour with the same flat distance in each band from 0 to 99, so
  // the inset can use the same measuring as a glyph pair.
  ZVBGlyphProfile wall;
  std::fill(wall.left, wall.left + kZVBBandCount, 3030);
  std::fill(wall.right, wall.right + kZVBBandCount, 3030);
  wall.bottomBand = 0;
  wall.topBand = 99;
  ZVBStyleCalibration work;
  work.analysis = &analysis;
  work.lowerSelf = work.upperSelf = 1171;
  work.limits[0] = work.limits[1] = -2000;

  // Limits how far the glyph may move past the edge, to three quarters of its ink: a width of 4000
  // gives -3000, less the bearing on that side.
  const std::int32_t floor = -ZVBMul(p->InkWidth(), 0xC000);
  std::int64_t t;
  if (side == 1) {
    const auto scales = Scaling(1, clamped16, size16);
    t = work.ScaledDistance(wall, scales.first, *p, scales.second, true, analysis);
    t += 2853 - ZVBMul(p->leftBearing, scales.second);
    t = std::max<std::int64_t>(t, std::int64_t(floor) - p->leftBearing);
    // The unit is the size of the left partner, as in CrossPairKerning: the wall's clamped extent
    // here, the glyph's own size in the other branch.
    value = InPoints(t, clamped);
  } else {
    const auto scales = Scaling(2, size16, clamped16);
    t = work.ScaledDistance(*p, scales.first, wall, scales.second, true, analysis);
    t += 2853 - ZVBMul(p->rightBearing, scales.first);
    t = std::max<std::int64_t>(t, std::int64_t(floor) - p->rightBearing);
    value = InPoints(t, size_);
  }
  cache.Insert(key, value);
  return value;
}

// ---- the kern-value cache -----------------------------------------------------------------------------------

std::int32_t ZVBKernCache::NewSerial() {
  // Styles and pair nodes draw from this one counter, from 1 up. RemoveStyle compares word 3 with
  // a style's serial for each kind of entry, which works only because no pair node can have the
  // same number.
  static std::int32_t next = 0;
  return ++next;
}

ZVBKernCache::~ZVBKernCache() {
  // Freeing the blocks frees the entries as well, since these lie inside them.
  for (Block* b = blocks_head_; b;) {
    Block* next = b->next;
    BrokerFree(b);
    b = next;
  }
  for (PairNodeRecord* n = pairs_; n;) {
    PairNodeRecord* next = n->next;
    BrokerFree(n);
    n = next;
  }
}

// Doubles the hash and mixes in each byte with its sign extended: bytes 3 and 1 give 3, then 6 ^ 1
// = 7. The unsigned type lets the doubling wrap, and the remainder keeps the index inside
// buckets_.
std::uint32_t ZVBKernCache::Bucket(const ZVBKernKey& key) {
  unsigned char bytes[sizeof key.words];
  std::memcpy(bytes, key.words, sizeof bytes);
  std::uint32_t h = 0;
  for (unsigned char byte : bytes)
    h = (h * 2) ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(byte)));
  return h % std::uint32_t(kBucketCount);
}

// Compares all words of the key, since different keys can share a bucket. On a miss value is left
// untouched.
bool ZVBKernCache::Find(const ZVBKernKey& key, Real& value) const {
  for (const Entry* e = buckets_[Bucket(key)]; e; e = e->next)
    if (std::memcmp(e->key.words, key.words, sizeof key.words) == 0) {
      value = e->value;
      return true;
    }
  return false;
}

void ZVBKernCache::LinkFront(Block* block) {
  block->previous = nullptr;
  block->next = blocks_head_;
  if (blocks_head_) blocks_head_->previous = block;
  blocks_head_ = block;
}

void ZVBKernCache::Unlink(Block* block) {
  if (block->previous)
    block->previous->next = block->next;
  else
    blocks_head_ = block->next;
  if (block->next) block->next->previous = block->previous;
  block->previous = block->next = nullptr;
}

ZVBKernCache::Entry* ZVBKernCache::Allocate() {
  // Looking at the head alone is enough: blocks with room stand before full ones, so a full head
  // means that no block has room. Release and the move to the end further down keep that order.
  Block* block = blocks_head_ && blocks_head_->free ? blocks_head_ : nullptr;
  if (!block) {
    block = static_cast<Block*>(BrokerAllocate(sizeof(Block)));
    block->used = 0;
    block->free = nullptr;
    // Built from the last entry down, so that the free list hands out entries[0] first.
    for (std::int32_t i = kPoolEntries - 1; i >= 0; --i) {
      block->entries[i].next = block->free;
      block->entries[i].block = block;
      block->free = &block->entries[i];
    }
    LinkFront(block);
    ++blocks_;
  }
  Entry* e = block->free;
  block->free = e->next;
  ++block->used;
  if (!block->free && block->next) {
    // A full block goes behind the ones with room.
    Unlink(block);
    Block* last = blocks_head_;
    if (!last) {
      LinkFront(block);
    } else {
      while (last->next) last = last->next;
      last->next = block;
      block->previous = last;
    }
  }
  return e;
}

void ZVBKernCache::Release(Entry* e) {
  Block* block = e->block;
  // The same link serves the bucket chain and the free list, so the caller must take the entry out
  // of its bucket before releasing it.
  e->next = block->free;
  block->free = e;
  if (--block->used == 0) {
    Unlink(block);
    BrokerFree(block);
    --blocks_;
    return;
  }
  // The block has room again and goes to the front, where Allocate looks.
  if (block != blocks_head_) {
    Unlink(block);
    LinkFront(block);
  }
}

void ZVBKernCache::Insert(const ZVBKernKey& key, Real value) {
  // Allocates first, so a throw leaves the buckets as they were. Duplicates are not looked for;
  // the callers insert only after Find has missed.
  Entry* e = Allocate();
  e->key = key;
  e->value = value;
  Entry*& head = buckets_[Bucket(key)];
  e->next = head;
  head = e;
  ++entries_;
}

std::int32_t ZVBKernCache::PairNode(const ZVBStyleObj& first, const ZVBStyleObj& second) {
  // Matches the two serials in order; the first request for a pair adds a node, which stays until
  // either style is removed.
  for (PairNodeRecord* n = pairs_; n; n = n->next)
    if (n->first == first.Serial() && n->second == second.Serial()) return n->serial;
  auto* n = static_cast<PairNodeRecord*>(BrokerAllocate(sizeof(PairNodeRecord)));
  n->serial = NewSerial();
  n->first = first.Serial();
  n->second = second.Serial();
  n->next = pairs_;
  pairs_ = n;
  return n->serial;
}

std::int32_t ZVBKernCache::PairNodeCount() const {
  std::int32_t n = 0;
  for (const PairNodeRecord* p = pairs_; p; p = p->next) ++n;
  return n;
}

void ZVBKernCache::RemoveStyle(std::int32_t serial) {
  // The pair nodes that name the style on either side go with it.
  std::vector<std::int32_t> dead;
  // Walks by the address of the link, so the first node and later ones are taken out the same way.
  for (PairNodeRecord** link = &pairs_; *link;) {
    PairNodeRecord* n = *link;
    if (n->first != serial && n->second != serial) {
      link = &n->next;
      continue;
    }
    // The serial is saved before the node is freed, because the cached values are matched against
    // it below.
    dead.push_back(n->serial);
    *link = n->next;
    BrokerFree(n);
  }
  if (entries_ == 0) return;
  // Each bucket has to be walked, because the hash mixes the glyphs with the serial and does not
  // tell where a style's entries lie.
  for (Entry*& head : buckets_) {
    for (Entry** link = &head; *link;) {
      Entry* e = *link;
      bool gone = e->key.words[3] == serial;
      if (!gone && e->key.words[2] == 2) gone = std::find(dead.begin(), dead.end(), e->key.words[3]) != dead.end();
      if (!gone) {
        link = &e->next;
        continue;
      }
      *link = e->next;
      Release(e);
      --entries_;
    }
  }
}

ZVBKernCache& GetZVBKernCache() {
  static ZVBKernCache* cache = new ZVBKernCache();  // library-wide, never emptied otherwise
  return *cache;
}

// ---- the kerner -------------------------------------------------------------------------------------------------

ZVBFontTriple::ZVBFontTriple(const ConstAutoResource<VirtualFont>& font, Real size) {
  try {
    const VirtualFont* f = font.IsSet() ? font.Get() : nullptr;
    const FontEngineHandle dict = f ? f->GetFontDict() : FontEngineHandle();
    // Kerners of one font and size share its analysis, profiles and cached
    // values.
    fontInfo_ = Shared<FontInfoKey, TXKZVBFontInfoObj>(dict.Get(), [&] { return new TXKZVBFontInfoObj(dict); });
    // Keyed by the shared font info, so this finds the same font whenever the step above found the
    // same info. Each step needs the result of the one before.
    font_ = Shared<FontKey, ZVBFontObj>(fontInfo_, [&] { return new ZVBFontObj(fontInfo_); });
    style_ = Shared<StyleKey, ZVBStyleObj>(StyleKeyOf(font_, double(size)),
                                           [&] { return new ZVBStyleObj(font_, double(size)); });
  } catch (...) {
    // The destructor does not run after a throw here, so the counts taken so far are given back
    // now.
    ReleaseAll();
    throw;
  }
}

ZVBFontTriple::~ZVBFontTriple() { ReleaseAll(); }

void ZVBFontTriple::ReleaseAll() {
  // Goes from the style down; each object also drops its own count on the layer below when it
  // ends.
  KuxUnshare(style_);
  KuxUnshare(font_);
  KuxUnshare(fontInfo_);
  style_ = nullptr;
  font_ = nullptr;
  fontInfo_ = nullptr;
}

void ZVBFontTriple::PairKerning(Real& out, std::int32_t glyph1, std::int32_t glyph2) const {
  // Needs no test of style_, since the constructor either fills it or throws.
  out = style_->PairKerning(glyph1, glyph2);
}

void ZVBFontTriple::CrossPairKerning(Real& out, std::int32_t glyph1, std::int32_t glyph2,
                                     const ZVBFontTriple& other) const {
  out = style_->CrossPairKerning(glyph1, *other.style_, glyph2);
}

void ZVBFontTriple::LeadingInset(Real& out, Real extent, std::int32_t glyph) const {
  out = style_->EdgeInset(1, extent, glyph);
}

void ZVBFontTriple::TrailingInset(Real& out, Real extent, std::int32_t glyph) const {
  // Side 2 puts the glyph before the wall, and LeadingInset's side 1 puts it after.
  out = style_->EdgeInset(2, extent, glyph);
}

}  // namespace TXK
