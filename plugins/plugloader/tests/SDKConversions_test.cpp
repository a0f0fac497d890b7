// Conversions between plug-in interface codes and media values.
#include <cstring>

#include "plugloader/SDKConversions.h"
#include "tests/TestSupport.h"

namespace {

using namespace qelmediatypes;

TEST(LegacyTime, RecordToFrameRate)
{
    struct Case {
        uint32_t scale;
        int32_t sampleSize;
        FrameRate expected;
    };
    const Case cases[] = {
        {2997, 100, kFrameRate_VideoNTSC},
        {29970, 1000, kFrameRate_VideoNTSC},
        {23976, 1000, kFrameRate_23976},
        {2997, 125, kFrameRate_23976},
        {59940, 1000, kFrameRate_VideoNTSC_HD},
        {5994, 100, kFrameRate_VideoNTSC_HD},
        {2997, 50, kFrameRate_VideoNTSC_HD},
        {48, 2, FrameRate(24.0)},
        {25, 1, kFrameRate_VideoPAL},
        {30, 0, kFrameRate_Zero},
        {0, 1, kFrameRate_Zero},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Zq::ConvertTDBToFrameRate(TDB_TimeRecord{77, c.scale, c.sampleSize}), c.expected)
            << c.scale << "/" << c.sampleSize;
}

TEST(LegacyTime, FrameRateToRecord)
{
    struct Case {
        FrameRate rate;
        uint32_t scale;
        int32_t sampleSize;
    };
    const Case cases[] = {
        {FrameRate(29.97), 2997, 100},   {FrameRate(12.5), 125, 10},
        {FrameRate(7.25), 725, 100},     {FrameRate(23.976), 23976, 1000},
        {FrameRate(29.99999), 300, 10},  {FrameRate(100.5), 100, 1},
        {FrameRate(120.0), 120, 1},      {kFrameRate_VideoNTSC, 30000, 1001},
        {kFrameRate_23976, 24000, 1001}, {kFrameRate_VideoNTSC_HD, 60000, 1001},
        {kFrameRate_VideoPAL, 25, 1},    {kFrameRate_Video15, 15, 1},
        {kFrameRate_Video100, 100, 1},   {FrameRate(10.0), 10, 1},
    };
    for (const Case& c : cases) {
        TDB_TimeRecord r = Zq::ConvertFrameRateToTDB(c.rate);
        EXPECT_EQ(r.value, 0);
        EXPECT_EQ(r.scale, c.scale) << c.rate.GetValue();
        EXPECT_EQ(r.sampleSize, c.sampleSize) << c.rate.GetValue();
    }
    EXPECT_ANY_THROW(Zq::ConvertFrameRateToTDB(kFrameRate_Zero));
}

TEST(SDKConversions, AudioTypes)
{
    const std::pair<int, int> channelsIn[] = {{1, 0}, {2, 1}, {3, 2}, {4, 0}, {0, 0}, {9, 0}};
    for (auto [sdk, be] : channelsIn)
        EXPECT_EQ(Zq::SDKToBEAudioChannelType(sdk), be) << sdk;
    const std::pair<int, int> channelsOut[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {-1, 1}, {7, 1}};
    for (auto [be, sdk] : channelsOut)
        EXPECT_EQ(Zq::BEToSDKAudioChannelType(be), sdk) << be;

    const std::pair<int, int> samples[] = {{1, 1}, {6, 6}, {7, 10}, {11, 14}, {12, 7}, {14, 9}, {16, 15}};
    for (auto [sdk, be] : samples) {
        EXPECT_EQ(Zq::SDKToBEAudioSampleType(sdk), be) << sdk;
        EXPECT_EQ(Zq::BEToSDKAudioSampleType(be), sdk) << be;
    }
    EXPECT_EQ(Zq::SDKToBEAudioSampleType(0), -1);
    EXPECT_EQ(Zq::SDKToBEAudioSampleType(15), -2);
    EXPECT_EQ(Zq::SDKToBEAudioSampleType(17), -1);
    for (int be : {-2, -1, 0, 16})
        EXPECT_EQ(Zq::BEToSDKAudioSampleType(be), 15) << be;
}

TEST(SDKConversions, FieldsCadencesTimeFormats)
{
    const std::pair<int, int> fields[] = {{-1, 3}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}};
    for (auto [in, out] : fields) {
        EXPECT_EQ(Zq::BEToSDKFieldType(in), out) << in;
        EXPECT_EQ(Zq::SDKToBEFieldType(in), out) << in;
    }
    for (int cadence : {-1, 0, 1, 10, 11}) {
        const int expected = cadence >= 1 && cadence <= 10 ? cadence : 0;
        EXPECT_EQ(Zq::SDKToQELPulldownCadence(cadence), expected);
        EXPECT_EQ(Zq::QELToSDKPulldownCadence(cadence), expected);
    }
    const std::pair<int, int> formats[] = {
        {100, 0x00020018}, {110, 0x00020018}, {101, 0x00020019}, {102, 0x0004001E}, {103, 0x0002001E},
        {104, 0x0002001E}, {105, 0x00020032}, {106, 0x0004003C}, {107, 0x0002003C}, {108, 0x0002003C},
        {109, 0x00010000}, {201, 0},          {999, 0},
    };
    for (auto [display, format] : formats)
        EXPECT_EQ(Zq::TimeDisplayToSDKTimeFormat(display), format) << display;
}

TEST(SDKConversions, PluginIDAlphaQualityRect)
{
    cwlPluginID id;
    std::memset(&id, 'x', sizeof(id));
    Zq::GuidToPluginID(*zereviz::utility::Guid::Parse("{3234144E-DAA1-4641-A208-5B906F36DEA4}"), &id);
    EXPECT_EQ(std::string(id.id), "3234144e-daa1-4641-a208-5b906f36dea4");
    EXPECT_EQ(id.id[36], '\0');

    using Color = QDR::ParamColor<unsigned long>;
    EXPECT_EQ(Zq::BEToSDKAlphaType(0, Color()), 5);
    EXPECT_EQ(Zq::BEToSDKAlphaType(1, Color()), 1);
    EXPECT_EQ(Zq::BEToSDKAlphaType(2, Color(7, 255, 255, 255)), 3); // the alpha component is ignored
    EXPECT_EQ(Zq::BEToSDKAlphaType(2, Color(255, 0, 0, 0)), 2);
    EXPECT_EQ(Zq::BEToSDKAlphaType(2, Color(0, 255, 0, 255)), 4);
    EXPECT_EQ(Zq::BEToSDKAlphaType(3, Color()), 7);
    EXPECT_EQ(Zq::BEToSDKAlphaType(9, Color()), 0);

    RenderQuality quality = 99;
    for (int q = 0; q <= 4; ++q) {
        EXPECT_EQ(Zq::ConvertAndValidateForRenderSDKToBEQuality(q, quality), 0);
        EXPECT_EQ(quality, q + 1);
    }
    EXPECT_EQ(Zq::ConvertAndValidateForRenderSDKToBEQuality(5, quality), Zq::kSDKResult_BadArgument);
    EXPECT_EQ(quality, 5);

    struct RectCase {
        CwlRect rect;
        int expected;
    };
    const RectCase rects[] = {
        {{0, 0, 10240, 8192}, 0},
        {{0, 0, 10241, 10}, Zq::kSDKResult_BadArgument},
        {{5, 5, 5, 10}, Zq::kSDKResult_BadArgument},
        {{0, 0, 10, 8193}, Zq::kSDKResult_BadArgument},
        {{10, 10, 0, 20}, Zq::kSDKResult_BadArgument},
    };
    for (const RectCase& c : rects) {
        QDR::ParamRect<CRect> out;
        EXPECT_EQ(Zq::ConvertAndValidateForRenderSDKRectToQDRRect(&c.rect, out), c.expected);
        EXPECT_EQ(out, QDR::ParamRect<CRect>(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom));
    }
}

// The list rules, over a stand-in single-format conversion.
TEST(SDKConversions, PixelFormatLists)
{
    const PixelFormat good = Kvx::kPixelFormat_BGRA_4444_8u;
    auto toBE = [&](CwlPixelFormat f) { return f == 0 ? Kvx::kPixelFormat_Invalid : good; };
    std::vector<CwlPixelFormat> formats(50, 1);
    std::vector<PixelFormat> out;
    EXPECT_EQ(Zq::detail::ConvertSDKToBEPixelFormatList(formats.data(), 49, out, toBE), 0);
    EXPECT_EQ(out.size(), 49u);
    out.clear();
    EXPECT_EQ(Zq::detail::ConvertSDKToBEPixelFormatList(formats.data(), 50, out, toBE), Zq::kSDKResult_BadArgument);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(Zq::detail::ConvertSDKToBEPixelFormatList(formats.data(), 0, out, toBE), Zq::kSDKResult_BadPixelFormat);
    out.push_back(good);
    EXPECT_EQ(Zq::detail::ConvertSDKToBEPixelFormatList(formats.data(), 0, out, toBE), 0);
    formats[2] = 0;
    out.clear();
    EXPECT_EQ(Zq::detail::ConvertSDKToBEPixelFormatList(formats.data(), 5, out, toBE), Zq::kSDKResult_BadPixelFormat);
    EXPECT_EQ(out.size(), 2u);

    auto toSDK = [](const PixelFormat& f) {
        return f == Kvx::kPixelFormat_Invalid ? CwlPixelFormat(kCwlPixelFormat_Bad) : CwlPixelFormat(7);
    };
    CwlPixelFormat array[3] = {0, 0, 0};
    int count = 2;
    EXPECT_EQ(Zq::detail::ConvertBEToSDKPixelFormatList({good, good, good}, array, &count, toSDK), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(array[1], 7u);
    EXPECT_EQ(array[2], 0u);
    count = 3;
    array[0] = array[1] = 0;
    EXPECT_EQ(Zq::detail::ConvertBEToSDKPixelFormatList({good, Kvx::kPixelFormat_Invalid, good}, array, &count, toSDK),
              Zq::kSDKResult_BadPixelFormat);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(array[0], 7u);
    EXPECT_EQ(array[1], 0u);
}

} // namespace
