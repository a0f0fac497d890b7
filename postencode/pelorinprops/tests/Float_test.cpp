// The float property.
#include <cfloat>

#include <gtest/gtest.h>

#include "TestDoubles.h"

using namespace Pelorin;
using namespace pelorin_test;

namespace {

double ValueOf(CVFloatProperty* p)
{
    double v = -12345.0;
    p->GetCurValue(&v);
    return v;
}

} // namespace

// A zero bound switches the range off for the tolerant setter; the strict
// setters never tolerate.
TEST(PelorinFloat, RangeRules)
{
    auto* open = new CVFloatProperty("Gain", "", 0, 1, kVDataDouble, 0, 50, 0, 100, nullptr, nullptr);
    EXPECT_EQ(open->SetCurValue(250), 0u);
    EXPECT_EQ(ValueOf(open), 250.0);
    EXPECT_EQ(open->SetPropertyData(250.0), kVPropertyDataInvalid);
    EXPECT_EQ(open->SetDirectCurValue(-3), 0u);
    open->Release();

    auto* p = new CVFloatProperty("Gain", "", 0, 1, kVDataDouble, 1, 5, 1, 10, nullptr, nullptr);
    struct Case {
        double value;
        VResult result;
        double stored;
    };
    const Case tolerant[] = {
        {10.0000005, 0, 10.0},
        {0.9999995, 0, 1.0},
        {10.00001, kVPropertyDataInvalid, 7.0},
        {7.0, 0, 7.0},
    };
    for (const Case& c : tolerant) {
        SCOPED_TRACE(c.value);
        p->SetDirectCurValue(7.0);
        EXPECT_EQ(p->SetCurValue(c.value), c.result);
        EXPECT_EQ(ValueOf(p), c.stored);
    }
    EXPECT_EQ(p->SetDirectCurValue(10.0000005), kVPropertyDataInvalid);
    EXPECT_EQ(p->SetPropertyData(10.0000005), kVPropertyDataInvalid);
    EXPECT_EQ(p->SetDirectCurValue(10.0), 0u);
    EXPECT_EQ(CVFloatProperty::kTolerance, 9.999999974752427e-7);
    double bound = 0;
    p->GetMinRange(&bound);
    EXPECT_EQ(bound, 1.0);
    EXPECT_EQ(p->GetMaxRange(nullptr), kVInvalidArgument);
    p->Release();
}

// Type 8 stores singles; the default is stored in the type's width.
TEST(PelorinFloat, SinglePrecisionAndReset)
{
    auto* p = new CVFloatProperty(u"Gain", u"", 0, 1, kVDataFloat, 1.25, 2, 0, 0, nullptr, nullptr);
    EXPECT_EQ(FlagsOf(p), 9u);
    ASSERT_EQ(p->SetCurValue(0.1), 0u);
    EXPECT_EQ(DataOf(p).size(), 4u);
    EXPECT_EQ(ValueOf(p), 0.10000000149011612);
    ASSERT_EQ(p->Reset(), 0u);
    EXPECT_EQ(ValueOf(p), 1.25);
    VUInt32 n = 0;
    p->GetPropertyDefaultData(nullptr, &n);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(FlagsOf(p), 1u); // Reset clears the modified bit
    p->Release();
}

// Fixed notation with the digits after the point, rounded as printf does.
TEST(PelorinFloat, SavedText)
{
    struct Case {
        VUInt32 digits;
        double value;
        std::u16string text;
    };
    const Case cases[] = {
        {2, 2.0, u"2.00"},      {0, 2.5, u"2"},        {0, 3.5, u"4"},      {2, 1.5, u"1.50"},
        {0, 3.0, u"3"},         {2, -0.125, u"-0.12"}, {1, -7.25, u"-7.2"}, {3, 1e20, u"100000000000000000000.000"},
        {6, 1e-7, u"0.000000"}, {2, 0.005, u"0.01"},
    };
    auto* p = new CVFloatProperty("Gain", "", 0, 1, kVDataDouble, 0, 0, 0, 0, nullptr, nullptr);
    VUInt32 digits = 0;
    p->GetSignificantDigitAfterPoint(&digits);
    EXPECT_EQ(digits, 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        p->SetSignificantDigitAfterPoint(c.digits);
        p->SetCurValue(c.value);
        EXPECT_EQ(SavedText(p), c.text);
    }
    IVPropertySerializer* s = nullptr;
    p->QueryInterface(IID_IVPropertySerializer, reinterpret_cast<void**>(&s));
    EXPECT_EQ(s->GetPropertyDataToSave(nullptr, nullptr), kVInvalidArgumentPointerNULL);
    s->Release();
    p->Release();
}

// A float text: sign, digits, fraction, exponent; the rest is ignored.
TEST(PelorinFloat, Load)
{
    struct Case {
        std::u16string text;
        VResult result;
        double stored;
    };
    const Case cases[] = {
        {u"3.25abc", 0, 3.25},
        {u"2.5e1", 0, 25.0},
        {u"  +4.5", 0, 4.5},
        {u"-.5", 0, -0.5},
        {u"0x1p3", 0, 0.0},
        {u"7.", 0, 7.0},
        {u"abc", kVAPIFailure, 9.0},
        {u"", kVAPIFailure, 9.0},
        {u"inf", kVAPIFailure, 9.0},
        {u"nan", kVAPIFailure, 9.0},
        {u".", kVAPIFailure, 9.0},
        {u"1e", kVAPIFailure, 9.0},
        {u"1e400", kVAPIFailure, 9.0},
    };
    auto* p = new CVFloatProperty("Gain", "", 0, 1, kVDataDouble, 0, 0, 0, 0, nullptr, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        p->SetDirectCurValue(9.0);
        EXPECT_EQ(LoadSaved(p, c.text), c.result);
        EXPECT_EQ(ValueOf(p), c.stored);
    }
    p->Release();

    auto* ranged = new CVFloatProperty("Gain", "", 0, 1, kVDataDouble, 2, 2, 1, 10, nullptr, nullptr);
    EXPECT_EQ(LoadSaved(ranged, u"20"), kVPropertyDataInvalid);
    EXPECT_EQ(ValueOf(ranged), 2.0);
    ranged->Release();
}

// SetRange moves the value into the new bounds without telling the
// mediator; a first value outside the bounds leaves the value empty until
// SetRange moves the empty value (read as 0) to the nearer bound.
TEST(PelorinFloat, SetRangeMovesValueSilently)
{
    FixedMediator mediator(0);
    auto* p = new CVFloatProperty("Gain", "", 0, 1, kVDataDouble, 0, 2, 0, 0, nullptr, nullptr);
    p->SetDirectCurValue(2);
    p->SetProperyMediator(&mediator);
    ASSERT_EQ(p->SetRange(5, 8), 0u);
    EXPECT_EQ(ValueOf(p), 5.0);
    p->SetDirectCurValue(8);
    p->SetRange(0, 0);
    p->SetDirectCurValue(9);
    ASSERT_EQ(p->SetRange(5, 8), 0u);
    EXPECT_EQ(ValueOf(p), 8.0);
    EXPECT_EQ(mediator.calls, 0);
    p->SetProperyMediator(nullptr);
    p->Release();

    auto* outside = new CVFloatProperty("Gain", "", 0, 1, kVDataDouble, 6, 2, 5, 8, nullptr, nullptr);
    EXPECT_EQ(ValueOf(outside), 5.0);
    outside->Release();
    auto* inside = new CVFloatProperty("Gain", "", 0, 1, kVDataDouble, 0, 20, -5, 8, nullptr, nullptr);
    EXPECT_TRUE(DataOf(inside).empty());
    inside->Release();
}

// Data of another length than the width is refused by every reader and
// written to no output.
TEST(PelorinFloat, StoredDataOfOtherLength)
{
    for (VUInt32 length : {1u, 3u, 8u}) {
        SCOPED_TRACE(length);
        auto* p = new CVFloatProperty("Gain", "", 0, 1, kVDataFloat, 0, 0, 0, 0, nullptr, nullptr);
        const std::uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_EQ(p->SetPropertyData(block, length), 0u);
        Guarded<double> out;
        out.value = -1.0;
        EXPECT_EQ(p->GetCurValue(&out.value), kVPropertyInvalidDataSize);
        EXPECT_EQ(out.value, -1.0);
        EXPECT_TRUE(out.Intact());
        VResult r = 0;
        SavedText(p, &r);
        EXPECT_EQ(r, kVPropertyInvalidDataSize);
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the reference made with it outlives the face released
        EXPECT_EQ(p->SetRange(1, 2), kVPropertyInvalidDataSize);
        p->Release();
    }
    auto* p = new CVFloatProperty("Gain", "", 0, 1, kVDataDouble, 0, 0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(p->SetPropertyData(nullptr, 8), kVInvalidArgument);
    p->Release();
}

// The services-only property takes every finite value once its data type
// is set; before that it stores and reads nothing.
TEST(PelorinFloat, ServicesOnlyConstructor)
{
    CountingServices services;
    auto* p = new CVFloatProperty(&services, nullptr);
    const VUInt32 held = services.refs - 1; // by one property and its inner one
    double bound = 0;
    p->GetMinRange(&bound);
    EXPECT_EQ(bound, -DBL_MAX);
    p->GetMaxRange(&bound);
    EXPECT_EQ(bound, DBL_MAX);
    EXPECT_EQ(p->SetCurValue(3), 0u);
    EXPECT_TRUE(DataOf(p).empty());
    EXPECT_EQ(FlagsOf(p), 1u);
    static_cast<IVPropertySerializer*>(p)->SetPropertyDataType(kVDataDouble);
    EXPECT_EQ(p->SetCurValue(1e300), 0u);
    EXPECT_EQ(ValueOf(p), 1e300);
    IVProperty* clone = nullptr;
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): leaks only once this assertion has failed the test
    ASSERT_EQ(p->CloneProperty(&clone), 0u);
    auto* c = static_cast<CVFloatProperty*>(static_cast<IVFloatProperty*>(clone));
    EXPECT_EQ(ValueOf(c), 1e300);
    c->GetMinRange(&bound);
    EXPECT_EQ(bound, -DBL_MAX);
    EXPECT_EQ(services.refs, 1 + 2 * held);
    clone->Release();
    p->Release();
    EXPECT_EQ(services.refs, 1u);
}
