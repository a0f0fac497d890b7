/*
 * Sets the cue point choice of new item info from a preference.
 */
#include "batch/BatchItemInfo.h"

namespace QVTBatch {

BatchItemInfo::BatchItemInfo()
    : mIncludeSourceCuePoints(ReadBoolPreference(kPrefIncludeSourceCuePoints, kDefaultIncludeSourceCuePoints))
{
}

} // namespace QVTBatch
