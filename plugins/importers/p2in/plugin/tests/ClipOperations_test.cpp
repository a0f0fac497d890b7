// P2In's clip-file operations on card trees made at run time: the
// associated-file list, the trim check, the destination path, the delete
// and the content state through the entry; copy and trim through
// IngestHost's own calls, checked with ffprobe, mediainfo, xmllint and the kit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "P2InTestSupport.h"
#include "IngestHost/ImportedFileServices.h"
#include "IngestHost/ImporterFactory.h"
#include "IngestHost/IngestHost.h"
#include "P2In/ClipHousekeeping.h"
#include "P2In/ClipXml.h"
#include "P2In/ClipXmlWriter.h"
#include "QDR/ClassFactory.h"
#include "QDR/File.h"
#include "QDR/Module.h"
#include "QDR/PathUtils.h"
#include "sdk/P2AssociatedFiles.h"

namespace {

using namespace p2intest;

const Environment sEnvironment;

std::string U8(const std::u16string& s) { return zereviz::utility::UTF16to8(s); }

void Touch(const std::string& path, const std::string& text = "x") { WriteText(path, text); }

// Moves a file's modification time by a second.
void Age(const std::string& path) { fs::last_write_time(path, fs::last_write_time(path) - std::chrono::seconds(1)); }

// ---- the associated-file list ------------------------------------------------------

std::vector<std::string> Associated(const std::string& path, std::vector<std::u16string> start = {})
{
    // Declared before the record, so it is destroyed after it: the function pointer and the
    // strings the plugin put into the record are done with before the module reference is
    // released.
    QDR::ModulePtr module;
    EXPECT_EQ(QDR::Module::Load(U16(P2IN_PLUGIN), module), QDR::kSuccess);
    auto list = reinterpret_cast<P2AssociatedFileListFunc>(module->GetProcAddress(P2_ASSOCIATED_FILE_LIST_NAME));
    EXPECT_NE(list, nullptr);
    // EXPECT_NE only records the failure, and ASSERT cannot be used in a function that returns a
    // value, so the null pointer needs its own way out before the call.
    if (!list)
        return {};
    // The record holds a bare pointer into this string, so the string has to stay alive until the
    // list function has returned.
    const std::u16string wide = U16(path);
    P2AssociatedFileListRecord record{wide.c_str(), std::move(start)};
    EXPECT_EQ(list(&record), 0);
    std::vector<std::string> out;
    for (const auto& f : record.files)
        out.push_back(U8(f));
    return out;
}

// Each clip is given as name, global id, length in frames and, for a spanned shot, offset, first
// clip and next clip. 0002AB starts at offset 2 because 0002AA is two frames long. Opening the
// second clip must still list the whole shot, beginning with the first.
TEST_F(P2InTest, AssociatedFilesAreListedInOrder)
{
    Card card(Folder("CARD"));
    const std::string c = card.Root() + "/CONTENTS/";
    // A clip with four channels, its side-car and its thumbnail.
    ASSERT_TRUE(card.AddClip({"0001AB", "G1", 3}, "dv25_525", 4));
    Touch(c + "CLIP/0001AB.xmp");
    Touch(c + "ICON/0001AB.BMP");
    // A shot over two clips.
    ASSERT_TRUE(card.AddClip({"0002AA", "G2A", 2, 0, "0002AA", "0002AB"}, "dv25_525", 1));
    ASSERT_TRUE(card.AddClip({"0002AB", "G2B", 2, 2, "0002AA"}, "dv25_525", 1));
    // No side-car; a side-car without its clip XML.
    ASSERT_TRUE(card.AddClip({"0003AA", "G3", 2}, "dv25_525", 0));
    ASSERT_TRUE(card.AddClip({"0004AA", "G4", 2}, "dv25_525", 0));
    // Without its clip XML the clip is expected to list the opened video file alone: the side-car
    // written on the next line has to stay out of the answer.
    fs::remove(card.Xml("0004AA"));
    Touch(c + "CLIP/0004AA.xmp");
    // A clip without picture.
    ASSERT_TRUE(card.AddClip({"0005AA", "G5", 2}, "", 3, 16, 0.1));
    Touch(Folder("plain.txt"));

    // start is what the record's list holds before the call and want is the whole list after it.
    // The row with "kept" and "too" shows that the function appends behind existing entries and
    // leaves them as they are.
    struct Row {
        std::string path;
        std::vector<std::string> start, want;
    } rows[] = {
        {card.Video("0001AB"),
         {},
         {card.Video("0001AB"), card.Audio("0001AB", 0), card.Audio("0001AB", 1), card.Audio("0001AB", 2),
          card.Audio("0001AB", 3), card.Xml("0001AB"), c + "CLIP/0001AB.xmp", c + "ICON/0001AB.BMP"}},
        {card.Video("0002AB"),
         {},
         {card.Video("0002AA"), card.Audio("0002AA", 0), card.Xml("0002AA"), card.Video("0002AB"),
          card.Audio("0002AB", 0), card.Xml("0002AB")}},
        {card.Video("0003AA"), {"kept", "too"}, {"kept", "too", card.Video("0003AA"), card.Xml("0003AA")}},
        {card.Video("0004AA"), {}, {card.Video("0004AA")}},
        {card.Audio("0005AA", 2),
         {},
         {card.Audio("0005AA", 0), card.Audio("0005AA", 0), card.Audio("0005AA", 1), card.Audio("0005AA", 2)}},
        {Folder("plain.txt"), {}, {Folder("plain.txt")}},
    };
    for (const Row& row : rows) {
        std::vector<std::u16string> start;
        for (const auto& s : row.start)
            start.push_back(U16(s));
        std::vector<std::string> got = Associated(row.path, start);
        // Only the entries behind the given start are normalized. In the row with two start
        // entries i begins at 2, so "kept" and "too" are compared exactly as they were passed in.
        for (size_t i = row.start.size(); i < got.size(); ++i) // the sibling folders are reached through "../"
            got[i] = U8(QDR::PathUtils::ToNormalizedPath(U16(got[i])));
        std::vector<std::string> want = row.want;
        // The wanted paths go through the same normalization, so that both sides have one spelling
        // and a difference means a different file.
        for (size_t i = row.start.size(); i < want.size(); ++i)
            want[i] = U8(QDR::PathUtils::ToNormalizedPath(U16(want[i])));
        // The lists are compared as sequences, so order and repeats count: the clip without
        // picture wants the file of channel 0 twice, then channels 1 and 2, although it was opened
        // through channel 2.
        EXPECT_EQ(got, want) << row.path;
    }
}

// ---- housekeeping --------------------------------------------------------------------

int32_t CheckTrim(ImporterFile& f, int32_t in, int32_t duration, int32_t divisor, int32_t& outIn, int32_t& outDuration)
{
    // Sends one trim query and hands back both the result and the adjusted span. All values are in
    // time units, with divisor units to a frame: at 1001, an in point of 3003 is frame 3 and a
    // duration of 5005 is 5 frames.
    ImportCopyQueryRecord q{};
    q.privateData = f.access.privateData;
    q.inPoint = in;
    q.duration = duration;
    q.timeUnitsPerFrame = divisor;
    // -7 is a marker no real answer would give. If it is still there after the call, the plugin
    // left the adjusted span alone, which is how the rows below tell "no change needed" from
    // "changed to the same values".
    q.adjustedInPoint = -7;
    q.adjustedDuration = -7;
    const int32_t r = f.Call(kImportSelCanCopyRange, &q, nullptr);
    outIn = q.adjustedInPoint;
    outDuration = q.adjustedDuration;
    return r;
}

// Worked through for the first row: in point 3003 is frame 3, which is odd, so it moves back to
// frame 2 (2002). The end, frame 3 + 5 = 8, stays where it was, so the duration grows to 6 frames
// (6006). In the second row the in point is already even, and nothing is written although the span
// ends on the odd frame 7.
TEST_F(P2InTest, TrimCheckAlignsDv100At720pToEvenFrames)
{
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0001AA", "G1", 2}, "dv100_720p", 0));
    ASSERT_TRUE(card.AddClip({"0002AA", "G2", 2}, "avci50_1080p", 0));
    ASSERT_TRUE(card.AddClip({"0003AA", "G3", 2}, "dv25_525", 0));
    struct Row {
        std::string clip;
        int32_t in, duration, result, outIn, outDuration;
    } rows[] = {
        {"0001AA", 3003, 5005, 0, 2002, 6006},
        {"0001AA", 2002, 5005, 0, -7, -7},
        {"0002AA", 3003, 5005, 20, -7, -7},
        {"0003AA", 3003, 5005, 0, -7, -7},
    };
    for (const Row& row : rows) {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(card.Video(row.clip)), 0);
        f.Info();
        int32_t in = 0, duration = 0;
        EXPECT_EQ(CheckTrim(f, row.in, row.duration, 1001, in, duration), row.result) << row.clip;
        EXPECT_EQ(in, row.outIn) << row.clip << " " << row.in;
        EXPECT_EQ(duration, row.outDuration) << row.clip << " " << row.in;
    }
    // A zeroed record has null private data. The entry has to answer that with an error result
    // instead of reading through the pointer, and no file needs to be open for it.
    ImportCopyQueryRecord none{};
    EXPECT_EQ(mModule->CallEntry(kImportSelCanCopyRange, &none, nullptr), kImportResultNoSuite);
}

TEST(ClipHousekeeping, HashToGuidTakesTheBytesInItsOrder)
{
    // The four 32-bit words are each printed as little-endian numbers, then cut into the GUID's
    // groups. Bytes 44 55 66 77 make 77665544, which gives the groups 7766 and 5544 in that order;
    // 88 99 AA BB make BBAA9988, which gives BBAA and the start of the last group.
    QDR::HashValue hash;
    const uint8_t bytes[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    std::memcpy(hash.words, bytes, 16);
    EXPECT_EQ(U8(P2In::HashToGuid(hash).AsString()), "33221100-7766-5544-BBAA-9988FFEEDDCC");
}

TEST(ClipHousekeeping, CardFolderNameAndUniqueDestinations)
{
    // The answer is the folder name just before /CONTENTS/ with its trailing slash, so it can be
    // put straight into a path. It is empty when there is no CONTENTS folder, when nothing stands
    // before it, and when the name has no slash in front of it, as in the last row.
    const std::pair<std::u16string, std::u16string> rows[] = {
        {u"/media/cards/CARD1/CONTENTS/VIDEO/A.MXF", u"CARD1/"},
        {u"/CONTENTS/VIDEO/A.MXF", u""},
        {u"/media/A.MXF", u""},
        {u"CARD/CONTENTS/VIDEO/A.MXF", u""},
    };
    for (const auto& [path, name] : rows)
        EXPECT_EQ(P2In::CardFolderName(path), name) << U8(path);

    TempDir dir;
    const std::u16string a = U16(dir.File("A.MXF"));
    std::set<std::u16string> taken;
    // A free name is returned as it is and also entered in taken. No file is created here, so it
    // is the set alone that makes the second call move on to A_1.
    EXPECT_EQ(P2In::UniqueDestination(a, taken), a);
    EXPECT_EQ(P2In::UniqueDestination(a, taken), U16(dir.File("A_1.MXF")));
    // Now A and A_1 are blocked by the set and A_2 by a file on disk, so the next free name is
    // A_3: both sources have to be checked for each candidate.
    Touch(dir.File("A_2.MXF"));
    EXPECT_EQ(P2In::UniqueDestination(a, taken), U16(dir.File("A_3.MXF")));
}

// The block of the answer comes from slot 0 of the memory functions; a
// failed allocation leaves null.
bool gFailAllocation = false;
// A copy of the module's memory functions, filled by the test before it replaces one of them. It
// is all null until then, so FailingNewPtr may only be installed after the copy has been taken.
PlugMemFuncs gHostMemory{};
// Forwards through the saved copy and not through the live table, where it would find itself and
// recurse without end.
piPtr FailingNewPtr(uint32_t size) { return gFailAllocation ? nullptr : gHostMemory.newPtr(size); }

TEST_F(P2InTest, DestinationPathLiesInTheCardLayout)
{
    Card card(Folder("cards/CARD1"));
    ASSERT_TRUE(card.AddClip({"0001AA", "G1", 2}, "dv25_525", 0));

    // The file name comes from the proposed path and the card folder from the source path. A.MXF
    // is not created by this test, so the answer has to come from the text of the paths. Without a
    // card folder, "/out/" is followed directly by CONTENTS.
    struct Row {
        std::string clip, source, proposed, want;
    } rows[] = {
        {card.Video("0001AA"), Folder("cards/CARD1/CONTENTS/VIDEO/A.MXF"), "/out/B.MXF",
         "/out/CARD1/CONTENTS/VIDEO/B.MXF"},
        {card.Video("0001AA"), "/CONTENTS/VIDEO/A.MXF", "/out/B.MXF", "/out/CONTENTS/VIDEO/B.MXF"},
    };
    for (const Row& row : rows) {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(row.clip), 0);
        // The record takes bare pointers into these two strings, so they are named variables that
        // outlive the call and not temporaries.
        const std::u16string source = U16(row.source), proposed = U16(row.proposed);
        ImportDestinationPathRecord rec{};
        rec.privateData = f.access.privateData;
        rec.sourcePath = source.c_str();
        rec.proposedPath = proposed.c_str();
        ASSERT_EQ(f.Call(kImportSelGetDestinationPath, &rec, nullptr), 0);
        // The unary plus hands the test macro a copy of the pointer instead of a reference to the
        // record's member.
        ASSERT_NE(+rec.outPath, nullptr);
        EXPECT_EQ(U8(rec.outPath), row.want);
        importStdParms* std = mModule->GetStdParms();
        // The block is exactly as long as the path in two-byte units plus its terminator.
        // "/out/CONTENTS/VIDEO/B.MXF" has 25 characters, so (25 + 1) * 2 = 52 bytes. The paths are
        // plain ASCII, which is why the UTF-8 length can be used for the count.
        EXPECT_EQ(std->suites->memFuncs->getPtrSize(reinterpret_cast<piPtr>(rec.outPath)), (row.want.size() + 1) * 2);
        // The answer belongs to the caller, who gives it back through the same memory functions it
        // was allocated with.
        std->suites->memFuncs->disposePtr(reinterpret_cast<piPtr>(rec.outPath));
    }
    ImportDestinationPathRecord none{};
    EXPECT_EQ(mModule->CallEntry(kImportSelGetDestinationPath, &none, nullptr), kImportResultNoSuite);

    // A failed allocation.
    ImporterFile f(mModule);
    // The file is opened while the allocator still works, so that the failure hits the path
    // request and not the opening.
    ASSERT_EQ(f.Open(card.Video("0001AA")), 0);
    PlugMemFuncs* mem = mModule->GetStdParms()->suites->memFuncs;
    // The order matters: the table is saved before its slot is replaced, since the replacement
    // forwards to the saved copy.
    gHostMemory = *mem;
    mem->newPtr = &FailingNewPtr;
    gFailAllocation = true;
    const std::u16string source = U16(card.Video("0001AA")), proposed = u"/out/B.MXF";
    ImportDestinationPathRecord rec{};
    rec.privateData = f.access.privateData;
    rec.sourcePath = source.c_str();
    rec.proposedPath = proposed.c_str();
    // Preset to some address that is not null, so that finding null afterwards proves the plugin
    // wrote it.
    rec.outPath = reinterpret_cast<char16_t*>(&rec);
    // The result is 0 even though no path could be delivered, so a caller has to test outPath
    // itself and cannot rely on the result.
    EXPECT_EQ(f.Call(kImportSelGetDestinationPath, &rec, nullptr), 0);
    EXPECT_EQ(+rec.outPath, nullptr);
    // The table is the module's own and is changed in place, so it has to be put back or later
    // calls would keep going through the failing function.
    gFailAllocation = false;
    *mem = gHostMemory;
}

// Calls the entry with nothing but a path: no importer is open on the clip, so the plugin has to
// find the other files of the clip from the path alone.
int32_t DeleteThrough(Ingest::ImporterModule::Ptr& module, const std::string& path)
{
    const std::u16string wide = U16(path);
    ImportDeleteFileRecord rec{};
    rec.reserved0 = -1;
    rec.path = wide.c_str();
    return module->CallEntry(kImportSelDeleteFile, &rec, nullptr);
}

TEST_F(P2InTest, DeleteRemovesTheClipsFilesInOrder)
{
    Card card(Folder("CARD"));
    const std::string c = card.Root() + "/CONTENTS/";
    // An ASSERT inside the lambda returns from the lambda only. If a clip cannot be made, its
    // extra files are skipped but the test goes on with the next call.
    auto make = [&](const std::string& name, const std::string& kind, int channels) {
        ASSERT_TRUE(card.AddClip({name, "G" + name, 2}, kind, channels, 16, 0.1));
        Touch(c + "CLIP/" + name + ".xmp");
        Touch(c + "ICON/" + name + ".BMP");
    };
    make("0001AA", "dv25_525", 2);
    make("0002AA", "", 3);
    make("0003AA", "dv25_525", 2);
    // A channel beside the video file is found there first.
    fs::rename(card.Audio("0001AA", 1), c + "VIDEO/0001AA01.MXF");

    EXPECT_EQ(DeleteThrough(mModule, card.Video("0001AA")), 0);
    for (const std::string& gone : {card.Video("0001AA"), card.Audio("0001AA", 0), c + "VIDEO/0001AA01.MXF",
                                    card.Xml("0001AA"), c + "ICON/0001AA.BMP"})
        EXPECT_FALSE(fs::exists(gone)) << gone;
    // The side-car is expected to survive the delete, while the clip XML next to it and the
    // thumbnail go. The clip 0003AA shows that the neighbours on the card are left alone.
    EXPECT_TRUE(fs::exists(c + "CLIP/0001AA.xmp"));
    EXPECT_TRUE(fs::exists(card.Video("0003AA")));

    // A clip without picture, through its first channel's file.
    EXPECT_EQ(DeleteThrough(mModule, card.Audio("0002AA", 0)), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(fs::exists(card.Audio("0002AA", k))) << k;
}

// A channel file that cannot be deleted: 15, and the clip XML and thumbnail stay.
TEST_F(P2InTest, DeleteStopsAtTheFirstFailure)
{
    Card card(Folder("CARD"));
    const std::string c = card.Root() + "/CONTENTS/";
    ASSERT_TRUE(card.AddClip({"0003AA", "G3", 2}, "dv25_525", 2, 16, 0.1));
    Touch(c + "ICON/0003AA.BMP");
    // A folder where the second channel file is looked for cannot be deleted as a file.
    fs::remove(card.Audio("0003AA", 1));
    fs::create_directories(card.Audio("0003AA", 1));
    // A file inside keeps the folder from being removed even by a call that can delete empty
    // folders.
    Touch(card.Audio("0003AA", 1) + "/inside");
    EXPECT_EQ(DeleteThrough(mModule, card.Video("0003AA")), kImportResultDeleteFailed);
    // The video and the first channel went before the failure and are not brought back, so a
    // failed delete leaves a partial clip. With the XML and the thumbnail still there, this also
    // pins the order: media first, then the files that describe them.
    EXPECT_FALSE(fs::exists(card.Video("0003AA")));
    EXPECT_FALSE(fs::exists(card.Audio("0003AA", 0)));
    EXPECT_TRUE(fs::exists(card.Xml("0003AA")));
    EXPECT_TRUE(fs::exists(c + "ICON/0003AA.BMP"));
}

std::string ContentState(Ingest::ImporterModule::Ptr& module, const std::string& path, int32_t* result = nullptr)
{
    const std::u16string wide = U16(path);
    ImportContentStateRecord rec{};
    rec.path = wide.c_str();
    // Filled with a letter that is not a hexadecimal digit, so neither the terminator nor any part
    // of the text can be mistaken for something the call wrote.
    std::memset(rec.text, 'z', sizeof rec.text);
    const int32_t r = module->CallEntry(kImportSelGetContentState, &rec, nullptr);
    if (result)
        *result = r;
    EXPECT_EQ(rec.text[36], '\0');
    // The text has a GUID's fixed form, 32 digits and 4 hyphens, so 36 characters are taken by
    // count and the terminator at index 36 is checked separately.
    return std::string(rec.text, 36);
}

TEST_F(P2InTest, ContentStateFollowsTheModificationTimes)
{
    Card card(Folder("CARD"));
    const std::string c = card.Root() + "/CONTENTS/";
    // A shot over two clips, asked about through its first one: the changes made below to the
    // second clip's video and channel file have to show in the state of the first.
    ASSERT_TRUE(card.AddClip({"0001AA", "G1", 2, 0, "0001AA", "0001AB"}, "dv25_525", 2));
    ASSERT_TRUE(card.AddClip({"0001AB", "G1B", 2, 2, "0001AA"}, "dv25_525", 2));
    Touch(c + "CLIP/0001AA.XMP");
    ASSERT_TRUE(card.AddClip({"0002AA", "G2", 2}, "", 2, 16, 0.1));

    int32_t r = -1;
    const std::string first = ContentState(mModule, card.Video("0001AA"), &r);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(zereviz::utility::Guid::Parse(first).has_value()) << first;
    // With no file changed, the same text has to come back, so the state may not depend on the
    // time of the call.
    EXPECT_EQ(ContentState(mModule, card.Video("0001AA")), first);
    // Keeps every state seen so far. The changes add up and are not undone, and insert fails on a
    // repeat, so each new state has to differ from all earlier ones and not just from the last.
    std::set<std::string> seen{first};
    for (const std::string& changed :
         {c + "CLIP/0001AA.XMP", card.Video("0001AA"), card.Video("0001AB"), card.Audio("0001AB", 1)}) {
        Age(changed);
        const std::string now = ContentState(mModule, card.Video("0001AA"));
        EXPECT_TRUE(seen.insert(now).second) << changed;
    }
    // A clip without picture mixes in its own file only: its other channels do not count.
    const std::string audio = ContentState(mModule, card.Audio("0002AA", 0));
    Age(card.Audio("0002AA", 1));
    EXPECT_EQ(ContentState(mModule, card.Audio("0002AA", 0)), audio);
    // A time that cannot be read: 38, and the text of what was mixed in.
    const std::string missing = ContentState(mModule, Folder("CARD/CONTENTS/VIDEO/NONE.MXF"), &r);
    EXPECT_EQ(r, 38);
    // Nothing was mixed in before the failure, so the text is all zeros. It still has the form of
    // a GUID, which means only the result tells a caller that the state is of no use.
    EXPECT_EQ(missing, "00000000-0000-0000-0000-000000000000");
}

// ---- copy and trim through the host ----------------------------------------------------------

class P2InHostTest : public ::testing::Test {
protected:
    // The kit comes up first, then the host, then the plugin is loaded into it. A failed ASSERT in
    // SetUp makes the test framework skip the test body, so the tests can count on the importer
    // being there.
    void SetUp() override
    {
        KitTest::StartKit();
        IngestHost::Initialize();
        ASSERT_EQ(IngestHost::LoadImporter(U16(P2IN_PLUGIN)), QDR::kSuccess);
    }
    // Runs after the test body's locals, including its open clips, have gone, and before the
    // fixture's members, so the temporary folder still exists while the host shuts down.
    void TearDown() override { IngestHost::Shutdown(); }
    std::string Folder(const std::string& name) { return mTemp.File(name); }

    struct Opened {
        BE::Deprecated::IMediaInfoRef info;
        QDR::InterfaceRef<Zq::IImportedFileServices> services;
    };
    // Opens a clip through the host's factory and asks its importer instance for the file
    // services. Failures are only recorded here, so each test asserts on services before using it.
    Opened Open(const std::string& path)
    {
        Opened o;
        auto factory = QDR::CreateClassInstanceRef<Zq::IImporterFactory>(Zq::kMediaInfoFactoryClassID);
        EXPECT_TRUE(factory);
        bool pending = true;
        Kvx::BinaryData xmp;
        Zq::PropertyTextMap props;
        EXPECT_EQ(factory->OpenFile(U16(path), qelmediatypes::kFrameRate_VideoNTSC,
                                    qelmediatypes::kFrameRate_Audio48000, BE::FrameRect(0, 0, 720, 480),
                                    qelmediatypes::kPixelAspectRatio_Square, false, pending, o.info, xmp, props, true),
                  0);
        // Without media information there is no instance to ask. services then stays null and the
        // check below reports it.
        if (o.info) {
            BE::IImporterInstanceRef inst = o.info->GetImporterInstance();
            inst->QueryInterface(Zq::IImportedFileServices::kIID, reinterpret_cast<void**>(o.services.Receive()));
        }
        EXPECT_TRUE(o.services);
        return o;
    }
    TempDir mTemp;
};

std::vector<std::string> Tree(const std::string& root)
{
    // Paths are relative to the root, and folders end in a slash so that a folder and a file of
    // the same name cannot be confused. They are sorted because directory iteration has no defined
    // order.
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.push_back(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

std::string FileBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty string and no error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(P2InHostTest, CopyMakesTheCardLayoutAtTheDestination)
{
    Card card(Folder("CARD"));
    const std::string c = card.Root() + "/CONTENTS/";
    ASSERT_TRUE(card.AddClip({"0001AB", "G1", 3}, "dv25_525", 2));
    Touch(c + "CLIP/0001AB.XMP", "side");
    Touch(c + "ICON/0001AB.BMP", "icon");
    Opened o = Open(card.Video("0001AB"));
    ASSERT_TRUE(o.services);
    const std::string dest = Folder("DEST") + "/CONTENTS/VIDEO/0001AB.MXF";
    std::vector<int32_t> values;
    // The callback gets a progress value and its scale, checked here to be 1000. The values are
    // collected to show below that they do not run backwards and that they end at the full scale.
    ASSERT_EQ(o.services->CopyFile(U16(card.Video("0001AB")), U16(dest),
                                   [&](int32_t value, int32_t scale) {
                                       EXPECT_EQ(scale, 1000);
                                       values.push_back(value);
                                       return true;
                                   }),
              0);
    const std::vector<std::string> want = {"CONTENTS/",
                                           "CONTENTS/AUDIO/",
                                           "CONTENTS/AUDIO/0001AB00.MXF",
                                           "CONTENTS/AUDIO/0001AB01.MXF",
                                           "CONTENTS/CLIP/",
                                           "CONTENTS/CLIP/0001AB.XML",
                                           "CONTENTS/CLIP/0001AB.XMP",
                                           "CONTENTS/ICON/",
                                           "CONTENTS/ICON/0001AB.BMP",
                                           "CONTENTS/PROXY/",
                                           "CONTENTS/VIDEO/",
                                           "CONTENTS/VIDEO/0001AB.MXF",
                                           "CONTENTS/VOICE/"};
    // The whole tree is compared, so an extra file fails as well as a missing one. The empty PROXY
    // and VOICE folders are part of the layout the copy has to make.
    EXPECT_EQ(Tree(Folder("DEST")), want);
    EXPECT_EQ(FileBytes(Folder("DEST") + "/CONTENTS/CLIP/0001AB.XML"), FileBytes(card.Xml("0001AB")));
    EXPECT_EQ(FileBytes(dest), FileBytes(card.Video("0001AB")));
    EXPECT_EQ(FileBytes(Folder("DEST") + "/CONTENTS/AUDIO/0001AB01.MXF"), FileBytes(card.Audio("0001AB", 1)));
    ASSERT_FALSE(values.empty());
    EXPECT_GE(values.front(), 0);
    EXPECT_EQ(values.back(), 1000);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));

    // Again: the names are taken, so the copy gets its own.
    ASSERT_EQ(o.services->CopyFile(U16(card.Video("0001AB")), U16(dest), nullptr), 0);
    EXPECT_TRUE(fs::exists(Folder("DEST") + "/CONTENTS/VIDEO/0001AB_1.MXF"));
    EXPECT_TRUE(fs::exists(Folder("DEST") + "/CONTENTS/AUDIO/0001AB_100.MXF"));
    EXPECT_TRUE(fs::exists(Folder("DEST") + "/CONTENTS/CLIP/0001AB_1.XML"));
}

TEST_F(P2InHostTest, CopyOfASpannedClipNamesTheNewFilesAndWeighsTheProgress)
{
    Card card(Folder("CARD"));
    const std::string c = card.Root() + "/CONTENTS/";
    ASSERT_TRUE(card.AddClip({"0001AA", "G1", 2, 0, "0001AA", "0001AB"}, "dv25_525", 1));
    ASSERT_TRUE(card.AddClip({"0001AB", "G1B", 6, 2, "0001AA"}, "dv25_525", 1));
    Touch(c + "CLIP/0001AB.XMP");
    Touch(c + "ICON/0001AA.BMP");
    Touch(c + "ICON/0001AB.BMP");
    Opened o = Open(card.Video("0001AA"));
    ASSERT_TRUE(o.services);
    // Only one destination is given for a shot of two clips: the first takes the name NEW and the
    // second gets NEW_1, so its channel 0 becomes NEW_100.MXF.
    const std::string dest = Folder("DEST") + "/CONTENTS/VIDEO/NEW.MXF";
    std::vector<int32_t> values;
    ASSERT_EQ(o.services->CopyFile(U16(card.Video("0001AA")), U16(dest),
                                   [&](int32_t value, int32_t) {
                                       values.push_back(value);
                                       return true;
                                   }),
              0);
    const std::string v = Folder("DEST") + "/CONTENTS/";
    EXPECT_EQ(FileBytes(v + "VIDEO/NEW.MXF"), FileBytes(card.Video("0001AA")));
    EXPECT_EQ(FileBytes(v + "VIDEO/NEW_1.MXF"), FileBytes(card.Video("0001AB")));
    EXPECT_TRUE(fs::exists(v + "AUDIO/NEW00.MXF"));
    EXPECT_TRUE(fs::exists(v + "AUDIO/NEW_100.MXF"));
    // The first segment has no side-car: its icon stays behind, the answer is still 0.
    EXPECT_FALSE(fs::exists(v + "ICON/NEW.BMP"));
    EXPECT_TRUE(fs::exists(v + "ICON/NEW_1.BMP"));
    // The relations name the new files.
    P2In::ClipXmlParser parser;
    P2In::DOMDocument* doc = P2In::LoadClipXml(parser, U16(v + "CLIP/NEW_1.XML"));
    ASSERT_NE(doc, nullptr);
    auto* content = P2In::FindChildElement(doc->getDocumentElement(), u"ClipContent");
    // The copied XML cannot be a plain copy when the names change: the clip's own name and the
    // link to the first clip of the shot both have to follow the new files, or the copied shot
    // would point at names that are not there.
    EXPECT_EQ(U8(P2In::ReadChildText(content, u"ClipName")), "NEW_1");
    EXPECT_EQ(U8(P2In::ReadChildText(P2In::FindPath(content, u"Relation/Connection/Top"), u"ClipName")), "NEW");
    // The progress of the first segment (2 of 8 frames) ends at 250, the second's at 1000.
    ASSERT_FALSE(values.empty());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_NE(std::find(values.begin(), values.end(), 250), values.end());
    EXPECT_EQ(values.back(), 1000);
}

// A clip whose video or channel file could not be copied is not reported copied.
TEST_F(P2InHostTest, CopyWhoseMediaFailAnswers22)
{
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0001AB", "G1", 2}, "dv25_525", 2));
    Touch(card.Root() + "/CONTENTS/CLIP/0001AB.XMP");
    Opened o = Open(card.Video("0001AB"));
    ASSERT_TRUE(o.services);
    // The second round fails the last channel only, which shows that one lost channel is enough
    // for the whole copy to count as failed.
    for (const std::string& failing : {card.Video("0001AB"), card.Audio("0001AB", 1)}) {
        const std::string dest = Folder("DEST") + "/CONTENTS/VIDEO/X.MXF";
        // Makes the first read of this one file fail; the hook is given its path, so the clip's
        // other files are not its target.
        QDR::FileTestHook::FailNth(QDR::FileTestHook::Operation::Read, 1, QDR::kResultFileFailed, U16(failing));
        EXPECT_EQ(o.services->CopyFile(U16(card.Video("0001AB")), U16(dest), nullptr), kImportResultCopyFailed)
            << failing;
        // Cleared in each round, so that only one file fails at a time and the last copy below
        // runs without a planned failure.
        QDR::FileTestHook::Reset();
    }
    // A missing side-car alone is no failure of the media.
    fs::remove(card.Root() + "/CONTENTS/CLIP/0001AB.XMP");
    EXPECT_EQ(o.services->CopyFile(U16(card.Video("0001AB")), U16(Folder("DEST") + "/CONTENTS/VIDEO/Y.MXF"), nullptr),
              0);
}

// The housekeeping calls through the host's own interface.
TEST_F(P2InHostTest, HousekeepingThroughTheHost)
{
    Card card(Folder("cards/CARD1"));
    ASSERT_TRUE(card.AddClip({"0001AA", "G1", 2}, "dv25_525", 1));
    Opened o = Open(card.Video("0001AA"));
    ASSERT_TRUE(o.services);
    Zq::IImportedFileServices::CopySpan adjusted;
    // This DV clip needs no alignment, so the plugin leaves its adjusted fields alone, and the
    // host hands back the span that was asked for.
    EXPECT_EQ(o.services->CanCopyRange({3003, 5005, 1001}, adjusted), 0);
    EXPECT_EQ(adjusted.inPoint, 3003);
    EXPECT_EQ(adjusted.duration, 5005);
    std::u16string path;
    EXPECT_EQ(o.services->GetDestinationPath(U16(card.Video("0001AA")), u"/out/B.MXF", path), 0);
    EXPECT_EQ(path, u"/out/CARD1/CONTENTS/VIDEO/B.MXF");
    std::string state, again;
    EXPECT_EQ(o.services->GetContentState(U16(card.Video("0001AA")), state), 0);
    EXPECT_EQ(state.size(), 36u);
    Age(card.Audio("0001AA", 0));
    EXPECT_EQ(o.services->GetContentState(U16(card.Video("0001AA")), again), 0);
    EXPECT_NE(again, state);
    // The clip is still held open through o while its files are deleted.
    EXPECT_EQ(o.services->DeleteFile(U16(card.Video("0001AA"))), 0);
    EXPECT_FALSE(fs::exists(card.Video("0001AA")));
    EXPECT_FALSE(fs::exists(card.Audio("0001AA", 0)));
    EXPECT_FALSE(fs::exists(card.Xml("0001AA")));
}

} // namespace
