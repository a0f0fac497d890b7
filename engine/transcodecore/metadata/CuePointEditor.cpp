#include "transcodecore/CuePoint.h"

#include <algorithm>

#include "BE/Action.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "qelcore/Error.h"
#include "zq/MarkerHelpers.h"

namespace TranscodeCore {

namespace {

constexpr char kSourceFile[] = "CuePointEditor";

template <class T, class U>
QDR::InterfaceRef<T> Require(const QDR::InterfaceRef<U>& from)
{
    QDR::InterfaceRef<T> face(from);
    if (!face)
        throw QDR::NullInterfaceException();
    return face;
}

BE::IMarkersRef MarkerListOf(const QDR::InterfaceRef<BE::ISequence>& sequence)
{
    auto owner = Require<BE::IMarkerOwner>(sequence);
    BE::IMarkersRef markers = owner->GetMarkers();
    if (!markers)
        throw QDR::NullInterfaceException();
    return markers;
}

BE::ICompoundActionRef NewCompoundAction()
{
    auto compound = QDR::CreateClassInstanceRef<BE::ICompoundAction>(BE::kCompoundActionClassID);
    if (!compound)
        throw QDR::NullInterfaceException();
    return compound;
}

QDR::Result Execute(const BE::IActionExecutorRef& executor, const BE::IActionRef& action)
{
    if (!executor)
        throw QDR::NullInterfaceException();
    return executor->ExecuteAction(action);
}

// The cue point a marker carries, when it carries one.
bool ReadCuePoint(const BE::IMarkerRef& marker, CuePoint& out)
{
    auto facet = Require<BE::IGlimmerCueMarker>(marker);
    if (!facet->HasCueData())
        return false;
    BE::IGlimmerCueMarkerDataRef data = facet->GetCueData();
    if (!data)
        return false;
    out.type = data->IsNavigation() ? 1 : 0;
    out.name = Zq::GetMarkerTextName(marker);
    out.time = marker->GetStartTime();
    out.parameters = data->GetParameters();
    return true;
}

} // namespace

CuePointEditor::~CuePointEditor() = default;

void CuePointEditor::Create(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = static_cast<ICuePointEditor*>(new CuePointEditor());
}

uint32_t CuePointEditor::AddRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t CuePointEditor::Release()
{
    const uint32_t left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

QDR::Result CuePointEditor::QueryInterface(const QDR::IID& iid, void** out)
{
    if (iid == ICuePointEditor::kIID || iid == QDR::QDRUnknown::kIID) {
        *out = static_cast<ICuePointEditor*>(this);
        AddRef();
        return QDR::kSuccess;
    }
    *out = nullptr;
    return QDR::kResultNotSupported;
}

CuePointList CuePointEditor::GetCuePoints()
{
    CuePointList list;
    for (const auto& [id, marker] : mCueMarkers) {
        CuePoint cuePoint;
        if (!ReadCuePoint(marker, cuePoint))
            continue;
        cuePoint.id = id;
        list.push_back(std::move(cuePoint));
    }
    std::sort(list.begin(), list.end());
    return list;
}

QDR::Result CuePointEditor::AddCuePoint(CuePoint& cuePoint)
{
    zereviz::config::CheckInputContract(bool(mSequence), "mSequence != NULL", kSourceFile, __LINE__);
    for (const auto& entry : mCueMarkers)
        if (entry.second->GetStartTime() == cuePoint.time)
            return kCuePointResultTimeTaken;
    if (cuePoint.time > mSequence->GetEndTime())
        return kCuePointResultBeyondEnd;

    BE::IMarkersRef markers = MarkerListOf(mSequence);
    BE::IActionExecutorRef executor(mSequence);
    BE::ICompoundActionRef compound = NewCompoundAction();

    BE::IMarkerRef marker = BE::MarkerFactory::CreateGlimmerCueMarker(cuePoint.time, cuePoint.name);
    auto facet = Require<BE::IGlimmerCueMarker>(marker);
    if (facet->HasCueData()) {
        if (BE::IGlimmerCueMarkerDataRef data = facet->GetCueData()) {
            data->SetNavigation(cuePoint.type == 1);
            data->SetParameters(cuePoint.parameters);
            compound->AddAction(Zq::CreateSetMarkerTextNameAction(marker, cuePoint.name));
            compound->AddAction(facet->CreateSetCueDataAction(data));
            compound->AddAction(Zq::CreateEnableGlimmerCueMarkerAction(marker, true));
        }
    }
    compound->AddAction(markers->CreateAddMarkerAction(marker));

    const QDR::Result result = Execute(executor, BE::IActionRef(compound));
    if (result != QDR::kSuccess)
        return result;
    if (cuePoint.id.IsNull())
        cuePoint.id = zereviz::utility::Guid::CreateUnique();
    mCueMarkers.emplace(cuePoint.id, marker);
    return QDR::kSuccess;
}

QDR::Result CuePointEditor::RemoveCuePoint(zereviz::utility::Guid id)
{
    zereviz::config::CheckInputContract(bool(mSequence), "mSequence != NULL", kSourceFile, __LINE__);
    auto found = mCueMarkers.find(id);
    if (found == mCueMarkers.end())
        return kCuePointResultNoSuchID;
    BE::IMarkersRef markers = MarkerListOf(mSequence);
    BE::IActionExecutorRef executor(mSequence);
    if (!executor)
        throw QDR::NullInterfaceException();
    const BE::IMarkerRef marker = found->second;
    (void)Execute(executor, Zq::CreateEnableGlimmerCueMarkerAction(marker, false));
    const QDR::Result result = Execute(executor, markers->CreateRemoveMarkerAction(marker));
    if (result == QDR::kSuccess)
        mCueMarkers.erase(found);
    return result;
}

QDR::Result CuePointEditor::ChangeCuePoint(zereviz::utility::Guid id, const CuePoint& cuePoint)
{
    zereviz::config::CheckInputContract(bool(mSequence), "mSequence != NULL", kSourceFile, __LINE__);
    auto found = mCueMarkers.find(id);
    if (found == mCueMarkers.end())
        return kCuePointResultNoSuchID;
    const BE::IMarkerRef marker = found->second;
    QDR::InterfaceRef<BE::IGlimmerCueMarker> facet(marker);
    BE::IMarkersRef markers = MarkerListOf(mSequence);
    BE::IActionExecutorRef executor(mSequence);
    BE::ICompoundActionRef compound = NewCompoundAction();

    if (Zq::GetMarkerTextName(marker) != cuePoint.name) {
        compound->AddAction(Zq::CreateSetMarkerTextNameAction(marker, cuePoint.name));
        compound->AddAction(marker->CreateSetNameAction(cuePoint.name));
    }
    if (marker->GetStartTime() != cuePoint.time)
        compound->AddAction(markers->CreateMoveMarkerAction(marker, cuePoint.time));
    if (!facet)
        throw QDR::NullInterfaceException();
    if (facet->HasCueData()) {
        if (BE::IGlimmerCueMarkerDataRef data = facet->GetCueData()) {
            data->SetNavigation(cuePoint.type == 1);
            data->SetParameters(cuePoint.parameters);
            compound->AddAction(facet->CreateSetCueDataAction(data));
        }
    }
    return Execute(executor, BE::IActionRef(compound));
}

QDR::Result CuePointEditor::SetSequence(QDR::InterfaceRef<BE::ISequence> inSequence)
{
    zereviz::config::CheckInputContract(bool(inSequence), "inSequence != NULL", kSourceFile, __LINE__);
    mCueMarkers.clear();
    mSequence = std::move(inSequence);
    BE::IMarkersRef markers = MarkerListOf(mSequence);
    std::vector<BE::IMarkerRef> all;
    markers->GetMarkers(all);
    for (const BE::IMarkerRef& marker : all) {
        CuePoint unused;
        if (ReadCuePoint(marker, unused))
            mCueMarkers.emplace(zereviz::utility::Guid::CreateUnique(), marker);
    }
    return QDR::kSuccess;
}

QDR::Result CuePointEditor::RemoveAllCuePoints()
{
    zereviz::config::CheckInputContract(bool(mSequence), "mSequence != NULL", kSourceFile, __LINE__);
    BE::ICompoundActionRef compound = NewCompoundAction();
    BE::IActionExecutorRef executor(mSequence);
    BE::IMarkersRef markers = MarkerListOf(mSequence);
    while (!mCueMarkers.empty()) {
        compound->AddAction(markers->CreateRemoveMarkerAction(mCueMarkers.begin()->second));
        mCueMarkers.erase(mCueMarkers.begin());
    }
    return Execute(executor, BE::IActionRef(compound));
}

ICuePointEditorRef CuePointEditor::GetSelfRef() { return ICuePointEditorRef(this); }

} // namespace TranscodeCore
