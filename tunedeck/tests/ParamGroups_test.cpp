// The parameter groups the views look up through the model, and the
// selected target.
#include "qelcore/Error.h"
#include "support/ModelDoubles.h"

namespace tdtest {
namespace {

class ParamGroups : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        mFactory->setup = [](DoubleEncoder& encoder) {
            AddGroup(encoder.filterParams, u"Filters");
            AddGroup(encoder.filterParams, u"LaterFilters");
            AddGroup(encoder.postProcParams, u"PostEncode");
            auto second = AddTarget(encoder.exportParams, u"Second", 1, u"1");
            AddGroup(second->GetChildParams(), u"Filters");
            AddGroup(second->GetChildParams(), u"Audio");
        };
        Make();
        mModel->InitializeFormats({});
    }
};

// Without an encoder the lookups are contract violations.
TEST_F(ParamGroups, NeedAnEncoder)
{
    EXPECT_THROW(mModel->GetSelectedTargetParams(), zereviz::config::Exception);
    EXPECT_THROW(mModel->GetParamGroup(0), zereviz::config::Exception);
    EXPECT_THROW(mModel->FindParamGroup(u"Filters"), zereviz::config::Exception);
    EXPECT_FALSE(mModel->HasFilterGroup(u"Filters"));
    EXPECT_FALSE(mModel->HasPostProcessingGroup(u"PostEncode"));
}

// Only the first filter and post-processing groups count.
TEST_F(ParamGroups, FirstGroupsOnly)
{
    AddSource();
    EXPECT_TRUE(mModel->HasFilterGroup(u"Filters"));
    EXPECT_FALSE(mModel->HasFilterGroup(u"LaterFilters"));
    EXPECT_TRUE(mModel->HasPostProcessingGroup(u"PostEncode"));
    EXPECT_FALSE(mModel->HasPostProcessingGroup(u"Filters"));
    EXPECT_EQ(mModel->GetParamGroup(102)->GetIdentifier(), u"Filters");
    EXPECT_EQ(mModel->GetParamGroup(101)->GetIdentifier(), u"PostEncode");
    EXPECT_TRUE(mModel->GetSaveFiltersDefault());
}

// Groups of the selected target by position, and by identifier where the
// last match (the target's) wins.
TEST_F(ParamGroups, SelectedTargetGroups)
{
    AddSource();
    EXPECT_EQ(mModel->GetSelectedTargetParams()->GetName(), u"Target");
    EXPECT_EQ(mModel->GetParamGroup(0)->GetIdentifier(), u"KSTVVideoTabGroup");
    EXPECT_FALSE(mModel->GetParamGroup(1));
    mModel->SetSelectedTarget(1);
    EXPECT_EQ(mModel->GetSelectedTargetParams()->GetName(), u"Second");
    EXPECT_EQ(mModel->GetParamGroup(2)->GetIdentifier(), u"Audio");
    EXPECT_FALSE(mModel->GetParamGroup(3));
    EXPECT_EQ(mModel->GetParamGroup(102)->GetIdentifier(), u"Filters");
    auto found = mModel->FindParamGroup(u"Filters");
    ASSERT_TRUE(found);
    EXPECT_TRUE(found == mModel->GetParamGroup(1));
    EXPECT_FALSE(found == mModel->GetParamGroup(102));
    EXPECT_TRUE(mModel->FindParamGroup(u"PostEncode") == mModel->GetParamGroup(101));
    EXPECT_FALSE(mModel->FindParamGroup(u"Nowhere"));
    // An index past the targets is no group.
    mModel->SetSelectedTarget(2);
    EXPECT_THROW(mModel->GetSelectedTargetParams(), QDR::NullInterfaceException);
}

// Selecting a target tells the encoder, then the views reload in order.
TEST_F(ParamGroups, SetSelectedTargetTellsTheEncoderAndTheViews)
{
    AddSource();
    mRecorder.Take();
    Calls().Take();
    mModel->SetSelectedTarget(1);
    EXPECT_EQ(mModel->GetSelectedTarget(), 1u);
    EXPECT_EQ(Calls().Take(), std::vector<std::string>{"SetTargetIndex(1)"});
    EXPECT_EQ(mRecorder.Take(),
              (std::vector<std::string>{"RefreshPropertyVault", "PropertyVaultRefreshed", "UpdateAllSettings"}));
    // An applied preset starts from the first target again.
    mModel->ApplyPreset(mModel->GetCurrentPreset(), true, true);
    EXPECT_EQ(mModel->GetSelectedTarget(), 0u);
    EXPECT_EQ(Calls().Count("SetTargetIndex(0)"), 1u);
}

// A disabled first filter parameter is not saved by default.
TEST_F(ParamGroups, SaveFiltersDefaultFollowsTheFirstFilter)
{
    mFactory->setup = [](DoubleEncoder& encoder) { AddGroup(encoder.filterParams, u"Filters", true); };
    AddSource();
    EXPECT_FALSE(mModel->GetSaveFiltersDefault());
}

} // namespace
} // namespace tdtest
