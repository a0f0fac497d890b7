/*
 * Exercises the audio compression library through its public calls: listing drivers and formats,
 * asking for a coded format, converting through streams and querying sizes, and finally loading
 * the coder module. Enumeration results reach the tests through callbacks that append to a struct
 * passed as the context pointer. The conversion test sends a tone through an encoding and a
 * decoding stream and compares the samples that come back. The driver list is shared between
 * tests, so the one that adds a driver has to reset the list before it ends.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AudioCompression/AudioCompression.h"
#include "CodecModule.h"
#include "LazyModuleChecks.h"

namespace {

struct Found {
    std::vector<AcmDriverId> ids;
};
int32_t Collect(AcmDriverId id, void* ctx, uint32_t)
{
    static_cast<Found*>(ctx)->ids.push_back(id);
    // A nonzero result asks the enumeration to go on; zero would stop it after the first driver.
    return 1;
}
struct Formats {
    std::vector<std::vector<uint8_t>> all;
};
int32_t CollectFormat(AcmDriverId, AcmFormatDetails* d, void* ctx, uint32_t)
{
    AcmWaveFormat head;
    std::memcpy(&head, d->format, sizeof(head));
    const uint8_t* b = reinterpret_cast<const uint8_t*>(d->format);
    // The copy takes the head and the cbSize bytes behind it, so the codec's extra fields can
    // still be checked once the enumeration has returned.
    static_cast<Formats*>(ctx)->all.emplace_back(b, b + sizeof(head) + head.cbSize);
    return 1;
}

// Copies the head out instead of casting the pointer, so the byte buffer needs no particular
// alignment.
AcmWaveFormat Head(const std::vector<uint8_t>& f)
{
    AcmWaveFormat h;
    std::memcpy(&h, f.data(), sizeof(h));
    return h;
}

AcmWaveFormat Pcm(uint16_t channels, uint32_t rate)
{
    // The byte rate and block size follow from 16-bit samples: stereo at 44100 gives 176400 bytes
    // a second and 4 bytes a frame.
    return {kAcmFormatTagPCM, channels, rate, rate * 2u * channels, uint16_t(2 * channels), 16, 0};
}

// Encodes and decodes through a stream pair; returns the decoded samples.
std::vector<int16_t> RoundTrip(AcmDriverId id, uint16_t tag, const AcmWaveFormat& pcm,
                               const std::vector<int16_t>& samples, std::vector<uint8_t>* codedOut = nullptr)
{
    // The checks in this function are EXPECT rather than ASSERT, because gtest's ASSERT macros
    // return without a value and cannot be used in a function that returns one.
    AcmDriverHandle driver = nullptr;
    EXPECT_EQ(acmDriverOpen(&driver, id, 0), kAcmNoError);
    // The 512 bytes leave room for the extra fields that follow the head. Only the tag is filled
    // in; the suggestion has to supply the rest from the PCM format.
    std::vector<uint8_t> dst(512, 0);
    AcmWaveFormat want{};
    want.formatTag = tag;
    std::memcpy(dst.data(), &want, sizeof(want));
    EXPECT_EQ(acmFormatSuggest(driver, &pcm, reinterpret_cast<AcmWaveFormat*>(dst.data()), 512, kAcmSuggestFormatTag),
              kAcmNoError);
    acmDriverClose(driver, 0);
    AcmStreamHandle enc = nullptr, dec = nullptr;
    EXPECT_EQ(acmStreamOpen(&enc, nullptr, &pcm, reinterpret_cast<AcmWaveFormat*>(dst.data()), nullptr, 0, 0,
                            kAcmStreamOpenNonRealTime),
              kAcmNoError);
    EXPECT_EQ(acmStreamOpen(&dec, nullptr, reinterpret_cast<AcmWaveFormat*>(dst.data()), &pcm, nullptr, 0, 0,
                            kAcmStreamOpenNonRealTime),
              kAcmNoError);
    // The failed EXPECT above does not stop the function, so this keeps null streams away from the
    // conversion. The empty result then fails the caller's size check too.
    if (!enc || !dec)
        return {};
    std::vector<uint8_t> coded(samples.size() * 2 + 65536);
    AcmStreamHeader h{};
    h.size = sizeof(h);
    h.source = reinterpret_cast<uint8_t*>(const_cast<int16_t*>(samples.data()));
    h.sourceLength = uint32_t(samples.size() * 2);
    h.destination = coded.data();
    h.destinationLength = uint32_t(coded.size());
    EXPECT_EQ(acmStreamPrepareHeader(enc, &h, 0), kAcmNoError);
    // Start and End in one call make this the whole stream, so a last block that the input only
    // partly fills must be coded here as well.
    EXPECT_EQ(acmStreamConvert(enc, &h, kAcmConvertBlockAlign | kAcmConvertStart | kAcmConvertEnd), kAcmNoError);
    EXPECT_EQ(acmStreamUnprepareHeader(enc, &h, 0), kAcmNoError);
    // Trimmed to what was written, so that the decoder is not fed the unused rest of the buffer.
    coded.resize(h.destinationLengthUsed);
    if (codedOut)
        *codedOut = coded;
    EXPECT_EQ(coded.size() % Head(dst).blockAlign, 0u);

    // Decoding makes the data larger, about four times for 4-bit ADPCM and twice for A-law and
    // mu-law, so eight times the coded size plus 64 KiB leaves ample room.
    std::vector<uint8_t> pcmOut(coded.size() * 8 + 65536);
    AcmStreamHeader d{};
    d.size = sizeof(d);
    d.source = coded.data();
    d.sourceLength = uint32_t(coded.size());
    d.destination = pcmOut.data();
    d.destinationLength = uint32_t(pcmOut.size());
    EXPECT_EQ(acmStreamPrepareHeader(dec, &d, 0), kAcmNoError);
    EXPECT_EQ(acmStreamConvert(dec, &d, kAcmConvertStart | kAcmConvertEnd), kAcmNoError);
    acmStreamUnprepareHeader(dec, &d, 0);
    acmStreamClose(enc, 0);
    acmStreamClose(dec, 0);
    std::vector<int16_t> out(d.destinationLengthUsed / 2);
    std::memcpy(out.data(), pcmOut.data(), out.size() * 2);
    return out;
}

// Four drivers of two tags each, PCM first, with their formats.
TEST(AudioCompression, DriversTagsAndFormats)
{
    Found found;
    ASSERT_EQ(acmDriverEnum(Collect, &found, 0), kAcmNoError);
    ASSERT_EQ(found.ids.size(), 4u);
    // In the order in which the drivers are enumerated, as found.ids is read with the same index.
    const uint16_t tags[] = {0x11, 2, 6, 7};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(tags[i]);
        AcmDriverDetails details{};
        details.size = sizeof(details);
        ASSERT_EQ(acmDriverDetails(found.ids[i], &details, 0), kAcmNoError);
        EXPECT_EQ(details.formatTagCount, 2u);
        AcmDriverHandle driver = nullptr;
        ASSERT_EQ(acmDriverOpen(&driver, found.ids[i], 0), kAcmNoError);
        for (uint32_t index = 0; index < 2; ++index) {
            AcmFormatTagDetails tag{};
            tag.size = sizeof(tag);
            tag.formatTagIndex = index;
            ASSERT_EQ(acmFormatTagDetails(driver, &tag, kAcmFormatTagDetailsIndex), kAcmNoError);
            EXPECT_EQ(tag.formatTag, index == 0 ? 1u : tags[i]);
        }
        // Valid indexes are 0 and 1, so 2 is the first that must be refused.
        AcmFormatTagDetails beyond{};
        beyond.size = sizeof(beyond);
        beyond.formatTagIndex = 2;
        EXPECT_NE(acmFormatTagDetails(driver, &beyond, kAcmFormatTagDetailsIndex), kAcmNoError);

        std::vector<uint8_t> buffer(10000);
        AcmFormatDetails fd{};
        fd.size = sizeof(fd);
        fd.format = reinterpret_cast<AcmWaveFormat*>(buffer.data());
        fd.formatSize = uint32_t(buffer.size());
        Formats all;
        ASSERT_EQ(acmFormatEnum(driver, &fd, CollectFormat, &all, 0), kAcmNoError);
        ASSERT_EQ(all.all.size(), 28u);
        int pcm = 0;
        for (const auto& f : all.all) {
            const AcmWaveFormat h = Head(f);
            if (h.formatTag == 1) {
                ++pcm;
                EXPECT_EQ(h.bitsPerSample, 16);
                continue;
            }
            EXPECT_EQ(h.formatTag, tags[i]);
            if (h.formatTag == 0x11) {
                ASSERT_EQ(h.cbSize, 2);
                // The extra fields start at byte 18, straight after the head, with the samples per
                // block in little-endian order. Each channel spends 4 bytes on a block header that
                // holds one sample, then 4 bits a sample: a mono block of 512 bytes gives (512 -
                // 4) * 8 / 4 + 1 = 1017.
                const uint16_t spb = uint16_t(f[18] | f[19] << 8);
                EXPECT_EQ(spb, (h.blockAlign - 4 * h.channels) * 8 / (4 * h.channels) + 1);
            } else if (h.formatTag == 2) {
                ASSERT_EQ(h.cbSize, 32);
                // The pair count follows the two bytes of samples per block. The 32 extra bytes
                // are 2 + 2 + 7 * 4, at two 16-bit coefficients a pair.
                EXPECT_EQ(f[20] | f[21] << 8, 7) << "seven coefficient pairs";
            }
            if (h.formatTag == 0x11 || h.formatTag == 2) {
                // The block grows with the sample rate and the channel count: 44100 Hz in stereo
                // gives 1024 * 2 = 2048 bytes.
                EXPECT_EQ(h.blockAlign, (h.samplesPerSec <= 11025   ? 256
                                         : h.samplesPerSec <= 22050 ? 512
                                                                    : 1024) *
                                            h.channels);
            }
        }
        // Half of the 28 formats are PCM, which leaves 14 in the driver's own tag.
        EXPECT_EQ(pcm, 14);
        acmDriverClose(driver, 0);
    }
}

// Each codec gives back the tone within its coding error, block-aligned,
// with every frame accounted for.
TEST(AudioCompression, RoundTripsEachCodec)
{
    // The lowest accepted signal-to-noise ratio is in decibels; 25 dB means noise power of at most
    // about 1/316 of the signal's.
    const struct {
        AcmDriverId id;
        uint16_t tag;
        double minSnr;
    } codecs[] = {{1, 0x11, 25}, {2, 2, 25}, {3, 6, 35}, {4, 7, 35}};
    for (const auto& c : codecs) {
        for (uint16_t channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "tag " << c.tag << " channels " << channels);
            const uint32_t rate = 22050;
            // Chosen so that the last ADPCM block is only partly filled: IMA blocks hold 1017
            // frames at this rate, so 10007 frames need ten blocks and come back as 10170.
            const size_t frames = 10007;
            std::vector<int16_t> tone(frames * channels);
            for (size_t i = 0; i < frames; ++i)
                for (uint16_t ch = 0; ch < channels; ++ch)
                    tone[i * channels + ch] = int16_t(16384 * std::sin(2 * M_PI * 1000.0 * double(i) / rate));
            const std::vector<int16_t> back = RoundTrip(c.id, c.tag, Pcm(channels, rate), tone);
            // ADPCM padding may make the result longer but never shorter. This must stop the test
            // on failure, since the loop below reads back[i] for each input sample.
            ASSERT_GE(back.size(), tone.size());
            double signal = 0, noise = 0;
            // Samples are compared at equal positions, so a coder that delayed the tone would fail
            // here even if its sound were right.
            for (size_t i = 0; i < tone.size(); ++i) {
                signal += double(tone[i]) * tone[i];
                noise += (double(tone[i]) - back[i]) * (double(tone[i]) - back[i]);
            }
            // The floor of 1.0 avoids a division by zero should the samples come back exact.
            EXPECT_GE(10 * std::log10(signal / std::max(noise, 1.0)), c.minSnr);
            // These codecs store each sample in one byte of its own, so there is no block to pad
            // and the length must match exactly.
            if (c.tag == 6 || c.tag == 7) {
                EXPECT_EQ(back.size(), tone.size());
            }
        }
    }
}

// Size queries in both directions, and the "not possible" answers.
TEST(AudioCompression, StreamSizesAndRefusals)
{
    const AcmWaveFormat pcm = Pcm(2, 44100);
    std::vector<uint8_t> dst(512, 0);
    AcmDriverHandle driver = nullptr;
    ASSERT_EQ(acmDriverOpen(&driver, 1, 0), kAcmNoError);
    AcmWaveFormat want{};
    want.formatTag = 0x11;
    std::memcpy(dst.data(), &want, sizeof(want));
    ASSERT_EQ(acmFormatSuggest(driver, &pcm, reinterpret_cast<AcmWaveFormat*>(dst.data()), 512, kAcmSuggestFormatTag),
              kAcmNoError);
    const AcmWaveFormat ima = Head(dst);
    EXPECT_EQ(ima.blockAlign, 2048);
    // Driver 1 handles PCM and tag 0x11 only, so a request for tag 6 has to be refused.
    want.formatTag = 6;
    std::vector<uint8_t> wrong(512, 0);
    std::memcpy(wrong.data(), &want, sizeof(want));
    EXPECT_EQ(acmFormatSuggest(driver, &pcm, reinterpret_cast<AcmWaveFormat*>(wrong.data()), 512, kAcmSuggestFormatTag),
              kAcmErrNotPossible);
    acmDriverClose(driver, 0);

    AcmStreamHandle s = nullptr;
    ASSERT_EQ(acmStreamOpen(&s, nullptr, &pcm, reinterpret_cast<AcmWaveFormat*>(dst.data()), nullptr, 0, 0,
                            kAcmStreamOpenNonRealTime),
              kAcmNoError);
    uint32_t bytes = 0;
    // Two 4-byte headers leave 2040 bytes at one byte a stereo frame, and the headers hold one
    // more frame: 2041.
    const uint32_t spb = (2048 - 8) * 8 / 8 + 1;
    // Asks how much PCM fills 32768 coded bytes: 16 blocks of 2041 frames at 4 bytes each, or
    // 130624 bytes.
    EXPECT_EQ(acmStreamSize(s, 32768, &bytes, kAcmStreamSizeDestination), kAcmNoError);
    EXPECT_EQ(bytes, 16 * spb * 4);
    // 1000 bytes cannot hold even one block of 2048.
    EXPECT_EQ(acmStreamSize(s, 1000, &bytes, kAcmStreamSizeDestination), kAcmErrNotPossible);
    // One frame more than a full block must round up to two blocks, or the output buffer would be
    // too small for the tail.
    EXPECT_EQ(acmStreamSize(s, spb * 4 + 4, &bytes, kAcmStreamSizeSource), kAcmNoError);
    EXPECT_EQ(bytes, 2u * 2048u);
    acmStreamClose(s, 0);

    const AcmWaveFormat other = Pcm(2, 48000);
    EXPECT_EQ(acmStreamOpen(&s, nullptr, &other, reinterpret_cast<AcmWaveFormat*>(dst.data()), nullptr, 0, 0,
                            kAcmStreamOpenNonRealTime),
              kAcmErrNotPossible)
        << "no resampling";
    // Rate and channels match the coded format, so the 8-bit samples are the reason for the
    // refusal.
    const AcmWaveFormat eightBit = {1, 2, 44100, 88200, 2, 8, 0};
    EXPECT_EQ(acmStreamOpen(&s, nullptr, &eightBit, reinterpret_cast<AcmWaveFormat*>(dst.data()), nullptr, 0, 0,
                            kAcmStreamOpenNonRealTime),
              kAcmErrNotPossible);
}

// Test drivers join the enumeration until reset.
TEST(AudioCompression, TestDrivers)
{
    const AcmTestDriver extra = {172, 1, 1, 0x55, "Extra"};
    ASSERT_EQ(acmTestAddDriver(&extra), kAcmNoError);
    Found found;
    acmDriverEnum(Collect, &found, 0);
    ASSERT_EQ(found.ids.size(), 5u);
    AcmDriverDetails details{};
    details.size = sizeof(details);
    // An added driver comes after the four built-in ones, so it is at index 4.
    ASSERT_EQ(acmDriverDetails(found.ids[4], &details, 0), kAcmNoError);
    EXPECT_EQ(details.manufacturerId, 172);
    acmTestResetDrivers();
    // Collect only appends, so without this the second count would include the ids of the first.
    found.ids.clear();
    acmDriverEnum(Collect, &found, 0);
    EXPECT_EQ(found.ids.size(), 4u);
}

} // namespace

// The coders' module is found beside the library; a module that cannot be
// opened, or a library that is not the module, gives a reason that names
// the file (and, for the open, the loader's own reason).
TEST(AcmCoderModule, OpensBesideTheLibraryAndNamesWhatFails)
{
    ASSERT_NE(acm::codec::Module(), nullptr) << "no " << acm::codec::kModuleFileName << " beside the library";
    // The lambda tells the shared check that the module's entries were really filled in, not just
    // that the open call returned true.
    qvt_test::ExpectModuleOpensAndNamesWhatFails<acm::codec::Entries>(
        acm::codec::OpenModule, reinterpret_cast<void*>(&acmStreamOpen), acm::codec::kModuleFileName, "AcmCodecOpen",
        [](const acm::codec::Entries& e) { return e.open != nullptr; });
}
