// The engine's languages (indices 0 to 48) as OpenType script and language
// tags and as world-ready language codes.
#pragma once

#include <cstdint>

namespace TXK {

// The language index the engine keeps for "no particular language".
constexpr std::int32_t kDefaultLanguageIndex = 1000;

// Four-character tags without a terminator; an index outside 0 to 48 (1000
// among them) gives the script tag "dflt" and the language tag "DFLT".
const char* ScriptTagFromLanguageIndex(std::int32_t index);
const char* LanguageTagFromLanguageIndex(std::int32_t index);

// The world-ready code of a language index; 269 (English) outside 0 to 48.
std::int32_t KWLanguageFromLanguageIndex(std::int32_t index);
// The language index of a world-ready code, by its low byte; 0 (English)
// for a low byte of 43 and above.
std::int32_t LanguageIndexFromKWLanguage(std::int32_t code);

}  // namespace TXK
