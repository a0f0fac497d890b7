/*
 * Turns raw DV or PCM data into the edit units, labels and descriptors an MXF writer needs. An
 * analyzer's preload() works out the essence's parameters, from the first bytes for DV and from
 * the converter's format for WAVE, and must run before makeDescriptor(), which copies them. Bytes
 * read ahead are kept and handed out again by read(), so none are lost to the inspection. A clip
 * wrapper joins one analyzer with a label and an edit rate into an EssenceSource, whose nextUnit()
 * delivers whole edit units until the analyzer runs dry.
 */
#include "MXF_SDK/GenericContainer.h"

#include <algorithm>
#include <cstring>

#include "MXF_SDK/Catalogue.h"
#include "MXF_SDK/Exceptions.h"

namespace MXF::SDK::GenericContainer {

using Exceptions::BaseException;
using Metadata::Structural::FileDescriptor;

namespace RP224UniversalLabels {
// Compares the first 13 bytes except byte 7, the registry version, and decides by the last three:
// mapping, kind and wrapping. A label that is not recognised returns the default info.
EssenceContainerInfo essenceContainerInfo(const UniversalLabel& label)
{
    EssenceContainerInfo info;
    for (size_t i = 0; i < 13; ++i)
        if (i != 7 && label[i] != Catalogue::kContainerPrefix[i])
            return info;
    uint8_t mapping = label[13], kind = label[14], wrap = label[15];
    switch (mapping) {
    case Catalogue::kMappingDV: {
        static constexpr uint8_t kinds[] = {
            Catalogue::kDVIEC525,       Catalogue::kDVIEC625,       Catalogue::kDV25_525,
            Catalogue::kDV25_625,       Catalogue::kDV50_525,       Catalogue::kDV50_625,
            Catalogue::kDV100_1080_525, Catalogue::kDV100_1080_625, Catalogue::kDV100_720_525,
            Catalogue::kDV100_720_625,
        };
        if (std::find(std::begin(kinds), std::end(kinds), kind) != std::end(kinds) &&
            (wrap == Catalogue::kFrameWrapping || wrap == Catalogue::kClipWrapping))
            info = {1, kDV, wrap == Catalogue::kClipWrapping ? kClipWrapped : kFrameWrapped};
        break;
    }
    case Catalogue::kMappingAVC:
        if (kind == Catalogue::kAVCByteStream &&
            (wrap == Catalogue::kFrameWrapping || wrap == Catalogue::kClipWrapping))
            info = {1, kAVC, wrap == Catalogue::kClipWrapping ? kClipWrapped : kFrameWrapped};
        break;
    case Catalogue::kMappingBWF:
        // In this mapping byte 14 already tells frame from clip wrapping, so byte 15 has to be
        // zero.
        if (wrap != 0)
            break;
        if (kind == Catalogue::kBWFFrame || kind == Catalogue::kBWFClip)
            info = {1, kBWF, kind == Catalogue::kBWFClip ? kClipWrapped : kFrameWrapped};
        else if (kind == Catalogue::kAES3Frame || kind == Catalogue::kAES3Clip)
            info = {1, kAES3, kind == Catalogue::kAES3Clip ? kClipWrapped : kFrameWrapped};
        break;
    default: break;
    }
    return info;
}
} // namespace RP224UniversalLabels

// ---- analyzers

void EssenceAnalyzer::wrappingScheme(int scheme)
{
    if (scheme != kClipWrapped)
        throw BaseException("only clip-wrapped essence is written");
    mScheme = scheme;
}

// `count` is the number of unread bytes wanted in all, not in addition: with 100 waiting and 480
// asked, 380 more are read. It may stop short at the end of the source, so callers check what they
// got.
void EssenceAnalyzer::preloadBytes(size_t count)
{
    while (mPreloaded.size() - mPreloadedRead < count && !mSource->endOfStream()) {
        DataIO::Slice s = mSource->read(count - (mPreloaded.size() - mPreloadedRead));
        // Without this a source that gives nothing, yet does not report its end, would loop
        // forever.
        if (s.empty())
            break;
        mPreloaded.insert(mPreloaded.end(), s.data(), s.data() + s.size());
    }
}

DataIO::Slice EssenceAnalyzer::read(uint64_t count)
{
    // Read-ahead bytes go out first. The slice may be shorter than `count` although the source has
    // more, so callers loop as nextUnit() does. The bytes are copied to a block of their own
    // because mPreloaded may be cleared right below.
    if (mPreloadedRead < mPreloaded.size()) {
        size_t n = size_t(std::min<uint64_t>(count, mPreloaded.size() - mPreloadedRead));
        auto block = DataIO::Memory::MemoryBlockFactory::instance().create(n);
        std::memcpy(block->data(), mPreloaded.data() + mPreloadedRead, n);
        mPreloadedRead += n;
        if (mPreloadedRead == mPreloaded.size()) {
            mPreloaded.clear();
            mPreloadedRead = 0;
        }
        return DataIO::Slice(block, 0, n);
    }
    return mSource->read(count);
}

// Puts bytes back in front of the unread ones, so they are the next to be read. The part already
// handed out is erased first, as it would otherwise sit between the two.
void EssenceAnalyzer::pushBack(const uint8_t* bytes, size_t count)
{
    mPreloaded.erase(mPreloaded.begin(), mPreloaded.begin() + long(mPreloadedRead));
    mPreloadedRead = 0;
    mPreloaded.insert(mPreloaded.begin(), bytes, bytes + count);
}

// The source may be at its end while read-ahead bytes still wait, so both have to be used up.
bool EssenceAnalyzer::endOfStream() { return mPreloadedRead >= mPreloaded.size() && mSource->endOfStream(); }

namespace DV {

DVEssenceAnalyzer::DVEssenceAnalyzer(SharedPtr<DataIO::SliceSource> source, void*) : EssenceAnalyzer(std::move(source))
{
    if (!mSource)
        throw BaseException("a DV analyzer without a source");
}

void DVEssenceAnalyzer::preload()
{
    // Sequence 0 of channel 0: header, two subcode and three VAUX blocks.
    preloadBytes(480);
    if (mPreloaded.size() - mPreloadedRead < 480)
        throw Exceptions::NotEnoughData("the DV essence is shorter than its DIF headers");
    // The headers are inspected in place and mPreloadedRead does not move, so the first frame is
    // still delivered whole.
    const uint8_t* f = mPreloaded.data() + mPreloadedRead;
    // The top three bits of a DIF block's first byte are its section type, 0 for a header.
    if ((f[0] >> 5) != 0)
        throw BaseException("the essence does not begin with a DIF header block");
    // The DSF bit: set for 625-line, 50 Hz systems, clear for 525-line, 60 Hz ones.
    m625 = (f[3] & 0x80) != 0;
    uint8_t apt = f[4] & 0x07;
    int stype = -1;
    for (int k = 0; k < 3 && stype < 0; ++k)
        for (int j = 0; j < 15; ++j) {
            // The VAUX blocks begin after three 80-byte blocks, at 240. Each has a 3-byte ID and
            // then 15 packs of 5 bytes, so block 1, pack 2 lies at 240 + 80 + 3 + 10 = 333. Pack
            // 0x60 is the VAUX source pack, whose fourth byte holds STYPE in its low five bits.
            const uint8_t* pack = f + 240 + k * 80 + 3 + j * 5;
            if (pack[0] == 0x60) {
                stype = pack[3] & 0x1f;
                break;
            }
        }
    // Without a source pack the essence is taken as STYPE 0, but its edit rate is set to 1/1 below
    // instead of being derived from the line system.
    bool rateKnown = stype >= 0;
    if (stype < 0)
        stype = 0;
    int channels = 0;
    uint8_t coding = 0, container = 0;
    mFrameLayout = 1;
    switch (stype) {
    case 0x00:
        channels = 1;
        mWidth = 720;
        // Frame layout 1 means separate fields, so the height is that of one field: 240 for a
        // 480-line picture. The 720-line kind below is a full frame with layout 0.
        mHeight = m625 ? 288 : 240;
        // An APT of 0 marks IEC DV, any other value the DV-based 25 Mbit/s kind. They differ in
        // label, and for 625 lines also in sampling: 4:2:0 (2, 2) against 4:1:1 (4, 1).
        if (apt == 0) {
            coding = 0x10 | (m625 ? 0x02 : 0x01); // 01.01 / 01.02
            container = m625 ? Catalogue::kDVIEC625 : Catalogue::kDVIEC525;
            mHorizontalSubsampling = m625 ? 2 : 4;
            mVerticalSubsampling = m625 ? 2 : 1;
        } else {
            coding = 0x20 | (m625 ? 0x02 : 0x01); // 02.01 / 02.02
            container = m625 ? Catalogue::kDV25_625 : Catalogue::kDV25_525;
            mHorizontalSubsampling = 4;
            mVerticalSubsampling = 1;
        }
        break;
    case 0x04:
        channels = 2;
        mWidth = 720;
        mHeight = m625 ? 288 : 240;
        coding = 0x20 | (m625 ? 0x04 : 0x03);
        container = m625 ? Catalogue::kDV50_625 : Catalogue::kDV50_525;
        mHorizontalSubsampling = 2;
        mVerticalSubsampling = 1;
        break;
    case 0x14:
    case 0x15:
        channels = 4;
        mWidth = m625 ? 1440 : 1280;
        mHeight = 540;
        coding = 0x20 | (m625 ? 0x06 : 0x05);
        container = m625 ? Catalogue::kDV100_1080_625 : Catalogue::kDV100_1080_525;
        mHorizontalSubsampling = 2;
        mVerticalSubsampling = 1;
        break;
    case 0x18:
        channels = 2;
        mWidth = 960;
        mHeight = 720;
        mFrameLayout = 0;
        coding = 0x20 | (m625 ? 0x08 : 0x07);
        container = m625 ? Catalogue::kDV100_720_625 : Catalogue::kDV100_720_525;
        mHorizontalSubsampling = 2;
        mVerticalSubsampling = 1;
        break;
    default: throw BaseException("an unknown DV kind (STYPE " + std::to_string(stype) + ")");
    }
    // A DIF sequence is 150 blocks of 80 bytes, 12000 in all, with 10 per channel for 525 lines
    // and 12 for 625. One channel at 525 gives 120000 bytes a frame, four at 625 give 576000.
    mFrameBytes = uint32_t(channels * (m625 ? 12 : 10) * 12000);
    Catalogue::Bytes16 pc = Catalogue::kDVCodingPrefix;
    // `coding` packs two label bytes into its nibbles: 0x24 becomes 02 and 04.
    pc[13] = uint8_t(coding >> 4);
    pc[14] = uint8_t(coding & 0x0f);
    mPictureCoding = UniversalLabel(pc.data());
    Catalogue::Bytes16 cl = Catalogue::kContainerPrefix;
    cl[13] = Catalogue::kMappingDV;
    cl[14] = container;
    // Clip wrapping is the one scheme wrappingScheme() accepts.
    cl[15] = Catalogue::kClipWrapping;
    mLabel = UniversalLabel(cl.data());
    if (!rateKnown)
        mEditRate = Rational(1, 1);
    else if (stype == 0x18)
        mEditRate = m625 ? Rational(50, 1) : Rational(60000, 1001);
    else
        mEditRate = m625 ? Rational(25, 1) : Rational(30000, 1001);
    mPreloadDone = true;
}

// The last four bytes are the item type, the number of elements in the item, the element type and
// the element's own number, here the first of one.
UniversalLabel DVEssenceAnalyzer::elementKey() const
{
    Catalogue::Bytes16 k = Catalogue::kEssenceElementPrefix;
    k[12] = Catalogue::kItemDV;
    k[13] = 0x01;
    k[14] = Catalogue::kElementDVClip;
    k[15] = 0x01;
    return UniversalLabel(k.data());
}

// Adds the descriptor to `metadata` and returns it as a FileDescriptor, or empty if the created
// set is not one.
SharedPtr<FileDescriptor> DVEssenceAnalyzer::makeDescriptor(Metadata::PartitionMetadata& metadata) const
{
    auto d = metadata.create("CDCIEssenceDescriptor");
    d->writeRational("FileDescriptor.SampleRate", mEditRate);
    d->writeLabel("FileDescriptor.EssenceContainer", mLabel);
    d->writeUInt("GenericPictureEssenceDescriptor.FrameLayout", mFrameLayout, 1);
    for (const char* n : {"StoredWidth", "SampledWidth", "DisplayWidth"})
        d->writeUInt(std::string("GenericPictureEssenceDescriptor.") + n, mWidth, 4);
    for (const char* n : {"StoredHeight", "SampledHeight", "DisplayHeight"})
        d->writeUInt(std::string("GenericPictureEssenceDescriptor.") + n, mHeight, 4);
    d->writeRational("GenericPictureEssenceDescriptor.AspectRatio", Rational(4, 3));
    d->writeLabel("GenericPictureEssenceDescriptor.PictureEssenceCoding", mPictureCoding);
    d->writeUInt("CDCIEssenceDescriptor.ComponentDepth", 8, 4);
    d->writeUInt("CDCIEssenceDescriptor.HorizontalSubsampling", mHorizontalSubsampling, 4);
    d->writeUInt("CDCIEssenceDescriptor.VerticalSubsampling", mVerticalSubsampling, 4);
    return Templates::dynamicCast<FileDescriptor>(d);
}

} // namespace DV

namespace Wave {

WaveEssenceAnalyzer::WaveEssenceAnalyzer(SharedPtr<DataIO::SliceSource> converter)
    : EssenceAnalyzer(std::move(converter))
{
    // Checked here so that preload() can use the cast's result without testing it.
    if (!Templates::dynamicCast<Essence::Converters::PCMToWave>(mSource))
        throw BaseException("a wave analyzer needs a PCM-to-WAVE converter");
}

void WaveEssenceAnalyzer::preload()
{
    const auto& f = Templates::dynamicCast<Essence::Converters::PCMToWave>(mSource)->format();
    mChannels = f.channels;
    mSampleRate = f.samplesPerSecond;
    mBits = f.bitsPerSample;
    // Sample bits round up to whole bytes: 20 bits take 3, so two channels make a block of 6, or
    // 288000 bytes a second at 48000 Hz.
    mBlockAlign = mChannels * ((mBits + 7) / 8);
    mBytesPerSecond = mBlockAlign * mSampleRate;
    if (!mChannels || !mSampleRate || !mBits || mBits > 32)
        throw BaseException("a WAVE format header without channels, rate or bits");
    // An edit rate of 1/1 is replaced by the sampling rate, for example 48000/1; any other rate is
    // kept.
    if (mEditRate == Rational(1, 1))
        mEditRate = Rational(int32_t(mSampleRate), 1);
    Catalogue::Bytes16 cl = Catalogue::kContainerPrefix;
    cl[13] = Catalogue::kMappingBWF;
    // The kind byte says clip-wrapped by itself, so byte 15 stays zero, as essenceContainerInfo()
    // expects for this mapping.
    cl[14] = mAES3 ? Catalogue::kAES3Clip : Catalogue::kBWFClip;
    cl[15] = 0;
    mLabel = UniversalLabel(cl.data());
    mPreloadDone = true;
}

UniversalLabel WaveEssenceAnalyzer::elementKey() const
{
    Catalogue::Bytes16 k = Catalogue::kEssenceElementPrefix;
    k[12] = Catalogue::kItemSound;
    k[13] = 0x01;
    k[14] = mAES3 ? Catalogue::kElementAES3Clip : Catalogue::kElementBWFClip;
    k[15] = 0x01;
    return UniversalLabel(k.data());
}

SharedPtr<FileDescriptor> WaveEssenceAnalyzer::makeDescriptor(Metadata::PartitionMetadata& metadata) const
{
    // AES3 essence gets its own set, but the same properties, block align and byte rate included.
    auto d = metadata.create(mAES3 ? "AES3AudioDescriptor" : "WaveAudioDescriptor");
    d->writeRational("FileDescriptor.SampleRate", mEditRate);
    d->writeLabel("FileDescriptor.EssenceContainer", mLabel);
    d->writeRational("GenericSoundEssenceDescriptor.AudioSamplingRate", Rational(int32_t(mSampleRate), 1));
    d->writeUInt("GenericSoundEssenceDescriptor.Locked", 0, 1);
    d->writeUInt("GenericSoundEssenceDescriptor.ChannelCount", mChannels, 4);
    d->writeUInt("GenericSoundEssenceDescriptor.QuantizationBits", mBits, 4);
    d->writeUInt("WaveAudioDescriptor.BlockAlign", mBlockAlign, 2);
    d->writeUInt("WaveAudioDescriptor.AvgBps", mBytesPerSecond, 4);
    return Templates::dynamicCast<FileDescriptor>(d);
}

} // namespace Wave

// ---- essence sources

EssenceSource::EssenceSource(SharedPtr<EssenceAnalyzer> analyzer, const UniversalLabel& label, const Rational& editRate)
    : mAnalyzer(std::move(analyzer)), mLabel(label), mEditRate(editRate)
{
}

// Returns editUnitsPerWrite() units in one go, fewer at the end of the essence, and an empty
// vector once the end was reached.
std::vector<uint8_t> EssenceSource::nextUnit()
{
    std::vector<uint8_t> out;
    if (mAtEnd)
        return out;
    uint64_t want = unitBytes() * mAnalyzer->editUnitsPerWrite();
    out.reserve(size_t(want));
    while (out.size() < want) {
        DataIO::Slice s = mAnalyzer->read(want - out.size());
        if (s.empty())
            break;
        size_t take = size_t(std::min<uint64_t>(s.size(), want - out.size()));
        out.insert(out.end(), s.data(), s.data() + take);
        // The surplus goes back to the analyzer and opens the next unit; dropping it would leave a
        // gap in the essence.
        if (take < s.size())
            mAnalyzer->pushBack(s.data() + take, s.size() - take); // sources may give more than asked
    }
    // Asking the analyzer as well notices an end that falls exactly on a full write, so atEnd() is
    // true along with the last data and not one empty call later.
    if (out.size() < want || mAnalyzer->endOfStream()) {
        mAtEnd = true;
        // A trailing partial unit is dropped: 250000 bytes with units of 120000 are cut to 240000.
        out.resize(size_t(out.size() / unitBytes() * unitBytes())); // whole edit units only
    }
    // Counted after the cut, so the total matches what callers received. Creator takes the essence
    // length and the footer's offset from it.
    mBytesRead += out.size();
    return out;
}

namespace ClipWrapper {

// The source and the last argument are ignored; the essence is read through the analyzer added
// later.
Wrapper::Wrapper(SharedPtr<Metadata::PartitionMetadata> metadata, const UniversalLabel& label, const Rational& editRate,
                 const SharedPtr<DataIO::SliceSource>&, int)
    : mMetadata(std::move(metadata)), mLabel(label), mEditRate(editRate)
{
}

void Wrapper::addAnalyzer(SharedPtr<EssenceAnalyzer> analyzer)
{
    if (mAnalyzer)
        throw BaseException("a clip wrapper takes one analyzer");
    mAnalyzer = std::move(analyzer);
}

SharedPtr<EssenceSource> Wrapper::commit()
{
    if (!mAnalyzer)
        throw BaseException("a clip wrapper committed without an analyzer");
    // The label and the edit rate are those given to the wrapper, not the analyzer's. The rate is
    // reduced first, so 60000/2002 becomes 30000/1001.
    return SharedPtr<EssenceSource>(new EssenceSource(mAnalyzer, mLabel, mEditRate.normalised()));
}

} // namespace ClipWrapper

} // namespace MXF::SDK::GenericContainer

namespace MXF::SDK::Essence::Converters {

PCMToWave::PCMToWave(Templates::SharedPtr<DataIO::SliceSource> source, const WaveFormat& format)
    : mSource(std::move(source)), mFormat(format)
{
    // Tests the member, because `source` has been moved from and is empty by now.
    if (!mSource)
        throw Exceptions::BaseException("a PCM-to-WAVE converter without a source");
    if (format.formatTag != 1)
        throw Exceptions::BaseException("only PCM (format tag 1) is converted");
}

} // namespace MXF::SDK::Essence::Converters
