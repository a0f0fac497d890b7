// exiftool, an independent reader, as the outside check of what we write and
// as a writer of packets we must read.
#include <gtest/gtest.h>

#include <cctype>

#include "KLX/KLX.h"
#include "TestSupport.h"

using namespace xmptest;

namespace {

// The check is EXPECT because the ASSERT macros only work in functions returning void. An absent
// property is therefore recorded as a failure naming its path, and the caller still gets a string
// to compare.
std::string Get(const Meta& m, const char* ns, const char* path)
{
    std::string v;
    EXPECT_TRUE(m.GetProperty(ns, path, &v, nullptr)) << path;
    return v;
}

// exiftool prints dates as "YYYY:MM:DD hh:mm:ss", the fraction and the zone.
std::string ExifDate(const Meta& m, const char* ns, const char* path)
{
    XMP_DateTime d;
    // The parsed date itself is not used. This call only proves that the stored text is a valid
    // date before the text is reshaped below.
    EXPECT_TRUE(m.GetProperty_Date(ns, path, &d, nullptr));
    std::string s = Get(m, ns, path);
    // Index 10 must exist before it is overwritten, so a text of ten characters or fewer, such as
    // "2026-03-29", comes back unchanged. "2026-03-29T10:15:30-05:00" becomes "2026:03:29
    // 10:15:30-05:00"; the fraction and zone need no change.
    if (s.size() >= 11) {
        s[4] = ':';
        s[7] = ':';
        s[10] = ' ';
    }
    return s;
}

// The options decide the keys the tests look up: -G1 puts the group in front, as in
// "XMP-dc:Title", and -struct keeps structures nested instead of flattening them into separate
// tags. The JSON output is an array with one object per file, so the single file asked for is item
// 0; an empty array gives a default Json instead of an index out of range.
Json ReadWithExiftool(const std::filesystem::path& file)
{
    std::string out, err;
    EXPECT_EQ(RunTool({TOLLANXMP_EXIFTOOL, "-j", "-struct", "-G1", "-xmp:all", file.string()}, &out, &err), 0) << err;
    Json all = ParseJson(out);
    EXPECT_EQ(all.kind, Json::Array);
    return all.items.empty() ? Json() : all.items[0];
}

// A key that was not found turns into a visible mismatch with "<missing>" instead of a null
// dereference.
std::string Text(const Json* j) { return j ? j->text : "<missing>"; }

} // namespace

// A packet holding every value kind reads back in exiftool with exactly the
// values the object holds, and exiftool warns about nothing.
TEST(Exiftool, ReadsEveryValueKindAsTheObjectHoldsIt)
{
    if (!HaveTool(TOLLANXMP_EXIFTOOL))
        GTEST_SKIP() << "exiftool not installed";
    Meta m;
    // Mixes characters that XML has to escape with two-byte and four-byte UTF-8, so an error in
    // either escaping or encoding changes the value read back.
    m.SetProperty(kXMP_NS_XMP, "Label", "Plain <text> & \"more\" Grüße \xF0\x9F\x98\x80");
    m.SetProperty(kXMP_NS_XMP_Rights, "WebStatement", "http://example.com/terms?a=1&b=2", kXMP_PropValueIsURI);
    m.SetProperty_Bool(kXMP_NS_XMP_Rights, "Marked", true);
    XMP_DateTime d;
    Utils::ConvertToDate("2026-03-29T10:15:30-05:00", &d);
    m.SetProperty_Date(kXMP_NS_XMP, "CreateDate", d);
    m.SetLocalizedText(kXMP_NS_DC, "title", "", "x-default", "Title");
    m.SetLocalizedText(kXMP_NS_DC, "title", "", "de-DE", "Titel");
    // The array option describes the form of the array, not of the item: subject becomes an
    // unordered array and creator an ordered one. The first append has to create the array.
    m.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "one");
    m.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "two");
    m.AppendArrayItem(kXMP_NS_DC, "creator", kXMP_PropArrayIsOrdered, "Ann");
    m.AppendArrayItem(kXMP_NS_DC, "creator", kXMP_PropArrayIsOrdered, "Bob");
    m.SetStructField(kXMP_NS_DM, "videoFrameSize", kXMP_NS_XMP_Dimensions, "w", "720");
    m.SetStructField(kXMP_NS_DM, "videoFrameSize", kXMP_NS_XMP_Dimensions, "unit", "pixel");
    // The null value with the struct option appends an empty structure, which gives the Tracks[1]
    // paths below something to step into.
    m.AppendArrayItem(kXMP_NS_DM, "Tracks", kXMP_PropValueIsArray, nullptr, kXMP_PropValueIsStruct);
    m.SetProperty(kXMP_NS_DM, "Tracks[1]/xmpDM:trackName", "Markers");
    m.SetProperty(kXMP_NS_DM, "Tracks[1]/xmpDM:frameRate", "f254016000000");
    // Only the array is made here. No append creates markers[1]; setting a field beneath it brings
    // the item into being, and cuePointParams[1] works the same way.
    m.SetProperty(kXMP_NS_DM, "Tracks[1]/xmpDM:markers", nullptr, kXMP_PropArrayIsOrdered);
    m.SetProperty(kXMP_NS_DM, "Tracks[1]/xmpDM:markers[1]/xmpDM:name", "Cue 1");
    m.SetProperty(kXMP_NS_DM, "Tracks[1]/xmpDM:markers[1]/xmpDM:type", "FLVCuePoint");
    m.SetProperty(kXMP_NS_DM, "Tracks[1]/xmpDM:markers[1]/xmpDM:cuePointParams", nullptr, kXMP_PropArrayIsOrdered);
    m.SetProperty(kXMP_NS_DM, "Tracks[1]/xmpDM:markers[1]/xmpDM:cuePointParams[1]/xmpDM:key", "speed");
    m.SetProperty(kXMP_NS_DM, "Tracks[1]/xmpDM:markers[1]/xmpDM:cuePointParams[1]/xmpDM:value", "fast");
    m.SetProperty(kXMP_NS_DC, "source", "tape 4");
    m.SetQualifier(kXMP_NS_DC, "source", kXMP_NS_DM, "comment", "reel two");

    ScratchDir dir;
    auto file = dir.Path("kinds.xmp");
    WriteFile(file, Serialize(m));
    Json j = ReadWithExiftool(file);

    // Expected values are read from the object instead of being repeated as literals, so the
    // comparison is between what the object holds and what exiftool sees in the serialised file.
    EXPECT_EQ(Text(j.Find("XMP-xmp:Label")), Get(m, kXMP_NS_XMP, "Label"));
    EXPECT_EQ(Text(j.Find("XMP-xmpRights:WebStatement")), Get(m, kXMP_NS_XMP_Rights, "WebStatement"));
    // ASSERT is needed because the pointer is dereferenced below. The value arrives as a JSON
    // boolean, so it is compared through the boolean field and not as text.
    ASSERT_TRUE(j.Find("XMP-xmpRights:Marked"));
    bool marked = false;
    m.GetProperty_Bool(kXMP_NS_XMP_Rights, "Marked", &marked, nullptr);
    EXPECT_EQ(j.Find("XMP-xmpRights:Marked")->boolean, marked);
    EXPECT_EQ(Text(j.Find("XMP-xmp:CreateDate")), ExifDate(m, kXMP_NS_XMP, "CreateDate"));
    // exiftool lists the x-default text under the plain tag name and adds the language code to the
    // name for the others.
    EXPECT_EQ(Text(j.Find("XMP-dc:Title")), Get(m, kXMP_NS_DC, "title[?xml:lang=\"x-default\"]"));
    EXPECT_EQ(Text(j.Find("XMP-dc:Title-de-DE")), Get(m, kXMP_NS_DC, "title[?xml:lang=\"de-DE\"]"));
    for (const char* name : {"subject", "creator"}) {
        // Tag names start with a capital in exiftool, so "subject" is looked up as
        // "XMP-dc:Subject".
        std::string key = std::string("XMP-dc:") + char(std::toupper(name[0])) + (name + 1);
        const Json* list = j.Find(key);
        ASSERT_TRUE(list) << key;
        // Equal sizes are required before the loop, which then walks both lists together. JSON
        // items count from 0 and XMP items from 1, so i = 0 is compared with "subject[1]".
        ASSERT_EQ(list->items.size(), static_cast<size_t>(m.CountArrayItems(kXMP_NS_DC, name)));
        for (size_t i = 0; i < list->items.size(); ++i)
            EXPECT_EQ(list->items[i].text,
                      Get(m, kXMP_NS_DC, (std::string(name) + "[" + std::to_string(i + 1) + "]").c_str()));
    }
    const Json* size = j.Find("XMP-xmpDM:VideoFrameSize");
    ASSERT_TRUE(size);
    // Fields inside a structure carry no group prefix in the JSON, while the XMP path needs the
    // stDim prefix.
    EXPECT_EQ(Text(size->Find("W")), Get(m, kXMP_NS_DM, "videoFrameSize/stDim:w"));
    EXPECT_EQ(Text(size->Find("Unit")), Get(m, kXMP_NS_DM, "videoFrameSize/stDim:unit"));
    const Json* tracks = j.Find("XMP-xmpDM:Tracks");
    ASSERT_TRUE(tracks && tracks->items.size() == 1);
    const Json& track = tracks->items[0];
    EXPECT_EQ(Text(track.Find("TrackName")), Get(m, kXMP_NS_DM, "Tracks[1]/xmpDM:trackName"));
    EXPECT_EQ(Text(track.Find("FrameRate")), Get(m, kXMP_NS_DM, "Tracks[1]/xmpDM:frameRate"));
    const Json* markers = track.Find("Markers");
    ASSERT_TRUE(markers && markers->items.size() == 1);
    EXPECT_EQ(Text(markers->items[0].Find("Name")), Get(m, kXMP_NS_DM, "Tracks[1]/xmpDM:markers[1]/xmpDM:name"));
    EXPECT_EQ(Text(markers->items[0].Find("Type")), Get(m, kXMP_NS_DM, "Tracks[1]/xmpDM:markers[1]/xmpDM:type"));
    const Json* params = markers->items[0].Find("CuePointParams");
    ASSERT_TRUE(params && params->items.size() == 1);
    EXPECT_EQ(Text(params->items[0].Find("Key")),
              Get(m, kXMP_NS_DM, "Tracks[1]/xmpDM:markers[1]/xmpDM:cuePointParams[1]/xmpDM:key"));
    EXPECT_EQ(Text(params->items[0].Find("Value")),
              Get(m, kXMP_NS_DM, "Tracks[1]/xmpDM:markers[1]/xmpDM:cuePointParams[1]/xmpDM:value"));
    EXPECT_EQ(Text(j.Find("XMP-dc:Source")), Get(m, kXMP_NS_DC, "source"));
    // The qualifier on source is listed as a tag of its own, named after both the property and the
    // qualifier.
    EXPECT_EQ(Text(j.Find("XMP-dc:SourceComment")), Get(m, kXMP_NS_DC, "source/?xmpDM:comment"));
    // Nothing else: exiftool lists the file name and the twelve keys above.
    EXPECT_EQ(j.members.size(), 13u);

    std::string out, err;
    // Asks for the Warning tag alone, so empty output means that exiftool had nothing to report
    // about the packet.
    EXPECT_EQ(RunTool({TOLLANXMP_EXIFTOOL, "-warning", file.string()}, &out, &err), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

// A side-car written by exiftool reads into the values it was given and
// round-trips through our serialiser.
TEST(Exiftool, ReadsAPacketWrittenByExiftool)
{
    if (!HaveTool(TOLLANXMP_EXIFTOOL))
        GTEST_SKIP() << "exiftool not installed";
    ScratchDir dir;
    auto file = dir.Path("written.xmp");
    std::string out, err;
    // With -o and no source file, exiftool creates the side-car from the assignments alone. Title
    // without a language sets x-default, the repeated Subject adds a second item, and
    // VideoFrameSizeW sets a single field of the structure. The date is given in exiftool's colon
    // form and is expected back as ISO 8601.
    ASSERT_EQ(RunTool({TOLLANXMP_EXIFTOOL, "-q", "-o", file.string(), "-XMP-dc:Title=Hello <World> & co",
                       "-XMP-dc:Title-de=Hallo", "-XMP-dc:Subject=a", "-XMP-dc:Subject=b", "-XMP-xmp:Rating=3",
                       "-XMP-xmpRights:Marked=True", "-XMP-xmp:CreateDate=2026:03:29 10:15:30+02:00",
                       "-XMP-dc:Description=Grüße \xF0\x9F\x98\x80", "-XMP-xmpDM:VideoFrameSizeW=720"},
                      &out, &err),
              0)
        << err;
    Meta m = Parse(ReadFile(file));
    // Shared by both passes, so the values must hold for exiftool's packet and again after our own
    // serialiser has rewritten it.
    auto check = [](const Meta& x) {
        EXPECT_EQ(Get(x, kXMP_NS_DC, "title[?xml:lang=\"x-default\"]"), "Hello <World> & co");
        EXPECT_EQ(Get(x, kXMP_NS_DC, "title[?xml:lang=\"de\"]"), "Hallo");
        EXPECT_EQ(x.CountArrayItems(kXMP_NS_DC, "subject"), 2);
        EXPECT_EQ(Get(x, kXMP_NS_DC, "subject[2]"), "b");
        EXPECT_EQ(Get(x, kXMP_NS_XMP, "Rating"), "3");
        EXPECT_EQ(Get(x, kXMP_NS_XMP_Rights, "Marked"), "True");
        EXPECT_EQ(Get(x, kXMP_NS_XMP, "CreateDate"), "2026-03-29T10:15:30+02:00");
        EXPECT_EQ(Get(x, kXMP_NS_DC, "description[1]"), "Grüße \xF0\x9F\x98\x80");
        EXPECT_EQ(Get(x, kXMP_NS_DM, "videoFrameSize/stDim:w"), "720");
    };
    check(m);
    std::string ours = Serialize(m);
    Meta again = Parse(ours);
    check(again);
    // Stability is measured against our own first output, since exiftool may lay out the same data
    // differently.
    EXPECT_EQ(Serialize(again), ours);
}

// The history entry of a save is what exiftool lists.
TEST(Exiftool, ListsTheHistoryEntryOfASave)
{
    if (!HaveTool(TOLLANXMP_EXIFTOOL))
        GTEST_SKIP() << "exiftool not installed";
    // Name and version must be set before the save, which joins them with a space into the
    // softwareAgent checked below.
    KLX::SetApplicationName("QVT");
    KLX::SetApplicationVersion("1.0");
    Meta m = Parse(Packet("<xmpMM:DocumentID>xmp.did:kept</xmpMM:DocumentID>"));
    DocOps ops;
    ops.OpenXMP(&m, "");
    // Without a noted change the save would add no history entry, and NoteChange in turn raises
    // unless OpenXMP has come first.
    ops.NoteChange("/metadata");
    ops.PrepareForSave("");
    ScratchDir dir;
    auto file = dir.Path("saved.xmp");
    WriteFile(file, Serialize(m));
    Json j = ReadWithExiftool(file);
    const Json* history = j.Find("XMP-xmpMM:History");
    ASSERT_TRUE(history && history->items.size() == 1);
    const Json& entry = history->items[0];
    EXPECT_EQ(Text(entry.Find("Action")), "saved");
    // The instance ID is generated during the save, so the expected value can only come from the
    // object.
    EXPECT_EQ(Text(entry.Find("InstanceID")), Get(m, kXMP_NS_XMP_MM, "InstanceID"));
    EXPECT_EQ(Text(entry.Find("SoftwareAgent")), "QVT 1.0");
    EXPECT_EQ(Text(entry.Find("Changed")), "/metadata");
    EXPECT_EQ(Text(entry.Find("When")), ExifDate(m, kXMP_NS_XMP_MM, "History[1]/stEvt:when"));
    EXPECT_EQ(Text(j.Find("XMP-xmpMM:DocumentID")), "xmp.did:kept");
    // The name and version are not tied to ops or m, so they are put back here for the tests that
    // follow.
    KLX::ResetToDefaults();
}
