// The font engine's encoding translators of each script, for the fonts'
// legacy-encoding text (TypewellFont::DecodeText and EncodeText): one
// process-wide entry per script, rebuilt whenever another dictionary asks
// for the same script. Not locked: the engine runs on one thread.
#pragma once

#include <cstdint>

#include "TXKVirtualFont.h"

namespace TXK {

// The byte translator with the dictionary it was made for, then the
// Unicode translator with its dictionary; all empty in a new entry.
struct TranslatorInfo {
  FontEngineHandle byteTranslator;
  FontEngineHandle byteKey;
  FontEngineHandle unicodeTranslator;
  FontEngineHandle unicodeKey;
};

constexpr std::int32_t kTranslatorScriptCount = 37;

// The translator into UTF-16 (the engine's encoding 13) for the script's
// entry and the dictionary, with a reference for the caller. A script
// outside 0 to 36 uses entry 0. Engine errors raise the broker error.
FontEngineHandle GetUnicodeTranslator(std::int32_t script, const FontEngineHandle& dict);
// The same for the font's own byte text (the engine's encoding 3).
FontEngineHandle GetByteTranslator(std::int32_t script, const FontEngineHandle& dict);

// Releases every entry's handles, leaving 37 empty entries.
void EmptyTranslatorCache();
// Empties and frees the cache (the engine's shut-down); the next use makes
// it again.
void TerminateTranslatorCache();
// The entry of a script (tests); null before the cache is made.
const TranslatorInfo* TranslatorCacheEntry(std::int32_t script);

}  // namespace TXK
