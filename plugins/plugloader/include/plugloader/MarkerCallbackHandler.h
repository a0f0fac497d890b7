// Answers a plug-in's questions about the markers of the sequence it works
// on: a walk over opaque marker handles (the owner's markers, then the
// sequence's DVD markers) and the data of each marker. Text answers are
// narrow strings shared by every handler of the process; they stay valid
// until the next data request anywhere.
#pragma once

#include <cstdint>
#include <vector>

#include "BE/Marker.h"
#include "QDR/ObjectImpl.h"
#include "plugloader/Catalogue.h"
#include "qelmediatypes/FrameRate.h"

namespace Zq {

class IMarkerCallbackHandler : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_MarkerCallbackHandler;
};

// Data codes of GetMarkerDataCallback.
enum MarkerDataCode : int {
    kMarkerData_Comment = 3,   // text
    kMarkerData_Chapter = 4,   // text
    kMarkerData_URL = 5,       // text
    kMarkerData_Target = 6,    // text
    kMarkerData_Type = 7,      // 32-bit: 1 chapter or DVD marker, else 0
    kMarkerData_DVDType = 8,   // 32-bit: 0 main menu, 1 scene, 2 stop point
    kMarkerData_Name = 16,     // text
    kMarkerData_Time = 17,     // 64-bit ticks
    kMarkerData_Duration = 18, // 64-bit ticks
};

class MarkerCallbackHandler final : public QDR::ObjectImpl<MarkerCallbackHandler, IMarkerCallbackHandler> {
public:
    // One element of the walk; a plug-in's marker handle points at one.
    struct MarkerEntry {
        QDR::WeakReference marker;
        int32_t index = 0;
    };

    // The handle that stands for "no marker".
    static void* NoMarker() { return reinterpret_cast<void*>(intptr_t(-1)); }

    MarkerCallbackHandler() = default;
    ~MarkerCallbackHandler() override = default;

    // Keeps the owner weakly (an empty owner changes nothing). Throws
    // QDR::NullInterfaceException for an owner that is not weak-reference
    // capable. A sequence owner also gives its video rate to
    // FrameIsOnMarker.
    void Init(const QDR::InterfaceRef<BE::IMarkerOwner>& owner);
    // The owner while it lives, else empty.
    QDR::InterfaceRef<BE::IMarkerOwner> GetMarkerOwner() const;

    // Builds the list on the first call that finds markers; later calls
    // walk the same list.
    void* GetFirstMarker();
    void* GetNextMarker(void* marker);
    // Writes the answer for `code` at `output`: a text pointer, a 32-bit or
    // a 64-bit integer, as the code says.
    void GetMarkerDataCallback(void* marker, int code, void* output);
    bool FrameIsOnMarker(int frame);

private:
    // The entry behind a handle of this handler's list, or null.
    const MarkerEntry* Entry(void* handle) const;
    void AppendEntry(QDR::QDRUnknown* object);

    QDR::WeakReference mOwner;
    qelmediatypes::FrameRate mFrameRate;
    std::vector<MarkerEntry> mMarkers;
    uint32_t mSequenceMarkerCount = 0;
};

using MarkerCallbackHandlerRef = QDR::InterfaceRef<MarkerCallbackHandler>;

} // namespace Zq
