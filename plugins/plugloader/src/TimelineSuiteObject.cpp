/*
 * Keeps what a legacy timeline ID stands for, a sequence, a cutlist provider and a marker handler,
 * and answers the timeline callbacks from it. A callback turns its ID into the registered object,
 * takes the sequence from it, reads a time from the sequence's property map and converts it to
 * legacy units at the sequence's own rate. The sequence is held weakly, so each use must upgrade
 * the reference and cope with an empty result. The callbacks catch every exception and report
 * failure through their return value or zeroed outputs.
 */
#include "plugloader/TimelineSuiteObject.h"

#include "BE/Backend.h"
#include "QDR/Exceptions.h"
#include "plugloader/CallbackInstanceID.h"
#include "plugloader/SDKConversions.h"
#include "src/TimelineCallbacks.h"

namespace Zq {

// An empty sequence drops the reference but leaves the last frame rate in place.
void TimelineSuiteObject::SetSequence(const QDR::InterfaceRef<BE::ISequence>& sequence)
{
    if (!sequence) {
        mSequence.Reset();
        return;
    }
    mSequence = QDR::MakeWeakReference(sequence.Get());
    mFrameRate = sequence->GetVideoFrameRate();
}

QDR::InterfaceRef<BE::ISequence> TimelineSuiteObject::GetSequence() const
{
    if (mSequence.IsEmpty())
        return {};
    return mSequence.Upgrade<BE::ISequence>();
}

// The rate replaces the one taken from a sequence; whichever setter ran last decides it. An empty
// provider brings back the fallback to the sequence.
void TimelineSuiteObject::SetCutlistProvider(QDR::InterfaceRef<Kvx::IRenderableCutlistProvider> provider,
                                             qelmediatypes::FrameRate rate)
{
    mCutlistProvider = std::move(provider);
    mFrameRate = rate;
}

QDR::InterfaceRef<Kvx::IRenderableCutlistProvider> TimelineSuiteObject::GetCutlistProvider() const
{
    if (mCutlistProvider)
        return mCutlistProvider;
    auto sequence = GetSequence();
    if (!sequence)
        return {};
    return QDR::QueryInterfaceRef<Kvx::IRenderableCutlistProvider>(sequence->GetTrackGroup(Kvx::kMediaType_Video));
}

void TimelineSuiteObject::SetMarkerOwner(const QDR::InterfaceRef<BE::IMarkerOwner>& owner)
{
    MarkerCallbackHandlerRef handler = QDR::MakeObject<MarkerCallbackHandler>();
    if (!handler)
        throw QDR::NullInterfaceException();
    mMarkerCallbackHandler = handler;
    handler->Init(owner);
}

MarkerCallbackHandlerRef TimelineSuiteObject::GetMarkerCallbackHandler()
{
    // Without a sequence nothing is stored, so a later call can still make the handler. Once made,
    // it stays until SetMarkerOwner replaces it, whatever SetSequence is given.
    if (!mMarkerCallbackHandler)
        if (auto sequence = GetSequence())
            SetMarkerOwner(QDR::QueryInterfaceRef<BE::IMarkerOwner>(sequence));
    return mMarkerCallbackHandler;
}

namespace {

// The sequence behind a timeline ID, or empty.
QDR::InterfaceRef<BE::ISequence> ResolveSequence(int32_t timelineID)
{
    if (timelineID == 0)
        return {};
    auto object = QDR::QueryInterfaceRef<ITimelineSuiteObject>(GetRefFromCallbackInstanceID(timelineID));
    if (!object)
        return {};
    // The cast relies on TimelineSuiteObject being the class behind ITimelineSuiteObject; a second
    // implementation would break it.
    return static_cast<TimelineSuiteObject*>(object.Get())->GetSequence();
}

// A tick count of the sequence's property set, or the invalid time.
qelmediatypes::TickTime ReadTime(BE::ISequence& sequence, const BE::Key& key)
{
    auto map = QDR::QueryInterfaceRef<BE::IPropertyMap>(&sequence);
    if (!map)
        return qelmediatypes::kTime_Invalid;
    map->PrepareForRead();
    BE::SerializeableValue<int64_t> ticks;
    if (!map->GetValue(key, ticks))
        return qelmediatypes::kTime_Invalid;
    return qelmediatypes::TickTime::TicksToTime(ticks.GetValue());
}

// The time in legacy units: its frame number times the rate's sample size.
int32_t ToLegacyUnits(qelmediatypes::TickTime time, const qelmediatypes::FrameRate& rate)
{
    // A missing or unreadable time becomes 0, the same answer as frame 0, and not the -1 of an
    // unresolved ID.
    if (time == qelmediatypes::kTime_Invalid)
        return 0;
    const int32_t sampleSize = ConvertFrameRateToTDB(rate).sampleSize;
    // Multiplied in 64 bits, then cut to 32. With a sample size of 1001, frame 30 gives 30030.
    return int32_t(int64_t(sampleSize) * time.ToFrame32(rate));
}

} // namespace

int32_t TimelineGetWorkArea(int32_t timelineID, int32_t* inPoint, int32_t* outPoint)
{
    try {
        auto sequence = ResolveSequence(timelineID);
        if (!sequence)
            return -1;
        const qelmediatypes::FrameRate rate = sequence->GetVideoFrameRate();
        // Both points are worked out before either output is written, so an exception leaves the
        // caller's values as they were.
        const int32_t in = ToLegacyUnits(ReadTime(*sequence, BE::kSequenceWorkInPoint), rate);
        const int32_t out = ToLegacyUnits(ReadTime(*sequence, BE::kSequenceWorkOutPoint), rate);
        if (inPoint)
            *inPoint = in;
        if (outPoint)
            *outPoint = out;
        return 0;
    } catch (...) {
        return -1;
    }
}

void TimelineGetTimebase(int32_t timelineID, int32_t* scale, int32_t* sampleSize)
{
    try {
        // Cleared first, because there is no return value: an unresolved ID or an exception then
        // shows as 0 and 0.
        if (scale)
            *scale = 0;
        if (sampleSize)
            *sampleSize = 0;
        auto sequence = ResolveSequence(timelineID);
        if (!sequence)
            return;
        const TDB_TimeRecord record = ConvertFrameRateToTDB(sequence->GetVideoFrameRate());
        if (scale)
            *scale = int32_t(record.scale);
        if (sampleSize)
            *sampleSize = record.sampleSize;
    } catch (...) {
    }
}

int32_t TimelineGetEditLine(int32_t timelineID)
{
    try {
        auto sequence = ResolveSequence(timelineID);
        if (!sequence)
            return -1;
        return ToLegacyUnits(ReadTime(*sequence, BE::kSequenceEditLine), sequence->GetVideoFrameRate());
    } catch (...) {
        return -1;
    }
}

} // namespace Zq
