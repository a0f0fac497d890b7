// The track's video, audio and timecode queries.
#include <cstring>

#include "Internal.h"
#include "QDR/StringUtils.h"

namespace QT {

namespace {

// 8-bit text up to n bytes, ended early by a zero byte.
zereviz::UTF16String Text(const uint8_t* p, uint64_t n)
{
    // The text need not be terminated: without a zero byte all n bytes are used.
    const void* nul = std::memchr(p, 0, n);
    size_t len = nul ? size_t(static_cast<const uint8_t*>(nul) - p) : size_t(n);
    return QDR::MakeString(std::string_view(reinterpret_cast<const char*>(p), len));
}

bool IsExtendedSound(const Span& d)
{
    // A version 2 sound description holds these fixed values in its older fields. When they match,
    // the channel count, sample size and rate must come from the wider fields at 48, 56 and 40
    // instead. The length check covers the last marker, at 52.
    return d.n >= 56 && d.U16(24) == 3 && d.U16(26) == 16 && d.U16(30) == 0 && d.U32(32) == 0x00010000 &&
           d.U32(52) == 0x7F000000;
}

// The first atom of that type among [pos, end) of the span; empty when a
// bad atom ends the walk first.
Span FindChild(const Span& s, uint64_t pos, uint64_t end, uint32_t type)
{
    // Testing pos < end first keeps the unsigned subtraction from wrapping.
    while (pos < end && end - pos >= 8) {
        uint32_t size = s.U32(pos);
        // A size below 8 could stall the walk, and one past the end would give a span outside the
        // parent.
        if (size < 8 || size > end - pos)
            return {};
        if (s.U32(pos + 4) == type)
            return {s.p + pos, size};
        pos += size;
    }
    return {};
}

} // namespace

void QTTrack::RequireVideo()
{
    // The video getters call this before reading, since their offsets only have meaning in an
    // image description.
    Require(GetTrackMediaType() == kVideoMediaType, "GetTrackMediaType() == kVideoMediaType", "QTTrack_Video",
            __LINE__);
}

void QTTrack::RequireAudio()
{
    Require(GetTrackMediaType() == kAudioMediaType, "GetTrackMediaType() == kAudioMediaType", "QTTrack_Audio",
            __LINE__);
}

uint64_t QTTrack::ChunkOffset(uint64_t chunk, uint32_t count, bool wide, const Span& table)
{
    // The index is zero-based, while the chunk numbers in the sample-to-chunk table start at 1.
    Require(chunk < count, "entryIdx < mNumEntries", "QTTrack", __LINE__);
    // Chunk 2 is read at byte 32 of a 64-bit table and at byte 24 of a 32-bit one.
    return wide ? table.U64(16 + 8 * chunk) : table.U32(16 + 4 * chunk);
}

// ---- video ---------------------------------------------------------------------------------

// The payload of the first extension atom of that type of an image
// description, past an optional colour table.
Span QTTrack::ImageExtension(const Span& desc, uint32_t type)
{
    // The fixed part of an image description takes 86 bytes, so one of exactly that length has no
    // extensions.
    if (!desc || desc.n == 86)
        return {};
    uint64_t pos = 86;
    if (desc.U16(84) == 0 && desc.n >= 94 && desc.U32(90) == FourCC("clut"))
        pos += desc.U32(86);
    while (pos < desc.n && desc.n - pos >= 8) {
        uint32_t size = desc.U32(pos);
        if (size < 8)
            return {};
        // An atom that runs past the description is clipped rather than refused. The callers
        // compare the payload length with an exact value, so a clipped one fails there.
        if (desc.U32(pos + 4) == type && pos + 8 < desc.n) {
            uint64_t payload = std::min<uint64_t>(size - 8, desc.n - pos - 8);
            return {desc.p + pos + 8, payload};
        }
        pos += size;
    }
    return {};
}

uint32_t QTTrack::GetVideoFormat(int32_t inIndex)
{
    RequireVideo();
    // An empty description reads as 0, so a negative index gives 0 here and in the three getters
    // below.
    return Description(inIndex).U32(4);
}

uint32_t QTTrack::GetVideoWidth(int32_t inIndex)
{
    RequireVideo();
    return Description(inIndex).U16(32);
}

uint32_t QTTrack::GetVideoHeight(int32_t inIndex)
{
    RequireVideo();
    return Description(inIndex).U16(34);
}

uint32_t QTTrack::GetVideoDepth(int32_t inIndex)
{
    RequireVideo();
    return Description(inIndex).U16(82);
}

int32_t QTTrack::GetCleanAperture(int32_t inIndex, uint32_t& outWidthN, uint32_t& outWidthD, uint32_t& outHeightN,
                                  uint32_t& outHeightD, uint32_t& outHorizOffN, uint32_t& outHorizOffD,
                                  uint32_t& outVertOffN, uint32_t& outVertOffD)
{
    RequireVideo();
    Span clap = ImageExtension(Description(inIndex), FourCC("clap"));
    // Four fractions of two 32-bit numbers make 32 bytes. On failure none of the outputs is
    // written.
    if (!clap || clap.n != 32)
        return kResultBadDescription;
    // The order of this array must match the order of the fields in the atom, as the loop pairs
    // them by position.
    uint32_t* outs[8] = {&outWidthN,    &outWidthD,    &outHeightN,  &outHeightD,
                         &outHorizOffN, &outHorizOffD, &outVertOffN, &outVertOffD};
    for (int i = 0; i < 8; ++i)
        *outs[i] = clap.U32(4 * i);
    return 0;
}

int32_t QTTrack::GetPixelAspectRatio(int32_t inIndex, uint32_t& outHSpacing, uint32_t& outVSpacing)
{
    RequireVideo();
    Span pasp = ImageExtension(Description(inIndex), FourCC("pasp"));
    if (!pasp || pasp.n != 8)
        return kResultBadDescription;
    outHSpacing = pasp.U32(0);
    outVSpacing = pasp.U32(4);
    return 0;
}

int32_t QTTrack::GetCompressorName(int32_t inIndex, zereviz::UTF16String& outName)
{
    RequireVideo();
    Span d = Description(inIndex);
    if (!d)
        return kResultBadDescription;
    // The name is a length byte at 50 followed by its characters.
    uint64_t len = d.U8(50);
    // Checking for a short description first keeps d.n - 51 from wrapping; otherwise the stored
    // length is cut to the bytes present.
    if (d.n <= 51)
        len = 0;
    else
        len = std::min<uint64_t>(len, d.n - 51);
    outName = Text(d.p + std::min<uint64_t>(51, d.n), len);
    return 0;
}

int32_t QTTrack::GetCompressionQuality(int32_t inIndex, uint32_t& outTemporal, uint32_t& outSpatial)
{
    RequireVideo();
    Span d = Description(inIndex);
    if (!d)
        return kResultBadDescription;
    outTemporal = d.U32(24);
    outSpatial = d.U32(28);
    return 0;
}

int32_t QTTrack::GetFieldInfo(int32_t inIndex, uint32_t& outFieldCount, uint32_t& outFieldOrdering)
{
    RequireVideo();
    Span fiel = ImageExtension(Description(inIndex), FourCC("fiel"));
    if (!fiel || fiel.n != 2)
        return kResultBadDescription;
    uint8_t count = fiel.U8(0);
    if (count != 1 && count != 2)
        return kResultBadDescription;
    // The count is stored before the order is checked, so outFieldCount may have changed even when
    // the call fails.
    outFieldCount = count;
    uint8_t order = fiel.U8(1);
    if (order != 0 && order != 1 && order != 6 && order != 9 && order != 14)
        return kResultBadDescription;
    outFieldOrdering = order;
    return 0;
}

int32_t QTTrack::GetVideoSamples(bool inIntoMap, bool inWholeMedia, QTVideoSampleMap& outMap,
                                 QTVideoSampleList& outList)
{
    RequireVideo();
    // With inWholeMedia the edit list plays no part, so a complex one is no obstacle.
    if (!HasSimpleEditList() && !inWholeMedia)
        return kResultEditListNotSimple;
    const QTTrackAtoms& rec = Record();
    // The time-to-sample table decides how many samples there are; the other tables are read to
    // match it.
    const uint64_t n = TotalSamples();

    // When both offset tables are present, the 64-bit one is used.
    const bool wide = rec.chunkOffsets64 != nullptr;
    const Span chunks = AtomAt(wide ? rec.chunkOffsets64 : rec.chunkOffsets);
    const uint32_t c = chunks.Count(12, 16, wide ? 8 : 4);

    const Span stsz = AtomAt(rec.sampleSizes);
    const uint32_t uniform = stsz.U32(12);
    // A uniform size has only a stated count, while a list is counted by the entries that fit in
    // the atom.
    const uint64_t listed = uniform ? stsz.U32(16) : stsz.Count(16, 20, 4);
    // Without this check, samples past the end of the size list would read as size 0.
    if (listed < n)
        return kResultSizeTableShort;
    // A uniform size lists no entries, so its count is checked against the
    // bytes its samples would take in the file.
    if (uniform && mData && mData->fileSize && n > mData->fileSize / uniform)
        return kResultBadFile;

    const Span stsc = AtomAt(rec.sampleToChunk);
    const uint32_t k = stsc.Count(12, 16, 12);
    // When every chunk holds one sample, the sample index is the chunk index and the run table can
    // be ignored. This needs a single run and as many chunks as samples, such as 300 of each.
    const bool onePerChunk = uniform != 0 && k == 1 && c == n;

    const Span stss = AtomAt(rec.syncSamples);
    const uint32_t syncCount = stss.Count(12, 16, 4);

    const Span stts = AtomAt(rec.timeToSample);
    const uint32_t sttsCount = stts.Count(12, 16, 8);

    const uint64_t end = uint64_t(mPlayedDuration) + mEditMediaTime;
    // t is the position in the media and o the position in the output; they part when samples are
    // trimmed or left out.
    uint64_t t = 0, o = 0;

    // Running positions: time-to-sample entry, sync entry, sample-to-chunk run.
    uint32_t sttsIdx = 0;
    uint64_t sttsLeft = 0, duration = 0;
    uint32_t syncIdx = 0;
    uint32_t run = 0;
    uint64_t runFirstSample = 0, runSamples = 0, runFirstChunk = 0, runSpc = 0;
    bool runLoaded = false;
    uint64_t curChunk = UINT64_MAX, curOffset = 0, prevSize = 0;

    auto loadRun = [&]() {
        runFirstChunk = stsc.U32(16 + 12 * uint64_t(run));
        runSpc = stsc.U32(20 + 12 * uint64_t(run));
        // A run lasts until the next run's first chunk, and the last one until just past chunk c.
        // With c = 6 and runs starting at chunk 1 (3 samples each) and chunk 5 (2 each), the first
        // has 4 chunks and 12 samples, the second 2 chunks and 4 samples.
        uint64_t next = run + 1 < k ? stsc.U32(16 + 12 * uint64_t(run + 1)) : uint64_t(c) + 1;
        // Runs that are out of order count as having no chunks, which avoids a wrapped
        // subtraction.
        uint64_t chunksInRun = (runFirstChunk >= 1 && next > runFirstChunk) ? next - runFirstChunk : 0;
        runSamples = chunksInRun * runSpc;
    };

    for (uint64_t i = 0; i < n; ++i) {
        bool key = true;
        // A track without a sync table has only key samples.
        if (rec.syncSamples) {
            // Sync entries number samples from 1, hence i + 1. Entries below the current sample,
            // such as duplicates, are skipped so that they cannot block later ones.
            while (syncIdx < syncCount && uint64_t(stss.U32(16 + 4 * uint64_t(syncIdx))) < i + 1)
                ++syncIdx;
            key = syncIdx < syncCount && stss.U32(16 + 4 * uint64_t(syncIdx)) == i + 1;
            if (key)
                ++syncIdx;
        }
        uint32_t size = uniform ? uniform : stsz.U32(20 + 4 * i);
        // A loop rather than a single step, because entries with a count of 0 must be passed over.
        while (sttsLeft == 0 && sttsIdx < sttsCount) {
            sttsLeft = stts.U32(16 + 8 * uint64_t(sttsIdx));
            duration = stts.U32(20 + 8 * uint64_t(sttsIdx));
            ++sttsIdx;
        }
        if (sttsLeft)
            --sttsLeft;

        uint64_t offset = 0;
        if (onePerChunk) {
            offset = ChunkOffset(i, c, wide, chunks);
        } else {
            if (!runLoaded && k) {
                loadRun();
                runLoaded = true;
            }
            // Runs with no chunks or no samples per chunk are passed over.
            while (run < k && i >= runFirstSample + runSamples && run + 1 < k) {
                // Moving on needs the old run's sample count, so it is added before loadRun
                // replaces it. The last run is never left.
                runFirstSample += runSamples;
                ++run;
                loadRun();
            }
            uint64_t chunk = UINT64_MAX;
            if (k && runSpc && runFirstChunk >= 1)
                chunk = runFirstChunk - 1 + (i - runFirstSample) / runSpc;
            if (chunk != curChunk) {
                curOffset = ChunkOffset(chunk, c, wide, chunks);
                curChunk = chunk;
            } else {
                // Samples lie back to back within a chunk, so the next starts where the previous
                // one ended. This is why offsets are followed even for samples outside the edit.
                curOffset += prevSize;
            }
            offset = curOffset;
        }
        prevSize = size;

        uint64_t placed = duration;
        bool place = inWholeMedia;
        // The edit trims its first and last samples. With durations of 100, a media time of 250
        // and 300 units played, the end is 550: sample 2 gets 50, samples 3 and 4 get 100 each,
        // and sample 5, starting at 500, gets 50, which adds up to 300.
        if (!inWholeMedia && i >= mStartSample && t < end) {
            place = true;
            if (i == mStartSample && mStartRemainder != 0)
                placed = mStartRemainder;
            else if (t + placed > end)
                placed = end - t;
        }
        if (place) {
            // Entries are added to whatever the caller's container already holds.
            if (inIntoMap)
                outMap.emplace(uint32_t(o),
                               QTVideoMapSample{uint32_t(o), offset, uint32_t(placed), size, key ? 1u : 0u});
            else
                outList.push_back({offset, uint32_t(placed), size, key ? 1u : 0u});
            o += placed;
        }
        // The full duration is added even for a trimmed or omitted sample, so t keeps to media
        // time.
        t += duration;
    }
    return 0;
}

// ---- audio ---------------------------------------------------------------------------------

Span QTTrack::SoundExtension(const Span& desc, uint32_t type)
{
    if (!desc || desc.n <= 52)
        return {};
    // Extension atoms follow the fixed fields, which are longer in the extended layout.
    uint64_t start = IsExtendedSound(desc) ? 72 : 52;
    if (start >= desc.n)
        return {};
    return FindChild(desc, start, desc.n, type);
}

uint32_t QTTrack::GetAudioSampleRate(int32_t inIndex)
{
    RequireAudio();
    Span d = Description(inIndex);
    if (!d)
        return 0;
    if (IsExtendedSound(d)) {
        // The rate is stored as a 64-bit floating-point number. U64 has already put the bytes in
        // order, so copying the bits gives the value.
        uint64_t bits = d.U64(40);
        double rate;
        std::memcpy(&rate, &bits, sizeof rate);
        // Written as a negated range so that NaN fails too; converting a value outside the range
        // to uint32_t would be undefined.
        if (!(rate >= 0.0 && rate < 4294967296.0))
            return 0;
        return uint32_t(rate);
    }
    // The older field is 16.16 fixed point and only its whole part is read: 0xBB80 is 48000.
    return d.U16(32);
}

uint32_t QTTrack::GetAudioChannelCount(int32_t inIndex)
{
    RequireAudio();
    Span d = Description(inIndex);
    if (!d)
        return 0;
    return IsExtendedSound(d) ? d.U32(48) : d.U16(24);
}

uint32_t QTTrack::GetAudioBitsPerSample(int32_t inIndex)
{
    RequireAudio();
    Span d = Description(inIndex);
    if (!d)
        return 0;
    if (IsExtendedSound(d))
        return d.U32(56);
    uint32_t bits = d.U16(26);
    // Any other value is taken as it stands, but 16 may also accompany a wider format, so the
    // format code settles it.
    if (bits != 16)
        return bits;
    switch (GetAudioFormat(inIndex)) {
    case FourCC("fl32"):
    case FourCC("23lf"):
    case FourCC("in32"):
    case FourCC("23ni"): return 32;
    case FourCC("in24"):
    case FourCC("42ni"): return 24;
    case FourCC("fl64"):
    case FourCC("46lf"): return 64;
    default: return 16;
    }
}

uint32_t QTTrack::GetAudioFormat(int32_t inIndex)
{
    RequireAudio();
    constexpr uint32_t kUnknown = FourCC("unkn");
    Span d = Description(inIndex);
    if (!d)
        return kUnknown;
    uint32_t format = d.U32(4);
    // In the extended layout 'lpcm' says nothing about sample type or byte order, so the code is
    // chosen from the flags and the bit depth. Little-endian variants are spelled backwards:
    // 24-bit integer is 'in24' with the big-endian flag and '42ni' without.
    if (IsExtendedSound(d)) {
        if (format == FourCC("mp4a"))
            return format;
        if (format != FourCC("lpcm"))
            return kUnknown;
        uint32_t flags = d.U32(60);
        bool isFloat = flags & 1, bigEndian = flags & 2, isSigned = flags & 4;
        if (isFloat && isSigned)
            return kUnknown;
        switch (d.U32(56)) {
        case 8: return FourCC("twos");
        case 16: return isFloat ? kUnknown : bigEndian ? FourCC("16be") : FourCC("16le");
        case 24: return isFloat ? kUnknown : bigEndian ? FourCC("in24") : FourCC("42ni");
        case 32:
            if (isFloat)
                return bigEndian ? FourCC("fl32") : FourCC("23lf");
            return bigEndian ? FourCC("in32") : FourCC("23ni");
        case 64: return isFloat ? (bigEndian ? FourCC("fl64") : FourCC("46lf")) : kUnknown;
        default: return kUnknown;
        }
    }
    bool little = false;
    // In the older layout an 'enda' atom inside 'wave' marks little-endian data when its value is
    // not zero. The search starts at 8 to step over the header of 'wave'.
    if (Span wave = SoundExtension(d, FourCC("wave"))) {
        Span enda = FindChild(wave, 8, wave.n, FourCC("enda"));
        little = enda && enda.U16(8) != 0;
    }
    switch (format) {
    case FourCC("23ni"): return format;
    case FourCC("fl32"): return little ? FourCC("23lf") : format;
    case FourCC("fl64"): return little ? FourCC("46lf") : format;
    case FourCC("in24"): return little ? FourCC("42ni") : format;
    case FourCC("in32"): return little ? FourCC("23ni") : format;
    case FourCC("mp4a"):
    case FourCC("raw "): return format;
    case FourCC("twos"):
    case FourCC("sowt"):
        // Single-byte samples have no byte order, so both codes become 'twos'. At other depths
        // 'twos' is big-endian and 'sowt' little-endian.
        if (d.U16(26) == 8)
            return FourCC("twos");
        return format == FourCC("twos") ? FourCC("16be") : FourCC("16le");
    default: return kUnknown;
    }
}

bool QTTrack::IsUncompressedAudio(int32_t inIndex)
{
    // Decided by exclusion, so a format GetAudioFormat doesn't recognise counts as not
    // uncompressed.
    uint32_t f = GetAudioFormat(inIndex);
    return f != FourCC("mp4a") && f != FourCC("unkn");
}

uint32_t QTTrack::GetAudioDescriptionFormat(int32_t inIndex)
{
    RequireAudio();
    // The code as stored, without the byte-order and depth mapping of GetAudioFormat.
    return Description(inIndex).U32(4);
}

bool QTTrack::GetAudioChannelLayout(int32_t inIndex, QTChannelOrder& outOrder)
{
    RequireAudio();
    Span chan = SoundExtension(Description(inIndex), FourCC("chan"));
    if (!chan)
        return false;
    // The result lists, for each output slot, the index of the stream channel that fills it. These
    // layouts are fixed; case 0 works the order out from the labels of the individual channels.
    switch (chan.U32(12)) {
    case 0x790006: outOrder = {0, 1, 4, 5, 2, 3}; return true;
    case 0x7A0006: outOrder = {0, 1, 2, 3, 4, 5}; return true;
    case 0x7B0006: outOrder = {0, 2, 3, 4, 1, 5}; return true;
    case 0x7C0006: outOrder = {1, 2, 3, 4, 0, 5}; return true;
    case 0x10000:
        if (chan.U32(16) != 63)
            return false;
        outOrder = {0, 1, 4, 5, 2, 3};
        return true;
    case 0: {
        // Count is limited to the entries that fit, so a count of six with fewer present is
        // refused too.
        if (chan.Count(20, 24, 20) != 6)
            return false;
        // A slot whose label doesn't occur keeps kNoChannel, and a repeated label takes the later
        // channel. Labels 1 to 6 in order give {0, 1, 4, 5, 2, 3}.
        QTChannelOrder order(6, kNoChannel);
        for (uint32_t i = 0; i < 6; ++i) {
            switch (chan.U32(24 + 20 * uint64_t(i))) {
            case 1: order[0] = i; break;
            case 2: order[1] = i; break;
            case 5: order[2] = i; break;
            case 6: order[3] = i; break;
            case 3: order[4] = i; break;
            case 4: order[5] = i; break;
            default: break;
            }
        }
        outOrder = std::move(order);
        return true;
    }
    default: return false;
    }
}

int32_t QTTrack::GetAudioChunkMap(QTPCMChunkMap& outMap)
{
    RequireAudio();
    if (!HasSimpleEditList())
        return kResultEditListNotSimple;
    // Description 0 stands for the whole track, so one frame size applies to all chunks.
    uint32_t channels = GetAudioChannelCount(0);
    uint32_t bits = GetAudioBitsPerSample(0);
    if (int16_t(channels) < 1 || bits < 8 || bits > 64)
        return kResultUnsupportedAudio;
    // Bytes for one sample of all channels: 16-bit stereo takes 4.
    const uint64_t frame = uint64_t(bits / 8) * channels;

    const QTTrackAtoms& rec = Record();
    Span stts = AtomAt(rec.timeToSample);
    // A single entry means that all samples share one duration, so positions can be counted in
    // samples.
    if (stts.Count(12, 16, 8) != 1)
        return kResultUnsupportedAudio;
    const uint64_t total = stts.U32(16);
    if (total == 0)
        return 0;
    const uint64_t playFirst = mStartSample;
    // The played duration is in media units and is used here as a sample count, matching how
    // Initialize sets the start for audio.
    const uint64_t playEnd = playFirst + mPlayedDuration;

    const bool wide = rec.chunkOffsets64 != nullptr;
    const Span chunks = AtomAt(wide ? rec.chunkOffsets64 : rec.chunkOffsets);
    const uint32_t c = chunks.Count(12, 16, wide ? 8 : 4);
    const Span stsc = AtomAt(rec.sampleToChunk);
    const uint32_t k = stsc.Count(12, 16, 12);

    uint64_t s = 0, chunk = 0, o = 0;
    for (uint32_t e = 0; e < k; ++e) {
        uint64_t first = stsc.U32(16 + 12 * uint64_t(e));
        uint64_t spc = stsc.U32(20 + 12 * uint64_t(e));
        uint64_t runEnd = e + 1 < k ? stsc.U32(16 + 12 * uint64_t(e + 1)) : uint64_t(c) + 1;
        uint64_t runChunks = runEnd > first ? runEnd - first : 0;
        for (uint64_t r = 0; r < runChunks && chunk < c; ++r) {
            // The part of this chunk inside the played range. If the chunk covers samples 1000 to
            // 1500 and play starts at 1200, 300 samples remain, starting 200 * 4 = 800 bytes into
            // it for 4-byte frames.
            uint64_t lo = std::max(s, playFirst), hi = std::min(s + spc, playEnd);
            if (lo < hi) {
                uint64_t at = ChunkOffset(chunk, c, wide, chunks) + (lo - s) * frame;
                // Keys are output positions in samples, so the first is 0 and each follows on from
                // the length before it.
                outMap[o] = {hi - lo, at};
                o += hi - lo;
            }
            // Both counters advance for chunks outside the range too, or later offsets would be
            // matched to the wrong samples.
            s += spc;
            ++chunk;
        }
        if (s >= total)
            break;
    }
    return 0;
}

// ---- timecode ------------------------------------------------------------------------------

int32_t QTTrack::GetTimecodeDescription(QTTimecodeDescription& outDescription, zereviz::UTF16String& outName)
{
    outName.clear();
    Span d = Description(0);
    // An empty description still returns 0, with the name cleared and outDescription untouched.
    if (!d)
        return 0;
    outDescription.dropFrame = (d.U32(20) & 1) != 0;
    outDescription.timeScale = d.U32(24);
    outDescription.frameDuration = d.U32(28);
    outDescription.numberOfFrames = d.U8(32);
    if (d.n >= 35 && d.U32(38) == FourCC("name")) {
        uint32_t size = d.U32(34);
        // The 12 bytes are the atom header and two 16-bit fields before the text, which therefore
        // starts at 34 + 12 = 46. The test also keeps size - 12 from wrapping. A size of 20 leaves
        // up to 8 bytes of text.
        if (size > 12 && d.n > 46) {
            uint64_t len = std::min<uint64_t>(size - 12, d.n - 46);
            outName = Text(d.p + 46, len);
        }
    }
    return 0;
}

int32_t QTTrack::GetTimecodeSampleLocation(uint64_t& outOffset, uint32_t& outSize)
{
    Require(GetTrackMediaType() == kTimecodeMediaType, "GetTrackMediaType() == kTimecodeMediaType", "QTTrack_TimeCode",
            __LINE__);
    const QTTrackAtoms& rec = Record();
    Span stsz = AtomAt(rec.sampleSizes);
    uint32_t size = stsz.U32(12);
    // A zero uniform size means sizes are listed one by one, the first at 20.
    if (size == 0)
        size = stsz.U32(20);
    const bool wide = rec.chunkOffsets64 != nullptr;
    const Span chunks = AtomAt(wide ? rec.chunkOffsets64 : rec.chunkOffsets);
    // The first sample opens the first chunk, so the chunk's offset is the sample's. The outputs
    // are set only after this lookup.
    uint64_t offset = ChunkOffset(0, chunks.Count(12, 16, wide ? 8 : 4), wide, chunks);
    outSize = size;
    outOffset = offset;
    return 0;
}

int32_t QTTrack::ReadTimecodeSample(Kvx::BinaryData inBytes, int64_t, uint32_t& outFrame)
{
    Kvx::BinaryData bytes = std::move(inBytes);
    // The sample must be exactly one 32-bit big-endian frame number: 00 00 0E 10 gives 3600. On
    // failure outFrame is not written.
    if (bytes.size() != 4)
        return -1;
    outFrame = BE32(bytes.data());
    return 0;
}

} // namespace QT
