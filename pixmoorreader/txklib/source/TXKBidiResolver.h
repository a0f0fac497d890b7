// Embedding levels for a range of a story: the characters' bidi classes as
// the world-ready services report them, adjusted per style run for the
// run's direction override and digit set, resolved by the services. A
// plain work record whose arrays only grow, reused from call to call.
#pragma once

#include <algorithm>
#include <cstdint>

#include "TXKArray.h"
#include "TXKLanguages.h"
#include "TXKNormalParagraphSheet.h"
#include "TXKStyleSheet.h"
#include "TXKTextModelIterator.h"

namespace TXK {

// A growable array over the services' allocator (KWMalloc, KWRealloc).
template <class T>
struct BidiWorkArray {
  BidiWorkArray() = default;
  BidiWorkArray(const BidiWorkArray&) = delete;
  BidiWorkArray& operator=(const BidiWorkArray&) = delete;
  ~BidiWorkArray();

  // Room for n: the capacity becomes n + 128 when it is below n. Answers 0,
  // or 5 when the memory could not be had; the old data and capacity stay.
  std::int32_t Reserve(std::int32_t n);
  // Reserve, then the count n on success; answers the Reserve result.
  std::int32_t Resize(std::int32_t n);
  // Makes the count at least start + n, then sets those n entries.
  std::int32_t Fill(std::int32_t start, std::int32_t n, T value);

  std::int32_t count = 0;
  std::int32_t capacity = 0;
  T* data = nullptr;
};

class BidiResolver {
public:
  // What a style run asks of the characters it covers, [start, end) from
  // the range's start.
  struct RunSettings {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t dirOverride = 0;
    std::int32_t digitSet = 0;
    std::int32_t language = 0;  // world-ready code
  };

  BidiResolver() = default;
  BidiResolver(const BidiResolver&) = delete;
  BidiResolver& operator=(const BidiResolver&) = delete;

  // One level per character of the range into out, for a paragraph of
  // direction 1 (right to left) or another (left to right); answers the
  // character count. A failed allocation raises OutOfMemoryException.
  template <class Model>
  std::int32_t Resolve(Array<unsigned char>& out, const BasicTextModelRange<Model>& range, std::int32_t direction);

  // The steps that need no model: the five arrays sized to n (the
  // auxiliary array zero-filled), a unit with its class, a run's settings
  // applied to the classes, and the services' resolution copied out.
  void Prepare(std::int32_t n);
  void SetUnit(std::int32_t i, unsigned short unit);
  void ApplyRun(const RunSettings& run);
  std::int32_t Finish(Array<unsigned char>& out, std::int32_t direction);

  // A run's settings from its character sheet with the paragraph's default
  // style (either may be absent).
  static RunSettings SettingsOf(const StyleSheet* sheet, const ParagraphSheet* paragraph);

  BidiWorkArray<unsigned short> codes;
  BidiWorkArray<unsigned short> classes;
  BidiWorkArray<unsigned short> auxiliary;
  BidiWorkArray<unsigned char> levels;
  BidiWorkArray<unsigned short> languages;
};

template <class Model>
std::int32_t BidiResolver::Resolve(Array<unsigned char>& out, const BasicTextModelRange<Model>& range,
                                   std::int32_t direction) {
  const std::int32_t n = std::max(0, range.Length());
  Prepare(n);
  BasicTextModelIterator<Model> it = range.begin;
  for (std::int32_t i = 0; i < n; ++i) {
    SetUnit(i, it.GetCharacter());
    it.Next();
  }
  // The pieces between the range's style-run changes; a change past the
  // range, or the walk wrapping at the text's end, ends the last piece.
  const std::int32_t first = range.begin.Position();
  const std::int32_t last = first + n;
  BasicTextModelIterator<Model> at = range.begin;
  for (std::int32_t s = first; s < last;) {
    const ConstAutoResource<StyleSheet> sheet = at.GetStyleSheet();
    const ConstAutoResource<ParagraphSheet> paragraph = at.GetParagraphSheet();
    at.MoveToNextChange(0);
    std::int32_t e = at.Position();
    if (e <= s || e > last) e = last;
    RunSettings run = SettingsOf(sheet.IsSet() ? sheet.Get() : nullptr, paragraph.IsSet() ? paragraph.Get() : nullptr);
    run.start = s - first;
    run.end = e - first;
    ApplyRun(run);
    s = e;
  }
  return Finish(out, direction);
}

}  // namespace TXK
