// The clip XML of trimmed clips and spanned copies, over OP-Atom files the
// kit wrote on a card made at run time.
#include "KitTestSupport.h"

#include <filesystem>
#include <fstream>

#include "P2In/CardLayout.h"
#include "P2In/ClipXmlWriter.h"
#include "QDR/PathUtils.h"
#include "qelcore/SafeSave.h"

using namespace KitTest;
namespace fs = std::filesystem;

namespace {

std::string U8(const std::u16string& s) { return zereviz::utility::UTF16to8(s); }
std::u16string U16(const std::string& s) { return zereviz::utility::UTF8to16(s); }

// The frame count is part of the file name, so clips of different lengths get separate fixtures.
// The tests rely on the 25 fps rate and the 01:00:00:00 start set here.
std::string DvFixture(int frames)
{
    return MxfTest::Fixture("xml_dv25_" + std::to_string(frames) + ".mxf",
                            "-f lavfi -i testsrc=size=720x576:rate=25 -frames:v " + std::to_string(frames) +
                                " -c:v dvvideo -pix_fmt yuv420p -timecode 01:00:00:00 -f mxf_opatom");
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read straight away.
void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The values the writer should replace are recognisable markers, such as OLD, OLDSHOT and a
// duration of 99, so a check can tell a rewritten field from one left alone. UserClipName is there
// to survive. Without essenceList the video flag has no effect, because the Video element lives
// inside that list.
std::string SourceXml(const std::string& name, bool essenceList = true, bool video = true)
{
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><P2Main><ClipContent><ClipName>" + name +
        "</ClipName><GlobalClipID>OLD</GlobalClipID><Duration>99</Duration><Relation>"
        "<OffsetInShot>7</OffsetInShot><GlobalShotID>OLDSHOT</GlobalShotID><Connection>"
        "<Top><ClipName>T</ClipName><GlobalClipID>T</GlobalClipID><P2SerialNo.>S</P2SerialNo.></Top>"
        "<Previous><ClipName>P</ClipName><GlobalClipID>P</GlobalClipID><P2SerialNo.>S</P2SerialNo.></Previous>"
        "<Next><ClipName>N</ClipName><GlobalClipID>N</GlobalClipID><P2SerialNo.>S</P2SerialNo.></Next>"
        "</Connection></Relation>";
    if (essenceList) {
        xml += "<EssenceList>";
        if (video)
            xml += "<Video><StartTimecode>00:00:00:00</StartTimecode><VideoIndex><StartByteOffset>1</StartByteOffset>"
                   "<DataSize>2</DataSize></VideoIndex></Video>";
        xml += "<Audio><AudioIndex><StartByteOffset>3</StartByteOffset><DataSize>4</DataSize></AudioIndex></Audio>";
        xml += "</EssenceList>";
    }
    xml += "<ClipMetadata><UserClipName>keep me</UserClipName></ClipMetadata></ClipContent></P2Main>";
    return xml;
}

// Keeps the parser beside the document and element pointers obtained through it, for as long as a
// test reads them. content stays null when the file does not load, so tests assert it before they
// look at any field.
struct Loaded {
    P2In::ClipXmlParser parser;
    P2In::DOMDocument* doc = nullptr;
    P2In::DOMElement* content = nullptr;
    explicit Loaded(const std::u16string& path)
    {
        doc = P2In::LoadClipXml(parser, path);
        content = doc ? P2In::FindChildElement(doc->getDocumentElement(), u"ClipContent") : nullptr;
    }
    std::string Text(const std::u16string& path) const
    {
        // Splits at the last slash: Relation/Connection/Top/ClipName looks up
        // Relation/Connection/Top and reads its ClipName child. A path without a slash is read
        // directly under ClipContent. Has is the call to use when a missing element must be told
        // from an empty one.
        size_t slash = path.rfind(u'/');
        auto* parent = slash == std::u16string::npos ? content : P2In::FindPath(content, path.substr(0, slash));
        return U8(P2In::ReadChildText(parent, (slash == std::u16string::npos ? path : path.substr(slash + 1)).c_str()));
    }
    bool Has(const std::u16string& path) const { return P2In::FindPath(content, path) != nullptr; }
};

class ClipXmlWriting : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing tool fails the test instead of skipping it, and a fatal failure in SetUp keeps
        // the test body from running.
        if (!MxfTest::HaveTool("ffmpeg"))
            GTEST_FAIL() << "ffmpeg (package ffmpeg) is needed";
        StartKit();
        // One folder per test name keeps the tests from meeting each other's cards.
        root = fs::path(MxfTest::ScratchFolder()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(root);
    }
    // A source clip on the card and its new, kit-written file.
    P2In::NewClipRecord Clip(const std::string& name, int frames, const std::string& xml)
    {
        // Source and destination follow the same card layout: clip A becomes
        // SRC/CONTENTS/VIDEO/A.MXF with its XML in SRC/CONTENTS/CLIP, and the new file is
        // DST/CONTENTS/VIDEO/NA.MXF. No XML is put on the destination card, so whatever a test
        // finds there was written by the code under test.
        fs::path source = root / "SRC/CONTENTS/VIDEO" / (name + ".MXF");
        fs::create_directories(source.parent_path());
        // Overwriting lets the test run again in a scratch folder that still holds the files of an
        // earlier run.
        fs::copy_file(DvFixture(frames), source, fs::copy_options::overwrite_existing);
        WriteText(root / "SRC/CONTENTS/CLIP" / (name + ".XML"), xml);
        fs::path destination = root / "DST/CONTENTS/VIDEO" / ("N" + name + ".MXF");
        fs::create_directories(destination.parent_path());
        WriteAtom({DvFixture(frames), destination.string(), false, false});
        // Only the two paths are filled in. The trim test reads fileName and umidText back from
        // the records after the writer has run, while the spanned copy test sets fileName itself.
        P2In::NewClipRecord r;
        r.sourcePath = U16(source.string());
        r.destinationPath = U16(destination.string());
        return r;
    }
    fs::path root;
};

} // namespace

// Three new clips: offsets, relations, the shot UMID, the clip UMIDs, the timecode and the essence extent.
TEST_F(ClipXmlWriting, TrimOfThreeClips)
{
    // The three lengths differ, so a swapped clip or a wrong running sum shows up in the durations
    // and offsets.
    std::vector<P2In::NewClipRecord> records = {Clip("A", 2, SourceXml("A")), Clip("B", 3, SourceXml("B")),
                                                Clip("C", 4, SourceXml("C"))};
    P2In::TrimRequest request;
    P2In::WriteTrimmedClipXml(records, request);
    std::vector<std::unique_ptr<Loaded>> xml;
    for (const auto& r : records) {
        std::u16string path = P2In::MakeClipXmlPath(r.destinationPath, false, false, u"XML");
        ASSERT_TRUE(fs::exists(U8(path))) << U8(path);
        xml.push_back(std::make_unique<Loaded>(path));
        ASSERT_TRUE(xml.back()->content);
    }
    // Each offset is the sum of the lengths before it: 0, then 2, then 2 + 3 = 5.
    const char* offsets[] = {"0", "2", "5"};
    for (size_t j = 0; j < 3; ++j) {
        const Loaded& x = *xml[j];
        EXPECT_EQ(x.Text(u"ClipName"), U8(records[j].fileName));
        EXPECT_EQ(x.Text(u"Duration"), std::to_string(2 + j));
        EXPECT_EQ(x.Text(u"Relation/OffsetInShot"), offsets[j]);
        // All clips of one trim share one shot identifier, and the next check makes sure it is a
        // new one and not the marker from the source.
        EXPECT_EQ(x.Text(u"Relation/GlobalShotID"), xml[0]->Text(u"Relation/GlobalShotID"));
        EXPECT_NE(x.Text(u"Relation/GlobalShotID"), "OLDSHOT");
        EXPECT_EQ(x.Text(u"Relation/Connection/Top/ClipName"), U8(records[0].fileName));
        EXPECT_EQ(x.Text(u"Relation/Connection/Top/GlobalClipID"), U8(records[0].umidText));
        // The source has S here, so an empty text shows that the old card's serial number was not
        // carried over.
        EXPECT_EQ(x.Text(u"Relation/Connection/Top/P2SerialNo."), "");
        EXPECT_EQ(x.Text(u"ClipMetadata/UserClipName"), "keep me");
        EXPECT_EQ(x.Text(u"EssenceList/Video/StartTimecode"), "01:00:00:00");

        // The clip UMID is the new file's material package UID, without dots, upper case.
        OpenFile f = Open(U8(records[j].destinationPath));
        ASSERT_TRUE(f.ok);
        std::string umid = U8(P2In::UmidText(*P2In::FindMaterialPackage(f.metadata)->packageUID()));
        EXPECT_EQ(x.Text(u"GlobalClipID"), umid);
        // A UMID is 32 bytes, hence 64 hexadecimal digits once the dots are gone.
        EXPECT_EQ(umid.size(), 64u);
        EXPECT_EQ(umid.find_first_of(".abcdef"), std::string::npos);

        // The extent points at the essence value in the file.
        int64_t offset = std::stoll(x.Text(u"EssenceList/Video/VideoIndex/StartByteOffset"));
        int64_t size = std::stoll(x.Text(u"EssenceList/Video/VideoIndex/DataSize"));
        // A 720x576 DV25 frame takes 144000 bytes, so the clips have 288000, 432000 and 576000
        // bytes.
        EXPECT_EQ(size, int64_t(144000 * (2 + j)));
        auto bytes = MxfTest::ReadFile(U8(records[j].destinationPath));
        // This has to stop the test before the iterators below are formed, since they must not
        // pass the end of the file's bytes.
        ASSERT_LE(uint64_t(offset + size), bytes.size());
        std::vector<uint8_t> essence(bytes.begin() + offset, bytes.begin() + offset + size);
        // Compares the bytes found through the XML offsets with those the SDK reads from the same
        // file, so the extent is checked by a second route.
        EXPECT_EQ(essence, ReadEssence(f));
    }
    // The source XML has both neighbours in every clip, so at the two ends of the chain the writer
    // must remove an element, not merely leave it out.
    EXPECT_FALSE(xml[0]->Has(u"Relation/Connection/Previous"));
    EXPECT_EQ(xml[1]->Text(u"Relation/Connection/Previous/ClipName"), U8(records[0].fileName));
    EXPECT_EQ(xml[1]->Text(u"Relation/Connection/Next/ClipName"), U8(records[2].fileName));
    EXPECT_EQ(xml[1]->Text(u"Relation/Connection/Next/GlobalClipID"), U8(records[2].umidText));
    EXPECT_FALSE(xml[2]->Has(u"Relation/Connection/Next"));
}

// One new clip has no relation; a source without EssenceList or Video changes only ClipContent.
TEST_F(ClipXmlWriting, SingleClipAndMissingElements)
{
    // The combination of no list with video is left out because SourceXml would give the same text
    // as for the second case.
    struct Case {
        bool essenceList, video;
    } cases[] = {{true, true}, {false, false}, {true, false}};
    int i = 0;
    for (auto c : cases) {
        // The counter gives each case its own files, S0 to S2, so no case can read the XML of the
        // one before.
        std::vector<P2In::NewClipRecord> records = {
            Clip("S" + std::to_string(i++), 2, SourceXml("S", c.essenceList, c.video))};
        P2In::WriteTrimmedClipXml(records, P2In::TrimRequest{});
        Loaded x(P2In::MakeClipXmlPath(records[0].destinationPath, false, false, u"XML"));
        ASSERT_TRUE(x.content);
        EXPECT_FALSE(x.Has(u"Relation"));
        EXPECT_EQ(x.Text(u"Duration"), "2");
        EXPECT_EQ(x.Has(u"EssenceList"), c.essenceList);
        EXPECT_EQ(x.Has(u"EssenceList/Video/StartTimecode"), c.video);
        if (c.essenceList) {
            EXPECT_EQ(x.Text(u"EssenceList/Audio/AudioIndex/StartByteOffset"), "3") << "no audio was written";
        }
    }
}

// A spanned copy: both new clip XML files name the first new file as the top.
TEST_F(ClipXmlWriting, SpannedCopyRenamesRelations)
{
    std::vector<P2In::NewClipRecord> records = {Clip("A", 2, SourceXml("A")), Clip("B", 2, SourceXml("B"))};
    // The relation names come from fileName, which has to be set before the call. For NA.MXF the
    // checks below expect NA, without folder or extension.
    for (auto& r : records)
        r.fileName = QDR::PathUtils::GetFilePart(r.destinationPath);
    P2In::FixSpannedCopyXml(records);
    Loaded a(P2In::MakeClipXmlPath(records[0].destinationPath, false, true, u"XML"));
    Loaded b(P2In::MakeClipXmlPath(records[1].destinationPath, false, true, u"XML"));
    ASSERT_TRUE(a.content && b.content);
    EXPECT_EQ(U8(P2In::MakeClipXmlPath(records[0].destinationPath, false, true, u"XML")),
              (root / "DST/CONTENTS/CLIP/NA.XML").string());
    EXPECT_EQ(a.Text(u"Relation/Connection/Top/ClipName"), "NA");
    EXPECT_EQ(b.Text(u"Relation/Connection/Top/ClipName"), "NA");
    // The marker neighbour P from the source must be gone, since the first clip of a span has
    // nothing before it.
    EXPECT_FALSE(a.Has(u"Relation/Connection/Previous"));
    EXPECT_EQ(a.Text(u"Relation/Connection/Next/ClipName"), "NB");
    EXPECT_EQ(b.Text(u"Relation/Connection/Previous/ClipName"), "NA");
    EXPECT_FALSE(b.Has(u"Relation/Connection/Next"));
    EXPECT_EQ(a.Text(u"ClipName"), "NA");
    EXPECT_EQ(a.Text(u"GlobalClipID"), "OLD") << "a copy keeps its identifiers";
}

// Saving replaces an existing file; a failed save answers false and leaves the old file whole.
TEST_F(ClipXmlWriting, SaveReplacesOrLeavesTheOldFileWhole)
{
    fs::path target = root / "saved.XML";
    WriteText(target, "<old/>");
    WriteText(root / "in.XML", SourceXml("X"));
    P2In::ClipXmlParser parser;
    auto* doc = P2In::LoadClipXml(parser, U16((root / "in.XML").string()));
    ASSERT_TRUE(doc);
    {
        // The inner scope ends the forced failure, so the second save of the same document below
        // runs normally.
        zereviz::filesupport::testing::ScopedSafeSaveFailure fail(zereviz::filesupport::testing::SafeSaveStep::Rename);
        EXPECT_FALSE(P2In::SaveClipXml(doc, U16(target.string())));
    }
    EXPECT_EQ(MxfTest::ReadFile(target.string()), std::vector<uint8_t>({'<', 'o', 'l', 'd', '/', '>'}));
    EXPECT_TRUE(P2In::SaveClipXml(doc, U16(target.string())));
    Loaded x(U16(target.string()));
    ASSERT_TRUE(x.content);
    EXPECT_EQ(x.Text(u"ClipName"), "X");
    auto text = MxfTest::ReadFile(target.string());
    std::string s(text.begin(), text.end());
    EXPECT_NE(s.find("UTF-8"), std::string::npos);
    // SourceXml contains no line breaks, so one found here was added by the save.
    EXPECT_NE(s.find('\n'), std::string::npos) << "pretty printed";
}

// A file whose header cannot be read has offset 0 and the size left as it was.
TEST_F(ClipXmlWriting, EssenceExtentOfAnUnreadableFile)
{
    WriteText(root / "junk.MXF", "not an MXF file at all, just some text");
    // Neither start value is 0, so the checks can tell an offset that was set to 0 from one left
    // alone, and a size left alone from one that was cleared.
    int64_t offset = 5, size = 77;
    P2In::GetEssenceExtent(U16((root / "junk.MXF").string()), offset, size);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(size, 77);
    P2In::GetEssenceExtent(U16((root / "missing.MXF").string()), offset, size);
    EXPECT_EQ(offset, 0);
}
