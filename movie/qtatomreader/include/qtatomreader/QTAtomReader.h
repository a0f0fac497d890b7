// The movie-file parser: the 16-byte movie summary block, and a parser that
// reads the 'moov' atom of QuickTime and MPEG-4 files (synchronously or
// through the host's asynchronous file reader) into a movie with tracks.
// Multi-byte values in movie files are big-endian; the summary block is
// little-endian.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <boost/function.hpp>

#include "Kvx/BinaryData.h"
#include "QDR/InterfaceRef.h"
#include "QDR/QDRUnknown.h"
#include "qelcore/String.h"
#include "qtatomreader/Catalogue.h"
#include "sdk/HostMediaSuites.h"

namespace QT {

// Result codes.
inline constexpr int32_t kResultBlockTooOld = int32_t(0xA00F0001);
inline constexpr int32_t kResultNotSupported = int32_t(0xA00A0001);
inline constexpr int32_t kResultBadFile = int32_t(0xA0800001);
inline constexpr int32_t kResultNoMemory = int32_t(0xA0800002);
inline constexpr int32_t kResultMoovTooLarge = int32_t(0xA0800003);
inline constexpr int32_t kResultCannotOpen = int32_t(0xA0800004);
inline constexpr int32_t kResultEditListNotSimple = int32_t(0xA0800005);
inline constexpr int32_t kResultUnsupportedAudio = int32_t(0xA0800006);
inline constexpr int32_t kResultSizeTableShort = int32_t(0xA0800007);
inline constexpr int32_t kResultBadDescription = int32_t(0xA0800008);

// Media types ('vide' is 0x76696465).
inline constexpr uint32_t kVideoMediaType = 0x76696465;    // 'vide'
inline constexpr uint32_t kAudioMediaType = 0x736F756E;    // 'soun'
inline constexpr uint32_t kTextMediaType = 0x74657874;     // 'text'
inline constexpr uint32_t kTimecodeMediaType = 0x746D6364; // 'tmcd'
inline constexpr uint32_t kUnknownMediaType = 0x756E6B6E;  // 'unkn'

struct QTRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// One sample of the decode-order list.
struct QTVideoSample {
    uint64_t offset = 0;
    uint32_t duration = 0;
    uint32_t size = 0;
    uint32_t keyFrame = 0;
};
using QTVideoSampleList = std::vector<QTVideoSample>;

// One sample of the map keyed by presentation time.
struct QTVideoMapSample {
    uint32_t time = 0;
    uint64_t offset = 0;
    uint32_t duration = 0;
    uint32_t size = 0;
    uint32_t keyFrame = 0;
};
using QTVideoSampleMap = std::map<uint32_t, QTVideoMapSample>;

// A run of consecutive uncompressed audio samples in the file.
struct QTPCMChunk {
    uint64_t sampleCount = 0;
    uint64_t fileOffset = 0;
};
// Keyed by the run's first output sample.
using QTPCMChunkMap = std::map<uint64_t, QTPCMChunk>;

// For L, R, Ls, Rs, C, LFE: the file channel feeding it, or kNoChannel.
using QTChannelOrder = std::vector<uint32_t>;
inline constexpr uint32_t kNoChannel = 0xFFFFFFFF;

struct QTTimecodeDescription {
    bool dropFrame = false;
    uint32_t timeScale = 0;
    uint32_t frameDuration = 0;
    uint8_t numberOfFrames = 0;
};

class IQTMovie;
class IQTTrack;

// Called exactly once per asynchronous parse; the movie is usable only
// when the result is 0.
using QTParseAsyncCompletionFunction = boost::function<void(int32_t, QDR::InterfaceRef<IQTMovie>)>;

class IQTAtomReader : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = Catalogue::kIID_IQTAtomReader;
    // 4: 0, kResultCannotOpen or kResultBadFile; outMovie is set only on 0.
    virtual int32_t ParseFile(zereviz::UTF16String inPath, QDR::InterfaceRef<IQTMovie>& outMovie) = 0;
    // 5: always 0; the outcome arrives through the completion function.
    virtual int32_t ParseFileAsync(zereviz::UTF16String inPath, int64_t inFileReference,
                                   const CwlThreadedWorkSuite2* inThreadedWorkSuite,
                                   const FwlAsyncFileReaderSuite1* inAsyncFileReaderSuite,
                                   const FwlStringSuite1* inStringSuite,
                                   QTParseAsyncCompletionFunction inCompletion) = 0;
    // 6
    virtual void GetRef(QDR::InterfaceRef<IQTAtomReader>& outRef) = 0;
};

class IQTMovie : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = Catalogue::kIID_IQTMovie;
    virtual void GetMovieBounds(QTRect& outBounds) = 0;                                              // 4
    virtual void GetTrack(QDR::InterfaceRef<IQTTrack>& outTrack, uint32_t inWhichTrack) = 0;         // 5
    virtual uint32_t GetTimeScale() = 0;                                                             // 6
    virtual uint32_t GetDuration() = 0;                                                              // 7
    virtual uint32_t GetTrackCount() = 0;                                                            // 8
    virtual uint32_t GetPosterTime() = 0;                                                            // 9
    virtual uint32_t GetHeaderDataSize() = 0;                                                        // 10
    virtual uint32_t GetUserDataCount() = 0;                                                         // 11
    virtual void GetUserDataItem(uint32_t inIndex, Kvx::BinaryData& outData, uint32_t& outType) = 0; // 12
    virtual bool FindUserData(uint32_t inType, Kvx::BinaryData& outData) = 0;                        // 13
    virtual void GetRef(QDR::InterfaceRef<IQTMovie>& outRef) = 0;                                    // 14
};

class IQTTrack : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = Catalogue::kIID_IQTTrack;
    virtual uint32_t GetTrackMediaType() = 0;           // 4
    virtual void GetTrackBounds(QTRect& outBounds) = 0; // 5
    virtual bool IsEnabled() = 0;                       // 6
    virtual uint32_t GetTrackDuration() = 0;            // 7: movie time units
    virtual uint32_t GetMediaTimeScale() = 0;           // 8
    virtual uint32_t GetEditedDuration() = 0;           // 9: movie time units
    virtual uint32_t GetSampleDescriptionCount() = 0;   // 10
    virtual uint32_t GetEditedSampleCount() = 0;        // 11
    virtual uint32_t GetMediaDuration() = 0;            // 12: media time units
    virtual bool HasSimpleEditList() = 0;               // 13

    // Video tracks only.
    virtual uint32_t GetVideoFormat(int32_t inIndex) = 0; // 14
    virtual uint32_t GetVideoWidth(int32_t inIndex) = 0;  // 15
    virtual uint32_t GetVideoHeight(int32_t inIndex) = 0; // 16
    virtual uint32_t GetVideoDepth(int32_t inIndex) = 0;  // 17
    virtual int32_t GetCleanAperture(int32_t inIndex, uint32_t& outWidthN, uint32_t& outWidthD, uint32_t& outHeightN,
                                     uint32_t& outHeightD, uint32_t& outHorizOffN, uint32_t& outHorizOffD,
                                     uint32_t& outVertOffN, uint32_t& outVertOffD) = 0;                      // 18
    virtual int32_t GetPixelAspectRatio(int32_t inIndex, uint32_t& outHSpacing, uint32_t& outVSpacing) = 0;  // 19
    virtual int32_t GetCompressorName(int32_t inIndex, zereviz::UTF16String& outName) = 0;                   // 20
    virtual int32_t GetCompressionQuality(int32_t inIndex, uint32_t& outTemporal, uint32_t& outSpatial) = 0; // 21
    virtual int32_t GetFieldInfo(int32_t inIndex, uint32_t& outFieldCount, uint32_t& outFieldOrdering) = 0;  // 22
    virtual int32_t GetVideoSamples(bool inIntoMap, bool inWholeMedia, QTVideoSampleMap& outMap,
                                    QTVideoSampleList& outList) = 0; // 23

    // Sound tracks only (GetTimecodeSampleLocation: timecode tracks only).
    virtual uint32_t GetAudioSampleRate(int32_t inIndex) = 0;                          // 24
    virtual uint32_t GetAudioChannelCount(int32_t inIndex) = 0;                        // 25
    virtual uint32_t GetAudioBitsPerSample(int32_t inIndex) = 0;                       // 26
    virtual uint32_t GetAudioFormat(int32_t inIndex) = 0;                              // 27
    virtual bool IsUncompressedAudio(int32_t inIndex) = 0;                             // 28
    virtual uint32_t GetAudioDescriptionFormat(int32_t inIndex) = 0;                   // 29
    virtual int32_t GetAudioChunkMap(QTPCMChunkMap& outMap) = 0;                       // 30
    virtual bool GetAudioChannelLayout(int32_t inIndex, QTChannelOrder& outOrder) = 0; // 31
    virtual int32_t GetTimecodeDescription(QTTimecodeDescription& outDescription,
                                           zereviz::UTF16String& outName) = 0;             // 32
    virtual int32_t GetTimecodeSampleLocation(uint64_t& outOffset, uint32_t& outSize) = 0; // 33
    // 34: the second argument is the caller's own and is not read.
    virtual int32_t ReadTimecodeSample(Kvx::BinaryData inBytes, int64_t inUnused, uint32_t& outFrame) = 0;

    virtual bool FindTrackUserData(uint32_t inType, Kvx::BinaryData& outData) = 0; // 35
    virtual bool IsSelfContained() = 0;                                            // 36
    virtual uint32_t GetDataReferenceType() = 0;                                   // 37
    virtual bool HasUnitMatrix() = 0;                                              // 38
    virtual void GetRef(QDR::InterfaceRef<IQTTrack>& outRef) = 0;                  // 39
};

// ---- the movie summary block (16 bytes, little-endian) ----------------------------

int GetVersion(unsigned char* inBlock);
int IsValidFile(unsigned char* inBlock, bool& outValid);
int HasNativeVideo(unsigned char* inBlock, bool& outNative);
int HasNativeAudio(unsigned char* inBlock, bool& outNative);
// -1 below version 2.
int IsValidForMpegIn(unsigned char* inBlock, bool& outValid);
// -1 below version 3.
int GetDisplayHeight(unsigned char* inBlock, int& outHeight);
// kResultBlockTooOld below version 4.
int GetFrameRate1000(unsigned char* inBlock, unsigned int& outRate);
// Makes the vector exactly 16 bytes and writes a version-4 block.
int WriteDataBlock(std::vector<unsigned char>& ioBlock, bool inValid, bool inNativeVideo, bool inNativeAudio,
                   bool inValidForMpegIn, int inDisplayHeight, unsigned int inFrameRate1000);

// A new parser; the returned reference is the only one.
QDR::InterfaceRef<IQTAtomReader> MakeParser();

} // namespace QT
