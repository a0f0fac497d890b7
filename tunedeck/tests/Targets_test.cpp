// The targets model over real multi-group parameter containers: counts,
// lookups, limits, copy names, target IDs, renaming, removal and the
// multiplexer exporter.
#include "support/ModelDoubles.h"
#include "writerhost/ExporterParamContainer.h"
#include "tunedeck/Exceptions.h"

namespace tdtest {
namespace {

using QVT::Targets;

class TargetsTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        mStation = QDR::StationRegistry::RegisterUniqueStation();
        QDR::StationUtils::AddListener(mStation, &mRecorder);
        mEncoder = QDR::MakeObject<DoubleEncoder>(Zq::IExporterModuleRef(mMP4.Get()));
        mEncoder->exportParams->Clear();
        mTargets = std::make_unique<Targets>(TranscodeCore::IEncoderRef(mEncoder.Get()), mStation);
    }
    void TearDown() override
    {
        QDR::StationUtils::RemoveListener(mStation, &mRecorder);
        QDR::StationRegistry::DisposeStation(mStation);
        mTargets.reset();
        mEncoder = nullptr;
        ModelTest::TearDown();
    }
    void Bind() { mTargets->BindEncoder(TranscodeCore::IEncoderRef(mEncoder.Get())); }
    ParamRef Add(const UTF16String& name, uint32_t id)
    {
        const auto count = mEncoder->exportParams->GetParams().size();
        return AddTarget(mEncoder->exportParams, name, id, zereviz::utility::NumberToString(uint32_t(count)));
    }
    std::vector<UTF16String> Names()
    {
        std::vector<UTF16String> names;
        for (int32_t i = 0; i < mTargets->GetTargetCount(); ++i) {
            UTF16String name;
            uint32_t id = 0, rate = 0;
            mTargets->GetTargetInfo(i, name, id, rate);
            names.push_back(name);
        }
        return names;
    }

    QDR::StationID mStation;
    DoubleEncoderRef mEncoder;
    std::unique_ptr<Targets> mTargets;
};

// Before a bind the construction values hold; a bind takes the module's
// limit, and all ones is no limit.
TEST_F(TargetsTest, LimitsFromTheModule)
{
    EXPECT_EQ(mTargets->GetMaximumCount(), 10);
    EXPECT_EQ(mTargets->GetMinimumCount(), 1);
    EXPECT_EQ(mTargets->GetTargetName(), u"Audience");
    EXPECT_EQ(mTargets->GetPaneTitle(), u"Multiplexer");
    mMP4->maxAudiences = 0xFFFFFFFF;
    Bind();
    EXPECT_EQ(mTargets->GetMaximumCount(), -1);
    auto first = Add(u"One", 0);
    for (int i = 0; i < 12; ++i)
        mTargets->DuplicateTarget(first);
    EXPECT_EQ(mTargets->GetTargetCount(), 13);
    EXPECT_TRUE(mRecorder.Take().size() == 12);
}

// At the maximum a duplicate is refused with the noun in the text and adds
// nothing.
TEST_F(TargetsTest, MaximumRefusesADuplicate)
{
    Bind();
    for (uint32_t i = 0; i < 10; ++i)
        Add(u"T" + zereviz::utility::NumberToString(i), i);
    try {
        mTargets->DuplicateTarget(mTargets->GetTarget(0));
        FAIL() << "no refusal";
    } catch (const QVT::MaxTargetExceeded& e) {
        EXPECT_EQ(e.GetMessage(), u"You cannot add more than 10 Audience.");
        EXPECT_EQ(e.GetMaximum(), 10u);
    }
    EXPECT_EQ(mTargets->GetTargetCount(), 10);
    EXPECT_TRUE(mRecorder.Take().empty());
}

// A copy is named "Copy of" until the name is free, gets the next target ID
// over both containers and its position as identifier.
TEST_F(TargetsTest, DuplicateNamesAndNumbersTheCopy)
{
    mEncoder->predefinedTargets = Zq::CreateExporterParamContainer();
    AddTarget(mEncoder->predefinedTargets, u"Broadband", 41, u"p0");
    Bind();
    ASSERT_EQ(mTargets->GetPredefinedTargetCount(), 1);
    auto dialup = Add(u"Dial-up", 3);
    Add(u"Copy of Dial-up", 7);
    auto copy = mTargets->DuplicateTarget(dialup);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetName(), u"Copy of Copy of Dial-up");
    EXPECT_EQ(copy->GetTargetID(), 42u);
    EXPECT_EQ(copy->GetIdentifier(), u"2");
    EXPECT_EQ(mTargets->GetTargetCount(), 3);
    EXPECT_TRUE(mTargets->GetTarget(2) == copy);
    // A deep copy: the children are the copy's own.
    EXPECT_FALSE(copy->GetChildParams() == dialup->GetChildParams());
    EXPECT_EQ(mRecorder.Take(), std::vector<std::string>{"TargetSettingsChanged"});
    EXPECT_EQ(mTargets->MakeCopyName(u"Dial-up", mEncoder->exportParams), u"Copy of Copy of Copy of Dial-up");
    EXPECT_EQ(mTargets->MakeCopyName(u"dial-up", mEncoder->exportParams), u"Copy of dial-up");
}

// With no target in either container the copy gets target ID 0 (the
// source's own ID counts only when it is among the export parameters).
TEST_F(TargetsTest, FirstTargetIDIsZero)
{
    mMP4->maxAudiences = 0xFFFFFFFF;
    Bind();
    auto outside = Zq::CreateExporterParamContainer();
    auto source = AddTarget(outside, u"Outside", 9, u"x");
    auto copy = mTargets->DuplicateTarget(source);
    EXPECT_EQ(copy->GetTargetID(), 0u);
    EXPECT_EQ(copy->GetIdentifier(), u"0");
    EXPECT_EQ(mTargets->GetTargetCount(), 1);
}

// Lookups: -1 and the count give nothing; an empty name is described by
// the identifier, which the name check compares against too.
TEST_F(TargetsTest, LookupsAndDescriptions)
{
    Bind();
    auto named = AddTarget(mEncoder->exportParams, u"Named", 5, u"n", 300);
    AddTarget(mEncoder->exportParams, u"", 6, u"ident");
    EXPECT_FALSE(mTargets->GetTarget(-1));
    EXPECT_FALSE(mTargets->GetTarget(2));
    // The exporter offers no predefined targets here.
    EXPECT_THROW(mTargets->GetPredefinedTarget(0), QDR::NullInterfaceException);
    UTF16String name = u"stale";
    uint32_t id = 0, rate = 0;
    mTargets->GetTargetInfo(0, name, id, rate);
    EXPECT_EQ(name, u"Named");
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(rate, 300u);
    mTargets->DescribeTarget(mTargets->GetTarget(1), name, id, rate);
    EXPECT_EQ(name, u"ident");
    EXPECT_FALSE(mTargets->IsTargetNameFree(u"ident"));
    EXPECT_FALSE(mTargets->IsTargetNameFree(u"Named"));
    EXPECT_TRUE(mTargets->IsTargetNameFree(u"named"));
    EXPECT_THROW(mTargets->GetTargetInfo(9, name, id, rate), QDR::NullInterfaceException);
}

// Renaming: to another's name and to its own refused; an empty target is a
// null argument; a free name is set, without a message.
TEST_F(TargetsTest, Rename)
{
    Bind();
    auto a = Add(u"A", 0);
    Add(u"B", 1);
    EXPECT_THROW(mTargets->RenameTarget(a, u"B"), QVT::TargetNameExists);
    EXPECT_THROW(mTargets->RenameTarget(a, u"A"), QVT::TargetNameExists);
    try {
        mTargets->RenameTarget({}, u"C");
        FAIL();
    } catch (const QVT::QVTVRException& e) {
        EXPECT_EQ(e.code, 0xA01501F6u);
        EXPECT_STREQ(e.what(), "NULL Argument error");
    }
    EXPECT_EQ(mTargets->RenameTarget(a, u"C"), 0);
    EXPECT_EQ(Names(), (std::vector<UTF16String>{u"C", u"B"}));
    EXPECT_TRUE(mRecorder.Take().empty());
    EXPECT_STREQ(
        QVT::TargetNameExists().GetMessageKey(),
        "$$$/QVTTuneDeck/AudienceNameExists=A target with the same name exists. Please choose a different name.");
    EXPECT_STREQ(QVT::TargetNameBlank().GetMessageKey(),
                 "$$$/QVTTuneDeck/AudienceNameBlank=Please enter a valid name.");
}

// Removal keeps the selection valid and announces it before the change.
TEST_F(TargetsTest, RemoveFixesTheSelection)
{
    Bind();
    auto a = Add(u"A", 0);
    auto b = Add(u"B", 1);
    auto c = Add(u"C", 2);
    mTargets->SelectTarget(2);
    mRecorder.Take();
    mTargets->RemoveTarget(c);
    EXPECT_EQ(mTargets->GetSelectedIndex(), 1u);
    EXPECT_EQ(mRecorder.Take(), (std::vector<std::string>{"TargetSelectionChanged", "TargetSettingsChanged"}));
    mTargets->SelectTarget(1);
    mRecorder.Take();
    mTargets->RemoveTarget(a);
    EXPECT_EQ(mTargets->GetSelectedIndex(), 0u);
    EXPECT_EQ(mRecorder.Take(), (std::vector<std::string>{"TargetSelectionChanged", "TargetSettingsChanged"}));
    EXPECT_EQ(Names(), std::vector<UTF16String>{u"B"});
    try {
        mTargets->RemoveTarget(b);
        FAIL();
    } catch (const QVT::AtleastOneTargetNeeded& e) {
        EXPECT_EQ(e.GetMessage(), u"You must have at least one Audience selected.");
    }
    EXPECT_EQ(mTargets->GetTargetCount(), 1);
    EXPECT_TRUE(mRecorder.Take().empty());
}

// Removal with the selection on another target re-announces it unchanged.
TEST_F(TargetsTest, RemovingAnotherTargetReannouncesTheSelection)
{
    Bind();
    Add(u"A", 0);
    auto b = Add(u"B", 1);
    Add(u"C", 2);
    mTargets->SelectTarget(0);
    mRecorder.Take();
    mTargets->RemoveTarget(b);
    EXPECT_EQ(mTargets->GetSelectedIndex(), 0u);
    EXPECT_EQ(mRecorder.Take(), (std::vector<std::string>{"TargetSelectionChanged", "TargetSettingsChanged"}));
}

// Only the exact exporter name shows the multiplexer; the bit-rate flag and
// the noun stay after a bind to another exporter.
TEST_F(TargetsTest, MultiplexerExporterByExactName)
{
    mMP4->name = u"Windows media";
    Bind();
    EXPECT_FALSE(mTargets->HasMultiplexer());
    EXPECT_FALSE(mTargets->ShowsBitRates());
    EXPECT_EQ(mTargets->GetTargetName(), u"Audience");
    mMP4->name = u"Windows Media";
    Bind();
    EXPECT_TRUE(mTargets->HasMultiplexer());
    EXPECT_TRUE(mTargets->ShowsBitRates());
    EXPECT_EQ(mTargets->GetTargetName(), u"Audiences");
    mMP4->name = u"MP4";
    Bind();
    EXPECT_FALSE(mTargets->HasMultiplexer());
    EXPECT_TRUE(mTargets->ShowsBitRates());
    EXPECT_EQ(mTargets->GetTargetName(), u"Audiences");
}

// A bind to a format the factory does not know is refused.
TEST_F(TargetsTest, BindNeedsAKnownModule)
{
    mFactory->modules.clear();
    EXPECT_THROW(Bind(), QDR::NullInterfaceException);
}

} // namespace
} // namespace tdtest
