/*
 * Checks the ParamValue holders and the ValueTraits conversions between values and text, including
 * the refusal of malformed text. Further tests cover the scaling of rectangles to square pixels,
 * the properties of pixel format constants and the shared media manager.
 */
#include <gtest/gtest.h>

#include "Kvx/Interfaces.h"
#include "Kvx/MediaTypes.h"
#include "Kvx/ParamValue.h"

using namespace Kvx;

namespace {
// Declared by the test itself, so the templates must accept a caller's own struct with int32_t
// members x and y. It reports code 15, the same as PointKeyframe.
struct Point {
    int32_t x = 0, y = 0;
};
} // namespace

// Each holder reports the shared value type code and the text form callers
// store.
TEST(ParamValue, CodesAndTexts)
{
    EXPECT_EQ(ParamValue<bool>(true).GetValueAsString(), u"true");
    EXPECT_EQ(ParamValue<bool>(false).GetValueAsString(), u"false");
    EXPECT_EQ(ParamValue<bool>().GetValueType(), 12);
    EXPECT_EQ(ParamValue<int32_t>(-42).GetValueAsString(), u"-42");
    EXPECT_EQ(ParamValue<int32_t>().GetValueType(), 5);
    // This value is above INT32_MAX; a detour through int32_t would print -294967296.
    EXPECT_EQ(ParamValue<uint32_t>(4000000000u).GetValueAsString(), u"4000000000");
    EXPECT_EQ(ParamValue<uint32_t>().GetValueType(), 6);
    EXPECT_EQ(ParamValue<int64_t>(-9000000000000000000).GetValueAsString(), u"-9000000000000000000");
    EXPECT_EQ(ParamValue<int64_t>().GetValueType(), 7);
    EXPECT_EQ(ParamValue<double>(0.5).GetValueAsString(), u"0.500000000000000000000000");
    EXPECT_EQ(ParamValue<double>(-2.0).GetValueAsString(), u"-2.000000000000000000000000");
    EXPECT_EQ(ParamValue<double>().GetValueType(), 10);
    EXPECT_EQ(ParamValue<zereviz::UTF16String>(u"Ä b").GetValueAsString(), u"Ä b");
    EXPECT_EQ(ParamValue<zereviz::UTF16String>().GetValueType(), 11);
    EXPECT_EQ(ParamValue<Point>(Point{-3, 7}).GetValueAsString(), u"-3:7");
    EXPECT_EQ(ParamValue<Point>().GetValueType(), 15);
}

TEST(ParamValue, SetGetCopyAndCast)
{
    ParamValue<int32_t> v;
    v.SetValue(17);
    EXPECT_EQ(v.GetValue(), 17);
    // Copy hands ownership to the caller. Changing v afterwards shows that the copy does not share
    // its value.
    std::unique_ptr<ParamValue<int32_t>> copy(v.Copy());
    v.SetValue(3);
    EXPECT_EQ(copy->GetValue(), 17);

    ParamValueBase* base = &v;
    // The cast is checked: asking an int32_t holder for double gives null instead of a wrongly
    // typed pointer.
    EXPECT_NE(AsParamValue<int32_t>(base), nullptr);
    EXPECT_EQ(AsParamValue<double>(base), nullptr);
}

// Text from files is checked: anything but the exact form is refused and
// leaves the value alone.
TEST(ValueTraits, ParsesOnlyWellFormedText)
{
    int32_t i = 9;
    EXPECT_TRUE(ValueTraits<int32_t>::FromText(u"-2147483648", i));
    EXPECT_EQ(i, INT32_MIN);
    // 2147483648 is one above INT32_MAX, "0x10" stops after its 0 with text left over, and the
    // last entry is a digit outside ASCII.
    for (const char16_t* bad : {u"", u"2147483648", u" 1", u"1 ", u"1.5", u"0x10", u"+1", u"١"}) {
        // Set again each round, so that a write by any refused text shows up.
        i = 9;
        EXPECT_FALSE(ValueTraits<int32_t>::FromText(bad, i)) << zereviz::utility::UTF16to8(bad);
        EXPECT_EQ(i, 9);
    }
    uint32_t u = 1;
    EXPECT_FALSE(ValueTraits<uint32_t>::FromText(u"-1", u));
    // 4294967296 is 2^32, one more than uint32_t can hold.
    EXPECT_FALSE(ValueTraits<uint32_t>::FromText(u"4294967296", u));
    double d = 0;
    EXPECT_TRUE(ValueTraits<double>::FromText(u"0.500000000000000000000000", d));
    EXPECT_EQ(d, 0.5);
    // Parsing stops at the comma after reading 0, and the unread rest makes it fail; the decimal
    // sign is a point.
    EXPECT_FALSE(ValueTraits<double>::FromText(u"0,5", d));
    bool b = false;
    EXPECT_TRUE(ValueTraits<bool>::FromText(u"true", b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(ValueTraits<bool>::FromText(u"TRUE", b));
    Point p;
    EXPECT_TRUE(ValueTraits<Point>::FromText(u"-3:7", p));
    EXPECT_EQ(p.x, -3);
    EXPECT_EQ(p.y, 7);
    EXPECT_FALSE(ValueTraits<Point>::FromText(u"3;7", p));
    EXPECT_FALSE(ValueTraits<Point>::FromText(u"3:", p));
    zereviz::utility::Guid g;
    const auto want = zereviz::utility::Guid::CreateUnique();
    EXPECT_TRUE(ValueTraits<zereviz::utility::Guid>::FromText(ValueTraits<zereviz::utility::Guid>::ToText(want), g));
    EXPECT_EQ(g, want);
}

// Doubles of magnitude 1e-6 and up survive the 24-digit text exactly;
// below that the fixed-point form keeps fewer significant digits.
TEST(ValueTraits, DoubleTextRoundTrips)
{
    // At 1e-6 the 24 decimals still leave 18 significant digits, and 17 are enough to restore a
    // double exactly.
    for (double v : {0.1, 1.0 / 3.0, -123456.789, 1e-6, 1.7976931348623157e308, 0.0, -0.0}) {
        double back = 42;
        ASSERT_TRUE(ValueTraits<double>::FromText(ValueTraits<double>::ToText(v), back)) << v;
        EXPECT_EQ(back, v);
    }
    // 1e-30 has no digit within 24 decimals, so its text is all zeros and parses as 0.0. Starting
    // from 1 proves that the value was written.
    double tiny = 1;
    ASSERT_TRUE(ValueTraits<double>::FromText(ValueTraits<double>::ToText(1e-30), tiny));
    EXPECT_EQ(tiny, 0.0);
}

TEST(PixelAspect, SquarePixelRect)
{
    struct Rect {
        int32_t left, top, right, bottom;
    };
    const Rect r{0, 0, 720, 480};
    // The widths fit ratios of 10/11 and 40/33: 720 becomes 654.5 and 872.7, rounded to the
    // nearest integer.
    EXPECT_EQ(AdjustPixelAspectRectToSquarePixelRect(r, qelmediatypes::kPixelAspectRatio_DVNTSC).right, 655);
    EXPECT_EQ(AdjustPixelAspectRectToSquarePixelRect(r, qelmediatypes::kPixelAspectRatio_DVNTSCWide).right, 873);
    // The width is scaled, not the right edge: 820 - 100 = 720 doubles to 1440, and left 100 +
    // 1440 gives 1540. Top and bottom are not scaled.
    const Rect shifted{100, 10, 820, 490};
    const Rect out = AdjustPixelAspectRectToSquarePixelRect(shifted, qelmediatypes::kPixelAspectRatio_Anamorphic);
    EXPECT_EQ(out.left, 100);
    EXPECT_EQ(out.right, 1540);
    EXPECT_EQ(out.bottom, 490);
    // With this ratio the width stays as it is.
    EXPECT_EQ(AdjustPixelAspectRectToSquarePixelRect(r, qelmediatypes::kPixelAspectRatio_Any).right, 720);
}

TEST(PixelFormats, ConstantsCarryTheirProperties)
{
    EXPECT_FALSE(kPixelFormat_BGRA_4444_8u.IsYUV());
    EXPECT_TRUE(kPixelFormat_VUYA_4444_8u.IsYUV());
    EXPECT_TRUE(kPixelFormat_BGRA_4444_32f.IsFloat32());
    EXPECT_FALSE(kPixelFormat_BGRA_4444_16u.IsFloat32());
    // The two formats differ although their layout names match, so comparing formats also
    // separates the 709 variant.
    EXPECT_NE(kPixelFormat_VUYA_4444_8u, kPixelFormat_VUYA_4444_8u_709);
    EXPECT_EQ(kPixelFormat_Invalid, qelmediatypes::PixelFormat());
    EXPECT_EQ(GetNumberOfChannels(kAudioChannelType_51), 6);
}

TEST(MediaManager, OneInstanceKeepsWhatItIsTold)
{
    auto a = GetMediaManager();
    auto b = GetMediaManager();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->SetBackgroundWorkDelay(5.0), QDR::kSuccess);
    // Set through a and read through b, which shows that both refer to the same object.
    EXPECT_EQ(b->GetBackgroundWorkDelay(), 5.0);
    EXPECT_LT(a->SetBackgroundWorkDelay(-1.0), 0);
    // Zero is accepted, unlike a negative delay. The manager is shared, so a 5.0 left behind would
    // reach later users in this process.
    EXPECT_EQ(a->SetBackgroundWorkDelay(0.0), QDR::kSuccess);
    // The count belongs to the shared instance and may already be above zero, so only the increase
    // is checked.
    const uint64_t before = a->GetRemovedCallbackIDCount();
    EXPECT_EQ(a->CallbackIDRemoved(12, 0, 0), QDR::kSuccess);
    EXPECT_EQ(a->GetRemovedCallbackIDCount(), before + 1);
    EXPECT_EQ(a->Reserved9(), QDR::kResultNotSupported);
    // Asking for an interface the manager lacks gives an empty reference.
    auto abort = QDR::QueryInterfaceRef<IAbort>(a.Get());
    EXPECT_FALSE(abort);
}
