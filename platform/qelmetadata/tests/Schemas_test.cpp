// The common schemas, paths into them, type resolution and values as text.
#include <gtest/gtest.h>

#include <set>

#include "qelmetadata/Metadata.h"

using namespace qelmetadata;
using Meta = TXMPMeta<std::string>;

namespace {

// Looks the schema up by its namespace URI, not its prefix. An unknown namespace throws, so a
// mistyped constant stops the test with its name instead of handing back an invalid reference.
const SchemaDefinition& Schema(const char* ns)
{
    for (const auto& s : CommonSchemaDefinitions())
        if (s->NamespaceURI == ns)
            return *s;
    throw std::runtime_error(std::string("no schema ") + ns);
}

// Null when the schema lacks the property; an unknown namespace still throws from Schema. The
// definition stays owned by the schema, so the pointer must not be deleted or kept beyond it.
const PropertyDefinition* Property(const char* ns, const std::string& name)
{
    for (const auto& p : Schema(ns).Properties)
        if (p->Name == name)
            return p.get();
    return nullptr;
}

// Turns the null from Property into an exception, so the tables below can name properties inline
// without checking each one.
Path PathOf(const char* ns, const std::string& name)
{
    const PropertyDefinition* p = Property(ns, name);
    if (!p)
        throw std::runtime_error("no property " + name);
    return CreatePathFromSchemaProperty(Schema(ns), *p);
}

// Builds a path by hand, including ones that no schema holds. The internal flag comes last here
// but first in Path, so the arguments must not be passed on in the order given.
Path Make(std::string ns, std::string desc, std::string entry = "", std::string parent = "", bool internal = false)
{
    return Path{internal, std::move(ns), std::move(desc), std::move(entry), std::move(parent)};
}

} // namespace

// Paths order by Namespace, then PathDescription, as unsigned bytes; the
// other fields take no part.
TEST(MetadataPath, OrderingTable)
{
    // With less and equal both false, b orders before a.
    struct Case {
        Path a, b;
        bool less, equal;
    };
    // In the rows with \xc3\xa9 the lead byte is 195 unsigned but would be -61 as a signed char.
    // Signed comparison would put it before 0x7f (127) and 'z' (122) and fail both rows.
    const Case cases[] = {
        {Make("a", "x:b"), Make("a", "x:bc"), true, false}, // prefix first
        {Make("a", "x:c"), Make("a", "x:b"), false, false},
        {Make("a", "z"), Make("b", "a"), true, false},               // namespace decides first
        {Make("a", "x:Z"), Make("a", "x:a"), true, false},           // byte order: 'Z' < 'a'
        {Make("a", "x:\x7f"), Make("a", "x:\xc3\xa9"), true, false}, // non-ASCII bytes are large
        {Make("a", "x:\xc3\xa9"), Make("a", "x:z"), false, false},
        {Make("a", "x:p", "p", "", true), Make("a", "x:p", "other", "parent", false), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.PathDescription + " vs " + c.b.PathDescription);
        EXPECT_EQ(c.a < c.b, c.less);
        EXPECT_EQ(c.a == c.b, c.equal);
        if (c.equal) {
            EXPECT_FALSE(c.b < c.a);
            // Neither path is less than the other, so the set treats them as one element and keeps
            // the first, although entry name, parent and internal flag differ.
            std::set<Path> s{c.a, c.b};
            EXPECT_EQ(s.size(), 1u);
        }
    }
}

// Every property the output writer, the technical properties, the start
// timecode and the template code name is in the common schemas.
TEST(MetadataSchemas, HoldTheNamedProperties)
{
    const std::pair<const char*, const char*> named[] = {
        {kXMP_NS_DC, "format"},
        {kXMP_NS_XMP, "CreateDate"},
        {kXMP_NS_XMP, "ModifyDate"},
        {kXMP_NS_XMP, "MetadataDate"},
        {kXMP_NS_XMP_MM, "DocumentID"},
        {kXMP_NS_XMP_MM, "InstanceID"},
        {kXMP_NS_XMP_MM, "History"},
        {kXMP_NS_XMP_MM, "Ingredients"},
        {kXMP_NS_XMP_MM, "Pantry"},
        {kXMP_NS_DM, "startTimecode"},
        {kXMP_NS_DM, "altTimecode"},
        {kXMP_NS_DM, "Tracks"},
        {kXMP_NS_DM, "videoFrameSize"},
        {kXMP_NS_DM, "videoFrameRate"},
        {kXMP_NS_DM, "videoPixelAspectRatio"},
        {kXMP_NS_DM, "videoFieldOrder"},
        {kXMP_NS_DM, "audioSampleRate"},
        {kXMP_NS_DM, "audioSampleType"},
        {kXMP_NS_DM, "audioChannelType"},
        {kXMP_NS_DM, "previewRenderOriginalHadNoAlpha"},
    };
    // Matched by name alone, whatever the namespace. For "History" count gives 1, so the loop
    // expects ComputedByOutput to be false; for "format" it gives 0 and expects true.
    const std::set<std::string> notComputed = {"History", "Ingredients", "Pantry", "Tracks"};
    for (const auto& [ns, name] : named) {
        const PropertyDefinition* p = Property(ns, name);
        // Stops the test at a missing property, since the next line goes through the pointer.
        ASSERT_TRUE(p) << name;
        EXPECT_EQ(p->ComputedByOutput, !notComputed.count(name)) << name;
    }
    for (const char* external : {"title", "subject", "creator", "description"})
        EXPECT_FALSE(Property(kXMP_NS_DC, external)->ComputedByOutput) << external;

    // A structure yields one path per field, in the order checked here: each description is the
    // parent's with "/" and the field's prefixed name added, and ParentId is the parent's
    // description.
    std::vector<Path> leaves = DescendantLeafPaths(PathOf(kXMP_NS_DM, "startTimecode"));
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves[0].PathDescription, "xmpDM:startTimecode/xmpDM:timeFormat");
    EXPECT_EQ(leaves[1].PathDescription, "xmpDM:startTimecode/xmpDM:timeValue");
    EXPECT_EQ(leaves[0].EntryName, "timeFormat");
    EXPECT_EQ(leaves[0].ParentId, "xmpDM:startTimecode");
    EXPECT_TRUE(leaves[0].Internal);
    // A property without fields has no descendants, and the path itself is not returned in their
    // place.
    EXPECT_TRUE(DescendantLeafPaths(PathOf(kXMP_NS_DC, "title")).empty());

    // The schema's leaves: simple properties, and the fields of structures
    // instead of the structures themselves.
    std::set<Path> dm;
    // Path comparison looks at namespace and description alone, so the paths from Make below are
    // found in the set without their entry names, parents or flags.
    for (const Path& p : DescendantLeafPaths(Schema(kXMP_NS_DM)))
        dm.insert(p);
    EXPECT_TRUE(dm.count(Make(kXMP_NS_DM, "xmpDM:videoFrameSize/stDim:w")));
    EXPECT_TRUE(dm.count(Make(kXMP_NS_DM, "xmpDM:album")));
    EXPECT_FALSE(dm.count(Make(kXMP_NS_DM, "xmpDM:videoFrameSize")));
}

// A copy of a schema shares no property definition with the original.
TEST(MetadataSchemas, CopyIsComplete)
{
    // The definitions are held by pointer, so copying the pointers alone would leave both schemas
    // editing the same properties. Different addresses and the rename both show that the
    // definitions themselves were copied.
    const SchemaDefinition& original = Schema(kXMP_NS_DC);
    SchemaDefinition copy = original;
    ASSERT_EQ(copy.Properties.size(), original.Properties.size());
    EXPECT_EQ(copy.Properties[0]->Name, original.Properties[0]->Name);
    EXPECT_NE(copy.Properties[0].get(), original.Properties[0].get());
    copy.Properties[0]->Name = "changed";
    EXPECT_NE(original.Properties[0]->Name, "changed");
    // Assignment is a separate operation from copy construction, so it is checked on its own,
    // starting from an empty schema.
    SchemaDefinition assigned;
    assigned = original;
    EXPECT_NE(assigned.Properties[0].get(), original.Properties[0].get());
}

// Type resolution as the template code walks it.
TEST(MetadataSchemas, TypeResolutionTable)
{
    struct Case {
        const char* ns;
        const char* name;
        std::string typeId; // after resolution
        bool simple;
        bool hasDefinition;
    };
    // The template code's walk, written out.
    auto resolve = [](const PropertyDefinition& def, std::string& typeId, bool& simple) {
        // Simple stays true unless the type turns out to be a structure, so a type id without a
        // definition also ends as simple, with a null result.
        simple = true;
        if (def.TypeId) {
            typeId = *def.TypeId;
            auto prim = PrimitiveTypeIdAsPrimitiveType(typeId);
            auto td = TypeIdDefinition(typeId);
            // An id that names a primitive itself is left as it is. A defined type is either a
            // structure, when it has no primitive, or is replaced by the id of the primitive it
            // stands on.
            if (!prim && td) {
                if (!td->Primitive) {
                    simple = false;
                    typeId = td->TypeId;
                } else
                    typeId = PrimitiveTypeAsPrimitiveTypeId(*td->Primitive);
            }
            // Looked up before typeId was rewritten, so for a type standing on a primitive this is
            // the definition of the named type, not of the primitive.
            return td;
        }
        // Reached when the property names no type id; its primitive then gives both the id and the
        // definition.
        if (def.Primitive) {
            typeId = PrimitiveTypeAsPrimitiveTypeId(*def.Primitive);
            return TypeIdDefinition(typeId);
        }
        return boost::shared_ptr<TypeDefinition>();
    };
    const Case cases[] = {
        {kXMP_NS_DM, "videoFrameSize", "Dimensions", false, true},
        {kXMP_NS_DM, "startTimecode", "Timecode", false, true},
        {kXMP_NS_XMP_MM, "DerivedFrom", "ResourceRef", false, true},
        {kXMP_NS_DC, "subject", "bag", true, true},
        {kXMP_NS_DC, "creator", "seq", true, true},
        {kXMP_NS_DC, "source", "text", true, true},
        {kXMP_NS_DC, "title", "langAlt", true, true},
    };
    for (const Case& c : cases) {
        std::string typeId;
        bool simple = false;
        auto td = resolve(*Property(c.ns, c.name), typeId, simple);
        EXPECT_EQ(typeId, c.typeId) << c.name;
        EXPECT_EQ(simple, c.simple) << c.name;
        EXPECT_EQ(bool(td), c.hasDefinition) << c.name;
    }
    // Has a type id that nothing defines and no primitive: resolution returns null and leaves
    // simple true.
    PropertyDefinition unknown{"x", std::string("NoSuchType"), std::nullopt, false, false};
    std::string typeId;
    bool simple = false;
    EXPECT_FALSE(resolve(unknown, typeId, simple));
    EXPECT_TRUE(simple);
    for (const char* id : {"Track", "Marker", "CuePointParam", "ResourceEvent"}) {
        auto td = TypeIdDefinition(id);
        ASSERT_TRUE(td) << id;
        EXPECT_FALSE(td->Fields.empty()) << id;
    }
    // Going to the id and back must give the same primitive, which the walk above relies on.
    for (PrimitiveType p : {PrimitiveType::Text, PrimitiveType::Bag, PrimitiveType::Seq, PrimitiveType::LangAlt})
        EXPECT_EQ(PrimitiveTypeIdAsPrimitiveType(PrimitiveTypeAsPrimitiveTypeId(p)), p);
}

// Values as text: every kind reads back as it was set.
TEST(MetadataValues, GetAndSetTable)
{
    // A structure has no text of its own, so its value is set through a field path made from the
    // property's path and the field's definition.
    Path dimW =
        CreatePathFromStructureField(PathOf(kXMP_NS_DM, "videoFrameSize"), TypeIdDefinition("Dimensions")->Fields[0]);
    struct Case {
        Path path;
        std::string set, get;
        bool ok;
    };
    // Semicolons separate array items and a backslash escapes. The creator literal is the text
    // one\;two;th\\ree, which splits at the second semicolon alone into "one;two" and "th\ree".
    // The lone ";" stands for an array without items, as the count of 0 below confirms.
    const Case cases[] = {
        {PathOf(kXMP_NS_DC, "source"), "tape 4", "tape 4", true},
        {dimW, "1920", "1920", true},
        {PathOf(kXMP_NS_DC, "subject"), "a;b", "a;b", true},
        {PathOf(kXMP_NS_DC, "creator"), "one\\;two;th\\\\ree", "one\\;two;th\\\\ree", true},
        {PathOf(kXMP_NS_DC, "publisher"), ";", ";", true},
        {PathOf(kXMP_NS_DC, "title"), "A title", "A title", true},
        {Make(kXMP_NS_DC, "dc:nosuch"), "x", "", false},
        {Make("http://example.com/unknown/", "u:x"), "x", "", false},
        {PathOf(kXMP_NS_DM, "videoFrameSize"), "x", "", false}, // a structure has no text
    };
    // One object takes all the rows, so the checks after the loop can look at what the earlier
    // rows stored.
    Meta m;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.PathDescription);
        EXPECT_EQ(SetValue(m, c.path, c.set), c.ok);
        std::string got = "<untouched>";
        EXPECT_EQ(GetValue(m, c.path, got), c.ok);
        if (c.ok) {
            EXPECT_EQ(got, c.get);
        }
    }
    // What they became in the object.
    EXPECT_EQ(m.CountArrayItems(kXMP_NS_DC, "subject"), 2);
    EXPECT_EQ(m.CountArrayItems(kXMP_NS_DC, "publisher"), 0);
    std::string item;
    // XMP array items count from 1, so this is the first creator.
    m.GetArrayItem(kXMP_NS_DC, "creator", 1, &item, nullptr);
    EXPECT_EQ(item, "one;two");
    m.GetArrayItem(kXMP_NS_DC, "creator", 2, &item, nullptr);
    EXPECT_EQ(item, "th\\ree");
    std::string lang, title;
    EXPECT_TRUE(m.GetLocalizedText(kXMP_NS_DC, "title", "", "x-default", &lang, &title, nullptr));
    EXPECT_EQ(title, "A title");
    // A known property that was never set reads as false, just as an unknown one does.
    std::string missing;
    EXPECT_FALSE(GetValue(m, PathOf(kXMP_NS_DC, "coverage"), missing));
}

// Every schema property is internal exactly when the toolkit says so.
TEST(MetadataSchemas, InternalAgreesWithTheToolkit)
{
    for (const auto& s : CommonSchemaDefinitions())
        for (const Path& p : ChildPaths(*s))
            EXPECT_EQ(p.Internal, XMP_IsInternalProperty(p.Namespace.c_str(), p.EntryName.c_str()))
                << p.PathDescription;
    // Fixed examples of both outcomes, so the loop cannot pass merely because the two sides give
    // one answer for everything.
    EXPECT_TRUE(PathOf(kXMP_NS_XMP_MM, "InstanceID").Internal);
    EXPECT_FALSE(PathOf(kXMP_NS_DC, "title").Internal);
}

// Probing as the view set-up does (set one property of a fresh object, look
// for all others) finds the toolkit's aliases as groups.
TEST(MetadataSchemas, ProbingFindsEquivalentGroups)
{
    // A set of sets: probing CreatorTool and probing Software find the same group, which is then
    // stored once.
    std::set<std::set<Path>> groups;
    const SchemaList& schemas = CommonSchemaDefinitions();
    for (const auto& s : schemas)
        for (const auto& p : s->Properties) {
            // A fresh object for each probe, or properties set by earlier probes would be found as
            // well and join the group.
            Meta m;
            m.SetProperty(s->NamespaceURI.c_str(), p->Name.c_str(), "");
            std::set<Path> group;
            for (const auto& s2 : schemas)
                for (const auto& p2 : s2->Properties)
                    if (m.DoesPropertyExist(s2->NamespaceURI.c_str(), p2->Name.c_str()))
                        group.insert(CreatePathFromSchemaProperty(*s2, *p2));
            // The probed property finds itself, so a group of one means that it has no alias.
            if (group.size() > 1)
                groups.insert(group);
        }
    std::set<Path> software{PathOf(kXMP_NS_XMP, "CreatorTool"), PathOf(kXMP_NS_TIFF, "Software")};
    EXPECT_TRUE(groups.count(software));
    EXPECT_FALSE(groups.empty());
}
