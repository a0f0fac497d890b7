// Changed-parameter records: which entries a report adds and how it counts.
#include "TestSupport.h"

#include "writerhost/ChangedParam.h"

namespace whtest {
namespace {

using Kvx::IExporterParam;
using Zq::ChangedParamList;
using Zq::IChangedParam;

class ChangedParamTest : public WriterHostTest {
protected:
    // Multi-group "G" > group "S" > int "P"; multi-group "H" > int "Q";
    // a top-level int "loose" without parent.
    void SetUp() override
    {
        WriterHostTest::SetUp();
        auto factory = Zq::GetExporterParamFactory();
        mRoot = Zq::CreateExporterParamContainer();
        ParamRef g, s, p, h, q;
        factory->FindOrCreateMultiGroup(g, mRoot, u"G");
        factory->FindOrCreateGroup(s, g, u"S");
        factory->CreateParam(p, IExporterParam::Type_int, s);
        Edit(p)->SetIdentifier(u"P");
        factory->FindOrCreateMultiGroup(h, mRoot, u"H");
        factory->CreateParam(q, IExporterParam::Type_int, h);
        Edit(q)->SetIdentifier(u"Q");
        AddParam(mRoot, IExporterParam::Type_int, u"loose");
    }

    void Report(const char16_t* group, const char16_t* param, bool groupChange = true)
    {
        Zq::ChangedParamUtils::AddChangedParamToList(mRecord, mRoot, {}, group, param, groupChange, mCount);
    }

    ContainerRef mRoot;
    ChangedParamList mRecord;
    int mCount = 0;
};

// The record as text: identifier, '*' for a group change, children in [].
std::string Shape(const ChangedParamList& list)
{
    std::string out;
    for (const auto& e : list) {
        ParamRef p;
        e->GetParam(p);
        if (!out.empty())
            out += " ";
        out += zereviz::utility::UTF16to8(p->GetIdentifier());
        if (e->IsGroupChange())
            out += "*";
        if (!e->GetChildren().empty())
            out += "[" + Shape(e->GetChildren()) + "]";
    }
    return out;
}

// A sequence of reports and the record and count after each.
TEST_F(ChangedParamTest, ReportsBuildTheRecord)
{
    struct Step {
        const char16_t* group;
        const char16_t* param;
        bool groupChange;
        const char* shape;
        int count;
    };
    const Step steps[] = {
        {u"G", u"", false, "G*", 1},             // a whole group: flagged (a multi-group)
        {u"G", u"", false, "G*", 2},             // again: nothing new, still counted
        {u"G", u"P", true, "G*[S[P]]", 3},       // the chain S is filled in; P is no group
        {u"G", u"P", true, "G*[S[P]]", 3},       // recorded already: not counted
        {u"nothing", u"P", true, "G*[S[P]]", 3}, // unknown group: nothing
        {u"H", u"Q", false, "G*[S[P]] H[Q]", 4}, // a new group entry, not a whole-group change
        // S is found in G's tree, outside H: it joins its nearest recorded
        // ancestor, G, beside the first entry for it (searched under H only).
        {u"H", u"S", true, "G*[S[P] S*] H[Q]", 5},
    };
    for (const Step& s : steps) {
        Report(s.group, s.param, s.groupChange);
        EXPECT_EQ(Shape(mRecord), s.shape)
            << zereviz::utility::UTF16to8(s.group) << "/" << zereviz::utility::UTF16to8(s.param);
        EXPECT_EQ(mCount, s.count);
    }
}

// Entries link to their parents by ID, weakly.
TEST_F(ChangedParamTest, EntriesKnowTheirParents)
{
    Report(u"G", u"P");
    ASSERT_EQ(mRecord.size(), 1u);
    InterfaceRef<IChangedParam> s = mRecord[0]->GetChildren().at(0);
    InterfaceRef<IChangedParam> p = s->GetChildren().at(0);
    InterfaceRef<IChangedParam> parent;
    p->GetParent(parent);
    EXPECT_EQ(parent, s);
    s->GetParent(parent);
    EXPECT_EQ(parent, mRecord[0]);
    EXPECT_EQ(p->GetInstanceID(), p->GetInstanceID());
    EXPECT_THROW(p->SetParent({}), QDR::NullInterfaceException);
    EXPECT_THROW(p->SetParam({}, true), QDR::NullInterfaceException);
}

// A parameter the tree does not hold, or one whose chain ends without a
// parent, ends the report with an error and no count.
TEST_F(ChangedParamTest, UnreachableParametersFail)
{
    EXPECT_THROW(Report(u"G", u"missing"), QDR::NullInterfaceException);
    EXPECT_EQ(mCount, 0);
    EXPECT_EQ(Shape(mRecord), "G");
    EXPECT_THROW(Report(u"G", u"loose"), QDR::NullInterfaceException);
    EXPECT_EQ(mCount, 0);
    EXPECT_THROW(Zq::ChangedParamUtils::AddChangedParamToList(mRecord, {}, {}, u"X", u"", false, mCount),
                 QDR::NullInterfaceException);
}

} // namespace
} // namespace whtest
