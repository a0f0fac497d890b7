// Cue points of a sequence and the editor that lists, adds, changes and
// removes them through the sequence's undoable actions.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "BE/Marker.h"
#include "BE/Sequence.h"
#include "QDR/InterfaceRef.h"
#include "QDR/QDRUnknown.h"
#include "transcodecore/CuePointRecord.h"
#include "transcodecore/EngineConstants.h"

namespace TranscodeCore {

// Result codes of the editor.
inline constexpr QDR::Result kCuePointResultNoSuchID = int32_t(0xA01401F4);
// The cast turns the unsigned literal into a negative 32-bit value: 0xA01401F5 is 2685665781 and
// becomes -1609301515. A test for a result below zero therefore catches each code of this list.
inline constexpr QDR::Result kCuePointResultBadFile = int32_t(0xA01401F5);
inline constexpr QDR::Result kCuePointResultUnreadable = int32_t(0xA01401F6);
inline constexpr QDR::Result kCuePointResultTimeTaken = int32_t(0xA01401F7);
inline constexpr QDR::Result kCuePointResultBeyondEnd = int32_t(0xA01401F8);
// Its low part lies outside the run 0x1F4 to 0x1F8 of the codes above, so a range check over that
// run misses it.
inline constexpr QDR::Result kCuePointResultNotWritten = int32_t(0xA0140067);

// The trailing numbers are slots in the method table, starting at 4 after what QDRUnknown
// declares. Callers reach a method by its position, so inserting or reordering one shifts the
// rest; a new method belongs after slot 12.
class ICuePointEditor : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_ICuePointEditor;
    virtual CuePointList GetCuePoints() = 0;                                                     // 4
    virtual QDR::Result AddCuePoint(CuePoint& cuePoint) = 0;                                     // 5
    virtual QDR::Result RemoveCuePoint(zereviz::utility::Guid id) = 0;                           // 6
    // The point to change is named by the separate id argument. The record is const here, whereas
    // AddCuePoint takes a modifiable one and can write to the caller's copy.
    virtual QDR::Result ChangeCuePoint(zereviz::utility::Guid id, const CuePoint& cuePoint) = 0; // 7
    virtual QDR::Result LoadCuePointsFromFile(const zereviz::UTF16String& path, CuePointList& out,
                                              bool applyToSequence) = 0;              // 8
    virtual QDR::Result SaveCuePointsToFile(const zereviz::UTF16String& path) = 0;    // 9
    virtual QDR::Result SetSequence(QDR::InterfaceRef<BE::ISequence> inSequence) = 0; // 10
    virtual QDR::Result RemoveAllCuePoints() = 0;                                     // 11
    virtual QDR::InterfaceRef<ICuePointEditor> GetSelfRef() = 0;                      // 12
};
using ICuePointEditorRef = QDR::InterfaceRef<ICuePointEditor>;

class TRANSCODECORE_EXPORT CuePointEditor : public ICuePointEditor {
public:
    CuePointEditor() = default;
    ~CuePointEditor() override;

    // Creator for the class factory (kCuePointEditorClassID).
    static void Create(QDR::InterfaceRef<QDR::QDRUnknown>& out);

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    CuePointList GetCuePoints() override;
    QDR::Result AddCuePoint(CuePoint& cuePoint) override;
    QDR::Result RemoveCuePoint(zereviz::utility::Guid id) override;
    QDR::Result ChangeCuePoint(zereviz::utility::Guid id, const CuePoint& cuePoint) override;
    QDR::Result LoadCuePointsFromFile(const zereviz::UTF16String& path, CuePointList& out,
                                      bool applyToSequence) override;
    QDR::Result SaveCuePointsToFile(const zereviz::UTF16String& path) override;
    QDR::Result SetSequence(QDR::InterfaceRef<BE::ISequence> inSequence) override;
    QDR::Result RemoveAllCuePoints() override;
    ICuePointEditorRef GetSelfRef() override;

private:
    // Starts at zero, so a new editor belongs to nobody until the first AddRef. Atomic because
    // references may be taken and dropped on different threads.
    std::atomic<uint32_t> mRefCount{0};
    QDR::InterfaceRef<BE::ISequence> mSequence;
    // Keyed by the editor-local id of a cue point, so each id leads to at most one marker.
    std::map<zereviz::utility::Guid, BE::IMarkerRef> mCueMarkers;
};

} // namespace TranscodeCore
