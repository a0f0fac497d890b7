// The preset of a group that fits a source sequence best, and whether a
// module allows that automatic choice.
#pragma once

#include <vector>

#include "BE/Sequence.h"
#include "transcodecore/Preset.h"
#include "writerhost/ExporterModule.h"

namespace TranscodeCore {

TRANSCODECORE_EXPORT bool AllowSmartSelection(Zq::IExporterModuleRef module);
// The index of the best preset; 0 for an empty sequence reference and for
// an empty list (which a caller must not index).
TRANSCODECORE_EXPORT uint32_t GetRecommendedPreset(const BE::ISequenceRef& sequence, std::vector<IPresetRef>& presets,
                                                   Zq::IExporterModuleRef module);

} // namespace TranscodeCore
