// The input record: time base and time fields, render fields, quality,
// extent, the copy's own table, the localised-text slot and the bit count.
#include <thread>

#include "effecthost/KFInData.h"
#include "qelcore/Localizer.h"
#include "tests/TestSupport.h"

namespace {

using namespace qelmediatypes;
using Zq::KFEffectReference;
using Zq::KFInData;
using Zq::KFRenderState;

// The defaults are neutral (scale 1, full height, square pixels), so a test names just the fields
// it varies. In the cases below a rendered field of 2 stands for the whole frame.
KFRenderState State(FieldType type, int32_t rendered, float scale = 1.0f, bool half = false,
                    PixelAspectRatio par = kPixelAspectRatio_Square)
{
    KFRenderState s;
    s.SetFieldType(type);
    s.SetRenderedField(rendered);
    s.SetScale(scale);
    s.SetHalfHeight(half);
    s.SetPixelAspectRatio(par);
    return s;
}

// The time fields for the table's rates, fields and speeds.
TEST(KFInDataTime, TimeFieldsFollowRateFieldsAndSpeed)
{
    struct Case {
        const char* name;
        FrameRate rate;
        FieldType type;
        int32_t rendered;
        double speed;
        uint32_t scale;
        int32_t step, speedStep;
    };
    const FrameRate rate12_5 = kFrameRate_Video12_5;
    // The step over the scale is the length of one rendered unit in seconds. With fields the scale
    // doubles: 1001/60000 is one field of 29.97 material, and a whole frame then takes two of
    // them, 2002/60000. At half speed 25p cannot stay at 1/25, because half a step is no integer;
    // 100/2500 is the same 1/25 s and leaves room for a speed step of 50.
    const Case cases[] = {
        {"29.97p", kFrameRate_VideoNTSC, kFieldType_Progressive, 2, 1.0, 30000, 1001, 1001},
        {"29.97 field", kFrameRate_VideoNTSC, kFieldType_UpperFirst, 0, 1.0, 60000, 1001, 1001},
        {"29.97 whole frame", kFrameRate_VideoNTSC, kFieldType_UpperFirst, 2, 1.0, 60000, 2002, 2002},
        {"25p half speed", kFrameRate_VideoPAL, kFieldType_Progressive, 2, 0.5, 2500, 100, 50},
        {"25p", kFrameRate_VideoPAL, kFieldType_Progressive, 2, 1.0, 25, 1, 1},
        {"12.5p", rate12_5, kFieldType_Progressive, 2, 1.0, 120000, 9600, 9600},
        {"12.5 field", rate12_5, kFieldType_LowerFirst, 0, 1.0, 240000, 9600, 9600},
        {"12.5 whole frame", rate12_5, kFieldType_LowerFirst, 2, 1.0, 240000, 19200, 19200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KFInData data;
        KFEffectReference ref;
        data.SetRenderState(ref, State(c.type, c.rendered), c.rate);
        TickTime remainder;
        // The render state must be set first, because the rate and field type it carries decide
        // the time base used here. Three whole frame durations fall exactly on that base, which is
        // why the remainder has to be zero.
        data.SetTime(c.rate.GetFrameDuration() * 3, 10, c.speed, remainder);
        const PF_InData* in = data.GetInData();
        EXPECT_EQ(in->time_scale, c.scale);
        EXPECT_EQ(in->time_step, c.step);
        EXPECT_EQ(in->speed_time_step, c.speedStep);
        EXPECT_EQ(remainder, kTime_Zero);
        // SetRenderState also writes the field type through to the effect reference, not just to
        // the record.
        EXPECT_EQ(ref.GetFieldType(), c.type);
    }
}

// Scale, field flag and pixel aspect ratio become the record's ratios.
TEST(KFInDataRender, DownsamplingAndPixelAspect)
{
    struct Case {
        float scale;
        bool half;
        PixelAspectRatio par;
        int32_t xn;
        uint32_t xd, yd, parN, parD;
    };
    // Half height divides only the vertical ratio again: 0.5 gives 1/2 across and 1/4 down. A
    // scale whose inverse is whole becomes 1/n, as 1/3 does; 0.3 falls back to 10000/33333, since
    // 10000 / 0.3 is about 33333. Above 1 the numerator carries the scale, 15000/10000 for 1.5.
    // The unknown and "any" pixel ratios both come out as 1/1.
    const Case cases[] = {
        {0.5f, true, kPixelAspectRatio_Square, 1, 2, 4, 1, 1},
        {0.3f, false, kPixelAspectRatio_Square, 10000, 33333, 33333, 1, 1},
        {1.0f / 3.0f, false, kPixelAspectRatio_DVNTSC, 1, 3, 3, 10, 11},
        {1.5f, false, kPixelAspectRatio_Unknown, 15000, 10000, 10000, 1, 1},
        {1.0f, false, kPixelAspectRatio_Any, 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        KFInData data;
        KFEffectReference ref;
        data.SetRenderState(ref, State(kFieldType_Progressive, 2, c.scale, c.half, c.par), kFrameRate_VideoPAL);
        const PF_InData* in = data.GetInData();
        EXPECT_EQ(in->downsample_x.num, c.xn);
        EXPECT_EQ(in->downsample_x.den, c.xd);
        EXPECT_EQ(in->downsample_y.den, c.yd);
        EXPECT_EQ(uint32_t(in->pixel_aspect_ratio.num), c.parN);
        EXPECT_EQ(in->pixel_aspect_ratio.den, c.parD);
    }
}

// The field to render against the field type.
TEST(KFInDataRender, FieldTable)
{
    // Row 0 repeats the type's own number, row 1 gives the opposite field (1 becomes 2, 2 becomes
    // 1), and row 2, the whole frame, is 0 for each type.
    const int32_t expected[3][3] = {{0, 1, 2}, {0, 2, 1}, {0, 0, 0}}; // rendered 0, 1, 2 x type 0, 1, 2
    for (int32_t rendered = 0; rendered < 3; ++rendered) {
        for (FieldType type = 0; type < 3; ++type) {
            KFInData data;
            KFEffectReference ref;
            data.SetRenderState(ref, State(type, rendered), kFrameRate_VideoPAL);
            EXPECT_EQ(data.GetInData()->field, expected[rendered][type]) << rendered << " " << type;
        }
    }
    // Fresh objects, so the refusal of an unknown field type owes nothing to the loop above.
    KFInData data;
    KFEffectReference ref;
    EXPECT_ANY_THROW(data.SetRenderState(ref, State(kFieldType_Unknown, 0), kFrameRate_VideoPAL));
}

// Host quality 1 and 2 are low (0), anything else high (1); extent edges
// keep their low 16 bits, sign-extended.
TEST(KFInDataFields, QualityAndExtent)
{
    KFInData data;
    // Naming std::pair on the first element fixes the element type; the plain braces after it
    // convert to it. One record serves all four values, so each call has to replace the quality
    // left by the one before.
    for (auto [host, quality] : {std::pair{1, 0}, {2, 0}, {3, 1}, {0, 1}}) {
        data.SetQuality(host);
        EXPECT_EQ(data.GetInData()->quality, quality) << host;
    }
    // 0x12345 loses its top bit and leaves 0x2345. 0x18000 leaves 0x8000, which is -32768 as a
    // signed 16-bit number, and 70000 wraps to 4464.
    data.SetExtentHint({0x12345, -1, 0x18000, 70000});
    const PF_Rect& r = data.GetInData()->extent_hint;
    EXPECT_EQ(r.left, 0x2345);
    EXPECT_EQ(r.top, -1);
    EXPECT_EQ(r.right, -32768);
    EXPECT_EQ(r.bottom, 70000 - 65536);
}

// Construction fills the constant part; a copy points at its own table.
TEST(KFInDataFields, ConstructionAndCopy)
{
    KFInData data;
    const PF_InData* in = data.GetInData();
    EXPECT_EQ(in->version_major, 13);
    EXPECT_EQ(in->appl_id, 0x4B7A4D6Bu);
    EXPECT_EQ(in->reserved1, 3);
    // The record points into the object that owns it, which is what makes copying delicate further
    // down.
    EXPECT_EQ(in->utils, data.GetUtilityCallbacks());
    EXPECT_EQ(in->utils->hypot(3.0, 4.0), 5.0);
    char buffer[32];
    in->utils->sprintf(buffer, "%d-%s", 7, "x");
    EXPECT_STREQ(buffer, "7-x");
    // These slots are called with a null first argument, so they have to answer without reading
    // it. Some report success, others "not implemented", and unused entries are null pointers that
    // must not be called.
    EXPECT_EQ(in->inter.reserved3(nullptr), PF_Err_NONE);
    EXPECT_EQ(in->inter.reserved6(nullptr), PF_Err_NOT_IMPLEMENTED);
    EXPECT_EQ(in->inter.create_text_object(nullptr, 4321), PF_Err_NONE);
    EXPECT_EQ(in->inter.unused[0], nullptr);
    EXPECT_EQ(in->utils->slot0(), PF_Err_NONE);
    EXPECT_EQ(in->utils->slot3, nullptr);
    // A memberwise copy would keep the source's table address, which dangles once the source is
    // gone. Copy construction and assignment each have to set the pointer anew, so both are tried.
    KFInData copy(data);
    EXPECT_EQ(copy.GetInData()->utils, copy.GetUtilityCallbacks());
    EXPECT_NE(copy.GetInData()->utils, in->utils);
    KFInData assigned;
    assigned = data;
    EXPECT_EQ(assigned.GetInData()->utils, assigned.GetUtilityCallbacks());
}

TEST(KFInDataFields, CountLeadingZeros)
{
    // Zero needs its own answer, 32, because the usual compiler builtins leave that input
    // undefined. 0x8000 has bit 15 as its highest, so 31 - 15 = 16 zeros stand before it.
    EXPECT_EQ(Zq::CountLeadingZeros(0), 32);
    EXPECT_EQ(Zq::CountLeadingZeros(1), 31);
    EXPECT_EQ(Zq::CountLeadingZeros(0x8000), 16);
    EXPECT_EQ(Zq::CountLeadingZeros(0xFFFFFFFFu), 0);
}

class LocalizedStringTest : public fxtest::HostTest {};

// The entry's text with its first "#{rsquo}" made an apostrophe, interned;
// null past the entries, at the terminator and for missing tables.
TEST_F(LocalizedStringTest, TextsAreLocalisedOnceAndInterned)
{
    // The part after the equals sign is the text that comes back. The first entry holds the mark
    // twice to show that the second one stays as it is.
    static const PF_TextTableEntry entries[] = {
        {"$$$/Fixture/About=It#{rsquo}s a test #{rsquo}", {0, 0, 0}},
        {"$$$/Fixture/Radius=Radius", {0, 0, 0}},
        {nullptr, {-1, -1, -1}},
    };
    // The count of 3 includes the terminator, so index 2 is inside the table but has no text,
    // while index 3 is outside it.
    const PF_TextTable table{"FX", 3, entries};
    const char* first = Zq::GetLocalizedStringCallback(&table, 0, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "It's a test #{rsquo}");
    // This compares addresses, not characters: a repeated request must return the very same
    // pointer.
    EXPECT_EQ(Zq::GetLocalizedStringCallback(&table, 0, 0, 0), first);
    EXPECT_STREQ(Zq::GetLocalizedStringCallback(&table, 1, 0, 0), "Radius");
    EXPECT_EQ(Zq::GetLocalizedStringCallback(&table, 2, 0, 0), nullptr);
    EXPECT_EQ(Zq::GetLocalizedStringCallback(&table, 3, 0, 0), nullptr);
    EXPECT_EQ(Zq::GetLocalizedStringCallback(&table, -1, 0, 0), nullptr);
    EXPECT_EQ(Zq::GetLocalizedStringCallback(nullptr, 0, 0, 0), nullptr);
    const PF_TextTable noEntries{"FX", 3, nullptr};
    EXPECT_EQ(Zq::GetLocalizedStringCallback(&noEntries, 0, 0, 0), nullptr);

    // Eight threads asking at once all get the one interned text.
    std::vector<const char*> seen(8);
    // Each thread writes only its own element of a vector that is never resized, so the threads
    // share nothing here but the function under test. The results are read after the joins.
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            for (int n = 0; n < 200; ++n)
                seen[i] = Zq::GetLocalizedStringCallback(&table, 1, 0, 0);
        });
    for (auto& t : threads)
        t.join();
    for (const char* p : seen)
        EXPECT_EQ(p, Zq::GetLocalizedStringCallback(&table, 1, 0, 0));
}

} // namespace
