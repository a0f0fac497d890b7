// Passes after shaping whose bodies come with the tracking, tab-leader and
// line-finishing work; until then they leave the buffer as shaped.
#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"

namespace TXK {

void GlyphGenerator::ApplyTracking(GlyphRunBuffer&, Array<TabAssignment>&, const TextModelRange&) {}

void GlyphGenerator::FillTabLeaders(GlyphRunBuffer&, Array<TabAssignment>&, const TextModelRange&) {}

void GlyphGenerator::FinishLine(GlyphRunBuffer&, const ComposerLineAdjustments&, Array<TabAssignment>&,
                                const TextModelRange&, AutoPtr<ReplacementText>, AutoPtr<ReplacementText>,
                                std::uint8_t, bool) {}

void GlyphRunBuffer::CloseRunArrays() {}

}  // namespace TXK
