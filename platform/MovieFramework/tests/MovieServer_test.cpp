// The movie server's codec lists from libavcodec's encoders, their keyed
// form as the client reads it, and undoing the client's escapes.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "MovieServer.h"
#include "qt32link/QT32DataStructuresJSONSupport.h"

namespace {

using namespace movieserver;

std::string Code(int32_t c)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((uint32_t(c) >> shift) & 0xFF);
    return s;
}

// Every listed encoder this FFmpeg has appears once, in the table's order.
TEST(MovieServer, CodecListsFollowTheTable)
{
    std::vector<std::string> video, audio;
    for (const auto& c : VideoCodecs())
        video.push_back(Code(c.subType));
    for (const auto& c : AudioCodecs())
        audio.push_back(Code(c.codecID));
    std::vector<std::string> expectedVideo, expectedAudio;
    for (const ExportCodec& e : ExportCodecTable())
        if (avcodec_find_encoder_by_name(e.encoder))
            (e.video ? expectedVideo : expectedAudio).push_back(Code(int32_t(e.fourCC)));
    EXPECT_EQ(video, expectedVideo);
    EXPECT_EQ(audio, expectedAudio);
    // This machine's FFmpeg has all of them (its libavcodec comes with libx264).
    EXPECT_EQ(video, (std::vector<std::string>{"jpeg", "png ", "rpza", "raw ", "avc1", "mp4v"}));
    EXPECT_EQ(audio, (std::vector<std::string>{"lpcm", "sowt", "twos", "aac ", "alac"}));
}

// The records' fields come from the encoders' capabilities.
TEST(MovieServer, RecordsFromEncoderCapabilities)
{
    for (const auto& c : VideoCodecs()) {
        const std::string code = Code(c.subType);
        EXPECT_FALSE(c.name.empty()) << code;
        EXPECT_FALSE(c.videoDepthsArray.empty()) << code;
        EXPECT_LE(c.minWidth, c.maxWidth) << code;
        const bool interFrame = code == "avc1" || code == "mp4v";
        EXPECT_EQ(c.canDelta, interFrame) << code;
        EXPECT_EQ(c.defaultKeyFrameRate != 0, interFrame) << code;
        if (code == "avc1" || code == "jpeg" || code == "mp4v") {
            EXPECT_TRUE(c.canDoQuality) << code;
            EXPECT_TRUE(c.codecSupportsYUVPixelFormat) << code;
        }
        if (code == "png " || code == "raw ") {
            EXPECT_FALSE(c.canDoQuality) << code;
        }
    }
    for (const auto& c : AudioCodecs()) {
        EXPECT_FALSE(c.audioChannelsArray.empty()) << Code(c.codecID);
        EXPECT_GT(c.supportedSampleRateMin, 0.0) << Code(c.codecID);
        EXPECT_LE(c.supportedSampleRateMin, c.supportedSampleRateMax) << Code(c.codecID);
    }
}

// The client reads back exactly the records the server wrote.
TEST(MovieServer, KeyedFormsReadBackWhole)
{
    for (const auto& c : VideoCodecs())
        EXPECT_EQ(QT32Link::VariantToRecord<QT32Service::QT32VideoCodecData>(VideoCodecVariant(c)), c)
            << Code(c.subType);
    for (const auto& c : AudioCodecs())
        EXPECT_EQ(QT32Link::VariantToRecord<QT32Service::QT32AudioCodecData>(AudioCodecVariant(c)), c)
            << Code(c.codecID);
}

// Strings the client escaped come back as they were before.
TEST(MovieServer, ClientEscapesUndone)
{
    const zereviz::UTF16String texts[] = {u"a\\b", u"say \"hi\"", u"", u"\\\\\"", u"plain /x"};
    for (const auto& t : texts)
        EXPECT_EQ(UnescapeClientString(QT32Link::EscapeString(t)), t);
    EXPECT_EQ(UnescapeClientString(u"trailing\\"), u"trailing\\");
}

} // namespace
