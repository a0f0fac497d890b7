// The parser's own objects: the shared movie data, the track records that
// point into it, and the parser, movie and track classes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "qtatomreader/QTAtomReader.h"

namespace QT {

inline uint16_t BE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t BE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t BE64(const uint8_t* p) { return (uint64_t(BE32(p)) << 32) | BE32(p + 4); }
constexpr uint32_t FourCC(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// Bytes of one atom (or payload) inside the 'moov' buffer. Every read is
// checked against the span: a field outside it reads as 0, so a crafted
// atom never leads a read out of the buffer.
struct Span {
    const uint8_t* p = nullptr;
    uint64_t n = 0;

    explicit operator bool() const { return p != nullptr; }
    bool Has(uint64_t off, uint64_t len) const { return p && off <= n && len <= n - off; }
    uint8_t U8(uint64_t off) const { return Has(off, 1) ? p[off] : 0; }
    uint16_t U16(uint64_t off) const { return Has(off, 2) ? BE16(p + off) : 0; }
    uint32_t U32(uint64_t off) const { return Has(off, 4) ? BE32(p + off) : 0; }
    uint64_t U64(uint64_t off) const { return Has(off, 8) ? BE64(p + off) : 0; }
    // A counted table: the count at countOff, limited to the entries of
    // entrySize bytes that fit from firstOff to the end of the span.
    uint32_t Count(uint64_t countOff, uint64_t firstOff, uint64_t entrySize) const
    {
        if (!Has(firstOff, 0))
            return 0;
        uint64_t fit = (n - firstOff) / entrySize;
        uint64_t claimed = U32(countOff);
        return uint32_t(claimed < fit ? claimed : fit);
    }
};

// An atom whose size field is already known to lie inside the buffer.
inline Span AtomAt(const uint8_t* p) { return p ? Span{p, BE32(p)} : Span{}; }
inline Span PayloadOf(const uint8_t* p) { return p ? Span{p + 8, BE32(p) - 8} : Span{}; }

struct QTUserDataItem {
    uint32_t type = 0;
    const uint8_t* payload = nullptr;
    uint64_t size = 0;
};

// One accepted 'trak'. Pointers into the moov bytes; every atom pointed at
// starts with its (checked) size field, and the payload pointers are 8
// bytes past one.
struct QTTrackAtoms {
    const uint8_t* trackHeader = nullptr; // 'tkhd' payload
    std::vector<const uint8_t*> edits;    // 12-byte edit-list entries
    const uint8_t* mediaHeader = nullptr; // 'mdhd' payload
    const uint8_t* handler = nullptr;     // 'hdlr' payload
    const uint8_t* mediaInfoHeader = nullptr;
    const uint8_t* dataReferenceProbe = nullptr;
    const uint8_t* sampleDescriptions = nullptr;
    const uint8_t* timeToSample = nullptr;
    const uint8_t* syncSamples = nullptr;
    const uint8_t* sampleToChunk = nullptr;
    const uint8_t* chunkOffsets = nullptr;
    const uint8_t* chunkOffsets64 = nullptr;
    const uint8_t* sampleSizes = nullptr;
    std::vector<QTUserDataItem> userData;
};

// The whole 'moov' atom and its index, shared by the parser, its movies and
// their tracks; the last holder frees it.
struct QTMooVAtom {
    std::vector<uint8_t> bytes;
    const uint8_t* mvhd = nullptr;
    std::vector<QTTrackAtoms> tracks;
    std::vector<QTUserDataItem> userData;
    uint64_t fileSize = 0; // what the sample tables must fit in; 0 unknown

    const QTTrackAtoms& Track(uint64_t inIndex) const;
};
using QTMooVAtomRef = std::shared_ptr<QTMooVAtom>;

// The three indexing steps both parses share; false on failure.
bool FindMovieHeader(const uint8_t* moov, uint32_t moovLength, const uint8_t*& outMvhd);
bool ScanTracks(const uint8_t* moov, uint32_t moovLength, std::vector<QTTrackAtoms>& outTracks);
void ReadMovieUserData(const uint8_t* moov, uint32_t moovLength, std::vector<QTUserDataItem>& outItems);

void RaiseContract(std::string_view condition, std::string_view source, int line);
inline void Require(bool ok, std::string_view condition, std::string_view source, int line)
{
    if (!ok)
        RaiseContract(condition, source, line);
}

// AddRef and Release for the library's objects: a new object starts at 0.
template <class Face>
class Counted : public Face {
public:
    uint32_t AddRef() override { return mRefs.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() override
    {
        uint32_t left = mRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<uint32_t> mRefs{0};
};

// Answers the parser's and movie's shared ID and the base ID.
QDR::Result QueryReaderOrMovie(QDR::QDRUnknown* self, const QDR::IID& iid, void** out);

class QTMovie final : public Counted<IQTMovie> {
public:
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override { return QueryReaderOrMovie(this, iid, out); }
    void SetMovieData(QTMooVAtomRef data) { mData = std::move(data); }

    void GetMovieBounds(QTRect& outBounds) override;
    void GetTrack(QDR::InterfaceRef<IQTTrack>& outTrack, uint32_t inWhichTrack) override;
    uint32_t GetTimeScale() override;
    uint32_t GetDuration() override;
    uint32_t GetTrackCount() override;
    uint32_t GetPosterTime() override;
    uint32_t GetHeaderDataSize() override;
    uint32_t GetUserDataCount() override;
    void GetUserDataItem(uint32_t inIndex, Kvx::BinaryData& outData, uint32_t& outType) override;
    bool FindUserData(uint32_t inType, Kvx::BinaryData& outData) override;
    void GetRef(QDR::InterfaceRef<IQTMovie>& outRef) override { outRef = this; }

private:
    const QTMooVAtom& Data() const;
    Span MovieHeader() const;
    QTMooVAtomRef mData;
};

class QTTrack final : public Counted<IQTTrack> {
public:
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;
    void Initialize(uint32_t inMovieTimeScale, uint32_t inMovieDuration, QTMooVAtomRef inData, uint64_t inIndex);

    uint32_t GetTrackMediaType() override;
    void GetTrackBounds(QTRect& outBounds) override;
    bool IsEnabled() override;
    uint32_t GetTrackDuration() override;
    uint32_t GetMediaTimeScale() override;
    uint32_t GetEditedDuration() override;
    uint32_t GetSampleDescriptionCount() override;
    uint32_t GetEditedSampleCount() override;
    uint32_t GetMediaDuration() override;
    bool HasSimpleEditList() override;

    uint32_t GetVideoFormat(int32_t inIndex) override;
    uint32_t GetVideoWidth(int32_t inIndex) override;
    uint32_t GetVideoHeight(int32_t inIndex) override;
    uint32_t GetVideoDepth(int32_t inIndex) override;
    int32_t GetCleanAperture(int32_t inIndex, uint32_t& outWidthN, uint32_t& outWidthD, uint32_t& outHeightN,
                             uint32_t& outHeightD, uint32_t& outHorizOffN, uint32_t& outHorizOffD,
                             uint32_t& outVertOffN, uint32_t& outVertOffD) override;
    int32_t GetPixelAspectRatio(int32_t inIndex, uint32_t& outHSpacing, uint32_t& outVSpacing) override;
    int32_t GetCompressorName(int32_t inIndex, zereviz::UTF16String& outName) override;
    int32_t GetCompressionQuality(int32_t inIndex, uint32_t& outTemporal, uint32_t& outSpatial) override;
    int32_t GetFieldInfo(int32_t inIndex, uint32_t& outFieldCount, uint32_t& outFieldOrdering) override;
    int32_t GetVideoSamples(bool inIntoMap, bool inWholeMedia, QTVideoSampleMap& outMap,
                            QTVideoSampleList& outList) override;

    uint32_t GetAudioSampleRate(int32_t inIndex) override;
    uint32_t GetAudioChannelCount(int32_t inIndex) override;
    uint32_t GetAudioBitsPerSample(int32_t inIndex) override;
    uint32_t GetAudioFormat(int32_t inIndex) override;
    bool IsUncompressedAudio(int32_t inIndex) override;
    uint32_t GetAudioDescriptionFormat(int32_t inIndex) override;
    int32_t GetAudioChunkMap(QTPCMChunkMap& outMap) override;
    bool GetAudioChannelLayout(int32_t inIndex, QTChannelOrder& outOrder) override;
    int32_t GetTimecodeDescription(QTTimecodeDescription& outDescription, zereviz::UTF16String& outName) override;
    int32_t GetTimecodeSampleLocation(uint64_t& outOffset, uint32_t& outSize) override;
    int32_t ReadTimecodeSample(Kvx::BinaryData inBytes, int64_t inUnused, uint32_t& outFrame) override;

    bool FindTrackUserData(uint32_t inType, Kvx::BinaryData& outData) override;
    bool IsSelfContained() override;
    uint32_t GetDataReferenceType() override;
    bool HasUnitMatrix() override;
    void GetRef(QDR::InterfaceRef<IQTTrack>& outRef) override { outRef = this; }

    // The edit model, for tests.
    uint32_t StartSample() const { return mStartSample; }
    uint32_t StartRemainder() const { return mStartRemainder; }
    uint32_t PlayedDuration() const { return mPlayedDuration; }
    uint32_t EditMediaTime() const { return mEditMediaTime; }

private:
    const QTTrackAtoms& Record() const;
    // The description of that index (the lookup's contract applies); empty
    // when there is none.
    Span Description(int32_t inIndex);
    uint64_t TotalSamples();
    void RequireVideo();
    void RequireAudio();
    Span SoundExtension(const Span& desc, uint32_t type);
    Span ImageExtension(const Span& desc, uint32_t type);
    uint64_t ChunkOffset(uint64_t chunk, uint32_t count, bool wide, const Span& table);

    uint64_t mIndex = 0;
    QTMooVAtomRef mData;
    uint32_t mMovieTimeScale = 0;
    uint32_t mMovieDuration = 0;
    uint32_t mTotalSamples = 0;
    uint32_t mPlayedSamples = 0;
    uint32_t mEditMediaTime = 0;
    uint32_t mStartSample = 0;
    uint32_t mStartRemainder = 0;
    uint32_t mPlayedDuration = 0;
};

class QTAtomReader final : public Counted<IQTAtomReader> {
public:
    ~QTAtomReader() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override { return QueryReaderOrMovie(this, iid, out); }
    int32_t ParseFile(zereviz::UTF16String inPath, QDR::InterfaceRef<IQTMovie>& outMovie) override;
    int32_t ParseFileAsync(zereviz::UTF16String inPath, int64_t inFileReference,
                           const CwlThreadedWorkSuite2* inThreadedWorkSuite,
                           const FwlAsyncFileReaderSuite1* inAsyncFileReaderSuite, const FwlStringSuite1* inStringSuite,
                           QTParseAsyncCompletionFunction inCompletion) override;
    void GetRef(QDR::InterfaceRef<IQTAtomReader>& outRef) override { outRef = this; }

    // Counts destructions, for tests.
    static uint32_t DestroyedCount();

private:
    void StartFresh();
    bool IndexMoov();
    QDR::InterfaceRef<IQTMovie> HandOutMovie();
    void IssueNextRead();
    void Finish(int32_t code);
    void Complete(int32_t code, QDR::InterfaceRef<IQTMovie> movie);
    static void ReadDone(int64_t reader, int32_t result, int64_t position, void* buffer, uint32_t bytesRead,
                         uint32_t bytesAsked, void* context);
    void OnRead(int32_t result, uint32_t bytesRead);

    // Asynchronous parse.
    const CwlThreadedWorkSuite2* mThreadedWorkSuite = nullptr;
    const FwlAsyncFileReaderSuite1* mAsyncFileReaderSuite = nullptr;
    const FwlStringSuite1* mStringSuite = nullptr;
    QTParseAsyncCompletionFunction mCompletion;
    int64_t mFileReference = 0;
    zereviz::UTF16String mPath;
    uint64_t mPosition = 0;
    uint8_t mHeader[16] = {};
    int mState = 0;

    uint64_t mFileSize = 0;
    QTMooVAtomRef mMoov;
    uint32_t mMoovLength = 0;
    const uint8_t* mMvhd = nullptr;
    std::vector<QTTrackAtoms> mTracks;
    std::vector<QTUserDataItem> mUserData;
};

} // namespace QT
