// The HarfBuzz fonts the paragraph engine shapes with, kept per font file
// and face until the last client terminates.
#pragma once

namespace KWServices::detail {
void ReleaseShapingFonts();
}  // namespace KWServices::detail
