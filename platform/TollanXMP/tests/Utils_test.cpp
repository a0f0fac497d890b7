// Whole-object utilities: appending, templates, removal and subtree copies.
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace xmptest;

namespace {

const char kEx[] = "http://example.com/tollanxmp-test/";
const std::string kExDecl = "xmlns:ex=\"http://example.com/tollanxmp-test/\"";
// The paths below use the prefix "ex".
const bool kExRegistered = Meta::RegisterNamespace(kEx, "ex", nullptr);

std::string Get(const Meta& m, const char* ns, const char* path)
{
    std::string v;
    if (!m.GetProperty(ns, path, &v, nullptr))
        return "a"; // absent
    return v.empty() ? "e" : v;
}

// Nine simple properties, one per pairing of the working object's state with
// the template's: working absent/empty/"W" × template absent/empty/"T".
struct Pairing {
    const char* ns;
    const char* names[9];
};
const Pairing kExternal = {kEx, {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"}};
const Pairing kInternal = {kXMP_NS_DM,
                           {"audioCompressor", "videoCompressor", "fileDataRate", "pullDown", "videoColorSpace",
                            "audioModDate", "videoModDate", "videoPixelDepth", "introTime"}};

void Fill(Meta* working, Meta* templ, const Pairing& p)
{
    const char* w[9] = {nullptr, nullptr, nullptr, "", "", "", "W", "W", "W"};
    const char* t[9] = {nullptr, "", "T", nullptr, "", "T", nullptr, "", "T"};
    for (int i = 0; i < 9; ++i) {
        if (w[i])
            working->SetProperty(p.ns, p.names[i], w[i]);
        if (t[i])
            templ->SetProperty(p.ns, p.names[i], t[i]);
    }
}

std::string States(const Meta& m, const Pairing& p)
{
    std::string s;
    for (const char* name : p.names)
        s += Get(m, p.ns, name);
    return s;
}

} // namespace

// Each action alone and the callers' combinations, over every pairing of
// present, absent, empty and valued, for external and internal properties.
TEST(ApplyTemplate, ActionsOverEveryPairing)
{
    ASSERT_TRUE(kExRegistered);
    struct Case {
        std::vector<XMP_OptionBits> actions;
        const char* external; // results for the nine pairings, "a" absent, "e" empty
        const char* internal;
    };
    const Case cases[] = {
        {{1}, "aaaeeeWWW", "aaaeeeWWW"},
        {{2}, "aaaeeTWWT", "aaaeeeWWW"},
        {{4}, "aaaeaTWaT", "aaaeeeWWW"},
        {{8}, "aaTeeeWWW", "aaaeeeWWW"},
        {{16}, "aaaaeeaWW", "aaaeeeWWW"},
        {{0x1A}, "aaTaeTaWT", "aaaeeeWWW"},
        {{0x11}, "aaaaeeaWW", "aaaaeeaWW"},
        {{27}, "aaTaeTaWT", "aaTaeTaWT"},
        {{17}, "aaaaeeaWW", "aaaaeeaWW"},
        // The metadata editor's fold-back: what the user emptied deletes the working value.
        {{11, 6}, "aaTeaTWaT", "aaTeeTWWT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "actions " << c.actions[0] << (c.actions.size() > 1 ? " then 6" : ""));
        Meta working, templ;
        Fill(&working, &templ, kExternal);
        Fill(&working, &templ, kInternal);
        for (XMP_OptionBits a : c.actions)
            Utils::ApplyTemplate(&working, templ, a);
        EXPECT_EQ(States(working, kExternal), c.external);
        EXPECT_EQ(States(working, kInternal), c.internal);
    }
}

// Structures merge field by field: clear drops the fields the template lacks,
// replace overwrites fields both hold, add brings fields the working one
// lacks, delete-empty drops fields the template emptied; empty fields never add.
TEST(ApplyTemplate, StructureFields)
{
    const std::string working = "<ex:shot rdf:parseType=\"Resource\"><ex:scene>W</ex:scene><ex:take>W2</ex:take>"
                                "<ex:extra>X</ex:extra></ex:shot>";
    const std::string templ = "<ex:shot rdf:parseType=\"Resource\"><ex:scene>T</ex:scene><ex:take/>"
                              "<ex:added>N</ex:added></ex:shot>";
    struct Case {
        XMP_OptionBits actions;
        const char* scene;
        const char* take;
        const char* extra;
        const char* added;
    };
    const Case cases[] = {
        {16, "W", "W2", "a", "a"}, {2, "T", "W2", "X", "a"},    {4, "T", "a", "X", "a"},
        {8, "W", "W2", "X", "N"},  {0x1A, "T", "W2", "a", "N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actions);
        Meta w = Parse(Packet(working, kExDecl));
        Utils::ApplyTemplate(&w, Parse(Packet(templ, kExDecl)), c.actions);
        EXPECT_EQ(Get(w, kEx, "shot/ex:scene"), c.scene);
        EXPECT_EQ(Get(w, kEx, "shot/ex:take"), c.take);
        EXPECT_EQ(Get(w, kEx, "shot/ex:extra"), c.extra);
        EXPECT_EQ(Get(w, kEx, "shot/ex:added"), c.added);
    }
    // A structure the working object lacks is added without its empty fields.
    Meta w;
    Utils::ApplyTemplate(&w, Parse(Packet(templ, kExDecl)), 8);
    EXPECT_EQ(Get(w, kEx, "shot/ex:scene"), "T");
    EXPECT_EQ(Get(w, kEx, "shot/ex:take"), "a");
    // A template of empty placeholders (clear and include internal) keeps exactly what it names.
    Meta tc =
        Parse(Packet("<xmpDM:startTimecode rdf:parseType=\"Resource\"><xmpDM:timeFormat>25Timecode</xmpDM:timeFormat>"
                     "<xmpDM:timeValue>00:00:00:00</xmpDM:timeValue></xmpDM:startTimecode>"
                     "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">t</rdf:li></rdf:Alt></dc:title>"));
    Meta placeholders;
    placeholders.SetStructField(kXMP_NS_DM, "startTimecode", kXMP_NS_DM, "timeValue", "");
    Utils::ApplyTemplate(&tc, placeholders, 17);
    EXPECT_EQ(Get(tc, kXMP_NS_DM, "startTimecode/xmpDM:timeValue"), "00:00:00:00");
    EXPECT_EQ(Get(tc, kXMP_NS_DM, "startTimecode/xmpDM:timeFormat"), "a");
    EXPECT_EQ(Get(tc, kXMP_NS_DC, "title"), "a");
}

// Arrays are replaced and cleared whole; an array without items counts as empty.
TEST(ApplyTemplate, ArraysWhole)
{
    const std::string working = "<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag></dc:subject>";
    Meta w = Parse(Packet(working));
    Utils::ApplyTemplate(&w, Parse(Packet("<dc:subject><rdf:Bag><rdf:li>c</rdf:li></rdf:Bag></dc:subject>")), 2);
    EXPECT_EQ(w.CountArrayItems(kXMP_NS_DC, "subject"), 1);
    EXPECT_EQ(Get(w, kXMP_NS_DC, "subject[1]"), "c");
    const std::string empty = "<dc:subject><rdf:Bag/></dc:subject>";
    w = Parse(Packet(working));
    Utils::ApplyTemplate(&w, Parse(Packet(empty)), 2 | 8);
    EXPECT_EQ(w.CountArrayItems(kXMP_NS_DC, "subject"), 2);
    Utils::ApplyTemplate(&w, Parse(Packet(empty)), 4);
    EXPECT_FALSE(w.DoesPropertyExist(kXMP_NS_DC, "subject"));
    Meta none;
    Utils::ApplyTemplate(&none, Parse(Packet(empty)), 8);
    EXPECT_FALSE(none.DoesPropertyExist(kXMP_NS_DC, "subject"));
}

// With option 1 internal properties are appended too; a property the
// destination holds keeps its whole value.
TEST(AppendProperties, DestinationKeepsItsValues)
{
    const std::string source =
        "<dc:format>video/mp4</dc:format><xmp:Label>src</xmp:Label>"
        "<ex:shot rdf:parseType=\"Resource\"><ex:scene>S</ex:scene><ex:take>S</ex:take></ex:shot>"
        "<ex:only>S</ex:only>";
    const std::string dest =
        "<xmp:Label>dst</xmp:Label><ex:shot rdf:parseType=\"Resource\"><ex:scene>D</ex:scene></ex:shot>";
    for (XMP_OptionBits options : {0u, 1u}) {
        SCOPED_TRACE(options);
        Meta d = Parse(Packet(dest, kExDecl));
        Utils::AppendProperties(Parse(Packet(source, kExDecl)), &d, options);
        EXPECT_EQ(Get(d, kXMP_NS_DC, "format"), options ? "video/mp4" : "a");
        EXPECT_EQ(Get(d, kXMP_NS_XMP, "Label"), "dst");
        EXPECT_EQ(Get(d, kEx, "shot/ex:scene"), "D");
        EXPECT_EQ(Get(d, kEx, "shot/ex:take"), "a");
        EXPECT_EQ(Get(d, kEx, "only"), "S");
    }
    // Appending an object to itself changes nothing.
    Meta self = Parse(Packet(source, kExDecl));
    std::string before = Serialize(self);
    Utils::AppendProperties(self, &self, 1);
    EXPECT_EQ(Serialize(self), before);
}

// All properties, one schema or one property; internal ones only with option 1.
TEST(RemoveProperties, ScopesAndInternalProperties)
{
    const std::string body = "<dc:format>f</dc:format><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">t</rdf:li>"
                             "</rdf:Alt></dc:title><xmp:Label>l</xmp:Label><xmpMM:InstanceID>i</xmpMM:InstanceID>";
    struct Case {
        const char* ns;
        const char* name;
        XMP_OptionBits options;
        const char* left; // format, title, Label, InstanceID: "1" present, "0" gone
    };
    const Case cases[] = {
        {nullptr, nullptr, 0, "1001"},
        {nullptr, nullptr, 1, "0000"},
        {kXMP_NS_DC, nullptr, 0, "1011"},
        {kXMP_NS_DC, "", 1, "0011"},
        {kXMP_NS_XMP, "Label", 0, "1101"},
        {kXMP_NS_XMP_MM, "InstanceID", 0, "1111"},
        {kXMP_NS_XMP_MM, "InstanceID", 1, "1110"},
        {kXMP_NS_XMP, "Format", 1, "0111"}, // an alias removes its base
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.ns ? c.ns : "all") << " " << (c.name ? c.name : "") << " " << c.options);
        Meta m = Parse(Packet(body));
        Utils::RemoveProperties(&m, c.ns, c.name, c.options);
        std::string left;
        left += m.DoesPropertyExist(kXMP_NS_DC, "format") ? '1' : '0';
        left += m.DoesPropertyExist(kXMP_NS_DC, "title") ? '1' : '0';
        left += m.DoesPropertyExist(kXMP_NS_XMP, "Label") ? '1' : '0';
        left += m.DoesPropertyExist(kXMP_NS_XMP_MM, "InstanceID") ? '1' : '0';
        EXPECT_EQ(left, c.left);
    }
    Meta m;
    EXPECT_THROW(Utils::RemoveProperties(&m, kXMP_NS_DC, "subject[1]", 1), XMP_Error);
}

// Property to property, an array item to the whole object, and the whole
// object to an array item, with and without kXMP_DeleteExisting.
TEST(DuplicateSubtree, CopiesBetweenPropertiesItemsAndWholeObjects)
{
    const std::string ingredients = "<xmpMM:Ingredients><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
                                    "<stRef:instanceID xmlns:stRef=\"http://ns.adobe.com/xap/1.0/sType/ResourceRef#\">"
                                    "xmp.iid:1</stRef:instanceID></rdf:li></rdf:Bag></xmpMM:Ingredients>";
    Meta h = Parse(Packet(ingredients));
    Meta p = Parse(Packet("<dc:format>x</dc:format>"));
    Utils::DuplicateSubtree(h, &p, kXMP_NS_XMP_MM, "Ingredients", kXMP_NS_XMP_MM, "Ingredients", 0);
    EXPECT_EQ(Get(p, kXMP_NS_XMP_MM, "Ingredients[1]/stRef:instanceID"), "xmp.iid:1");
    EXPECT_EQ(Get(p, kXMP_NS_DC, "format"), "x");
    EXPECT_THROW(Utils::DuplicateSubtree(h, &p, kXMP_NS_XMP_MM, "Ingredients", kXMP_NS_XMP_MM, "Ingredients", 0),
                 XMP_Error);
    EXPECT_THROW(Utils::DuplicateSubtree(h, &p, kXMP_NS_XMP_MM, "Pantry", kXMP_NS_XMP_MM, "Pantry", 0), XMP_Error);

    const std::string pantry =
        "<xmpMM:Pantry><rdf:Bag>"
        "<rdf:li rdf:parseType=\"Resource\"><xmpMM:InstanceID>xmp.iid:A</xmpMM:InstanceID>"
        "<dc:format>a/a</dc:format></rdf:li>"
        "<rdf:li rdf:parseType=\"Resource\"><xmpMM:InstanceID>xmp.iid:B</xmpMM:InstanceID></rdf:li>"
        "</rdf:Bag></xmpMM:Pantry>";
    Meta object = Parse(Packet(pantry));
    std::string itemPath;
    Utils::ComposeArrayItemPath(kXMP_NS_XMP_MM, "Pantry", 1, &itemPath);
    Meta item;
    Utils::DuplicateSubtree(object, &item, kXMP_NS_XMP_MM, itemPath.c_str(), "*", "*", 0);
    EXPECT_EQ(Get(item, kXMP_NS_XMP_MM, "InstanceID"), "xmp.iid:A");
    EXPECT_EQ(Get(item, kXMP_NS_DC, "format"), "a/a");

    // The whole object into an existing item needs kXMP_DeleteExisting.
    item.SetProperty(kXMP_NS_XMP, "Label", "kept");
    Utils::ComposeArrayItemPath(kXMP_NS_XMP_MM, "Pantry", 2, &itemPath);
    EXPECT_THROW(Utils::DuplicateSubtree(item, &object, "*", "*", kXMP_NS_XMP_MM, itemPath.c_str(), 0), XMP_Error);
    EXPECT_EQ(Get(object, kXMP_NS_XMP_MM, "Pantry[2]/xmpMM:InstanceID"), "xmp.iid:B");
    Utils::DuplicateSubtree(item, &object, "*", "*", kXMP_NS_XMP_MM, itemPath.c_str(), kXMP_DeleteExisting);
    EXPECT_EQ(Get(object, kXMP_NS_XMP_MM, "Pantry[2]/xmpMM:InstanceID"), "xmp.iid:A");
    EXPECT_EQ(Get(object, kXMP_NS_XMP_MM, "Pantry[2]/xmp:Label"), "kept");
    EXPECT_EQ(object.CountArrayItems(kXMP_NS_XMP_MM, "Pantry"), 2);
    // The next index appends without the option.
    Utils::ComposeArrayItemPath(kXMP_NS_XMP_MM, "Pantry", 3, &itemPath);
    Utils::DuplicateSubtree(item, &object, "*", "*", kXMP_NS_XMP_MM, itemPath.c_str(), 0);
    EXPECT_EQ(object.CountArrayItems(kXMP_NS_XMP_MM, "Pantry"), 3);
    Meta back = Parse(Serialize(object));
    EXPECT_EQ(Get(back, kXMP_NS_XMP_MM, "Pantry[3]/dc:format"), "a/a");
    // The copy is independent of its source.
    item.SetProperty(kXMP_NS_XMP, "Label", "changed");
    EXPECT_EQ(Get(object, kXMP_NS_XMP_MM, "Pantry[3]/xmp:Label"), "kept");
}
