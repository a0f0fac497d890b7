// Arbitrary-data values of a KF effect loaded from disk: every request of
// the media layer becomes one command-22 request with the value's identity,
// the effect's answers come back, and the defaults stand without it.
#include <cstring>

#include "QDR/ClassFactory.h"
#include "effecthost/Catalogue.h"
#include "effecthost/KFVideoFilterArbitraryData.h"
#include "effecthost/VideoFilterFactories.h"
#include "tests/TestSupport.h"

namespace {

using namespace fxtest;

class KFArbitraryDataTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        WriteScript("");
        AddFixture("kfeffect_main.kfx");
        StartHost();
        Scan();
        Zq::IVideoFilterModuleRef module = FindKFModule("KF.Fixture KF Main");
        auto kf = QDR::QueryInterfaceRef<Zq::KFVideoFilterModule>(module);
        ASSERT_TRUE(kf);
        PF_ParamDef def;
        std::memset(&def, 0, sizeof(def));
        def.param_type = PF_Param_ARBITRARY_DATA;
        def.u.arb_d.id = 7;
        def.u.arb_d.refcon = reinterpret_cast<void*>(uintptr_t(42));
        mValue = QDR::QueryInterfaceRef<BE::IVideoFilterArbData>(kf->CreateArbitraryData(&def));
        ASSERT_TRUE(mValue);
        PF_ParamDef slider = def;
        slider.param_type = PF_Param_SLIDER;
        EXPECT_FALSE(kf->CreateArbitraryData(&slider));
        ClearLog();
    }
    void TearDown() override
    {
        mValue = nullptr;
        HostTest::TearDown();
    }
    std::vector<LogLine> Requests() const
    {
        std::vector<LogLine> out;
        for (const auto& line : Commands())
            if (line.Get("cmd") == "22")
                out.push_back(line);
        return out;
    }
    std::vector<std::string> Functions() const
    {
        std::vector<std::string> out;
        for (const auto& line : Requests())
            out.push_back(line.Get("arbfn"));
        return out;
    }

    QDR::InterfaceRef<BE::IVideoFilterArbData> mValue;
};

using Bytes = std::vector<uint8_t>;
using Fns = std::vector<std::string>;

TEST_F(KFArbitraryDataTest, RequestsCarryTheIdentityAndTheEffectsAnswers)
{
    void* handle = mValue->UnflattenValue({1, 2, 3});
    ASSERT_TRUE(handle);
    Bytes flat{9};
    mValue->FlattenValue(handle, flat);
    EXPECT_EQ(flat, (Bytes{1, 2, 3}));
    mValue->DisposeValue(handle);
    EXPECT_EQ(Functions(), (Fns{"5", "3", "4", "1"}));
    for (const auto& r : Requests()) {
        EXPECT_EQ(r.Get("arbid"), "7");
        EXPECT_EQ(r.Get("refcon"), "42");
        EXPECT_EQ(r.Get("arbpad"), "0");
    }
    // A null handle flattens to nothing without a request.
    ClearLog();
    flat = {9};
    mValue->FlattenValue(nullptr, flat);
    EXPECT_TRUE(flat.empty());
    EXPECT_TRUE(Requests().empty());
    // An empty value unflattens with count 0 and no bytes.
    EXPECT_EQ(mValue->UnflattenValue({}), nullptr);
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].Get("bytes"), "0");
    EXPECT_EQ(Requests()[0].Get("data"), "null");
}

TEST_F(KFArbitraryDataTest, InterpolateAndCompare)
{
    Bytes out;
    mValue->InterpolateValue({0, 100}, {100, 200}, 0.25, out);
    EXPECT_EQ(out, (Bytes{25, 125}));
    EXPECT_EQ(Functions(), (Fns{"5", "5", "6", "3", "4", "1", "1", "1"}));
    for (const auto& r : Requests()) {
        if (r.Get("arbfn") == "6") {
            EXPECT_EQ(r.Get("t"), "0.25");
            EXPECT_EQ(r.Get("unused"), "0");
        }
    }
    EXPECT_EQ(mValue->CompareValues({1, 2}, {1, 2}), 0);
    EXPECT_EQ(mValue->CompareValues({1, 2}, {1, 3}), 1);
    // An effect that does not answer compares as 3.
    WriteScript("22 ignore=7\n");
    EXPECT_EQ(mValue->CompareValues({1, 2}, {1, 2}), 3);
}

TEST_F(KFArbitraryDataTest, FacesAndTheModuleGone)
{
    void* face = nullptr;
    EXPECT_EQ(mValue->QueryInterface(Zq::IKFVideoFilterArbitraryDataPrivate::kIID, &face), 0);
    ASSERT_TRUE(face);
    static_cast<QDR::QDRUnknown*>(face)->Release();
    EXPECT_EQ(mValue->QueryInterface(Kvx::detail::MakeGuid("01234567-89AB-CDEF-0123-456789ABCDEF"), &face),
              int32_t(0xA00A0001));
    EXPECT_EQ(face, nullptr);
    auto* object = static_cast<Zq::KFVideoFilterArbitraryData*>(mValue.Get_NoThrow());
    ASSERT_TRUE(object->GetModuleInterface());
    StopHost();
    EXPECT_FALSE(object->GetModuleInterface());
    Bytes out{5};
    mValue->InterpolateValue({0, 100}, {100, 200}, 0.5, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(mValue->CompareValues({1}, {1}), 3);
}

} // namespace
