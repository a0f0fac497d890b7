// The targets (audiences) of one export-settings dialog: the top-level
// multi-group entries of the encoder's export parameters. Counts, lists,
// selects, duplicates, renames and removes them within the exporter's
// limits, and tells the views on the transcoder's station.
#pragma once

#include <cstdint>

#include "Kvx/ExporterParam.h"
#include "QDR/Station.h"
#include "transcodecore/Encoder.h"
#include "tunedeck/TuneDeck.h"

namespace QVT {

using TargetRef = QDR::InterfaceRef<Kvx::IExporterParam>;

class TUNEDECK_EXPORT Targets {
public:
    // Asks the encoder for its predefined targets when it is set.
    Targets(TranscodeCore::IEncoderRef encoder, QDR::StationID station);
    ~Targets();
    Targets(const Targets&) = delete;
    Targets& operator=(const Targets&) = delete;

    // Rebinds to the encoder of a new format: limits, multiplexer flag and
    // predefined targets from its module. The selection stays; no message.
    void BindEncoder(TranscodeCore::IEncoderRef encoder);

    int32_t GetTargetCount();
    // Empty for a negative index or one not below the count.
    TargetRef GetTarget(int32_t index);
    void GetTargetInfo(int32_t index, zereviz::UTF16String& name, uint32_t& targetID, uint32_t& bitRate);
    // The name, or the identifier when the name is empty.
    void DescribeTarget(const TargetRef& target, zereviz::UTF16String& name, uint32_t& targetID, uint32_t& bitRate);
    int32_t GetPredefinedTargetCount();
    TargetRef GetPredefinedTarget(int32_t index);
    void GetPredefinedTargetInfo(int32_t index, zereviz::UTF16String& name, uint32_t& targetID, uint32_t& bitRate);

    // Stores the index (unchecked) and broadcasts TargetSelectionChanged.
    void SelectTarget(int32_t index);
    // Exact, case-sensitive; true when there are no targets.
    bool IsTargetNameFree(const zereviz::UTF16String& name);
    // "Copy of <name>", repeated until no top-level entry of the container
    // bears it.
    zereviz::UTF16String MakeCopyName(const zereviz::UTF16String& baseName,
                                      const QDR::InterfaceRef<Kvx::IExporterParamContainer>& container);
    TargetRef DuplicateTarget(const TargetRef& source);
    int32_t RenameTarget(const TargetRef& target, const zereviz::UTF16String& name);
    void RemoveTarget(const TargetRef& target);
    // The word for one target in texts and messages.
    zereviz::UTF16String GetTargetName() const { return mTargetNoun; }

    uint32_t GetSelectedIndex() const { return mSelectedIndex; }
    bool HasMultiplexer() const { return mHasMultiplexer; }
    bool ShowsBitRates() const { return mShowsBitRates; }
    int32_t GetMinimumCount() const { return mMinimumCount; }
    int32_t GetMaximumCount() const { return mMaximumCount; }
    zereviz::UTF16String GetPaneTitle() const { return mPaneTitle; }

private:
    QDR::InterfaceRef<Kvx::IExporterParamContainer> ExportParams();
    static TargetRef EntryAt(const QDR::InterfaceRef<Kvx::IExporterParamContainer>& container, int32_t index);

    TranscodeCore::IEncoderRef mEncoder;
    QDR::InterfaceRef<Kvx::IExporterParamContainer> mPredefinedTargets;
    QDR::StationID mStation;
    bool mHasMultiplexer = false;
    bool mShowsBitRates = false;
    uint32_t mSelectedIndex = 0;
    int32_t mMinimumCount = 1;
    int32_t mMaximumCount = 10;
    zereviz::UTF16String mPaneTitle;
    zereviz::UTF16String mTargetNoun;
};

} // namespace QVT
