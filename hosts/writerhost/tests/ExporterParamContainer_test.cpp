// Containers and factories: look-ups, ordinals, clones, pruning, and the
// tree written to and read back from the Backend's XML files.
#include "TestSupport.h"

#include <sstream>

#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"
#include "qelcore/Error.h"

namespace whtest {
namespace {

using Kvx::IExporterParam;
using ContractError = zereviz::config::Exception;

class ContainerTest : public WriterHostTest {
protected:
    ContainerRef Write(const ContainerRef& root, const std::string& name)
    {
        auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
        EXPECT_TRUE(writer);
        writer->GetDataWriter()->WriteObject("Params", QDR::QueryInterfaceRef<BE::ISerializeable>(root));
        EXPECT_EQ(writer->WriteToFile(WidePathOf(name)), QDR::kSuccess);
        return root;
    }
    ContainerRef Read(const std::string& name)
    {
        auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
        reader->SetAllowedClasses(Zq::GetExporterParamClassIDs());
        EXPECT_EQ(reader->ReadFromFile(WidePathOf(name)), QDR::kSuccess);
        return QDR::QueryInterfaceRef<Kvx::IExporterParamContainer>(reader->GetDataReader()->ReadObject("Params"));
    }
};

// Every stored field of a tree, for comparing a tree with its read-back.
void Describe(const ContainerRef& c, std::ostringstream& out, int depth)
{
    out << std::string(depth, ' ') << "v" << c->GetContainedParamsVersion() << "\n";
    for (const auto& p : c->GetParams()) {
        out << std::string(depth, ' ') << p->GetType() << "|" << zereviz::utility::UTF16to8(p->GetIdentifier()) << "|"
            << p->GetOrdinalValue() << "|" << p->IsSlider() << p->IsIndependant() << p->IsDisabled() << p->IsHidden()
            << p->IsMultiLine() << p->IsPassword() << p->IsConstrainedListOptional() << p->IsParamPairGroup()
            << p->IsOptionalParam() << p->IsOptionalParamEnabled() << p->IsFilePathString()
            << p->GetDontSerializeValue() << "|" << zereviz::utility::UTF16to8(p->GetAuxValue()) << "|"
            << zereviz::utility::UTF16to8(p->GetAuxType()) << "|" << p->GetArbData().size() << "|";
        switch (p->GetValueType()) {
        case 5: out << GetValue<int32_t>(p); break;
        case 7: out << GetValue<int64_t>(p); break;
        case 10: out << GetValue<double>(p); break;
        case 11: out << zereviz::utility::UTF16to8(GetValue<UTF16String>(p)); break;
        case 15: out << GetValue<Zq::ParamPoint>(p).x << ":" << GetValue<Zq::ParamPoint>(p).y; break;
        default:
            if (p->GetType() == 1)
                out << GetValue<bool>(p);
        }
        if (p->GetType() == IExporterParam::Type_multiGroup)
            out << "|" << zereviz::utility::UTF16to8(p->GetName()) << "|" << p->GetTargetID() << "|"
                << p->GetTargetBitrate();
        out << "\n";
        if (p->HasChildParams())
            Describe(p->GetChildParams(), out, depth + 1);
    }
}
std::string Describe(const ContainerRef& c)
{
    std::ostringstream out;
    Describe(c, out, 0);
    return out.str();
}

// Multi-group "0" holding a group with every value type, and a second
// multi-group with a nested group.
ContainerRef MakeTree()
{
    auto factory = Zq::GetExporterParamFactory();
    ContainerRef root = Zq::CreateExporterParamContainer();
    root->SetContainedParamsVersion(3);
    ParamRef mg0, mg1, group, sub, p;
    factory->FindOrCreateMultiGroup(mg0, root, u"0");
    Edit(mg0)->SetName(u"Target <one> & \"two\"");
    Edit(mg0)->SetTargetID(4);
    Edit(mg0)->SetTargetBitrate(128);
    factory->FindOrCreateGroup(group, mg0, u"Audio");
    factory->CreateParam(p, IExporterParam::Type_bool, group);
    Edit(p)->SetIdentifier(u"Enabled");
    SetValue(p, true);
    factory->CreateParam(p, IExporterParam::Type_int, group);
    Edit(p)->SetIdentifier(u"BitRate");
    SetValue<int32_t>(p, -128);
    Edit(p)->SetIsSlider(true);
    factory->CreateParam(p, IExporterParam::Type_float, group);
    Edit(p)->SetIdentifier(u"Quality");
    SetValue(p, 0.5);
    factory->CreateParam(p, IExporterParam::Type_ticksTime, group);
    Edit(p)->SetIdentifier(u"Start");
    SetValue<int64_t>(p, -254016000000LL);
    factory->CreateParam(p, IExporterParam::Type_string, group);
    Edit(p)->SetIdentifier(u"Title");
    SetValue<UTF16String>(p, u"tab\there\r\nand \u00e9");
    Edit(p)->SetAuxValue(u"aux");
    Edit(p)->SetAuxType(u"auxType");
    factory->CreateParam(p, IExporterParam::Type_point, group);
    Edit(p)->SetIdentifier(u"Origin");
    SetValue(p, Zq::ParamPoint(-3, 7));
    Edit(p)->SetIsHidden(true);
    factory->CreateParam(p, IExporterParam::Type_button, group);
    Edit(p)->SetIdentifier(u"Press");
    Edit(p)->SetArbData({0, 255, 10});
    factory->FindOrCreateMultiGroup(mg1, root, u"1");
    factory->FindOrCreateGroup(sub, mg1, u"Video");
    factory->FindOrCreateGroup(group, sub, u"Deep");
    factory->CreateParam(p, IExporterParam::Type_ticksRate, group);
    Edit(p)->SetIdentifier(u"Rate");
    SetValue<int64_t>(p, 10594584000LL);
    Edit(p)->SetIsOptionalParam(true);
    Edit(p)->SetIsFilePathString(true);
    return root;
}

// A tree written to the XML file is valid by the schema and reads back
// equal, with parents linked again and the versions of the root.
TEST_F(ContainerTest, TreeRoundTripsThroughXMLFile)
{
    ContainerRef tree = Write(MakeTree(), "tree.xml");
    EXPECT_EQ(SchemaErrors("tree.xml"), "");
    ContainerRef back = Read("tree.xml");
    ASSERT_TRUE(back);
    // The root's direct child containers take its version when read.
    std::string expected = Describe(tree);
    for (size_t at = 0; (at = expected.find("\n v1\n", at)) != std::string::npos;)
        expected.replace(at, 5, "\n v3\n");
    EXPECT_EQ(Describe(back), expected);

    ParamRef rate;
    back->FindParam(rate, u"Rate", true);
    ASSERT_TRUE(rate);
    ParamRef deep = rate->GetParentParam();
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->GetIdentifier(), u"Deep");
    EXPECT_EQ(deep->GetParentParam()->GetIdentifier(), u"Video");
}

// The stored text forms and the keys written for each kind of parameter.
TEST_F(ContainerTest, WritesTheRecordsTextForms)
{
    Write(MakeTree(), "tree.xml");
    const std::string text = ReadText("tree.xml");
    for (const char* expected : {
             "key=\"ParamValue\" type=\"10\">0.500000000000000000000000<",
             "key=\"ParamValue\" type=\"12\">true<",
             "key=\"ParamValue\" type=\"11\">-3:7<",
             "key=\"ParamValue\" type=\"7\">-254016000000<",
             "key=\"ParamValue\" type=\"5\">-128<",
             "key=\"ParamOrdinalValue\" type=\"6\">",
             "<Data key=\"ParamArbData\"></Data>",
             "<Data key=\"ParamArbData\">AP8K</Data>",
         })
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // Only the multi-group writes its name and targets, between these keys.
    const size_t optional = text.find("ParamConstrainedListIsOptional");
    const size_t name = text.find("\"ParamName\"");
    const size_t identifier = text.find("\"ParamIdentifier\"");
    EXPECT_LT(optional, name);
    EXPECT_LT(name, text.find("\"ParamTargetID\""));
    EXPECT_LT(text.find("\"ParamTargetBitrate\""), identifier);
    size_t names = 0;
    for (size_t at = 0; (at = text.find("\"ParamName\"", at)) != std::string::npos; ++at)
        ++names;
    EXPECT_EQ(names, 2u);
}

// A value marked not to be stored is neither written nor read.
TEST_F(ContainerTest, DontSerializeValueKeepsTheReadersValue)
{
    ContainerRef root = Zq::CreateExporterParamContainer();
    ParamRef p = AddParam(root, IExporterParam::Type_int, u"secret");
    SetValue<int32_t>(p, 42);
    Edit(p)->SetDontSerializeValue(true);
    Write(root, "c.xml");
    EXPECT_EQ(ReadText("c.xml").find("\"ParamValue\""), std::string::npos);
    ContainerRef back = Read("c.xml");
    EXPECT_EQ(GetValue<int32_t>(back->GetParams().at(0)), 0);
}

// An empty container stores only its version; reading drops what the
// container held and a parameter without stored children loses its own.
TEST_F(ContainerTest, EmptyContainersAndDroppedChildren)
{
    ContainerRef empty = Zq::CreateExporterParamContainer();
    EXPECT_EQ(empty->GetContainedParamsVersion(), 1u);
    Write(empty, "empty.xml");
    const std::string text = ReadText("empty.xml");
    EXPECT_NE(text.find("key=\"ContainedParamsVersion\" type=\"6\">1<"), std::string::npos);
    EXPECT_EQ(text.find("ParamContainerItems"), std::string::npos);

    // Records written at the document's root node, so they can be read
    // into live objects.
    ContainerRef root = Zq::CreateExporterParamContainer();
    ParamRef group = AddGroup(root, IExporterParam::Type_group, u"g");
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    QDR::QueryInterfaceRef<BE::ISerializeable>(root)->Write(*writer->GetDataWriter());
    ASSERT_EQ(writer->WriteToFile(WidePathOf("flat.xml")), QDR::kSuccess);
    EXPECT_EQ(ReadText("flat.xml").find("ExporterChildParams"), std::string::npos);
    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    reader->SetAllowedClasses(Zq::GetExporterParamClassIDs());
    ASSERT_EQ(reader->ReadFromFile(WidePathOf("flat.xml")), QDR::kSuccess);
    AddParam(group->GetChildParams(), 1, u"kid");
    AddParam(root, 1, u"extra");
    QDR::QueryInterfaceRef<BE::ISerializeable>(root)->Read(1, *reader->GetDataReader());
    EXPECT_EQ(Identifiers(root), "g");
    EXPECT_FALSE(root->GetParams().at(0)->GetChildParams());

    // The same for a parameter: its children go when the record has none.
    auto paramWriter = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    ParamRef bare = Zq::CreateExporterParamOfType(IExporterParam::Type_group);
    QDR::QueryInterfaceRef<BE::ISerializeable>(bare)->Write(*paramWriter->GetDataWriter());
    ASSERT_EQ(paramWriter->WriteToFile(WidePathOf("param.xml")), QDR::kSuccess);
    ASSERT_EQ(reader->ReadFromFile(WidePathOf("param.xml")), QDR::kSuccess);
    ASSERT_TRUE(group->HasChildParams());
    QDR::QueryInterfaceRef<BE::ISerializeable>(group)->Read(1, *reader->GetDataReader());
    EXPECT_FALSE(group->GetChildParams());
    EXPECT_EQ(group->GetType(), IExporterParam::Type_group);
}

// Writes a container-shaped record whose list holds, between two
// parameters, an object that is not a parameter.
class ForeignList : public QDR::ObjectImpl<ForeignList, BE::ISerializeable> {
public:
    QDR::Result Read(uint32_t, BE::DataReader&) override { return 0; }
    QDR::Result Write(BE::DataWriter& w) override
    {
        w.WriteValue("ContainedParamsVersion", BE::SerializeableValue<uint32_t>(2));
        std::vector<QDR::InterfaceRef<QDR::QDRUnknown>> items;
        for (auto* id : {u"before", u"after"}) {
            ParamRef p = Zq::CreateExporterParamOfType(1);
            Edit(p)->SetIdentifier(id);
            items.push_back(QDR::QueryInterfaceRef<QDR::QDRUnknown>(p));
        }
        items.insert(items.begin() + 1, QDR::QueryInterfaceRef<QDR::QDRUnknown>(Zq::CreateExporterParamContainer()));
        return w.WriteItems("ParamContainerItems", BE::DataWriter::ItemsOf(items, "ParamContainerItem"));
    }
    uint32_t GetVersion() override { return 1; }
    QDR::CLSID GetClassID() override { return Kvx::kExporterParamContainerClassID; }
    QDR::ImmutableString GetClassName() override { return "ExporterParamContainer"; }
};

// A list item that is not a parameter is skipped, so the container read
// stays usable.
TEST_F(ContainerTest, ReadingSkipsItemsThatAreNotParameters)
{
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    writer->GetDataWriter()->WriteObject("Params", QDR::MakeObject<ForeignList>());
    ASSERT_EQ(writer->WriteToFile(WidePathOf("foreign.xml")), QDR::kSuccess);
    ContainerRef back = Read("foreign.xml");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetParamCount(), 2u);
    EXPECT_EQ(Identifiers(back), "before,after");
    ParamRef found;
    EXPECT_NO_THROW(back->FindParam(found, u"after", true));
    EXPECT_TRUE(found);
}

// Look-ups take the first match, depth-first and pre-order when recursive.
TEST_F(ContainerTest, FindAndRemoveTakeTheFirstMatch)
{
    ContainerRef root = Zq::CreateExporterParamContainer();
    ParamRef group = AddGroup(root, IExporterParam::Type_group, u"g");
    ParamRef inner = AddParam(group->GetChildParams(), 1, u"x");
    ParamRef outer = AddParam(root, 2, u"x");
    ParamRef twin = AddParam(root, 3, u"x");
    ParamRef found;
    root->FindParam(found, u"x", false);
    EXPECT_EQ(found, outer);
    root->FindParam(found, u"x", true);
    EXPECT_EQ(found, inner);
    root->FindParam(found, u"X", true);
    EXPECT_FALSE(found);
    root->RemoveParam(u"x");
    EXPECT_EQ(root->GetParamCount(), 2u);
    root->FindParam(found, u"x", false);
    EXPECT_EQ(found, twin);
    root->RemoveParam(u"none");
    EXPECT_EQ(root->GetParamCount(), 2u);
}

// Removal does not renumber; clones keep the ordinals they copy.
TEST_F(ContainerTest, OrdinalsSurviveRemovalAndClone)
{
    ContainerRef root = Zq::CreateExporterParamContainer();
    AddParam(root, 1, u"a");
    AddParam(root, 1, u"b");
    AddParam(root, 1, u"c");
    root->RemoveParam(u"a");
    ContainerRef copy;
    ASSERT_EQ(root->Clone(copy, {}), 0);
    for (const ContainerRef& c : {root, copy}) {
        ASSERT_EQ(c->GetParamCount(), 2u);
        EXPECT_EQ(c->GetParams()[0]->GetOrdinalValue(), 1u);
        EXPECT_EQ(c->GetParams()[1]->GetOrdinalValue(), 2u);
    }
    EXPECT_EQ(AddParam(root, 1, u"d")->GetOrdinalValue(), 2u);
    EXPECT_NE(copy->GetParams()[0], root->GetParams()[0]);
}

// Only the leading run of multi-groups is reachable by index.
TEST_F(ContainerTest, MultiGroupsByIndex)
{
    ContainerRef root = Zq::CreateExporterParamContainer();
    ParamRef a = AddGroup(root, IExporterParam::Type_multiGroup, u"0");
    ParamRef b = AddGroup(root, IExporterParam::Type_multiGroup, u"1");
    AddParam(root, 1, u"plain");
    AddGroup(root, IExporterParam::Type_multiGroup, u"2");
    ParamRef out;
    struct Case {
        int32_t index;
        ParamRef expected;
    };
    for (const Case& c : {Case{0, a}, Case{1, b}, Case{2, {}}, Case{-1, {}}}) {
        root->GetMultiGroup(out, c.index);
        EXPECT_EQ(out, c.expected) << c.index;
    }
    ContainerRef late = Zq::CreateExporterParamContainer();
    AddParam(late, 1, u"plain");
    AddGroup(late, IExporterParam::Type_multiGroup, u"0");
    late->GetMultiGroup(out, 0);
    EXPECT_FALSE(out);
}

// The factory finds before it makes, links what it makes, and refuses
// group types for plain parameters.
TEST_F(ContainerTest, FactoryBuildsAndLinks)
{
    auto factory = Zq::GetExporterParamFactory();
    EXPECT_EQ(factory, Zq::GetExporterParamFactory());
    ContainerRef root = Zq::CreateExporterParamContainer();
    ParamRef mg, again, group, p;
    factory->FindOrCreateMultiGroup(mg, root, u"0");
    factory->FindOrCreateMultiGroup(again, root, u"0");
    EXPECT_EQ(mg, again);
    EXPECT_EQ(root->GetParamCount(), 1u);
    EXPECT_FALSE(mg->GetParentParam());
    factory->FindOrCreateGroup(group, mg, u"G");
    factory->FindOrCreateGroup(again, mg, u"G");
    EXPECT_EQ(group, again);
    EXPECT_EQ(group->GetParentParam(), mg);
    factory->CreateParam(p, IExporterParam::Type_int, group);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetParentParam(), group);
    Edit(p)->SetIdentifier(u"plain");
    // A non-group of that identifier is handed out as it is.
    factory->FindOrCreateGroup(again, group, u"plain");
    EXPECT_EQ(again, p);
    factory->CreateParam(p, IExporterParam::Type_arbitrary, group);
    EXPECT_FALSE(p);
    EXPECT_EQ(group->GetChildParams()->GetParamCount(), 1u);
    EXPECT_THROW(factory->CreateParam(p, IExporterParam::Type_group, group), ContractError);
    EXPECT_THROW(factory->CreateParam(p, IExporterParam::Type_multiGroup, group), ContractError);
    EXPECT_THROW(factory->CreateParam(p, IExporterParam::Type_int, {}), ContractError);
}

// Pruning leaves the groups of every level, in order, and nothing else.
TEST_F(ContainerTest, PruningLeavesTheGroupSkeleton)
{
    ContainerRef root = Zq::CreateExporterParamContainer();
    ParamRef g1 = AddGroup(root, IExporterParam::Type_group, u"g1");
    AddParam(root, 1, u"v1");
    AddGroup(root, IExporterParam::Type_multiGroup, u"mg");
    ParamRef g2 = AddGroup(root, IExporterParam::Type_group, u"g2");
    AddParam(g1->GetChildParams(), 2, u"v2");
    AddGroup(g1->GetChildParams(), IExporterParam::Type_group, u"g11");
    AddParam(g1->GetChildParams(), 3, u"v3");
    Zq::PruneExporterParamContainerToGroups(root);
    EXPECT_EQ(Identifiers(root), "g1,g2");
    EXPECT_EQ(Identifiers(g1->GetChildParams()), "g11");
    EXPECT_EQ(Identifiers(g2->GetChildParams()), "");
    // A group without a child container cannot be pruned.
    AddParam(root, IExporterParam::Type_group, u"bare");
    EXPECT_THROW(Zq::PruneExporterParamContainerToGroups(root), QDR::NullInterfaceException);
}

} // namespace
} // namespace whtest
