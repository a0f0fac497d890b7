// Which part of the source an item encodes and with which render options.
#pragma once

#include "batch/BatchConstants.h"
#include "qelmediatypes/TickTime.h"

namespace QVTBatch {

// Work-area types: the range the batch encoder encodes.
inline constexpr int32_t kWorkAreaWholeSource = 0;
inline constexpr int32_t kWorkAreaInOut = 1;
inline constexpr int32_t kWorkAreaWorkArea = 2;
inline constexpr int32_t kWorkAreaCustom = 3;

struct QVTBATCH_EXPORT BatchItemInfo {
    // Reads "IncludeSourceCuePoints" (false when it is not stored).
    BatchItemInfo();

    int32_t mWorkAreaType = kWorkAreaWholeSource;
    qelmediatypes::TickTime mWorkAreaStart;
    qelmediatypes::TickTime mWorkAreaEnd;
    qelmediatypes::TickTime mCustomStart;
    qelmediatypes::TickTime mCustomEnd;
    qelmediatypes::TickTime mInPoint;
    qelmediatypes::TickTime mOutPoint;
    qelmediatypes::TickTime mCurrentTimePosition;
    qelmediatypes::TickTime mStartTimeCode;
    bool mUsePreviewFiles = true;
    bool mUseMaximumRenderQuality = false;
    bool mIncludeSourceCuePoints = false;
    bool mAllowCuePointsTransfer = true;
    bool mFrameBlending = false;
};

} // namespace QVTBatch
