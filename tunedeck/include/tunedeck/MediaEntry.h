// One source of the settings dialog with its export ranges, range option
// and current position (in the source's own time).
#pragma once

#include <cstdint>

#include "BE/Sequence.h"
#include "QDR/InterfaceRef.h"
#include "qelmediatypes/MediaTypes.h"
#include "qelmediatypes/TickTime.h"

namespace QVT {

// Range options: which pair is exported.
enum ExportRangeOption : uint32_t {
    kExportRangeEntire = 0,    // zero to the source's duration, asked afresh
    kExportRangeStored = 1,    // the stored pair
    kExportRangeWorkArea = 2,  // the work area
    kExportRangeCustom = 3,    // the custom pair
    kExportRangeUnchanged = 4, // only as an argument: leave the option
};

struct MediaEntry {
    QDR::InterfaceRef<QDR::QDRUnknown> mItem;
    BE::ISequenceRef mSource;
    qelmediatypes::TimeDisplay mTimeDisplay = 0;
    qelmediatypes::TickTime mCustomIn, mCustomOut;
    qelmediatypes::TickTime mWorkAreaIn, mWorkAreaOut;
    qelmediatypes::TickTime mStoredIn, mStoredOut;
    uint32_t mRangeOption = kExportRangeCustom;
    qelmediatypes::TickTime mCurrentTime;
};

} // namespace QVT
