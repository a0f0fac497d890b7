// Essence of the generic container: the labels the kit knows, the analyzers
// that look at DV and WAVE essence before it is wrapped, and the clip
// wrapper that turns an analyzed source into an essence source for the
// writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MXF_SDK/DataIO.h"
#include "MXF_SDK/Metadata.h"
#include "MXF_SDK/Templates.h"
#include "MXF_SDK/Types.h"

namespace MXF::SDK::GenericContainer {

using Templates::SharedPtr;
using Types::Rational;
using Types::UniversalLabel;

// Wrapping schemes.
enum WrappingScheme { kFrameWrapped = 1, kClipWrapped = 2 };

namespace RP224UniversalLabels {
enum EssenceKind { kUnknownEssence = 0, kDV, kAVC, kBWF, kAES3 };
struct EssenceContainerInfo {
    // 1: a generic-container label the kit reads and writes; 0 otherwise.
    int status = 0;
    EssenceKind kind = kUnknownEssence;
    int wrapping = 0; // kFrameWrapped, kClipWrapped, 0 when not said
};
EssenceContainerInfo essenceContainerInfo(const UniversalLabel& label);
} // namespace RP224UniversalLabels

// What an analyzer knows of its essence once preloaded, and how the writer
// gets its bytes.
class EssenceAnalyzer {
public:
    virtual ~EssenceAnalyzer() = default;
    virtual void wrappingScheme(int scheme);
    int wrappingScheme() const { return mScheme; }
    Rational editRate() const { return mEditRate; }
    void editRate(const Rational& rate) { mEditRate = rate; }
    const UniversalLabel& label() const { return mLabel; }
    virtual void preload() = 0;
    // The element key of the wrapped essence.
    virtual UniversalLabel elementKey() const = 0;
    // Bytes of one edit unit (constant), and how many edit units one
    // write unit of the creator holds.
    virtual uint32_t editUnitBytes() const = 0;
    virtual uint32_t editUnitsPerWrite() const { return 1; }
    // The file descriptor of this essence, made in `metadata`.
    virtual SharedPtr<Metadata::Structural::FileDescriptor>
    makeDescriptor(Metadata::PartitionMetadata& metadata) const = 0;
    // The essence: the bytes preload read first, then the source.
    DataIO::Slice read(uint64_t count);
    bool endOfStream();
    // Gives back bytes read but not used; the next read starts with them.
    void pushBack(const uint8_t* bytes, size_t count);

protected:
    explicit EssenceAnalyzer(SharedPtr<DataIO::SliceSource> source) : mSource(std::move(source)) {}
    // Reads at least `count` bytes into the preload buffer where the source
    // has them.
    void preloadBytes(size_t count);
    SharedPtr<DataIO::SliceSource> mSource;
    std::vector<uint8_t> mPreloaded;
    size_t mPreloadedRead = 0;
    int mScheme = kClipWrapped;
    Rational mEditRate{1, 1};
    UniversalLabel mLabel;
    bool mPreloadDone = false;
};

namespace DV {
// DV and DV-based essence: preload reads the first frame's DIF headers for
// the system, the frame size, the picture coding and the container label.
class DVEssenceAnalyzer : public EssenceAnalyzer {
public:
    DVEssenceAnalyzer(SharedPtr<DataIO::SliceSource> source, void* listener = nullptr);
    void ignoreAudio(bool ignore) { mIgnoreAudio = ignore; }
    void preload() override;
    UniversalLabel elementKey() const override;
    uint32_t editUnitBytes() const override { return mFrameBytes; }
    SharedPtr<Metadata::Structural::FileDescriptor>
    makeDescriptor(Metadata::PartitionMetadata& metadata) const override;
    const UniversalLabel& pictureCoding() const { return mPictureCoding; }
    uint32_t frameBytes() const { return mFrameBytes; }
    bool is625() const { return m625; }

private:
    bool mIgnoreAudio = false;
    bool m625 = false;
    uint32_t mFrameBytes = 0;
    uint32_t mWidth = 720, mHeight = 480;
    uint8_t mFrameLayout = 1;
    uint32_t mHorizontalSubsampling = 4, mVerticalSubsampling = 1;
    UniversalLabel mPictureCoding;
};
} // namespace DV

namespace Wave {
// PCM essence behind a WAVE format header (the converter).
class WaveEssenceAnalyzer : public EssenceAnalyzer {
public:
    explicit WaveEssenceAnalyzer(SharedPtr<DataIO::SliceSource> converter);
    // An AES3 descriptor and the AES3 container label instead of the wave ones.
    void wrapInAES3(bool aes3) { mAES3 = aes3; }
    // Edit units (sample frames) per write unit of the creator.
    void groupEditUnits(uint32_t count) { mGroup = count ? count : 1; }
    void preload() override;
    UniversalLabel elementKey() const override;
    uint32_t editUnitBytes() const override { return mBlockAlign; }
    uint32_t editUnitsPerWrite() const override { return mGroup; }
    SharedPtr<Metadata::Structural::FileDescriptor>
    makeDescriptor(Metadata::PartitionMetadata& metadata) const override;

private:
    bool mAES3 = false;
    uint32_t mGroup = 1;
    uint32_t mChannels = 0, mSampleRate = 0, mBits = 0, mBlockAlign = 0, mBytesPerSecond = 0;
};
} // namespace Wave

// An analyzed essence committed for writing: its label, rate, element key,
// byte size per edit unit and the edit units read so far.
class EssenceSource {
public:
    EssenceSource(SharedPtr<EssenceAnalyzer> analyzer, const UniversalLabel& label, const Rational& editRate);
    const UniversalLabel& label() const { return mLabel; }
    const Rational& editRate() const { return mEditRate; }
    EssenceAnalyzer& analyzer() { return *mAnalyzer; }
    const EssenceAnalyzer& analyzer() const { return *mAnalyzer; }
    // Edit units delivered so far; with `atEnd` the whole length.
    int64_t length() const { return mAtEnd ? int64_t(mBytesRead / unitBytes()) : -1; }
    int64_t editUnitsRead() const { return int64_t(mBytesRead / unitBytes()); }
    uint64_t bytesRead() const { return mBytesRead; }
    bool atEnd() const { return mAtEnd; }
    // The next write unit's bytes (up to `editUnitsPerWrite` edit units);
    // empty at the end.
    std::vector<uint8_t> nextUnit();

private:
    uint64_t unitBytes() const { return mAnalyzer->editUnitBytes() ? mAnalyzer->editUnitBytes() : 1; }
    SharedPtr<EssenceAnalyzer> mAnalyzer;
    UniversalLabel mLabel;
    Rational mEditRate;
    uint64_t mBytesRead = 0;
    bool mAtEnd = false;
};

namespace ClipWrapper {
class Wrapper {
public:
    // (metadata, label, edit rate, an empty slice source, 0): the slice
    // source and the last number are kept for the call's sake.
    Wrapper(SharedPtr<Metadata::PartitionMetadata> metadata, const UniversalLabel& label, const Rational& editRate,
            const SharedPtr<DataIO::SliceSource>& extra, int flags);
    void addAnalyzer(SharedPtr<EssenceAnalyzer> analyzer);
    // The essence source; BaseException without one analyzer.
    SharedPtr<EssenceSource> commit();

private:
    SharedPtr<Metadata::PartitionMetadata> mMetadata;
    UniversalLabel mLabel;
    Rational mEditRate;
    SharedPtr<EssenceAnalyzer> mAnalyzer;
};
} // namespace ClipWrapper

} // namespace MXF::SDK::GenericContainer

namespace MXF::SDK::Essence::Converters {

// The WAVE format header of PCM essence.
struct WaveFormat {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t samplesPerSecond = 48000;
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 16;
    uint16_t extraSize = 0;
};

// PCM samples as a WAVE stream: the bytes pass through unchanged; the
// header says what they are. Only format tag 1 (PCM) is accepted.
class PCMToWave : public DataIO::SliceSource {
public:
    PCMToWave(Templates::SharedPtr<DataIO::SliceSource> source, const WaveFormat& format);
    DataIO::Slice read(uint64_t count) override { return mSource->read(count); }
    uint64_t absoluteOffset() override { return mSource->absoluteOffset(); }
    bool endOfStream() override { return mSource->endOfStream(); }
    uint64_t skip(uint64_t count) override { return mSource->skip(count); }
    const WaveFormat& format() const { return mFormat; }

private:
    Templates::SharedPtr<DataIO::SliceSource> mSource;
    WaveFormat mFormat;
};

} // namespace MXF::SDK::Essence::Converters
