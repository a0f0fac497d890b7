// The named values the settings library's source files share. The ones the
// engine's constants header already holds are that header's objects, seen
// here under the same names; only the library's own are defined here.
#pragma once

#include <cstdint>
#include <utility>

#include "QDR/QDRUnknown.h"
#include "transcodecore/EngineConstants.h"

namespace QVTUI {
// A crop ratio as width : height on screen.
using CropProportions = std::pair<int32_t, int32_t>;
} // namespace QVTUI

namespace QVT {

// Preference node and keys (UTF-8, case-sensitive).
using TranscodeCore::kPrefGroupQVT;
using TranscodeCore::kPrefMaxRenderQuality;
using TranscodeCore::kPrefFrameBlending;
using TranscodeCore::kPrefUsePreviewFile;
using TranscodeCore::kPrefSelectedTabID;
// Classes.
using TranscodeCore::kEncoderFactoryClassID;
// Made from its text when the library is loaded.
extern const QDR::CLSID kQVTTuneDeckClassID;
inline constexpr char kQVTTuneDeckClassIDText[] = "5A876C53-0D9A-49d0-8D50-7CB5CEBD890C";
// Job-record texts.
using TranscodeCore::kClientApplicationQVT;
using TranscodeCore::kClientApplicationCutwellPro;
using TranscodeCore::kClientApplicationStagehandFX;
using TranscodeCore::kInputFileTypeLinkedItem;
// Parameter groups.
using TranscodeCore::kAfterJobHostMultiGroup;
// No constraint on the crop rectangle.
inline constexpr QVTUI::CropProportions kNoCropProportions{-1000, -1000};

} // namespace QVT

namespace QVTUI {
using QVT::kNoCropProportions;
} // namespace QVTUI
