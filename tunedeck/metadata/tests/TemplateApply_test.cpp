// The template algorithms over the metadata schemas, and the buffer
// provider the dialogs hand to their views.
#include <gtest/gtest.h>

#include "MetadataTestSupport.h"

using namespace mdtest;
using QVTUI::PathSet;
using QVTUI::XMPObject;
using qelmetadata::Path;

namespace {

bool Has(const PathSet& s, const Path& p) { return s.count(p) != 0; }

bool AnyProperty(const qelmetadata::SchemaList& list, const std::string& name)
{
    for (const auto& s : list)
        for (const auto& p : s->Properties)
            if (p->Name == name)
                return true;
    return false;
}

} // namespace

// "altTimecode" is in neither list; the export list also drops the flagged properties.
TEST(TemplateSchemas, ListsLeaveOutAltTimecodeAndFlaggedProperties)
{
    const auto& all = QVTUI::GetTemplateSchemas();
    const auto& exp = QVTUI::GetExportTemplateSchemas();
    EXPECT_FALSE(AnyProperty(all, "altTimecode"));
    EXPECT_FALSE(AnyProperty(exp, "altTimecode"));
    EXPECT_TRUE(AnyProperty(all, "DocumentID"));
    EXPECT_FALSE(AnyProperty(exp, "DocumentID"));
    EXPECT_FALSE(AnyProperty(exp, "startTimecode"));
    EXPECT_TRUE(AnyProperty(exp, "title"));
    // Complete copies: the lists share no definition with the common schemas.
    EXPECT_NE(all.front().get(), qelmetadata::CommonSchemaDefinitions().front().get());
    EXPECT_NE(all.front()->Properties.front().get(),
              qelmetadata::CommonSchemaDefinitions().front()->Properties.front().get());
}

// Simple is false exactly for structures.
TEST(TemplateSchemas, ResolvePropertyTypeTable)
{
    struct Case {
        std::optional<std::string> typeId;
        std::optional<qelmetadata::PrimitiveType> primitive;
        std::string wantId;
        bool wantSimple;
        bool wantType;
    } cases[] = {
        {"Timecode", {}, "Timecode", false, true},
        {{}, qelmetadata::PrimitiveType::Bag, "bag", true, true},
        {{}, qelmetadata::PrimitiveType::Seq, "seq", true, true},
        {{}, qelmetadata::PrimitiveType::Text, "text", true, true},
        {"NoSuchType", {}, "NoSuchType", true, false},
        {{}, {}, "", true, false},
    };
    for (const Case& c : cases) {
        qelmetadata::PropertyDefinition def;
        def.Name = "p";
        def.TypeId = c.typeId;
        def.Primitive = c.primitive;
        std::string id;
        bool simple = false;
        const auto type = QVTUI::ResolvePropertyType(def, id, simple);
        EXPECT_EQ(id, c.wantId) << c.wantId;
        EXPECT_EQ(simple, c.wantSimple) << c.wantId;
        EXPECT_EQ(bool(type), c.wantType) << c.wantId;
    }
}

// Each walk mode over one structure (xmpDM:startTimecode with two fields).
TEST(TemplateSchemas, WalkStructureFieldsModes)
{
    const Path tc = PathOf(kDM, "startTimecode");
    const Path format = FieldOf(kDM, "startTimecode", "timeFormat");
    const Path value = FieldOf(kDM, "startTimecode", "timeValue");
    const auto type = qelmetadata::TypeIdDefinition("Timecode");
    auto make = [] {
        XMPObject o;
        o.SetStructField(kDM, "xmpDM:startTimecode", kDM, "timeFormat", "");
        o.SetStructField(kDM, "xmpDM:startTimecode", kDM, "timeValue", "00:01");
        return o;
    };
    auto exists = [](const XMPObject& o, const char* f) {
        return o.DoesStructFieldExist(kDM, "xmpDM:startTimecode", kDM, f);
    };
    { // 0: fields outside the set go; missing ones in it are made empty.
        XMPObject o;
        o.SetStructField(kDM, "xmpDM:startTimecode", kDM, "timeFormat", "x");
        PathSet paths{value};
        EXPECT_FALSE(QVTUI::WalkStructureFields(o, tc, type, paths, QVTUI::kWalkWrite));
        EXPECT_FALSE(exists(o, "timeFormat"));
        EXPECT_TRUE(exists(o, "timeValue"));
    }
    { // 1: present fields are added and the result is true.
        XMPObject o = make();
        PathSet paths;
        EXPECT_TRUE(QVTUI::WalkStructureFields(o, tc, type, paths, QVTUI::kWalkReadPaths));
        EXPECT_EQ(paths, (PathSet{format, value}));
    }
    { // 2: only valued fields.
        XMPObject o = make();
        PathSet paths;
        EXPECT_TRUE(QVTUI::WalkStructureFields(o, tc, type, paths, QVTUI::kWalkCollectValued));
        EXPECT_EQ(paths, (PathSet{value}));
        XMPObject empty;
        PathSet none;
        EXPECT_FALSE(QVTUI::WalkStructureFields(empty, tc, type, none, QVTUI::kWalkCollectValued));
    }
    { // 3: true only when the set covers every field.
        XMPObject o = make();
        PathSet some{value};
        EXPECT_FALSE(QVTUI::WalkStructureFields(o, tc, type, some, QVTUI::kWalkRemoveValued));
        EXPECT_FALSE(exists(o, "timeValue"));
        EXPECT_TRUE(exists(o, "timeFormat"));
        XMPObject o2 = make();
        PathSet all{format, value};
        EXPECT_TRUE(QVTUI::WalkStructureFields(o2, tc, type, all, QVTUI::kWalkRemoveValued));
    }
    { // 4: present fields, the result stays false.
        XMPObject o = make();
        PathSet paths;
        EXPECT_FALSE(QVTUI::WalkStructureFields(o, tc, type, paths, QVTUI::kWalkCollectPresent));
        EXPECT_EQ(paths, (PathSet{format, value}));
    }
}

// Mode 1: once the result is true, a later structure sibling is added even
// when nothing of it is present (a nested type built for the test).
TEST(TemplateSchemas, WalkReadPathsAddsLaterStructureSiblings)
{
    auto type = boost::shared_ptr<qelmetadata::TypeDefinition>(new qelmetadata::TypeDefinition());
    type->TypeId = "Outer";
    type->Fields.push_back({"a", kDM, {}, qelmetadata::PrimitiveType::Text});
    type->Fields.push_back({"inner", kDM, std::string("Timecode"), {}});
    Path parent = PathOf(kDM, "scene"); // any top-level name will do as the parent
    XMPObject o;
    o.SetStructField(kDM, "xmpDM:scene", kDM, "a", "1");
    PathSet paths;
    EXPECT_TRUE(QVTUI::WalkStructureFields(o, parent, type, paths, QVTUI::kWalkReadPaths));
    Path inner = qelmetadata::CreatePathFromStructureField(parent, type->Fields[1]);
    EXPECT_TRUE(Has(paths, inner));
    EXPECT_EQ(paths.size(), 2u);
}

// The internal paths hold the internal leaves; the identifier set exactly DocumentID and InstanceID.
TEST(TemplateSchemas, InternalAndDocumentIdentifierPaths)
{
    const PathSet& internal = QVTUI::GetInternalPaths();
    EXPECT_TRUE(Has(internal, PathOf(kXMPBasic, "CreatorTool")));
    EXPECT_TRUE(Has(internal, PathOf(kDM, "startTimecode")));
    EXPECT_TRUE(Has(internal, FieldOf(kDM, "startTimecode", "timeValue")));
    EXPECT_FALSE(Has(internal, PathOf(kDC, "title")));
    EXPECT_EQ(QVTUI::GetDocumentIdentifierPaths(), (PathSet{PathOf(kMM, "DocumentID"), PathOf(kMM, "InstanceID")}));
}

// An empty set deletes every schema-list property and History and leaves other namespaces.
TEST(TemplatePackets, BuildWithEmptySetClearsTheSchemaList)
{
    XMPObject o = Parse(SamplePacket());
    XMPObject::RegisterNamespace("http://example.com/ns/", "ex", nullptr);
    o.SetProperty("http://example.com/ns/", "ex:own", "kept");
    QVTUI::BuildTemplatePacket(o, {});
    EXPECT_EQ(Prop(o, kDC, "title"), "<none>");
    EXPECT_EQ(Prop(o, kMM, "History"), "<none>");
    EXPECT_EQ(Prop(o, kMM, "DocumentID"), "<none>");
    EXPECT_FALSE(o.DoesPropertyExist(kDM, "startTimecode"));
    EXPECT_EQ(Prop(o, "http://example.com/ns/", "own"), "kept");
}

// Placeholders for what the object lacks, values kept, History gone.
TEST(TemplatePackets, BuildPlaceholdersAndKeptValues)
{
    XMPObject o = Parse(SamplePacket());
    const PathSet included{PathOf(kDC, "subject"), PathOf(kDC, "creator"), PathOf(kDC, "coverage"),
                           PathOf(kDC, "title"), PathOf(kMM, "History")};
    QVTUI::BuildTemplatePacket(o, included);
    EXPECT_EQ(Value(o, PathOf(kDC, "subject")), ";");
    EXPECT_EQ(Value(o, PathOf(kDC, "creator")), ";");
    EXPECT_EQ(Prop(o, kDC, "coverage"), "");
    EXPECT_EQ(Value(o, PathOf(kDC, "title")), "Clip title");
    EXPECT_EQ(Prop(o, kMM, "History"), "<none>");
    EXPECT_EQ(Prop(o, kDC, "rights"), "<none>");
    EXPECT_EQ(Prop(o, kDM, "scene"), "<none>");
}

// GetTemplatePaths gives back the simple paths BuildTemplatePacket was given.
TEST(TemplatePackets, TemplatePathsRoundTrip)
{
    const PathSet included{PathOf(kDC, "subject"), PathOf(kDC, "coverage"), PathOf(kDM, "scene"),
                           PathOf(kMM, "DocumentID")};
    XMPObject o = Parse(SamplePacket());
    QVTUI::BuildTemplatePacket(o, included);
    XMPObject back = Parse(Serialize(o));
    PathSet paths;
    QVTUI::GetTemplatePaths(back, paths);
    EXPECT_EQ(paths, included);
}

// Parsing: empty packets include every leaf; values decide what is valued.
TEST(TemplatePackets, ParseIncludedAndValued)
{
    PathSet included{PathOf(kDC, "type")};
    auto empty = QVTUI::ParseTemplatePacket("", included);
    size_t leaves = 0;
    for (const auto& s : QVTUI::GetTemplateSchemas())
        leaves += qelmetadata::DescendantLeafPaths(*s).size();
    EXPECT_EQ(included.size(), leaves);
    EXPECT_TRUE(empty->ValuedPaths.empty());
    EXPECT_TRUE(empty->ValuedSchemas.empty());
    std::string emptyPacket;
    EXPECT_EQ(empty->Packet, QVTUI::CreateEmptyXMPPacket(emptyPacket));

    XMPObject t;
    t.SetProperty(kDC, "coverage", "");                                    // included, not valued
    t.SetLocalizedText(kDC, "rights", "", "x-default", "Template rights"); // valued
    t.AppendArrayItem(kDC, "subject", kXMP_PropArrayIsUnordered, "one");   // an array, valued
    t.SetStructField(kDM, "startTimecode", kDM, "timeFormat", "");         // a field without value
    const std::string packet = Serialize(t);
    auto data = QVTUI::ParseTemplatePacket(packet, included);
    EXPECT_EQ(data->Packet, packet);
    EXPECT_TRUE(Has(data->ValuedPaths, PathOf(kDC, "rights")));
    EXPECT_TRUE(Has(data->ValuedPaths, PathOf(kDC, "subject")));
    EXPECT_FALSE(Has(data->ValuedPaths, PathOf(kDC, "coverage")));
    EXPECT_FALSE(Has(data->ValuedPaths, FieldOf(kDM, "startTimecode", "timeFormat")));
    EXPECT_TRUE(Has(included, PathOf(kDC, "coverage")));
    EXPECT_TRUE(Has(included, FieldOf(kDM, "startTimecode", "timeFormat")));
    EXPECT_FALSE(Has(included, PathOf(kDC, "title")));
    // The structure without a valued field is no valued schema property.
    for (const auto& s : data->ValuedSchemas)
        for (const auto& p : s->Properties)
            EXPECT_NE(p->Name, "startTimecode");
    EXPECT_THROW(QVTUI::ParseTemplatePacket("<x:xmpmeta", included), XMP_Error);
}

// A structure stays valued only through a valued field; removal takes whole structures only when covered.
TEST(TemplatePackets, RemoveTemplateValues)
{
    XMPObject t;
    t.SetLocalizedText(kDC, "rights", "", "x-default", "Template rights");
    t.SetStructField(kDM, "startTimecode", kDM, "timeFormat", "25Timecode");
    t.SetStructField(kDM, "startTimecode", kDM, "timeValue", "00:00:01:00");
    t.SetStructField(kDM, "duration", kDM, "value", "10");
    PathSet included;
    auto data = QVTUI::ParseTemplatePacket(Serialize(t), included);

    XMPObject o = Parse(SamplePacket());
    o.SetStructField(kDM, "duration", kDM, "value", "3");
    o.SetStructField(kDM, "duration", kDM, "scale", "1/25");
    QVTUI::RemoveTemplateValues(o, *data);
    EXPECT_EQ(Prop(o, kDC, "rights"), "<none>");
    EXPECT_FALSE(o.DoesPropertyExist(kDM, "startTimecode")); // every field covered
    EXPECT_TRUE(o.DoesPropertyExist(kDM, "duration"));       // "scale" is not covered
    EXPECT_FALSE(o.DoesStructFieldExist(kDM, "xmpDM:duration", kDM, "value"));
    EXPECT_EQ(Value(o, PathOf(kDC, "title")), "Clip title");
}

// The internal template: placeholders for the internal properties, rebuilt while its marker is missing.
TEST(TemplatePackets, InternalTemplate)
{
    XMPObject& t = QVTUI::GetInternalTemplate();
    EXPECT_TRUE(t.DoesStructFieldExist(kDM, "xmpDM:startTimecode", kDM, "timeValue"));
    EXPECT_TRUE(t.DoesPropertyExist(kMM, "DocumentID"));
    EXPECT_FALSE(t.DoesPropertyExist(kMM, "History"));
    EXPECT_FALSE(t.DoesPropertyExist(kDC, "title"));
    t.DeleteProperty(kDM, "startTimecode");
    EXPECT_TRUE(QVTUI::GetInternalTemplate().DoesStructFieldExist(kDM, "xmpDM:startTimecode", kDM, "timeValue"));
    // Applied with 17 it keeps exactly a packet's internal properties.
    XMPObject o = Parse(SamplePacket());
    TXMPUtils<std::string>::ApplyTemplate(&o, t, 17);
    EXPECT_EQ(Prop(o, kDC, "title"), "<none>");
    EXPECT_EQ(Prop(o, kMM, "DocumentID"), "xmp.did:1234");
    EXPECT_EQ(Prop(o, kXMPBasic, "CreatorTool"), "Tool 1");
}

// An alias left out of the set does not take its included base with it.
TEST(TemplatePackets, BuildKeepsAnIncludedBaseOfAnOmittedAlias)
{
    XMPObject o = Parse(SamplePacket());
    QVTUI::BuildTemplatePacket(o, {PathOf(kDC, "rights"), PathOf(kXMPBasic, "CreatorTool")});
    EXPECT_EQ(Value(o, PathOf(kDC, "rights")), "Own rights");
    EXPECT_EQ(Prop(o, kXMPBasic, "CreatorTool"), "Tool 1");
}

// ---- the buffer provider ----------------------------------------------------------------------------------

// An empty packet's provider, repeated reads, no object, and edits reaching the buffer.
TEST(BufferProvider, GetBuffer)
{
    std::string empty;
    QVTUI::MetadataBufferProviderPtr provider(new QVTUI::MetadataBufferProvider(QVTUI::CreateEmptyXMPPacket(empty)));
    const std::string& first = provider->GetBuffer();
    XMPObject parsed = Parse(first);
    EXPECT_EQ(Serialize(parsed), Serialize(XMPObject()));
    const std::string copy = first;
    XMPObject live(provider->MetaDataAccess());
    live.SetProperty(kDC, "coverage", "edited");
    const std::string& second = provider->GetBuffer();
    EXPECT_EQ(&first, &second);
    EXPECT_NE(copy, second);
    EXPECT_EQ(Prop(Parse(first), kDC, "coverage"), "edited");
    EXPECT_EQ(provider->GetBuffer(), second);

    QVTUI::MetadataBufferProvider none(nullptr, 0);
    EXPECT_EQ(none.MetaDataAccess(), nullptr);
    EXPECT_EQ(none.GetBuffer(), "");
    EXPECT_THROW(QVTUI::MetadataBufferProvider("<x:xmpmeta"), XMP_Error);
}
