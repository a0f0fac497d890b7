// Test hooks of the font-engine stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Typewell::testing {

// Lines noted while fonts were enumerated (skipped files among them).
std::vector<std::string> Trace();
void ClearTrace();
// Objects alive now.
int32_t LiveObjects();
// Makes StreamFont fail as an unreadable font file would.
void FailStreamFont(bool fail);
bool StreamFontFails();
// Translators made since the process started (NewTranslator answers).
int32_t TranslatorsMade();
// The next n AddRef calls through the base interface answer null.
void RefuseAddRefs(int32_t n);
// The glyph count of each text object made since the last call, in order
// (and clears them).
std::vector<int32_t> TextsMade();
// The Unicode general category (HarfBuzz's numbering) the shaper is given
// for a character.
int32_t ShapingCategoryOf(uint32_t u);

}  // namespace Typewell::testing
