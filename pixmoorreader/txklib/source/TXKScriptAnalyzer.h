// Splits characters into script slices: stretches that can share one
// writing-script group, each with the group a font for them should have.
// Written over any character storage offering At, Count and RangeAt.
#pragma once

#include <bitset>
#include <cstdint>

#include "TXKArray.h"
#include "TXKCharacters.h"
#include "TXKRange.h"
#include "TXKScriptTypes.h"
#include "TXKUndoChunkArray.h"

namespace TXK {

inline constexpr std::int32_t kScriptGroupCount = 37;
using ScriptGroupSet = std::bitset<kScriptGroupCount>;

// The groups a script class belongs to; a class the table does not name
// belongs to every group, or with the restrict flag only to the font's.
ScriptGroupSet ScriptGroupsOfClass(std::int32_t scriptClass, std::int32_t fontGroup, bool restrict);

template <class Storage>
class ScriptAnalyzer {
public:
  using Position = decltype(std::declval<const Storage&>().PositionAt(0));
  struct ScriptSlice {
    RunRange<Position> range;
    std::int32_t group = 0;
    std::int32_t Start() const { return range.begin.index; }
    std::int32_t End() const { return range.end.index; }
  };
  using Slices = Array<ScriptSlice>;

  explicit ScriptAnalyzer(const Storage& characters) : characters_(characters) {}

  // Appends the slices of [start, end). The keyboard and user groups come
  // from the platform unless given.
  void Analyze(Slices& out, const ExclusiveRange<std::int32_t>& range, std::int32_t fontGroup, bool restrict) const {
    Analyze(out, range, fontGroup, restrict, GetKeyboardScriptType(), GetUserScriptType());
  }
  void Analyze(Slices& out, const ExclusiveRange<std::int32_t>& range, std::int32_t fontGroup, bool restrict,
               std::int32_t keyboardGroup, std::int32_t userGroup) const {
    const std::int32_t start = std::clamp(range.start, 0, characters_.Count());
    const std::int32_t end = std::clamp(range.end, start, characters_.Count());
    const bool inFont = fontGroup >= 0 && fontGroup < kScriptGroupCount;
    ScriptGroupSet flags;
    flags.set();
    std::int32_t sliceStart = start;
    for (std::int32_t d = start; d < end;) {
      std::int32_t units = 1;
      const ScriptGroupSet own = ScriptGroupsOfClass(ClassAt(d, end, &units), fontGroup, restrict);
      const bool agrees =
          !inFont || own.test(static_cast<std::size_t>(fontGroup)) == flags.test(static_cast<std::size_t>(fontGroup));
      if (d == sliceStart || (agrees && (own & flags).any())) {
        flags = d == sliceStart ? own : (own & flags);
      } else {
        Append(out, sliceStart, d, flags, keyboardGroup, fontGroup, userGroup);
        sliceStart = d;
        flags = own;
      }
      d += units;
    }
    if (end > sliceStart) Append(out, sliceStart, end, flags, keyboardGroup, fontGroup, userGroup);
  }

private:
  // Class 84 below U+FB10 counts as 0; a high surrogate followed by a low
  // one inside the range takes the class of the whole code point.
  std::int32_t ClassAt(std::int32_t d, std::int32_t end, std::int32_t* units) const {
    const unsigned short c = characters_.At(d);
    std::int32_t block = UnicodeBlockOf(c);
    if (block == 84 && c < 64272) block = 0;
    if (block == 79 && d + 1 < end && IsLowSurrogate(characters_.At(d + 1))) {
      block = UnicodeBlockOf(CombineSurrogates(c, characters_.At(d + 1)));
      *units = 2;
    }
    return block;
  }

  void Append(Slices& out, std::int32_t start, std::int32_t end, const ScriptGroupSet& flags, std::int32_t k,
              std::int32_t g, std::int32_t u) const {
    ScriptSlice slice;
    slice.range = characters_.RangeAt(start, end - start);
    slice.group = -1;
    for (const std::int32_t candidate : {k, g, u})
      if (slice.group < 0 && candidate >= 0 && candidate < kScriptGroupCount &&
          flags.test(static_cast<std::size_t>(candidate)))
        slice.group = candidate;
    for (std::int32_t i = 0; slice.group < 0 && i < kScriptGroupCount; ++i)
      if (flags.test(static_cast<std::size_t>(i))) slice.group = i;
    if (slice.group < 0) slice.group = 0;
    out.Append(slice);
  }

  const Storage& characters_;
};

}  // namespace TXK
