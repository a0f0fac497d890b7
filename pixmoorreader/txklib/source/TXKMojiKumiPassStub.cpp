// Stands in for the moji-kumi pass until the moji-kumi spacing work brings
// its body; remove this file when it does.
#include "TXKGlyphGenerator.h"

namespace TXK {

void GlyphGenerator::ApplyMojiKumi(GlyphRunBuffer&, const TextModelRange&, bool, bool) {}

}  // namespace TXK
