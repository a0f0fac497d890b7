// The movie and the track's common queries and edit model.
#include "Internal.h"
#include "QDR/Exceptions.h"

namespace QT {

namespace {

// The payload span of a pointer kept 8 bytes past a checked atom start.
Span PayloadSpan(const uint8_t* payload) { return payload ? Span{payload, BE32(payload - 8) - 8u} : Span{}; }

// a × to / from in 64-bit unsigned arithmetic; unchanged when the scales
// match, 0 when the divisor is 0.
uint64_t Rescale(uint64_t a, uint32_t to, uint32_t from)
{
    // Equal scales return before the zero check, so a value passes through unchanged even when
    // both scales are 0.
    if (to == from)
        return a;
    if (from == 0)
        return 0;
    // Multiplying before dividing keeps precision: 5 units at 600 become 5 * 24000 / 600 = 200
    // units at 24000. The result is truncated, so 1 unit at 600 becomes 0 at 24. The callers pass
    // 32-bit values, so the product fits in 64 bits.
    return a * to / from;
}

void CopyPayload(const QTUserDataItem& item, Kvx::BinaryData& out)
{
    // Clearing first means an item without payload gives an empty buffer, not the caller's earlier
    // bytes.
    out.clear();
    if (item.size)
        out.assign(item.payload, item.payload + item.size);
}

} // namespace

// ---- movie ---------------------------------------------------------------------------------

const QTMooVAtom& QTMovie::Data() const
{
    // The getters reach the shared data through here, so a movie queried before SetMovieData
    // throws rather than following a null pointer.
    if (!mData)
        throw QDR::NullInterfaceException();
    return *mData;
}

Span QTMovie::MovieHeader() const
{
    const QTMooVAtom& d = Data();
    // mvhd points at the start of its atom, unlike the track's header pointers, which are already
    // 8 bytes in; hence PayloadOf here and PayloadSpan there. Without a header the empty span
    // makes the time scale, duration and poster time read as 0.
    return d.mvhd ? PayloadOf(d.mvhd) : Span{};
}

void QTMovie::GetMovieBounds(QTRect& outBounds)
{
    QTRect r;
    // Each side grows on its own, so the result can be larger than any single track. Tracks count
    // whether or not they are enabled and whatever their media type.
    for (uint32_t i = 0, n = GetTrackCount(); i < n; ++i) {
        QDR::InterfaceRef<IQTTrack> track;
        GetTrack(track, i);
        QTRect b;
        track.Get()->GetTrackBounds(b);
        r.left = std::min(r.left, b.left);
        r.top = std::min(r.top, b.top);
        r.right = std::max(r.right, b.right);
        r.bottom = std::max(r.bottom, b.bottom);
    }
    outBounds = r;
}

void QTMovie::GetTrack(QDR::InterfaceRef<IQTTrack>& outTrack, uint32_t inWhichTrack)
{
    Require(inWhichTrack < GetTrackCount(), "inWhichTrack < GetTrackCount()", "QTMovie", __LINE__);
    // Every call builds a new track, which works out its own edit model and sample counts. It
    // shares ownership of the movie data, so it stays usable after the movie is released.
    QDR::InterfaceRef<QDR::QDRUnknown> working(static_cast<QDR::QDRUnknown*>(new QTTrack));
    auto* track = static_cast<QTTrack*>(working.Get());
    uint32_t duration = GetDuration();
    uint32_t scale = GetTimeScale();
    // Initialize runs before outTrack is touched, so if it throws, the caller's reference is
    // unchanged.
    track->Initialize(scale, duration, mData, inWhichTrack);
    outTrack = nullptr;
    outTrack = QDR::QueryInterfaceRef<IQTTrack>(working.Get_NoThrow());
}

uint32_t QTMovie::GetTimeScale() { return MovieHeader().U32(12); }
uint32_t QTMovie::GetDuration() { return MovieHeader().U32(16); }
uint32_t QTMovie::GetTrackCount() { return uint32_t(Data().tracks.size()); }
uint32_t QTMovie::GetPosterTime() { return MovieHeader().U32(80); }
uint32_t QTMovie::GetHeaderDataSize() { return uint32_t(Data().bytes.size()); }
uint32_t QTMovie::GetUserDataCount() { return uint32_t(Data().userData.size()); }

void QTMovie::GetUserDataItem(uint32_t inIndex, Kvx::BinaryData& outData, uint32_t& outType)
{
    Require(inIndex < GetUserDataCount(), "inIndex < GetUserDataCount()", "QTMooVAtom", __LINE__);
    const QTUserDataItem& item = Data().userData[inIndex];
    CopyPayload(item, outData);
    outType = item.type;
}

bool QTMovie::FindUserData(uint32_t inType, Kvx::BinaryData& outData)
{
    // Items with a matching type but no payload are passed over, so a later duplicate can still
    // answer. outData is left alone when nothing matches.
    for (const QTUserDataItem& item : Data().userData)
        if (item.type == inType && item.size) {
            CopyPayload(item, outData);
            return true;
        }
    return false;
}

// ---- track: common queries -----------------------------------------------------------------

QDR::Result QTTrack::QueryInterface(const QDR::IID& iid, void** out)
{
    if (iid == Catalogue::kIID_IQTTrack || iid == QDR::QDRUnknown::kIID) {
        *out = static_cast<IQTTrack*>(this);
        // This reference belongs to the caller, who must balance it with Release.
        AddRef();
        return QDR::kSuccess;
    }
    *out = nullptr;
    return kResultNotSupported;
}

const QTTrackAtoms& QTTrack::Record() const
{
    if (!mData)
        throw QDR::NullInterfaceException();
    return mData->Track(mIndex);
}

void QTTrack::Initialize(uint32_t inMovieTimeScale, uint32_t inMovieDuration, QTMooVAtomRef inData, uint64_t inIndex)
{
    // These four members come first because Record, GetMediaTimeScale and GetMediaDuration, used
    // below, read them.
    mMovieTimeScale = inMovieTimeScale;
    mMovieDuration = inMovieDuration;
    mData = std::move(inData);
    mIndex = inIndex;

    const QTTrackAtoms& rec = Record();
    // With no edit, or with several, the model is the whole media from its first sample. Callers
    // that need a true edit list check HasSimpleEditList as well.
    if (rec.edits.size() != 1) {
        mEditMediaTime = 0;
        mStartSample = 0;
        mStartRemainder = 0;
        mPlayedDuration = GetMediaDuration();
        return;
    }
    const uint8_t* e = rec.edits[0];
    // The segment length is in movie units but the media time is in media units, so only the
    // former is rescaled: 1200 at a movie scale of 600 is 48000 at a media scale of 24000.
    uint32_t segment = BE32(e);
    mEditMediaTime = BE32(e + 4);
    mPlayedDuration = uint32_t(Rescale(segment, GetMediaTimeScale(), mMovieTimeScale));

    Span stts = AtomAt(rec.timeToSample);
    uint32_t entries = stts.Count(12, 16, 8);
    if (mEditMediaTime == 0) {
        mStartSample = 0;
        mStartRemainder = 0;
        // Starting at media time 0, the first sample plays in full, so the remainder is the
        // duration in the first entry that has samples.
        for (uint32_t k = 0; k < entries; ++k)
            if (stts.U32(16 + 8 * uint64_t(k))) {
                mStartRemainder = stts.U32(20 + 8 * uint64_t(k));
                break;
            }
        return;
    }
    // Audio is taken as one media unit per sample, so the media time is itself the sample index
    // and no table walk is needed.
    if (GetTrackMediaType() == kAudioMediaType) {
        mStartSample = mEditMediaTime;
        mStartRemainder = 1;
        return;
    }
    // Walk whole samples off the media time; the walk ends at the end of
    // the table or at a zero duration, with no remainder.
    uint64_t r = mEditMediaTime;
    uint64_t sample = 0;
    // With 10 samples of 100 units and a media time of 250, two whole samples come off and 50
    // units are left, giving start sample 2 with a remainder of 50. At 200 the start is also
    // sample 2, with its full 100.
    for (uint32_t k = 0; k < entries; ++k) {
        uint64_t count = stts.U32(16 + 8 * uint64_t(k));
        uint64_t d = stts.U32(20 + 8 * uint64_t(k));
        if (count == 0)
            continue;
        // A zero duration would divide by zero below.
        if (d == 0)
            break;
        uint64_t whole = std::min(count, r / d);
        sample += whole;
        r -= whole * d;
        // Fewer samples used than the entry holds means the media time falls inside this entry.
        // When the entry is used up exactly, the next one supplies the start sample.
        if (whole < count) {
            mStartSample = uint32_t(sample);
            mStartRemainder = uint32_t(d - r);
            return;
        }
    }
    mStartSample = uint32_t(sample);
    mStartRemainder = 0;
}

uint32_t QTTrack::GetTrackMediaType()
{
    // A missing handler reads as 0 and so ends as kUnknownMediaType.
    uint32_t subtype = PayloadSpan(Record().handler).U32(8);
    switch (subtype) {
    case kVideoMediaType:
    case kAudioMediaType:
    case kTextMediaType:
    case kTimecodeMediaType: return subtype;
    default: return kUnknownMediaType;
    }
}

void QTTrack::GetTrackBounds(QTRect& outBounds)
{
    Span tkhd = PayloadSpan(Record().trackHeader);
    // Width and height are 16.16 fixed point and the shift drops the fraction: 0x02800000 gives
    // 640.
    outBounds = {0, 0, int32_t(tkhd.U32(76)) >> 16, int32_t(tkhd.U32(80)) >> 16};
}

bool QTTrack::IsEnabled() { return (PayloadSpan(Record().trackHeader).U8(3) & 1) != 0; }
uint32_t QTTrack::GetTrackDuration() { return PayloadSpan(Record().trackHeader).U32(20); }
uint32_t QTTrack::GetMediaTimeScale() { return PayloadSpan(Record().mediaHeader).U32(12); }

uint32_t QTTrack::GetEditedDuration()
{
    // Both conversions truncate, so the result can fall short of the edit's own length: 601 at 600
    // is 25 at a media scale of 25, which comes back as 600.
    return uint32_t(Rescale(mPlayedDuration, mMovieTimeScale, GetMediaTimeScale()));
}

uint32_t QTTrack::GetSampleDescriptionCount() { return AtomAt(Record().sampleDescriptions).U32(12); }

uint32_t QTTrack::GetMediaDuration()
{
    // The length comes from the track header, in movie units; the media header supplies only the
    // scale.
    return uint32_t(Rescale(GetTrackDuration(), GetMediaTimeScale(), mMovieTimeScale));
}

uint64_t QTTrack::TotalSamples()
{
    // Zero doubles as "not counted yet", so a track without samples is summed again on each call.
    if (mTotalSamples == 0) {
        Span stts = AtomAt(Record().timeToSample);
        uint64_t total = 0;
        for (uint32_t k = 0, n = stts.Count(12, 16, 8); k < n; ++k)
            total += stts.U32(16 + 8 * uint64_t(k));
        mTotalSamples = uint32_t(total);
    }
    return mTotalSamples;
}

uint32_t QTTrack::GetEditedSampleCount()
{
    if (mPlayedSamples)
        return mPlayedSamples;
    Span stts = AtomAt(Record().timeToSample);
    // The end is in media units, like the time-to-sample durations it is compared with.
    const uint64_t end = uint64_t(mEditMediaTime) + mPlayedDuration;
    uint64_t t = 0, first = 0, played = 0;
    for (uint32_t k = 0, n = stts.Count(12, 16, 8); k < n && t < end; ++k) {
        uint64_t count = stts.U32(16 + 8 * uint64_t(k));
        uint64_t d = stts.U32(20 + 8 * uint64_t(k));
        // Samples j in [lo, hi) of this entry start before the end.
        uint64_t lo = mStartSample > first ? std::min<uint64_t>(count, mStartSample - first) : 0;
        // Rounding up counts a sample that starts before the end but finishes after it: with t =
        // 0, an end of 250 and a duration of 100, hi is 3. The loop condition keeps end - t above
        // zero. Samples of zero duration all start at t, so all of them count.
        uint64_t hi = d == 0 ? count : std::min<uint64_t>(count, (end - t + d - 1) / d);
        if (hi > lo)
            played += hi - lo;
        t += count * d;
        first += count;
    }
    mPlayedSamples = uint32_t(played);
    return mPlayedSamples;
}

bool QTTrack::HasSimpleEditList()
{
    const QTTrackAtoms& rec = Record();
    if (rec.edits.empty())
        return true;
    // The rate is 16.16 fixed point, so this value is normal speed.
    return rec.edits.size() == 1 && BE32(rec.edits[0] + 8) == 0x00010000;
}

Span QTTrack::Description(int32_t inIndex)
{
    Span stsd = AtomAt(Record().sampleDescriptions);
    int32_t count = int32_t(stsd.U32(12));
    // An index at or past the count breaks the contract, while a negative one gets through and
    // yields an empty span.
    Require(inIndex < count, "inSampleDescriptionIndex < numDescriptions", "QTTrack", __LINE__);
    if (count < 1 || inIndex < 0)
        return {};
    uint64_t pos = 16;
    // Descriptions vary in length, so the entry is found by stepping over those before it. A size
    // below 8 or past the atom ends the walk. The returned span starts at the size field, so
    // callers' offsets include that header.
    for (int32_t i = 0;; ++i) {
        if (!stsd.Has(pos, 8))
            return {};
        uint32_t size = stsd.U32(pos);
        if (size < 8 || !stsd.Has(pos, size))
            return {};
        if (i == inIndex)
            return {stsd.p + pos, size};
        pos += size;
    }
}

bool QTTrack::FindTrackUserData(uint32_t inType, Kvx::BinaryData& outData)
{
    for (const QTUserDataItem& item : Record().userData)
        if (item.type == inType && item.size) {
            CopyPayload(item, outData);
            return true;
        }
    return false;
}

bool QTTrack::IsSelfContained()
{
    Span probe = AtomAt(Record().dataReferenceProbe);
    if (!probe || probe.U32(20) != 1)
        return false;
    uint32_t code = probe.U32(28);
    // Flag 1 on an alias or a URL entry: the media data is in this file (the
    // usual self-reference is a URL entry).
    if (code == FourCC("alis") || code == FourCC("url "))
        return probe.U8(35) == 1;
    return code == FourCC("avc1") || code == FourCC("cios");
}

uint32_t QTTrack::GetDataReferenceType()
{
    Span probe = AtomAt(Record().dataReferenceProbe);
    // The code at 28 is used only when there is exactly one data reference.
    if (!probe || probe.U32(20) != 1)
        return 0x3F3F3F3F;
    return probe.U32(28);
}

bool QTTrack::HasUnitMatrix()
{
    Span tkhd = PayloadSpan(Record().trackHeader);
    // The first two diagonal entries are 16.16 fixed point and the last is 2.30, so all three
    // constants mean 1.0.
    return tkhd.U32(40) == 0x00010000 && tkhd.U32(56) == 0x00010000 && tkhd.U32(72) == 0x40000000;
}

} // namespace QT
