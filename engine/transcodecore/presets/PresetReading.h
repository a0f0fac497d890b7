// Reading preset files for a listing: a file whose reading throws the
// Backend reader's errors is skipped with a trace line naming it, so one
// bad file never hides the rest of its folder.
#pragma once

#include "transcodecore/FileBasedPresetHandler.h"

namespace TranscodeCore::detail {

IPresetRef ReadPresetForListing(const zereviz::UTF16String& path);

// The iterator the database road of GetPresets hands to FindPresets: each
// reported file is read and, when it gives a preset, appended with its path.
class ListingPresetIterator final : public PresetIterator {
public:
    explicit ListingPresetIterator(PresetList& result) : mResult(result) {}
    bool Visit(const zereviz::UTF16String&, uint32_t, uint32_t, const zereviz::UTF16String& filePath,
               const zereviz::UTF16String&) override;

private:
    PresetList& mResult;
};

} // namespace TranscodeCore::detail
