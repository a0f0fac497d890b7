// Markers, their cue data, marker lists and DVD markers.
#include <algorithm>

#include "BE/Marker.h"
#include "MarkerImpl.h"
#include "Model.h"

namespace BE {
namespace detail {

// A stored value of any type, for undo of property actions.
struct StoredValue {
    // False records that the key held no value, so that undo removes the key instead of writing an
    // empty text.
    bool present = false;
    // Kept beside the text so that the value goes back under the type it had.
    Kvx::ValueTypeCode type = 0;
    zereviz::UTF16String text;
};

namespace {

// This object can be changed in place through its setters, with no action and no undo. Marker
// therefore copies it on the way in and on the way out.
class CueData : public QDR::ObjectImpl<CueData, IGlimmerCueMarkerData> {
public:
    CueData(bool navigation, Parameters params) : mNavigation(navigation), mParams(std::move(params)) {}
    bool IsNavigation() override { return mNavigation; }
    void SetNavigation(bool navigation) override { mNavigation = navigation; }
    Parameters GetParameters() override { return mParams; }
    void SetParameters(const Parameters& params) override { mParams = params; }

private:
    bool mNavigation;
    Parameters mParams;
};

// Copies through the interface, so any implementation of the cue data will do. Empty stays empty,
// which keeps "no cue data" distinct from cue data with default contents.
IGlimmerCueMarkerDataRef CopyCueData(const IGlimmerCueMarkerDataRef& data)
{
    if (!data)
        return {};
    return IGlimmerCueMarkerDataRef(new CueData(data->IsNavigation(), data->GetParameters()));
}

// Lets a value known only by type code and text be passed to SetValue, without the C++ type it was
// first written with.
class TextValue : public SerializeableValueBase {
public:
    TextValue(Kvx::ValueTypeCode type, zereviz::UTF16String text) : mType(type), mText(std::move(text)) {}
    Kvx::ValueTypeCode GetTypeCode() const override { return mType; }
    const char* GetTypeString() const override { return "stored"; }
    zereviz::UTF16String ToString() const override { return mText; }
    // Any text is accepted, and the type code stays as constructed; nothing checks that the two
    // fit.
    Conversion::Result FromString(std::u16string_view text) override
    {
        mText = text;
        return Conversion::Result::kSuccess;
    }

private:
    Kvx::ValueTypeCode mType;
    zereviz::UTF16String mText;
};

} // namespace

Marker::Marker(zereviz::UTF16String name, TickTime start, TickTime duration, zereviz::UTF16String comment)
    : mName(std::move(name)), mComment(std::move(comment)), mStart(start), mDuration(duration)
{
}

// Actions capture this reference and not a bare pointer, so the marker stays alive while an action
// that may still be undone refers to it. The cast picks one of the several bases.
IMarkerRef Marker::Self() { return IMarkerRef(static_cast<IMarker*>(this)); }

// The action gets a reader for the current name, a writer and the new name. The writer sets the
// member directly, since going through the interface would only create another action.
IActionRef Marker::CreateSetNameAction(const zereviz::UTF16String& name)
{
    IMarkerRef self = Self();
    return MakeSetAction<zereviz::UTF16String>(
        [self] { return self->GetName(); }, [self](const zereviz::UTF16String& v) { AsMarker(self)->mName = v; }, name);
}

IActionRef Marker::CreateSetCommentAction(const zereviz::UTF16String& comment)
{
    IMarkerRef self = Self();
    return MakeSetAction<zereviz::UTF16String>([self] { return self->GetComment(); },
                                               [self](const zereviz::UTF16String& v) { AsMarker(self)->mComment = v; },
                                               comment);
}

IActionRef Marker::CreateSetDurationAction(TickTime duration)
{
    IMarkerRef self = Self();
    return MakeSetAction<TickTime>([self] { return self->GetDuration(); },
                                   [self](TickTime v) { AsMarker(self)->mDuration = v; }, duration);
}

// The copy belongs to no list until it is added to one. Scale and span are not constructor
// arguments, so they are carried over separately, and a new field needs a line here too.
IMarkerRef Marker::Clone()
{
    auto copy = new Marker(mName, mStart, mDuration, mComment);
    copy->mProperties.CopyFrom(mProperties);
    // Copied and not shared, so that later changes to one marker's cue data leave the other's
    // alone.
    copy->mCueData = CopyCueData(mCueData);
    copy->mScale = mScale;
    copy->mSpan = mSpan;
    return IMarkerRef(static_cast<IMarker*>(copy));
}

// The value is reduced to type code and text right away, because the action can run long after the
// caller's object is gone.
IActionRef Marker::CreateSetValueAction(const Key& key, const SerializeableValueBase& value)
{
    IMarkerRef self = Self();
    // Shared by both functions: the first fills it when it runs and the second reads it on undo.
    auto old = std::make_shared<StoredValue>();
    const Kvx::ValueTypeCode type = value.GetTypeCode();
    const zereviz::UTF16String text = value.ToString();
    return CreateFunctionAction(
        [self, key, old, type, text] {
            // The old value must be taken before SetValue overwrites it. It is taken on each run,
            // so a redo records the state it finds then, not the one at creation.
            Marker* m = AsMarker(self);
            *old = m->Take(key);
            m->mProperties.SetValue(key, TextValue(type, text));
            return QDR::kSuccess;
        },
        [self, key, old] {
            AsMarker(self)->Restore(key, *old);
            return QDR::kSuccess;
        });
}

// Removing a key that holds no value still succeeds: Take then reports nothing present, and undo
// removes the key again.
IActionRef Marker::CreateRemoveValueAction(const Key& key)
{
    IMarkerRef self = Self();
    auto old = std::make_shared<StoredValue>();
    return CreateFunctionAction(
        [self, key, old] {
            *old = AsMarker(self)->Take(key);
            AsMarker(self)->mProperties.Remove(key);
            return QDR::kSuccess;
        },
        [self, key, old] {
            AsMarker(self)->Restore(key, *old);
            return QDR::kSuccess;
        });
}

// The value under the key as stored (present or not).
StoredValue Marker::Take(const Key& key)
{
    // The properties are written out to a temporary tree and searched there, which yields type
    // code and text for a value of any type. The cost grows with the number of properties, not
    // just with the one asked for.
    StoredValue v;
    doc::Node root;
    mProperties.Store(root);
    for (const doc::Entry& e : root.entries)
        if (e.key == key.ToUTF16String() && e.kind == doc::Kind::Value) {
            // Only entries of kind Value count, so an object or data entry under the same key is
            // reported as not present.
            v.present = true;
            v.type = e.type;
            v.text = e.text;
        }
    return v;
}

// Both directions matter: a value that was there is written back, and a key that was empty is
// emptied again, so undoing the first set of a key leaves no trace.
void Marker::Restore(const Key& key, const StoredValue& v)
{
    if (v.present)
        mProperties.SetValue(key, TextValue(v.type, v.text));
    else
        mProperties.Remove(key);
}

// Hands out a copy, so calling SetNavigation or SetParameters on the result does not change the
// marker. To change it, pass the edited copy to CreateSetCueDataAction.
IGlimmerCueMarkerDataRef Marker::GetCueData() { return CopyCueData(mCueData); }

// The data is copied when the action is made, so later edits by the caller do not leak into it.
// Empty data is accepted and has the same effect as clearing.
IActionRef Marker::CreateSetCueDataAction(IGlimmerCueMarkerDataRef data)
{
    IMarkerRef self = Self();
    // Reads the member and not GetCueData, so undo puts back the very object that was there.
    return MakeSetAction<IGlimmerCueMarkerDataRef>(
        [self] { return AsMarker(self)->mCueData; },
        [self](const IGlimmerCueMarkerDataRef& v) { AsMarker(self)->mCueData = v; }, CopyCueData(data));
}

IActionRef Marker::CreateClearCueDataAction()
{
    IMarkerRef self = Self();
    return MakeSetAction<IGlimmerCueMarkerDataRef>(
        [self] { return AsMarker(self)->mCueData; },
        [self](const IGlimmerCueMarkerDataRef& v) { AsMarker(self)->mCueData = v; }, IGlimmerCueMarkerDataRef());
}

// Gives null for a marker of another class, so callers that take markers from outside test the
// result before using it.
Marker* AsMarker(const IMarkerRef& marker) { return dynamic_cast<Marker*>(marker.Get()); }

// ---- marker lists

void MarkerList::Insert(const IMarkerRef& marker)
{
    // upper_bound finds the first marker that starts later, which keeps the order and puts equals
    // in order of arrival. With starts 10, 20, 20, 30, a new marker at 20 goes in front of the 30.
    const TickTime t = marker->GetStartTime();
    auto it = std::upper_bound(mMarkers.begin(), mMarkers.end(), t,
                               [](TickTime v, const IMarkerRef& m) { return v < m->GetStartTime(); });
    mMarkers.insert(it, marker);
}

// Looks for the same marker object, not an equal one, and does not rely on the time order. False
// means it was not in the list and nothing changed.
bool MarkerList::Erase(const IMarkerRef& marker)
{
    auto it = std::find(mMarkers.begin(), mMarkers.end(), marker);
    if (it == mMarkers.end())
        return false;
    mMarkers.erase(it);
    return true;
}

// Both ends count: a marker at 10 with duration 5 is found at 10 and at 15, but not at 16. One
// with zero duration is found only at its exact start.
void MarkerList::GetMarkersAtTime(TickTime time, std::vector<IMarkerRef>& out)
{
    out.clear();
    for (const IMarkerRef& m : mMarkers)
        if (!(time < m->GetStartTime()) && !(m->GetStartTime() + m->GetDuration() < time))
            out.push_back(m);
}

// Gives an empty action for a marker of another class, whose start time the move action could not
// write.
IActionRef MarkerList::CreateAddMarkerAction(IMarkerRef marker)
{
    if (!AsMarker(marker))
        return {};
    QDR::InterfaceRef<MarkerList> self(this);
    return CreateFunctionAction(
        [self, marker] {
            // Checked when the action runs and not when it is made, since the list can change in
            // between. A second entry of one marker would survive a single Erase.
            if (std::find(self->mMarkers.begin(), self->mMarkers.end(), marker) != self->mMarkers.end())
                return kResultActionFailed; // already in the list
            self->Insert(marker);
            return QDR::kSuccess;
        },
        [self, marker] { return self->Erase(marker) ? QDR::kSuccess : kResultActionFailed; });
}

// Any marker but an empty one is accepted, because removal needs only its identity. If it is not
// in the list, the action fails when run.
IActionRef MarkerList::CreateRemoveMarkerAction(IMarkerRef marker)
{
    if (!marker)
        return {};
    QDR::InterfaceRef<MarkerList> self(this);
    return CreateFunctionAction([self, marker] { return self->Erase(marker) ? QDR::kSuccess : kResultActionFailed; },
                                [self, marker] {
                                    // The place is worked out again from the start time, so undo
                                    // still fits after other markers have come or gone.
                                    self->Insert(marker);
                                    return QDR::kSuccess;
                                });
}

IActionRef MarkerList::CreateMoveMarkerAction(IMarkerRef marker, TickTime start)
{
    if (!AsMarker(marker))
        return {};
    QDR::InterfaceRef<MarkerList> self(this);
    auto old = std::make_shared<TickTime>();
    // Used for both directions. The marker leaves the list before its start changes, since
    // Insert's search needs the rest in order. With starts 10, 20, 30, moving the first to 25
    // leaves 20, 30 and then gives 20, 25, 30.
    auto move = [self, marker](TickTime t) {
        // A marker that is not in this list keeps its start time and the action fails.
        if (!self->Erase(marker))
            return kResultActionFailed;
        AsMarker(marker)->mStart = t;
        self->Insert(marker);
        return QDR::kSuccess;
    };
    // The old start is read when the action runs, so undo returns to the start the marker had just
    // before the move.
    return CreateFunctionAction(
        [=] {
            *old = marker->GetStartTime();
            return move(start);
        },
        [=] { return move(*old); });
}

IActionRef MarkerList::CreateRemoveAllMarkersAction()
{
    QDR::InterfaceRef<MarkerList> self(this);
    auto old = std::make_shared<std::vector<IMarkerRef>>();
    return CreateFunctionAction(
        [self, old] {
            *old = std::move(self->mMarkers);
            // A vector that was moved from is valid but its content is not specified, so it is
            // emptied explicitly.
            self->mMarkers.clear();
            return QDR::kSuccess;
        },
        [self, old] {
            // Puts the saved list back whole and in its old order, replacing whatever the list
            // holds by then.
            self->mMarkers = *old;
            return QDR::kSuccess;
        });
}

IMarkersRef MarkerList::CloneList()
{
    auto copy = QDR::MakeObject<MarkerList>();
    // Appending is enough here: the source is in order and Clone keeps the start time.
    for (const IMarkerRef& m : mMarkers)
        copy->mMarkers.push_back(m->Clone());
    return IMarkersRef(copy.Get());
}

// ---- DVD markers

namespace {
// It has no action for its time; that goes through DVDMarkerList, which must reorder the marker.
// The members are open so that the list can do so.
class DVDMarker : public QDR::ObjectImpl<DVDMarker, IDVDMarker, QDR::IWeakReferenceCapable> {
public:
    DVDMarker(zereviz::UTF16String name, TickTime time, int32_t type) : mName(std::move(name)), mTime(time), mType(type)
    {
    }
    zereviz::UTF16String GetName() override { return mName; }
    IActionRef CreateSetNameAction(const zereviz::UTF16String& name) override
    {
        QDR::InterfaceRef<DVDMarker> self(this);
        return MakeSetAction<zereviz::UTF16String>([self] { return self->mName; },
                                                   [self](const zereviz::UTF16String& v) { self->mName = v; }, name);
    }
    TickTime GetTime() override { return mTime; }
    int32_t GetDVDMarkerType() override { return mType; }
    IActionRef CreateSetDVDMarkerTypeAction(int32_t type) override
    {
        QDR::InterfaceRef<DVDMarker> self(this);
        return MakeSetAction<int32_t>([self] { return self->mType; }, [self](int32_t v) { self->mType = v; }, type);
    }

    zereviz::UTF16String mName;
    TickTime mTime;
    int32_t mType;
};
} // namespace

// Same rule as in MarkerList: a marker goes behind those with the same time.
void DVDMarkerList::Insert(const IDVDMarkerRef& marker)
{
    const TickTime t = marker->GetTime();
    auto it = std::upper_bound(mMarkers.begin(), mMarkers.end(), t,
                               [](TickTime v, const IDVDMarkerRef& m) { return v < m->GetTime(); });
    mMarkers.insert(it, marker);
}

bool DVDMarkerList::Erase(const IDVDMarkerRef& marker)
{
    auto it = std::find(mMarkers.begin(), mMarkers.end(), marker);
    if (it == mMarkers.end())
        return false;
    mMarkers.erase(it);
    return true;
}

// Only DVDMarker objects get an action, since a move writes their time directly. An empty
// reference fails the same test.
IActionRef DVDMarkerList::CreateAddDVDMarkerAction(IDVDMarkerRef marker)
{
    if (!dynamic_cast<DVDMarker*>(marker.Get_NoThrow()))
        return {};
    QDR::InterfaceRef<DVDMarkerList> self(this);
    return CreateFunctionAction(
        [self, marker] {
            // A repeat is refused when the action runs, so the list holds a marker at most once
            // through this path.
            if (std::find(self->mMarkers.begin(), self->mMarkers.end(), marker) != self->mMarkers.end())
                return kResultActionFailed;
            self->Insert(marker);
            return QDR::kSuccess;
        },
        [self, marker] { return self->Erase(marker) ? QDR::kSuccess : kResultActionFailed; });
}

IActionRef DVDMarkerList::CreateRemoveDVDMarkerAction(IDVDMarkerRef marker)
{
    if (!marker)
        return {};
    QDR::InterfaceRef<DVDMarkerList> self(this);
    // Undo inserts by the marker's current time, not at a remembered index.
    return CreateFunctionAction([self, marker] { return self->Erase(marker) ? QDR::kSuccess : kResultActionFailed; },
                                [self, marker] {
                                    self->Insert(marker);
                                    return QDR::kSuccess;
                                });
}

IActionRef DVDMarkerList::CreateMoveDVDMarkerAction(IDVDMarkerRef marker, TickTime time)
{
    auto* impl = dynamic_cast<DVDMarker*>(marker.Get_NoThrow());
    if (!impl)
        return {};
    QDR::InterfaceRef<DVDMarkerList> self(this);
    auto old = std::make_shared<TickTime>();
    // The plain pointer stays valid because the lambda also holds the marker reference. As with
    // the other list, the marker is out while its time changes.
    auto move = [self, marker, impl](TickTime t) {
        if (!self->Erase(marker))
            return kResultActionFailed;
        impl->mTime = t;
        self->Insert(marker);
        return QDR::kSuccess;
    };
    return CreateFunctionAction(
        [=] {
            *old = impl->mTime;
            return move(time);
        },
        [=] { return move(*old); });
}

IDVDMarkersRef DVDMarkerList::CloneList()
{
    auto copy = QDR::MakeObject<DVDMarkerList>();
    // The copies are made from what the interface reports, already in time order, so they can be
    // appended directly.
    for (const IDVDMarkerRef& m : mMarkers)
        copy->mMarkers.push_back(IDVDMarkerRef(new DVDMarker(m->GetName(), m->GetTime(), m->GetDVDMarkerType())));
    return IDVDMarkersRef(copy.Get());
}

} // namespace detail

namespace MarkerFactory {

// Scale and span are set on the concrete object before it is handed out, so no action and no undo
// is involved.
IMarkerRef CreateMarker(const zereviz::UTF16String& name, TickTime start, TickTime duration, double scale,
                        TickTime span, const zereviz::UTF16String& comment)
{
    auto marker = new detail::Marker(name, start, duration, comment);
    marker->mScale = scale;
    marker->mSpan = span;
    return IMarkerRef(static_cast<IMarker*>(marker));
}

// A cue is a point in time: zero duration and span, scale 1.0 and no comment. Its cue data starts
// as not navigation and without parameters, so HasCueData is true at once.
IMarkerRef CreateGlimmerCueMarker(TickTime time, const zereviz::UTF16String& name)
{
    IMarkerRef marker = CreateMarker(name, time, qelmediatypes::kTime_Zero, 1.0, qelmediatypes::kTime_Zero, {});
    // The cast succeeds because CreateMarker just made this very class. The fresh cue data has no
    // other holder, so no copy is needed.
    detail::AsMarker(marker)->mCueData = CreateGlimmerCueMarkerData(false, {});
    return marker;
}

IGlimmerCueMarkerDataRef CreateGlimmerCueMarkerData(bool navigation, const IGlimmerCueMarkerData::Parameters& params)
{
    return IGlimmerCueMarkerDataRef(new detail::CueData(navigation, params));
}

IDVDMarkerRef CreateDVDMarker(const zereviz::UTF16String& name, TickTime time, int32_t type)
{
    return IDVDMarkerRef(new detail::DVDMarker(name, time, type));
}

IMarkersRef CreateMarkers() { return IMarkersRef(QDR::MakeObject<detail::MarkerList>().Get()); }

} // namespace MarkerFactory
} // namespace BE
