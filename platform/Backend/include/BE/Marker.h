// Markers of sequences and clips, with their property maps, cue-point data,
// the marker lists of their owners and the DVD markers of a sequence.
#pragma once

#include <utility>
#include <vector>

#include "BE/Action.h"
#include "qelmediatypes/TickTime.h"

namespace BE {

using qelmediatypes::TickTime;

class IGlimmerCueMarkerData;

// One marker. It also answers IPropertyMap (its typed values),
// IMarkerPropertyActions, IGlimmerCueMarker and IWeakReferenceCapable.
class IMarker : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IMarker;
    virtual zereviz::UTF16String GetName() = 0;                                         // 4
    virtual IActionRef CreateSetNameAction(const zereviz::UTF16String& name) = 0;       // 5
    virtual zereviz::UTF16String GetComment() = 0;                                      // 6
    virtual IActionRef CreateSetCommentAction(const zereviz::UTF16String& comment) = 0; // 7
    virtual TickTime GetStartTime() = 0;                                                // 8
    virtual TickTime GetDuration() = 0;                                                 // 9
    virtual IActionRef CreateSetDurationAction(TickTime duration) = 0;                  // 10
    // A copy with the same name, comment, times, values and cue data.
    virtual QDR::InterfaceRef<IMarker> Clone() = 0; // 11
};
using IMarkerRef = QDR::InterfaceRef<IMarker>;

// Actions on the marker's property map.
class IMarkerPropertyActions : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IMarkerPropertyActions;
    virtual IActionRef CreateSetValueAction(const Key& key, const SerializeableValueBase& value) = 0; // 4
    virtual IActionRef CreateRemoveValueAction(const Key& key) = 0;                                   // 5
};

// Cue-point data of a marker: the navigation flag and (name, value) pairs.
class IGlimmerCueMarkerData : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IGlimmerCueMarkerData;
    using Parameters = std::vector<std::pair<zereviz::UTF16String, zereviz::UTF16String>>;
    virtual bool IsNavigation() = 0;                          // 4
    virtual void SetNavigation(bool navigation) = 0;          // 5
    virtual Parameters GetParameters() = 0;                   // 6
    virtual void SetParameters(const Parameters& params) = 0; // 7
};
using IGlimmerCueMarkerDataRef = QDR::InterfaceRef<IGlimmerCueMarkerData>;

// The cue face of a marker. GetCueData hands out a copy: changing it changes
// the marker only through CreateSetCueDataAction.
class IGlimmerCueMarker : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IGlimmerCueMarker;
    virtual bool HasCueData() = 0;                                                // 4
    virtual IGlimmerCueMarkerDataRef GetCueData() = 0;                            // 5
    virtual IActionRef CreateSetCueDataAction(IGlimmerCueMarkerDataRef data) = 0; // 6
    virtual IActionRef CreateClearCueDataAction() = 0;                            // 7
};

// The markers of one owner, in time order (equal times in the order added).
class IMarkers : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IMarkers;
    virtual void GetMarkers(std::vector<IMarkerRef>& out) = 0; // 4
    // The markers that start at or before `time` and end at or after it.
    virtual void GetMarkersAtTime(TickTime time, std::vector<IMarkerRef>& out) = 0;   // 5
    virtual IActionRef CreateAddMarkerAction(IMarkerRef marker) = 0;                  // 6
    virtual IActionRef CreateRemoveMarkerAction(IMarkerRef marker) = 0;               // 7
    virtual IActionRef CreateMoveMarkerAction(IMarkerRef marker, TickTime start) = 0; // 8
    virtual IActionRef CreateRemoveAllMarkersAction() = 0;                            // 9
    virtual uint32_t GetMarkerCount() = 0;                                            // 10
};
using IMarkersRef = QDR::InterfaceRef<IMarkers>;

class IMarkerOwner : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IMarkerOwner;
    virtual IMarkersRef GetMarkers() = 0; // 4
};
using IMarkerOwnerRef = QDR::InterfaceRef<IMarkerOwner>;

namespace DVDMarkerTypes {
inline constexpr int32_t kDVDMarkerType_MainMenu = 0;
inline constexpr int32_t kDVDMarkerType_Scene = 1;
inline constexpr int32_t kDVDMarkerType_StopPoint = 2;
} // namespace DVDMarkerTypes

class IDVDMarker : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IDVDMarker;
    virtual zereviz::UTF16String GetName() = 0;                                   // 4
    virtual IActionRef CreateSetNameAction(const zereviz::UTF16String& name) = 0; // 5
    virtual TickTime GetTime() = 0;                                               // 6
    virtual int32_t GetDVDMarkerType() = 0;                                       // 7
    virtual IActionRef CreateSetDVDMarkerTypeAction(int32_t type) = 0;            // 8
};
using IDVDMarkerRef = QDR::InterfaceRef<IDVDMarker>;

class IDVDMarkers : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IDVDMarkers;
    virtual void GetDVDMarkers(std::vector<IDVDMarkerRef>& out) = 0;                       // 4
    virtual IActionRef CreateAddDVDMarkerAction(IDVDMarkerRef marker) = 0;                 // 5
    virtual IActionRef CreateRemoveDVDMarkerAction(IDVDMarkerRef marker) = 0;              // 6
    virtual IActionRef CreateMoveDVDMarkerAction(IDVDMarkerRef marker, TickTime time) = 0; // 7
    virtual uint32_t GetDVDMarkerCount() = 0;                                              // 8
};
using IDVDMarkersRef = QDR::InterfaceRef<IDVDMarkers>;

// The DVD-marker face of a sequence.
class ISequenceDVDMarkers : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_ISequenceDVDMarkers;
    virtual IDVDMarkersRef GetDVDMarkers() = 0; // 4
};

namespace MarkerFactory {
// A marker without cue data. `scale` and `span` are kept with the marker
// for callers that pass them; the model does not interpret them.
IMarkerRef CreateMarker(const zereviz::UTF16String& name, TickTime start, TickTime duration, double scale,
                        TickTime span, const zereviz::UTF16String& comment);
// A marker of zero duration that carries empty cue data (event, no
// parameters).
IMarkerRef CreateGlimmerCueMarker(TickTime time, const zereviz::UTF16String& name);
IGlimmerCueMarkerDataRef CreateGlimmerCueMarkerData(bool navigation, const IGlimmerCueMarkerData::Parameters& params);
IDVDMarkerRef CreateDVDMarker(const zereviz::UTF16String& name, TickTime time, int32_t type);
// An empty marker list for an owner (sequences and clips make their own).
IMarkersRef CreateMarkers();
} // namespace MarkerFactory

} // namespace BE
