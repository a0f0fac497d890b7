/*
 * Works out a direction level for each UTF-16 unit of a text. Prepare sizes the work arrays,
 * SetUnit stores units and looks up their classes, ApplyRun rewrites classes to suit a style run,
 * and Finish passes everything to the services and copies the levels out. The order matters:
 * ApplyRun changes what SetUnit wrote, and SetUnit looks back at the unit before, so units must be
 * set in rising order.
 */
#include "TXKBidiResolver.h"

#include <cstring>
#include <limits>

#include "KWServices/KWServices.h"
#include "TXKException.h"

namespace TXK {

namespace {

constexpr const char* kSourceFile = "txklib/source/TXKBidiResolver";
constexpr std::int32_t kOutOfMemory = 5;
constexpr std::int32_t kGrowth = 128;

// The services' classes the resolver rewrites.
constexpr unsigned short kClassL = 1;
constexpr unsigned short kClassR = 4;
constexpr unsigned short kClassEuropeanDigit = 9;
constexpr unsigned short kClassArabicDigit = 12;
constexpr unsigned short kClassParagraphSeparator = 16;
constexpr unsigned short kClassSegmentSeparator = 17;

}  // namespace

template <class T>
BidiWorkArray<T>::~BidiWorkArray() {
  KWFree(data);
}

template <class T>
std::int32_t BidiWorkArray<T>::Reserve(std::int32_t n) {
  // Blocks only grow, so a resolver used for many texts soon stops allocating.
  if (capacity >= n) return 0;
  // Computed in 64 bits so that adding the spare elements cannot overflow. The next line then
  // limits the size in bytes to what 32 bits can hold.
  const std::int64_t wanted = std::int64_t(n) + kGrowth;
  if (wanted > std::numeric_limits<std::int32_t>::max() / std::int64_t(sizeof(T))) return kOutOfMemory;
  const std::size_t bytes = std::size_t(wanted) * sizeof(T);
  void* fresh = data ? KWRealloc(data, bytes, std::size_t(capacity) * sizeof(T)) : KWMalloc(bytes);
  // A failed reallocation leaves the old block in place: keeping it and its
  // capacity means a later, smaller request never writes through null.
  if (!fresh) return kOutOfMemory;
  data = static_cast<T*>(fresh);
  capacity = std::int32_t(wanted);
  return 0;
}

template <class T>
std::int32_t BidiWorkArray<T>::Resize(std::int32_t n) {
  const std::int32_t result = Reserve(n);
  // count moves only on success. Added elements are not cleared.
  if (result == 0) count = n;
  return result;
}

template <class T>
std::int32_t BidiWorkArray<T>::Fill(std::int32_t start, std::int32_t n, T value) {
  if (start < 0 || n <= 0) return 0;
  if (count < start + n) {
    const std::int32_t result = Resize(start + n);
    if (result != 0) return result;
  }
  std::fill(data + start, data + start + n, value);
  return 0;
}

// The template bodies live in this source file, so another element type needs its own line here.
template struct BidiWorkArray<unsigned short>;
template struct BidiWorkArray<unsigned char>;

void BidiResolver::Prepare(std::int32_t n) {
  if (codes.Resize(n) != 0 || classes.Resize(n) != 0 || auxiliary.Resize(n) != 0 || levels.Resize(n) != 0 ||
      languages.Resize(n) != 0 || auxiliary.Fill(0, n, 0) != 0)
    throw OutOfMemoryException(kSourceFile, 61);
}

void BidiResolver::SetUnit(std::int32_t i, unsigned short unit) {
  codes.data[i] = unit;
  std::uint32_t character = unit;
  // A low surrogate after a high one completes an astral character: both
  // units take that character's class (a lone surrogate keeps its own).
  const bool pairEnd =
      i > 0 && unit >= 0xDC00 && unit <= 0xDFFF && codes.data[i - 1] >= 0xD800 && codes.data[i - 1] <= 0xDBFF;
  // Each surrogate carries ten bits. D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
  if (pairEnd) character = 0x10000 + ((std::uint32_t(codes.data[i - 1]) - 0xD800) << 10) + (unit - 0xDC00);
  unsigned short cls = 0;
  KWUDGetCharacterProperty(character, KWServices::kPropertyBidiClass, &cls, 2);
  classes.data[i] = cls;
  // Replaces the class the high surrogate was given when it was set alone.
  if (pairEnd) classes.data[i - 1] = cls;
}

BidiResolver::RunSettings BidiResolver::SettingsOf(const StyleSheet* sheet, const ParagraphSheet* paragraph) {
  // start and end are not filled in here; the caller sets them before ApplyRun.
  RunSettings run;
  std::int32_t language = kDefaultLanguageIndex;
  if (sheet) {
    const StyleSheet::Features* defaults = paragraph ? &paragraph->GetDefaultStyle() : nullptr;
    run.dirOverride = sheet->GetDirOverride(defaults);
    run.digitSet = sheet->GetDigitSet(defaults);
    language = sheet->GetLanguage(defaults);
  }
  run.language = KWLanguageFromLanguageIndex(language);
  return run;
}

void BidiResolver::ApplyRun(const RunSettings& run) {
  const std::int32_t s = std::max(0, run.start);
  const std::int32_t e = std::min(run.end, classes.count);
  if (s >= e) return;
  languages.Fill(s, e - s, static_cast<unsigned short>(run.language));
  // Arabic and Farsi text, or a run asking for Arabic digits, reads
  // European digits as Arabic ones.
  const std::int32_t low = run.language & 0xFF;
  // This comes before the override, which then replaces digit classes as well. A digit set other
  // than 0, 2 or 3 leaves European digits alone even in Arabic text.
  if ((run.digitSet == 0 && (low == 1 || low == 16)) || run.digitSet == 2 || run.digitSet == 3) {
    for (std::int32_t i = s; i < e; ++i)
      if (classes.data[i] == kClassEuropeanDigit) classes.data[i] = kClassArabicDigit;
  }
  if (run.dirOverride != 0) {
    // A value of 2 forces right-to-left, any other nonzero value left-to-right. Separators keep
    // their class, so they still divide the text.
    const unsigned short forced = run.dirOverride == 2 ? kClassR : kClassL;
    for (std::int32_t i = s; i < e; ++i)
      if (classes.data[i] != kClassParagraphSeparator && classes.data[i] != kClassSegmentSeparator)
        classes.data[i] = forced;
  }
}

std::int32_t BidiResolver::Finish(Array<unsigned char>& out, std::int32_t direction) {
  const std::int32_t n = classes.count;
  // Levels are cleared here because Prepare leaves old contents in them. The size test keeps a
  // null block of an empty text away from memset.
  if (n > 0) std::memset(levels.data, 0, std::size_t(n));
  KWDSResolveDirections(direction == 1 ? 1 : 0, classes.data, levels.data, auxiliary.data, n, languages.data, 0);
  out.Resize(n);
  if (n > 0) std::memcpy(out.Elements(), levels.data, std::size_t(n));
  return n;
}

}  // namespace TXK
