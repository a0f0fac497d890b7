// Property access by path: simple values, fields, items, qualifiers, typed
// forms, namespaces and aliases.
#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"

using namespace xmptest;

namespace {
// Returns a marker text for a missing property, so that a comparison can tell it from a property
// whose value is empty.
std::string Get(const Meta& m, const char* ns, const char* path)
{
    std::string v;
    if (!m.GetProperty(ns, path, &v, nullptr))
        return "<absent>";
    return v;
}

// Runs f and returns the ID of the XMP_Error it throws, or -1 when nothing is thrown. An exception
// of another type passes through and fails the test.
XMP_Int32 ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const XMP_Error& e) {
        return e.GetID();
    }
    return -1;
}
} // namespace

// Paths name the same node with or without the top-level prefix, and reach
// fields, items, the last item, language items and qualifiers at any depth.
TEST(AccessPaths, ValidPathsReachTheirNodes)
{
    // The tracks hold one item with two markers, so a path to the second marker's name has to go
    // through an array inside a structure inside an array.
    Meta m = Parse(Packet(
        "<dc:subject><rdf:Bag><rdf:li>one</rdf:li><rdf:li>two</rdf:li><rdf:li>three</rdf:li></rdf:Bag></dc:subject>"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">T</rdf:li><rdf:li xml:lang=\"fr-FR\">Tf</rdf:li></rdf:Alt></dc:title>"
        "<xmp:Label xml:lang=\"en\">L</xmp:Label>"
        "<xmpDM:Tracks><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><xmpDM:markers><rdf:Seq>"
        "<rdf:li rdf:parseType=\"Resource\"><xmpDM:name>m1</xmpDM:name></rdf:li>"
        "<rdf:li rdf:parseType=\"Resource\"><xmpDM:name>m2</xmpDM:name></rdf:li>"
        "</rdf:Seq></xmpDM:markers></rdf:li></rdf:Bag></xmpDM:Tracks>"));
    struct Case {
        const char* ns;
        const char* path;
        const char* value;
    };
    // The rows write the same kinds of step in several ways: with and without the dc prefix, with
    // ? or @ before xml:lang, and with either kind of quote. The last row has no namespace, so the
    // prefix in the path must supply it.
    const Case cases[] = {
        {kXMP_NS_DC, "dc:subject[1]", "one"},
        {kXMP_NS_DC, "subject[3]", "three"},
        {kXMP_NS_DC, "subject[last()]", "three"},
        {kXMP_NS_DC, "dc:title[?xml:lang=\"fr-FR\"]", "Tf"},
        {kXMP_NS_DC, "title[@xml:lang='x-default']", "T"},
        {kXMP_NS_XMP, "Label/?xml:lang", "en"},
        {kXMP_NS_DM, "xmpDM:Tracks[1]/xmpDM:markers[2]/xmpDM:name", "m2"},
        {kXMP_NS_DM, "Tracks[last()]/xmpDM:markers[last()]/xmpDM:name", "m2"},
        {nullptr, "xmpDM:Tracks[1]/xmpDM:markers[1]/xmpDM:name", "m1"},
    };
    for (const Case& c : cases) {
        // Adds the path to a failure message; without it a failing row could not be told from the
        // others.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Get(m, c.ns, c.path), c.value);
    }
    // Well-formed paths that match nothing answer false and do not raise: an index past the three
    // items, a language not present, and a field looked for under an array.
    EXPECT_FALSE(m.DoesPropertyExist(kXMP_NS_DC, "subject[4]"));
    EXPECT_FALSE(m.DoesPropertyExist(kXMP_NS_DC, "title[?xml:lang=\"de\"]"));
    EXPECT_FALSE(m.DoesPropertyExist(kXMP_NS_DC, "subject/dc:field"));
}

// A malformed path, an unknown prefix or the prefix of another namespace raises.
TEST(AccessPaths, InvalidPathsRaise)
{
    // The object is empty, so the errors come from the path and not from what the object holds.
    Meta m;
    struct Case {
        const char* ns;
        const char* path;
        XMP_Int32 code;
    };
    // Items count from 1, which makes subject[0] malformed and not merely absent. A field step
    // needs its prefix, a language needs its quotes, and a name cannot start with a digit. Without
    // a namespace an unprefixed name raises BadSchema, where the other rows raise BadXPath.
    const Case cases[] = {
        {kXMP_NS_DC, "", kXMPErr_BadXPath},
        {kXMP_NS_DC, "xmp:format", kXMPErr_BadXPath},
        {kXMP_NS_DC, "nosuchprefix:format", kXMPErr_BadXPath},
        {kXMP_NS_DC, "subject[0]", kXMPErr_BadXPath},
        {kXMP_NS_DC, "subject[x]", kXMPErr_BadXPath},
        {kXMP_NS_DC, "subject[1", kXMPErr_BadXPath},
        {kXMP_NS_DC, "subject[1]x", kXMPErr_BadXPath},
        {kXMP_NS_DC, "subject/field", kXMPErr_BadXPath},
        {kXMP_NS_DC, "subject//dc:field", kXMPErr_BadXPath},
        {kXMP_NS_DC, "title[?xml:lang=en]", kXMPErr_BadXPath},
        {kXMP_NS_DC, "1format", kXMPErr_BadXPath},
        {nullptr, "format", kXMPErr_BadSchema},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Reading and writing must reject a path with the same code, so both are tried on every
        // row.
        EXPECT_EQ(ErrorOf([&] { m.DoesPropertyExist(c.ns, c.path); }), c.code);
        EXPECT_EQ(ErrorOf([&] { m.SetProperty(c.ns, c.path, "v"); }), c.code);
    }
}

// Get, set, delete and exists behave alike on simple values, fields and items.
TEST(AccessNodes, GetSetDeleteExists)
{
    struct Case {
        const char* ns;
        const char* path;
    };
    // From simple to deep: a plain property, a field, a key four levels down through arrays and
    // structures, and the first item of an array that does not exist yet.
    const Case cases[] = {
        {kXMP_NS_DC, "format"},
        {kXMP_NS_DM, "startTimecode/xmpDM:timeValue"},
        {kXMP_NS_DM, "Tracks[1]/xmpDM:markers[1]/xmpDM:cuePointParams[1]/xmpDM:key"},
        {kXMP_NS_DC, "subject[1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Meta m;
        EXPECT_FALSE(m.DoesPropertyExist(c.ns, c.path));
        // One call has to build all the parents the path names, since the object starts empty. For
        // the third row that means the tracks, the markers and the cue point parameters, with an
        // item in each.
        m.SetProperty(c.ns, c.path, "first");
        EXPECT_EQ(Get(m, c.ns, c.path), "first");
        // The same setter with a std::string argument, where the call above passed a character
        // pointer. It also shows that a second set replaces the value.
        m.SetProperty(c.ns, c.path, std::string("second"));
        EXPECT_EQ(Get(m, c.ns, c.path), "second");
        // A trip through text and back shows that the parents were created in a form the parser
        // reads the same way.
        Meta back = Parse(Serialize(m));
        EXPECT_EQ(Get(back, c.ns, c.path), "second");
        m.DeleteProperty(c.ns, c.path);
        EXPECT_FALSE(m.DoesPropertyExist(c.ns, c.path));
        m.DeleteProperty(c.ns, c.path); // absent is no error
    }
    // The field calls take the structure and the field as separate names, each with its own
    // namespace, and must work like the composed paths above.
    Meta m;
    m.SetStructField(kXMP_NS_DM, "startTimecode", kXMP_NS_DM, "timeFormat", "25Timecode");
    EXPECT_TRUE(m.DoesStructFieldExist(kXMP_NS_DM, "startTimecode", kXMP_NS_DM, "timeFormat"));
    std::string v;
    EXPECT_TRUE(m.GetStructField(kXMP_NS_DM, "startTimecode", kXMP_NS_DM, "timeFormat", &v, nullptr));
    EXPECT_EQ(v, "25Timecode");
    m.DeleteStructField(kXMP_NS_DM, "startTimecode", kXMP_NS_DM, "timeFormat");
    EXPECT_FALSE(m.DoesStructFieldExist(kXMP_NS_DM, "startTimecode", kXMP_NS_DM, "timeFormat"));
    // Removing the last field leaves an empty structure behind; the parent is not deleted along
    // with it.
    EXPECT_TRUE(m.DoesPropertyExist(kXMP_NS_DM, "startTimecode"));
}

// Setting what the object cannot hold raises and changes nothing.
TEST(AccessNodes, SettingErrors)
{
    Meta m = Parse(Packet("<dc:format>x</dc:format><dc:subject><rdf:Bag><rdf:li>a</rdf:li></rdf:Bag></dc:subject>"));
    // The packet text serves as a snapshot: equal objects give equal bytes, so comparing the text
    // at the end shows whether a failed call left a trace.
    std::string before = Serialize(m);
    // The first two fail on shape: a simple value cannot take a field, and an array cannot take a
    // text. The third fails on position: with a single item present, index 3 would leave a gap at
    // 2.
    EXPECT_EQ(ErrorOf([&] { m.SetProperty(kXMP_NS_DC, "format/dc:field", "v"); }), kXMPErr_BadXPath);
    EXPECT_EQ(ErrorOf([&] { m.SetProperty(kXMP_NS_DC, "subject", "v"); }), kXMPErr_BadXPath);
    EXPECT_EQ(ErrorOf([&] { m.SetProperty(kXMP_NS_DC, "subject[3]", "v"); }), kXMPErr_BadIndex);
    // The byte FF occurs nowhere in UTF-8. The bell character in the next call is valid UTF-8 but
    // not allowed in XML 1.0, hence the different code. The last call gives a text together with
    // the array option, which contradict each other.
    EXPECT_EQ(ErrorOf([&] { m.SetProperty(kXMP_NS_DC, "rights", "\xFF"); }), kXMPErr_BadUnicode);
    EXPECT_EQ(ErrorOf([&] { m.SetProperty(kXMP_NS_DC, "rights", "bell\x07"); }), kXMPErr_BadValue);
    EXPECT_EQ(ErrorOf([&] { m.SetProperty(kXMP_NS_DC, "rights", "v", kXMP_PropValueIsArray); }), kXMPErr_BadOptions);
    EXPECT_EQ(Serialize(m), before);
}

// Arrays: counting, appending, deleting items, composed item paths and the
// array bit that GetProperty answers.
TEST(AccessArrays, ItemsCountsAndArrayBit)
{
    Meta m;
    // A missing array counts as having no items and is not an error.
    EXPECT_EQ(m.CountArrayItems(kXMP_NS_DC, "subject"), 0);
    // The first append creates the array and so has to say which kind it is. The later ones find
    // it there and pass 0.
    m.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "a");
    m.AppendArrayItem(kXMP_NS_DC, "subject", 0, "b");
    m.AppendArrayItem(kXMP_NS_DC, "subject", 0, std::string("c"));
    EXPECT_EQ(m.CountArrayItems(kXMP_NS_DC, "subject"), 3);

    // The composing function takes no object, so it builds a path without checking that the item
    // exists. The lookups after it test the result against the real array.
    std::string path;
    Utils::ComposeArrayItemPath(kXMP_NS_DC, "subject", 1, &path);
    EXPECT_EQ(path, "subject[1]");
    Utils::ComposeArrayItemPath(kXMP_NS_DC, "subject", 3, &path);
    EXPECT_EQ(path, "subject[3]");
    EXPECT_EQ(Get(m, kXMP_NS_DC, path.c_str()), "c");
    // The constant for the last item becomes last() in the path, so the path goes on meaning the
    // last item even if the array grows.
    Utils::ComposeArrayItemPath(kXMP_NS_DC, "subject", kXMP_ArrayLastItem, &path);
    EXPECT_EQ(path, "subject[last()]");
    EXPECT_EQ(Get(m, kXMP_NS_DC, path.c_str()), "c");
    EXPECT_EQ(ErrorOf([&] { Utils::ComposeArrayItemPath(kXMP_NS_DC, "subject", 0, &path); }), kXMPErr_BadIndex);

    // Deleting item 1 moves the others down: a, b, c becomes b, c, so index 1 now gives b and
    // index 3 is gone.
    m.DeleteArrayItem(kXMP_NS_DC, "subject", 1);
    EXPECT_EQ(m.CountArrayItems(kXMP_NS_DC, "subject"), 2);
    EXPECT_EQ(Get(m, kXMP_NS_DC, "subject[1]"), "b");
    EXPECT_TRUE(m.DoesArrayItemExist(kXMP_NS_DC, "subject", 2));
    EXPECT_FALSE(m.DoesArrayItemExist(kXMP_NS_DC, "subject", 3));

    // Starts out filled, so the check for an empty text below proves that the call wrote to it. An
    // array has no text of its own, yet the call still answers true.
    std::string value = "unchanged";
    XMP_OptionBits options = 0;
    EXPECT_TRUE(m.GetProperty(kXMP_NS_DC, "subject", &value, &options));
    EXPECT_TRUE(options & 0x200);
    EXPECT_EQ(value, "");

    // An array without items stays an array.
    m.SetProperty(kXMP_NS_DC, "type", nullptr, kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered);
    // The serializer writes this array as an empty rdf:Seq, and the parser must get both the array
    // bit and the order back from that.
    Meta back = Parse(Serialize(m));
    EXPECT_TRUE(back.GetProperty(kXMP_NS_DC, "type", &value, &options));
    // The mask leaves just the bits for the array's form, so other flags cannot upset the
    // comparison.
    EXPECT_EQ(options & kXMP_PropArrayFormMask, kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered);
    EXPECT_EQ(back.CountArrayItems(kXMP_NS_DC, "type"), 0);
    // The first subject item is a simple value. Counting items there is an error, unlike counting
    // in a missing array, which gives 0.
    EXPECT_EQ(ErrorOf([&] { back.CountArrayItems(kXMP_NS_DC, "subject[1]"); }), kXMPErr_BadXPath);

    // An item may be a structure.
    m.AppendArrayItem(kXMP_NS_XMP_MM, "History", kXMP_PropArrayIsOrdered, nullptr, kXMP_PropValueIsStruct);
    // The item was appended as a structure without a value, so History[1] already exists and can
    // take fields. The check reads the field back by its stEvt prefix after a trip through text.
    m.SetStructField(kXMP_NS_XMP_MM, "History[1]", kXMP_NS_XMP_ResourceEvent, "action", "saved");
    EXPECT_EQ(Get(Parse(Serialize(m)), kXMP_NS_XMP_MM, "History[1]/stEvt:action"), "saved");
}

// Booleans are "True"/"False"; numbers and dates read back as written.
TEST(AccessTyped, BooleanNumberAndDateForms)
{
    Meta m;
    m.SetProperty_Bool(kXMP_NS_DM, "previewRenderOriginalHadNoAlpha", true);
    EXPECT_EQ(Get(m, kXMP_NS_DM, "previewRenderOriginalHadNoAlpha"), "True");
    m.SetProperty_Bool(kXMP_NS_XMP_Rights, "Marked", false);
    EXPECT_EQ(Get(m, kXMP_NS_XMP_Rights, "Marked"), "False");
    // Starts as the opposite of the stored value, so the check shows that the call really wrote
    // false.
    bool b = true;
    EXPECT_TRUE(m.GetProperty_Bool(kXMP_NS_XMP_Rights, "Marked", &b, nullptr));
    EXPECT_FALSE(b);
    // Reading also accepts the lower-case form, although the setter writes a capital.
    m.SetProperty(kXMP_NS_XMP_Rights, "Marked", "true");
    EXPECT_TRUE(m.GetProperty_Bool(kXMP_NS_XMP_Rights, "Marked", &b, nullptr));
    EXPECT_TRUE(b);
    // Text that is no boolean raises, while a missing property just answers false. Callers can
    // thus tell bad data from no data.
    m.SetProperty(kXMP_NS_XMP_Rights, "Marked", "maybe");
    EXPECT_EQ(ErrorOf([&] { m.GetProperty_Bool(kXMP_NS_XMP_Rights, "Marked", &b, nullptr); }), kXMPErr_BadParse);
    EXPECT_FALSE(m.GetProperty_Bool(kXMP_NS_XMP_Rights, "Absent", &b, nullptr));

    m.SetProperty_Int(kXMP_NS_XMP, "Rating", -3);
    EXPECT_EQ(Get(m, kXMP_NS_XMP, "Rating"), "-3");
    // The product is 914457600000000, far beyond 32 bits. The 64-bit getter must return it
    // exactly, and the 32-bit getter must raise instead of cutting it down.
    m.SetProperty_Int64(kXMP_NS_DM, "duration", 254016000000LL * 3600);
    XMP_Int64 big = 0;
    EXPECT_TRUE(m.GetProperty_Int64(kXMP_NS_DM, "duration", &big, nullptr));
    EXPECT_EQ(big, 254016000000LL * 3600);
    XMP_Int32 small = 0;
    EXPECT_EQ(ErrorOf([&] { m.GetProperty_Int(kXMP_NS_DM, "duration", &small, nullptr); }), kXMPErr_BadParse);

    struct FloatCase {
        double value;
        const char* text;
    };
    // Whole numbers are written without a decimal point. The quotient 30000/1001 has no finite
    // decimal form, so it needs enough digits to give back the same double.
    for (const FloatCase& c : {FloatCase{25.0, "25"}, FloatCase{29.97, "29.97"},
                               FloatCase{30000.0 / 1001.0, "29.97002997002997"}, FloatCase{-0.5, "-0.5"}}) {
        m.SetProperty_Float(kXMP_NS_DM, "videoFrameRate", c.value);
        EXPECT_EQ(Get(m, kXMP_NS_DM, "videoFrameRate"), c.text);
        double back = 0;
        EXPECT_TRUE(m.GetProperty_Float(kXMP_NS_DM, "videoFrameRate", &back, nullptr));
        // Compared for exact equality, not within a tolerance: the text must lose nothing.
        EXPECT_EQ(back, c.value);
    }

    // Every part gets a different value, so two swapped fields would show up in the text.
    XMP_DateTime d;
    d.year = 2026;
    d.month = 3;
    d.day = 29;
    d.hour = 10;
    d.minute = 15;
    d.second = 30;
    // A quarter of a second. It must come out as .25, without the zeros at the end.
    d.nanoSecond = 250000000;
    d.hasDate = d.hasTime = d.hasTimeZone = true;
    // The zone's sign and size are kept apart: west with 5 hours gives -05:00.
    d.tzSign = kXMP_TimeWestOfUTC;
    d.tzHour = 5;
    m.SetProperty_Date(kXMP_NS_XMP, "CreateDate", d);
    EXPECT_EQ(Get(m, kXMP_NS_XMP, "CreateDate"), "2026-03-29T10:15:30.25-05:00");
    XMP_DateTime r;
    EXPECT_TRUE(m.GetProperty_Date(kXMP_NS_XMP, "CreateDate", &r, nullptr));
    // The comparison answers 0 for equal dates. The fraction and the sign are then checked on
    // their own as well.
    EXPECT_EQ(Utils::CompareDateTime(r, d), 0);
    EXPECT_EQ(r.nanoSecond, 250000000);
    EXPECT_EQ(r.tzSign, kXMP_TimeWestOfUTC);
    // The plain setter takes the text as it is; the error appears only when the value is read as a
    // date.
    m.SetProperty(kXMP_NS_XMP, "ModifyDate", "yesterday");
    EXPECT_EQ(ErrorOf([&] { m.GetProperty_Date(kXMP_NS_XMP, "ModifyDate", &r, nullptr); }), kXMPErr_BadParse);
}

// Qualifiers and language alternatives.
TEST(AccessNodes, QualifiersAndLanguageAlternatives)
{
    Meta m;
    // The property has to be there before it can be qualified; the call on dc:absent further down
    // raises and does not create it.
    m.SetProperty(kXMP_NS_DC, "source", "tape 4");
    m.SetQualifier(kXMP_NS_DC, "source", kXMP_NS_DM, "comment", "reel two");
    std::string v;
    EXPECT_TRUE(m.GetQualifier(kXMP_NS_DC, "source", kXMP_NS_DM, "comment", &v, nullptr));
    EXPECT_EQ(v, "reel two");
    // In the packet the value moves into rdf:value with the comment beside it. After the parse the
    // property must again be a simple value with a qualifier, not a structure with two fields.
    Meta back = Parse(Serialize(m));
    EXPECT_EQ(Get(back, kXMP_NS_DC, "source"), "tape 4");
    EXPECT_TRUE(back.DoesQualifierExist(kXMP_NS_DC, "source", kXMP_NS_DM, "comment"));
    back.DeleteQualifier(kXMP_NS_DC, "source", kXMP_NS_DM, "comment");
    // Once the last qualifier is deleted, the flag that announces qualifiers must be gone too.
    XMP_OptionBits o = 0;
    back.GetProperty(kXMP_NS_DC, "source", &v, &o);
    EXPECT_FALSE(o & kXMP_PropHasQualifiers);
    EXPECT_THROW(m.SetQualifier(kXMP_NS_DC, "absent", kXMP_NS_DM, "comment", "x"), XMP_Error);

    // The first text also creates an x-default item with the same value, placed first. The German
    // text added next must leave that default alone, as the checks below show.
    m.SetLocalizedText(kXMP_NS_DC, "title", "en", "en-US", "Colour");
    m.SetLocalizedText(kXMP_NS_DC, "title", "de", "de-DE", "Farbe");
    std::string lang;
    EXPECT_TRUE(m.GetLocalizedText(kXMP_NS_DC, "title", "de", "de-DE", &lang, &v, nullptr));
    EXPECT_EQ(v, "Farbe");
    // There is no en-GB item, so the generic language en leads to en-US, and lang reports which
    // item was used. French matches nothing, even generically, and falls back to x-default.
    EXPECT_TRUE(m.GetLocalizedText(kXMP_NS_DC, "title", "en", "en-GB", &lang, &v, nullptr));
    EXPECT_EQ(lang, "en-US");
    EXPECT_TRUE(m.GetLocalizedText(kXMP_NS_DC, "title", "", "fr-FR", &lang, &v, nullptr));
    EXPECT_EQ(lang, "x-default");
    EXPECT_EQ(v, "Colour");
    EXPECT_EQ(Get(m, kXMP_NS_DC, "title[1]/?xml:lang"), "x-default");
    // The array made by the localized setter must carry the alt-text flag, which marks its items
    // as language versions.
    m.GetProperty(kXMP_NS_DC, "title", &v, &o);
    EXPECT_TRUE(o & kXMP_PropArrayIsAltText);
}

// Namespaces: the standard prefixes are there from the start; a new URI gets
// its prefix, and a prefix already taken gets a generated one.
TEST(AccessNamespaces, RegistrationAndClashes)
{
    for (const char* prefix : {"xmp", "xmpMM", "xmpDM", "dc", "stDim", "stEvt", "stRef", "xmpRights", "xmpNote"}) {
        std::string uri;
        EXPECT_TRUE(Meta::GetNamespaceURI(prefix, &uri)) << prefix;
    }
    std::string used;
    // The result says whether the suggested prefix was the one used; the last argument receives
    // the prefix actually in force.
    EXPECT_TRUE(Meta::RegisterNamespace("http://example.com/reg/a/", "rega", &used));
    EXPECT_EQ(used, "rega");
    // A colon at the end of the suggestion does not make it a new prefix, so this clashes with the
    // one above and the URI gets another.
    EXPECT_FALSE(Meta::RegisterNamespace("http://example.com/reg/b/", "rega:", &used));
    EXPECT_NE(used, "rega");
    std::string uri;
    // The replacement prefix must work in lookups like one chosen by the caller.
    EXPECT_TRUE(Meta::GetNamespaceURI(used.c_str(), &uri));
    EXPECT_EQ(uri, "http://example.com/reg/b/");
    // A URI keeps its first prefix. Registering it again under another name answers false and
    // reports the old one.
    EXPECT_FALSE(Meta::RegisterNamespace("http://example.com/reg/a/", "other", &used));
    EXPECT_EQ(used, "rega");
    // An empty URI and a prefix with a space raise, since neither could be used in an xmlns
    // declaration.
    EXPECT_THROW(Meta::RegisterNamespace("", "p", &used), XMP_Error);
    EXPECT_THROW(Meta::RegisterNamespace("http://example.com/reg/c/", "bad prefix", &used), XMP_Error);
}

// An alias acts on its base both ways; a parsed alias is stored under its base.
TEST(AccessAliases, AliasAndBaseAreOneProperty)
{
    struct Case {
        const char* aliasNS;
        const char* alias;
        const char* baseNS;
        const char* basePath;
    };
    // Three aliases stand for a simple property. The last stands for the first item of an array,
    // so setting it must create the array as well.
    const Case cases[] = {
        {kXMP_NS_XMP, "Format", kXMP_NS_DC, "format"},
        {kXMP_NS_XMP_Rights, "Copyright", kXMP_NS_DC, "rights"},
        {kXMP_NS_TIFF, "Software", kXMP_NS_XMP, "CreatorTool"},
        {kXMP_NS_XMP, "Author", kXMP_NS_DC, "creator[1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alias);
        // Setting the alias (to the empty text, as the equivalence probe does) makes the base exist.
        Meta probe;
        // Only existence matters here: an empty text is still a value, and the base must not count
        // as missing because of it.
        probe.SetProperty(c.aliasNS, c.alias, "");
        EXPECT_TRUE(probe.DoesPropertyExist(c.baseNS, c.basePath));
        // A fresh object, so that the base is set first this time and the alias is the side that
        // has to follow.
        Meta m;
        m.SetProperty(c.baseNS, c.basePath, "base value");
        EXPECT_TRUE(m.DoesPropertyExist(c.aliasNS, c.alias));
        EXPECT_EQ(Get(m, c.aliasNS, c.alias), "base value");
        m.SetProperty(c.aliasNS, c.alias, "alias value");
        EXPECT_EQ(Get(m, c.baseNS, c.basePath), "alias value");
        // Deleting through the alias removes the base itself, not just a link to it.
        m.DeleteProperty(c.aliasNS, c.alias);
        EXPECT_FALSE(m.DoesPropertyExist(c.baseNS, c.basePath));
    }
    Meta parsed = Parse(Packet("<xmp:Format>video/mp4</xmp:Format><xmp:Author>Ann</xmp:Author>"));
    EXPECT_EQ(Get(parsed, kXMP_NS_DC, "format"), "video/mp4");
    EXPECT_EQ(Get(parsed, kXMP_NS_DC, "creator[1]"), "Ann");
    std::string out = Serialize(parsed);
    // The alias name must not appear in the output, or a reader would find two properties for one
    // value.
    EXPECT_EQ(out.find("xmp:Format"), std::string::npos);
    EXPECT_NE(out.find("<dc:format>video/mp4</dc:format>"), std::string::npos);
    // The author was parsed as simple text. It comes out in an ordered array because its base,
    // dc:creator, is one.
    EXPECT_NE(out.find("<rdf:Seq>"), std::string::npos);
    // Where both are present the base wins.
    Meta both = Parse(Packet("<dc:format>base</dc:format><xmp:Format>alias</xmp:Format>"));
    // The alias comes second in the packet, so this also shows that a later alias does not
    // overwrite the base.
    EXPECT_EQ(Get(both, kXMP_NS_DC, "format"), "base");
}

// The internal-properties table answers for the properties the callers test.
TEST(AccessAliases, InternalPropertiesTable)
{
    EXPECT_TRUE(XMP_IsInternalProperty(kXMP_NS_XMP_MM, "InstanceID"));
    EXPECT_TRUE(XMP_IsInternalProperty(kXMP_NS_DM, "startTimecode"));
    // Two names in the same namespace give different answers, so the table goes by property and
    // not by namespace alone.
    EXPECT_TRUE(XMP_IsInternalProperty(kXMP_NS_DC, "format"));
    EXPECT_FALSE(XMP_IsInternalProperty(kXMP_NS_DC, "title"));
    // A familiar name under an unknown namespace does not match: the namespace counts as much as
    // the name.
    EXPECT_FALSE(XMP_IsInternalProperty("http://example.com/unknown/", "DocumentID"));
}
