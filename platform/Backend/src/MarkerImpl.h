// The model's marker, marker list and DVD-marker list classes, shared with
// the sequences and clips that own them.
#pragma once

#include <vector>

#include "BE/Action.h"
#include "BE/Marker.h"
#include "PropertyStore.h"

namespace BE::detail {

// Changes to markers and marker lists are handed out as actions: a Create call alters nothing
// itself, and the action it returns carries what its undo needs. Both lists stay in time order
// because a move takes the entry out, changes its time and inserts it again. A marker's time must
// therefore not be written directly while the marker sits in a list. List code reaches the
// concrete marker through AsMarker, since the start time is written on the class and not through
// an action of the marker. CloneList gives a list of separate markers, so edits to one list do not
// reach the other.
struct StoredValue;

// A marker runs actions on itself at once: before it joins a sequence it has
// no history to join, so nothing it runs can be undone through it.
class ImmediateExecutorFace : public IActionExecutor {
public:
    // The property map is dropped, as are the flags of ExecuteAction: all three calls end in Run.
    QDR::Result ExecuteActionWithProperties(IActionRef action, QDR::InterfaceRef<IPropertyMap>) override
    {
        return Run(action);
    }
    QDR::Result ExecuteActionWithoutUndo(IActionRef action) override { return Run(action); }
    QDR::Result ExecuteAction(IActionRef action, bool, bool) override { return Run(action); }
    IUndoHistoryRef GetUndoHistory() override { return {}; }
    QDR::Result Reserved8() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved9() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved10() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved11() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved12() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved13() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved14() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved15() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved16() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved17() override { return QDR::kResultNotSupported; }
    IDataLockRef GetDataLock() override { return {}; }

private:
    // An empty action reports kResultActionFailed instead of being called; otherwise the result of
    // Do is passed back unchanged.
    static QDR::Result Run(const IActionRef& action) { return action ? action->Do() : kResultActionFailed; }
};

// One object serves as marker, property map, cue marker and executor of its own actions. It offers
// no action for its start time, because a new start can change its place in a list; MarkerList
// makes that action.
class Marker : public QDR::ObjectImpl<Marker, IMarker, PropertyMapFace, IMarkerPropertyActions, IGlimmerCueMarker,
                                      ImmediateExecutorFace, QDR::IWeakReferenceCapable> {
public:
    Marker(zereviz::UTF16String name, TickTime start, TickTime duration, zereviz::UTF16String comment);

    zereviz::UTF16String GetName() override { return mName; }
    IActionRef CreateSetNameAction(const zereviz::UTF16String& name) override;
    zereviz::UTF16String GetComment() override { return mComment; }
    IActionRef CreateSetCommentAction(const zereviz::UTF16String& comment) override;
    TickTime GetStartTime() override { return mStart; }
    TickTime GetDuration() override { return mDuration; }
    IActionRef CreateSetDurationAction(TickTime duration) override;
    IMarkerRef Clone() override;

    IActionRef CreateSetValueAction(const Key& key, const SerializeableValueBase& value) override;
    IActionRef CreateRemoveValueAction(const Key& key) override;

    bool HasCueData() override { return bool(mCueData); }
    IGlimmerCueMarkerDataRef GetCueData() override;
    IActionRef CreateSetCueDataAction(IGlimmerCueMarkerDataRef data) override;
    IActionRef CreateClearCueDataAction() override;

    IMarkerRef Self();
    // Take reads the value and leaves it in place, despite its name. Restore puts a taken state
    // back, which can mean removing the key.
    StoredValue Take(const Key& key);
    void Restore(const Key& key, const StoredValue& value);

    // Public so that actions, MarkerList and the factory can write them directly. Such a write
    // records no undo and reorders no list.
    zereviz::UTF16String mName, mComment;
    TickTime mStart, mDuration;
    double mScale = 1.0;
    TickTime mSpan;
    IGlimmerCueMarkerDataRef mCueData;
};

// The concrete marker, or null for another implementation.
Marker* AsMarker(const IMarkerRef& marker);

// Markers are kept in ascending start time, and a new one goes behind those with an equal start.
class MarkerList : public QDR::ObjectImpl<MarkerList, IMarkers> {
public:
    // The caller's vector is replaced, not appended to. It holds references to the same markers,
    // so changing the vector leaves the list alone but changing a marker does not.
    void GetMarkers(std::vector<IMarkerRef>& out) override { out = mMarkers; }
    void GetMarkersAtTime(TickTime time, std::vector<IMarkerRef>& out) override;
    IActionRef CreateAddMarkerAction(IMarkerRef marker) override;
    IActionRef CreateRemoveMarkerAction(IMarkerRef marker) override;
    IActionRef CreateMoveMarkerAction(IMarkerRef marker, TickTime start) override;
    IActionRef CreateRemoveAllMarkersAction() override;
    uint32_t GetMarkerCount() override { return uint32_t(mMarkers.size()); }

    // A list of copies of every marker.
    IMarkersRef CloneList();

private:
    void Insert(const IMarkerRef& marker);
    bool Erase(const IMarkerRef& marker);
    std::vector<IMarkerRef> mMarkers;
};

// Works as MarkerList does, but is ordered by a single time and has no lookup by time.
class DVDMarkerList : public QDR::ObjectImpl<DVDMarkerList, IDVDMarkers> {
public:
    void GetDVDMarkers(std::vector<IDVDMarkerRef>& out) override { out = mMarkers; }
    IActionRef CreateAddDVDMarkerAction(IDVDMarkerRef marker) override;
    IActionRef CreateRemoveDVDMarkerAction(IDVDMarkerRef marker) override;
    IActionRef CreateMoveDVDMarkerAction(IDVDMarkerRef marker, TickTime time) override;
    uint32_t GetDVDMarkerCount() override { return uint32_t(mMarkers.size()); }
    IDVDMarkersRef CloneList();

private:
    void Insert(const IDVDMarkerRef& marker);
    bool Erase(const IDVDMarkerRef& marker);
    std::vector<IDVDMarkerRef> mMarkers;
};

} // namespace BE::detail
