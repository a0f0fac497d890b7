// The metadata utility functions, the capability flags and the template folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "MetadataTestSupport.h"
#include "QDR/Exceptions.h"
#include "transcodecore/XMPHelpers.h"

namespace {

using namespace TranscodeCore;
using mdtest::FourCC;

// Each row is checked in both directions, so the two functions must stay exact inverses over the
// listed modes. A new mode needs a row here and an entry in both mappings.
TEST(MetadataUtilities, DisplayModesAndFormatsBothWays)
{
    const struct {
        qelmediatypes::TimeDisplay mode;
        const char16_t* format;
    } table[] = {
        {100, u"24Timecode"}, {101, u"25Timecode"},    {102, u"2997DropTimecode"}, {103, u"2997NonDropTimecode"},
        {104, u"30Timecode"}, {105, u"50Timecode"},    {106, u"5994DropTimecode"}, {107, u"5994NonDropTimecode"},
        {108, u"60Timecode"}, {110, u"23976Timecode"},
    };
    // The streamed mode names the failing row, since both expectations sit on the same lines for
    // every row.
    for (const auto& row : table) {
        EXPECT_EQ(GetTimecodeFormatForDisplayMode(row.mode), row.format) << row.mode;
        EXPECT_EQ(GetDisplayModeForTimecodeFormat(row.format), row.mode) << row.mode;
    }
    // 109 is the gap between 108 and 110, and 99 and 111 lie just outside the table. A range check
    // from 100 to 110 would therefore wrongly accept 109. Unknown modes give an empty string, not
    // an error.
    for (qelmediatypes::TimeDisplay mode : {109, 99, 111, 200, 201, 999})
        EXPECT_EQ(GetTimecodeFormatForDisplayMode(mode), u"") << mode;
    // Matching is exact: a lower-case letter, a leading or trailing space, or an empty string
    // finds nothing. The answer is then 999, which the loop above shows has no format of its own.
    for (const char16_t* format : {u"24timecode", u" 24Timecode", u"24Timecode ", u""})
        EXPECT_EQ(GetDisplayModeForTimecodeFormat(format), 999);
}

TEST(MetadataUtilities, FieldSampleAndChannelTexts)
{
    // The array index is the value passed in, so 0 and 3 both read as Progressive.
    const char16_t* fields[] = {u"Progressive", u"Upper", u"Lower", u"Progressive"};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(ConvertFieldOrderToString(i), fields[i]) << i;
    // The largest unsigned value takes the same fallback as 3.
    EXPECT_EQ(ConvertFieldOrderToString(0xFFFFFFFF), u"Progressive");

    // Values 1 and 2 share the text 8Int, so the text cannot be turned back into a single value. 0
    // and 9, at either end of the named sizes, both give Other.
    const char16_t* samples[] = {u"Other", u"8Int",    u"8Int",       u"16Int",  u"24Int",
                                 u"32Int", u"32Float", u"Compressed", u"Packed", u"Other"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ConvertSampleSizeToString(i), samples[i]) << i;

    const char16_t* channels[] = {u"Mono", u"Stereo", u"5.1", u"16 Channel", u"Other"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ConvertChannelToString(i), channels[i]) << i;
}

TEST(MetadataUtilities, CuePointTransferNeedsTheSystemFLVExporterAndExtension)
{
    // FourCC takes an array of exactly five chars, four plus the terminator, so the trailing space
    // is part of the code and leaving it out would not compile.
    const uint32_t qvt = FourCC("QVT ");
    const uint32_t flv = FourCC("FLVN");
    // The rejected rows each spoil one condition: the extension, the class ID or the file type.
    // The .FLV row shows that the extension is compared without regard to case.
    const struct {
        const char16_t* path;
        uint32_t classID;
        uint32_t fileType;
        bool allowed;
    } cases[] = {
        {u"/out/movie.FLV", qvt, flv, true},
        {u"/out/movie.f4v", qvt, flv, true},
        {u"/out/movie.mp4", qvt, flv, false},
        {u"/out/movie", qvt, flv, false},
        {u"", qvt, flv, false},
        {u"/out/movie.flv", FourCC("????"), flv, false},
        {u"/out/movie.flv", qvt, FourCC("h264"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidCuePointTransferSetting(c.path, mdtest::FakeModule::Make(c.classID, c.fileType)), c.allowed)
            << std::string(zereviz::utility::UTF16to8(c.path));
    // The path would pass on its own, so the exception comes from the empty module reference,
    // which is not answered with false.
    EXPECT_THROW(IsValidCuePointTransferSetting(u"/out/movie.flv", {}), QDR::NullInterfaceException);
}

TEST(MetadataUtilities, XMPFlagsTable)
{
    const struct {
        const char (&classID)[5];
        const char (&fileType)[5];
        unsigned long flags;
    } rows[] = {
        {"QVT ", "h264", 4}, {"QVT ", "mpg4", 4}, {"QVT ", "mpg2", 1}, {"QVT ", "mbd ", 1}, {"QVT ", "dvd ", 1},
        {"QVT ", "hbd ", 2}, {"QVT ", "TRVQ", 2}, {"QVT ", "TRVW", 2}, {"QVT ", "aud ", 2}, {"QVT ", "FLVN", 0},
        {"QVT ", "wmv ", 0}, {"????", "AIFF", 2}, {"????", "DIBB", 2}, {"????", "DPX ", 2}, {"????", "TPIC", 2},
        {"????", "MXF ", 0}, {"GIFf", "GIFf", 2}, {"GIFS", "GIFf", 2}, {"GIFS", "GIFS", 0}, {"P2MX", "MXF ", 9},
        {"P2MX", "mpg2", 0}, {"ABCD", "h264", 0}, {"ABCD", "AIFF", 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GetXMPFlags(mdtest::FakeModule::Make(FourCC(row.classID), FourCC(row.fileType))).Get(), row.flags)
            << row.classID << "/" << row.fileType;
    EXPECT_THROW(GetXMPFlags({}), QDR::NullInterfaceException);
    // 10 is the bits 8 and 2 together. The output writer tests start their jobs from the same
    // word.
    EXPECT_EQ(GetDefaultXMPExportOptions().Get(), 10u);
}

TEST(MetadataUtilities, TemplateFoldersAreMadeOnceUnderTheGlobalPreferences)
{
    tctest::TempDir dir;
    const char* old = std::getenv("QVT_GLOBAL_PREFS_DIR");
    // The value is copied because setenv may invalidate the pointer getenv returned. Afterwards
    // the pointer serves only to tell an unset variable from an empty one.
    const std::string saved = old ? old : "";
    ::setenv("QVT_GLOBAL_PREFS_DIR", dir.Path().c_str(), 1);

    const std::filesystem::path base = std::filesystem::path(dir.Path()) / "Tollan" / "Common" / "QVT" / "5.0";
    const zereviz::filesupport::Dir templates = GetTemplateFolderDir(true);
    // FullPath ends with a slash and a std::filesystem path joined this way does not, hence the
    // one appended.
    EXPECT_EQ(zereviz::utility::UTF16to8(templates.FullPath()), (base / "Export Templates").string() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(base / "Export Templates"));
    // Adding or removing an entry changes a directory's write time, so an equal time after the
    // second call shows that nothing was created again in the base folder.
    const auto made = std::filesystem::last_write_time(base);
    const zereviz::filesupport::Dir again = GetTemplateFolderDir(true);
    EXPECT_EQ(again.FullPath(), templates.FullPath());
    EXPECT_EQ(std::filesystem::last_write_time(base), made);
    size_t entries = 0;
    // A default-constructed iterator of the same type marks the end of the walk.
    for (auto it = std::filesystem::recursive_directory_iterator(dir.Path()); it != decltype(it)(); ++it)
        ++entries;
    // Tollan, Common, QVT, 5.0 and Export Templates make five. The count also proves that asking
    // for one folder does not create the other, so it has to run before the call with false below.
    EXPECT_EQ(entries, 5u); // four levels and the one folder

    const zereviz::filesupport::Dir rules = GetTemplateFolderDir(false);
    EXPECT_TRUE(std::filesystem::is_directory(base / "Preservation Rules"));
    EXPECT_EQ(zereviz::utility::UTF16to8(rules.FullPath()), (base / "Preservation Rules").string() + "/");

    // The environment belongs to the whole process, so later tests would otherwise inherit a path
    // into the deleted temporary folder.
    if (old)
        ::setenv("QVT_GLOBAL_PREFS_DIR", saved.c_str(), 1);
    else
        ::unsetenv("QVT_GLOBAL_PREFS_DIR");
}

TEST(MetadataUtilities, TypeListsReadQuotedNamesAndWriteThemBack)
{
    // Quotes around a name are optional on input and are not part of the name.
    EXPECT_EQ(SplitTypeList("Chapter,\"FLVCuePoint\""), (std::vector<std::string>{"Chapter", "FLVCuePoint"}));
    EXPECT_TRUE(HasType("Chapter,\"FLVCuePoint\"", "FLVCuePoint"));
    // Names are compared whole: FLVCuePoints merely begins with the wanted name.
    EXPECT_FALSE(HasType("Chapter,FLVCuePoints", "FLVCuePoint"));
    EXPECT_EQ(RemoveType("Chapter,FLVCuePoint", "FLVCuePoint"), "Chapter");
    // Removing a middle name takes one separator with it, leaving no empty entry between Chapter
    // and WebLink.
    EXPECT_EQ(RemoveType("Chapter,FLVCuePoint,WebLink", "FLVCuePoint"), "Chapter,WebLink");
    // A name holding a separator, a quote or an escape comes back whole.
    const std::string quoted = RemoveType("\"A,B\",\"say \\\"hi\\\"\",\"back\\\\slash\",FLVCuePoint", "FLVCuePoint");
    // The result is split again instead of compared as text, so the test fixes the names and their
    // order but not how they are quoted.
    EXPECT_EQ(SplitTypeList(quoted), (std::vector<std::string>{"A,B", "say \"hi\"", "back\\slash"}));
}

TEST(MetadataUtilities, RemoveHistoryAndCopyMarker)
{
    XMPMeta xmp = ParsePacket(mdtest::Packet(mdtest::Wrap(
        "<xmpMM:InstanceID>xmp.iid:1</xmpMM:InstanceID><xmpMM:Ingredients><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
        "<stRef:instanceID>x</stRef:instanceID></rdf:li></rdf:Bag></xmpMM:Ingredients>")));
    RemoveXMPHistory(xmp);
    EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_XMP_MM, "Ingredients"));
    EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_XMP_MM, "Pantry"));
    // Only the history goes; other properties in the same namespace must survive.
    EXPECT_TRUE(xmp.DoesPropertyExist(kXMP_NS_XMP_MM, "InstanceID"));
    RemoveXMPHistory(xmp); // absent properties are no error

    using Info = qeltemporalxmp::XMPTemporalMetadataInfo;
    const Info marker("n", "c", 25, 1, 1, 2, 1, 1, "Chapter", "loc", "tgt", "Event", {{"k", "v"}}, "sp", "pr");
    const Info copy = CopyMarkerWithTimes(marker, 7, 9);
    for (int field : Info::kTextFields)
        EXPECT_EQ(copy.GetMarkerField(field), marker.GetMarkerField(field)) << field;
    EXPECT_EQ(copy.GetCuePointParams(), marker.GetCuePointParams());
    // The new times are taken as ticks: 7 comes back as 7, with the tick rate as the copy's rate.
    EXPECT_EQ(copy.GetStartTime(), 7);
    EXPECT_EQ(copy.GetDuration(), 9);
    EXPECT_EQ(copy.GetStartRateNumerator(), qeltemporalxmp::kTickRate);
    // The original keeps its own times: a start of 25 at rate 1 reads as 25 times the tick rate.
    EXPECT_EQ(marker.GetStartTime(), 25 * qeltemporalxmp::kTickRate);
}

} // namespace
