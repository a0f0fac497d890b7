// AVCHD folders: recognising clips, walking playlists, finding the stream
// files of a shot, the clip list, and the copy, destination and content
// identifier services through MpegIn's entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../AVCHDUtils.h"
#include "BE/Backend.h"
#include "BE/Project.h"
#include "MpegInTestSupport.h"
#include "QDR/File.h"
#include "zq/Executor.h"
#include "zq/ZqFoundation.h"

namespace {

using namespace mpegintest;
namespace fs = std::filesystem;

// At namespace scope, so it is built once before main and shared by the whole run instead of being
// set up for each test.
const Environment sEnvironment;

// A file that cannot be opened reads as an empty string. Comparing two files this way therefore
// proves a copy only because the sources the tests write are not empty.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// Makes the missing parent folders first, since ofstream does not. The stream is a temporary, so
// the file is flushed and closed by the end of the statement and can be walked or copied at once.
void WriteAll(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}
std::u16string U(const fs::path& p) { return U16(p.string()); }

// Collects the clip name of each item in walking order: five characters, two bytes into the item.
// They have no terminator of their own, so the length is given, and they are copied so that
// nothing points at the item after Visit returns.
class Recorder : public AVCHDUtils::PlayItemVisitor {
public:
    bool Visit(const uint8_t* item) override
    {
        names.emplace_back(reinterpret_cast<const char*>(item + 2), 5);
        return true;
    }
    std::vector<std::string> names;
};

class AVCHDTest : public MpegInTest {
protected:
    void SetUp() override
    {
        MpegInTest::SetUp();
        ASSERT_EQ(Zq::ZqFoundation::Initialize(), 0);
        Zq::ZqFoundation::RegisterGetDocumentIDAndContentStateFromPathFunction(nullptr);
        mRoot = fs::path(mDir.Path());
    }
    // Undoes SetUp in reverse order. The failing suite and the read counts are switched off here
    // and not in the tests that use them, because a failed ASSERT leaves a test body early and the
    // setting would carry over into the next test.
    void TearDown() override
    {
        IngestHost::SetAcceleratorSuiteFails(false);
        QDR::FileTestHook::Reset();
        Zq::ZqFoundation::Shutdown();
        MpegInTest::TearDown();
    }
    // <root>/<card>/BDMV with STREAM, CLIPINF and PLAYLIST.
    fs::path Tree(const std::string& card, bool playlists = true)
    {
        fs::path bdmv = mRoot / card / "BDMV";
        fs::create_directories(bdmv / "STREAM");
        fs::create_directories(bdmv / "CLIPINF");
        if (playlists)
            fs::create_directories(bdmv / "PLAYLIST");
        return bdmv;
    }
    TempDir mDir;
    fs::path mRoot;
};

TEST_F(AVCHDTest, RecognisesClipsInsideTheStructure)
{
    // Only folders are made, none of the clips: the answer has to come from the path's own names
    // and the folders around it. The name must be five digits, the extension must suit its folder,
    // and PLAYLIST must exist beside STREAM, which is why the NOPL tree fails with an otherwise
    // good path.
    const fs::path bdmv = Tree("AVCHD");
    const fs::path noPlaylists = Tree("NOPL/AVCHD", false);
    fs::create_directories(mRoot / "OTHER/BDMV/VIDEO");
    fs::create_directories(mRoot / "OTHER/BDMV/PLAYLIST");
    fs::create_directories(mRoot / "OTHER/BDMV/CLIPINF");
    const struct {
        fs::path path;
        bool clip;
    } cases[] = {
        {bdmv / "STREAM/00001.MTS", true},   {bdmv / "STREAM/00001.mts", true},
        {bdmv / "STREAM/00001.m2ts", true},  {bdmv / "CLIPINF/00001.CPI", true},
        {bdmv / "CLIPINF/00001.clpi", true}, {mRoot / "OTHER/BDMV/VIDEO/00001.MTS", false},
        {bdmv / "STREAM/0001.MTS", false},   {bdmv / "STREAM/0000a.MTS", false},
        {bdmv / "STREAM/00001.CPI", false},  {bdmv / "CLIPINF/00001.MTS", false},
        {bdmv / "STREAM/00001.mp4", false},  {noPlaylists / "STREAM/00001.MTS", false},
        {"/STREAM/00001.MTS", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AVCHDUtils::IsAVCHDClip(U(c.path)), c.clip) << c.path;
}

TEST_F(AVCHDTest, WalksPlayListsAndFindsTheShot)
{
    const fs::path list = mRoot / "00000.MPL";
    // The number beside each name tells how the item joins the one before: 1 begins a new shot, 6
    // continues the current one. This list therefore holds two shots, 00000 to 00002 and 00003
    // alone.
    WriteAll(list, PlayList({{"00000", 1}, {"00001", 6}, {"00002", 6}, {"00003", 1}}));
    Recorder all;
    AVCHDUtils::WalkPlayList(U(list), all);
    EXPECT_EQ(all.names, (std::vector<std::string>{"00000", "00001", "00002", "00003"}));

    // The finder gives the whole shot around the target, not only what follows it. For 00001 it
    // has already gathered 00000, then takes 00001 and 00002 and ends at 00003, whose 1 begins
    // another shot. A target that is not in the list leaves the last shot gathered in names, here
    // 00003, so callers must look at found before using names.
    const struct {
        const char* target;
        bool found;
        std::vector<std::string> names;
    } finds[] = {
        {"00001", true, {"00000", "00001", "00002"}},
        {"00000", true, {"00000", "00001", "00002"}},
        {"00003", true, {"00003"}},
        {"00009", false, {"00003"}},
    };
    for (const auto& f : finds) {
        bool found = false;
        std::vector<std::string> names;
        AVCHDUtils::PlayItemClipFinder finder(f.target, &found, &names);
        AVCHDUtils::WalkPlayList(U(list), finder);
        EXPECT_EQ(found, f.found) << f.target;
        EXPECT_EQ(names, f.names) << f.target;
    }

    // Items past the first 8192 bytes are not visited (the section claims
    // a length that the bytes read hold, the item count more).
    std::vector<Item> many;
    std::vector<std::string> names;
    // Each name is its own position, 00000 to 00119, so the last name visited also shows how many
    // items came before it.
    for (int i = 0; i < 120; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d", i);
        names.push_back(name);
    }
    // Filled only once names has stopped growing: a reallocation of names would invalidate the
    // c_str() pointers handed to the items.
    many.reserve(names.size());
    for (const auto& n : names)
        many.push_back({n.c_str(), 1});
    const std::string longList = PlayList(many, "0100", 4000);
    ASSERT_GT(longList.size(), 8192u);
    WriteAll(list, longList);
    Recorder part;
    AVCHDUtils::WalkPlayList(U(list), part);
    ASSERT_FALSE(part.names.empty());
    EXPECT_LT(part.names.size(), many.size());
    // Items start 10 bytes into the section at 0x3A and take 82 bytes each. 99 of them end at 58 +
    // 10 + 99 * 82 = 8186, while a hundredth would end at 8268, past the limit.
    EXPECT_LE(0x3A + 10 + part.names.size() * 82, 8192u);
    // Visited items must be an unbroken run from the start: with n visited, the last one is
    // names[n - 1].
    EXPECT_EQ(part.names.back(), names[part.names.size() - 1]);
}

TEST_F(AVCHDTest, IgnoresBrokenPlayLists)
{
    const std::string good = PlayList({{"00000", 1}, {"00001", 6}});
    // Each copy breaks one big-endian field of a good list: the item count at 6 bytes into the
    // section, the section's offset at byte 8 of the file, and the section's length at its start.
    // Putting 0x7F in the top byte makes the offset or length larger than 2 billion.
    std::string zeroCount = good, farSection = good, longSection = good;
    zeroCount[0x3A + 6] = zeroCount[0x3A + 7] = 0;
    farSection[8] = 0x7F;
    longSection[0x3A] = 0x7F;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"short", good.substr(0, 20)},
        {"MPLS 0200", PlayList({{"00000", 1}, {"00001", 6}}, "0200")},
        {"not MPLS", "XPLS" + good.substr(4)},
        {"no items", zeroCount},
        {"section beyond the bytes", farSection},
        {"section longer than the file", longSection},
    };
    for (const auto& c : cases) {
        const fs::path list = mRoot / "broken.mpls";
        WriteAll(list, c.bytes);
        Recorder r;
        AVCHDUtils::WalkPlayList(U(list), r);
        EXPECT_TRUE(r.names.empty()) << c.what;
    }
    Recorder none;
    AVCHDUtils::WalkPlayList(U(mRoot / "missing.mpls"), none);
    EXPECT_TRUE(none.names.empty());
}

// The playlists are searched from the clip's number down: for clip 00005,
// 00005 and 00004 are read before the shot is found in 00003.
TEST_F(AVCHDTest, FindsSpannedClipsFromTheClipsNumberDown)
{
    const fs::path bdmv = Tree("PRIVATE/AVCHD");
    // 00005 has the other extension on purpose: a playlist gives only the number, so the result
    // must carry the extension that the stream file has on disk.
    for (const char* n : {"00003.MTS", "00004.MTS", "00005.m2ts", "00009.MTS"})
        WriteAll(bdmv / "STREAM" / n, "x");
    WriteAll(bdmv / "PLAYLIST/00005.mpls", PlayList({{"00009", 1}, {"00010", 1}}));
    WriteAll(bdmv / "PLAYLIST/00004.MPL", PlayList({{"00007", 1}}));
    WriteAll(bdmv / "PLAYLIST/00003.MPL",
             PlayList({{"00002", 1}, {"00003", 1}, {"00004", 6}, {"00005", 6}, {"00006", 1}}));
    // This list names 00005 too, but lies below 00003, where the shot is found. Its read count of
    // 0 below shows that the search stops at the first match.
    WriteAll(bdmv / "PLAYLIST/00002.MPL", PlayList({{"00005", 1}}));
    // Counting starts after the playlists are written, so the counts cover the search alone.
    QDR::FileTestHook::StartCounting();
    std::vector<std::u16string> out;
    AVCHDUtils::FindSpannedClips(U(bdmv / "STREAM/00005.m2ts"), out);
    EXPECT_EQ(out, (std::vector<std::u16string>{U(bdmv / "STREAM/00003.MTS"), U(bdmv / "STREAM/00004.MTS"),
                                                U(bdmv / "STREAM/00005.m2ts")}));
    EXPECT_GT(QDR::FileTestHook::ReadCount(U(bdmv / "PLAYLIST/00005.mpls")), 0u);
    EXPECT_GT(QDR::FileTestHook::ReadCount(U(bdmv / "PLAYLIST/00004.MPL")), 0u);
    EXPECT_GT(QDR::FileTestHook::ReadCount(U(bdmv / "PLAYLIST/00003.MPL")), 0u);
    EXPECT_EQ(QDR::FileTestHook::ReadCount(U(bdmv / "PLAYLIST/00002.MPL")), 0u);

    // No playlist names the clip: nothing, and the clip opens alone.
    out.clear();
    AVCHDUtils::FindSpannedClips(U(bdmv / "STREAM/00001.MTS"), out);
    EXPECT_TRUE(out.empty());
}

// The clip list: its text and name, registered, and found again without
// another file being written; a failing suite answers 16.
TEST_F(AVCHDTest, ClipListIsWrittenOnceAndRegistered)
{
    const fs::path bdmv = Tree("PRIVATE/AVCHD");
    std::vector<std::u16string> streams;
    // Order matters in streams: the list's text keeps it, and its file name takes the number of
    // the first stream, 00000.
    for (const char* n : {"00000.MTS", "00001.MTS", "00002.MTS"}) {
        WriteAll(bdmv / "STREAM" / n, n);
        streams.push_back(U(bdmv / "STREAM" / n));
    }
    const auto* suite = IngestHost::GetMediaAcceleratorSuite();
    std::u16string path;
    ASSERT_EQ(AVCHDUtils::GetClipList(streams, suite, path), 0);
    const fs::path list(zereviz::utility::UTF16to8(path));
    // The folder above BDMV is called AVCHD, so the name comes from the folder above that,
    // PRIVATE.
    EXPECT_EQ(list.filename(), "PRIVATE-00000.MZL");
    const std::string s = (bdmv / "STREAM").string();
    EXPECT_EQ(ReadAll(list), "DZMP\n" + s + "/00000.MTS;\n" + s + "/00001.MTS;\n" + s + "/00002.MTS;\n");
    std::u16string again;
    ASSERT_EQ(AVCHDUtils::GetClipList(streams, suite, again), 0);
    EXPECT_EQ(again, path);
    // A second list would have been given this numbered name, so its absence shows that the
    // registered one was reused.
    EXPECT_FALSE(fs::exists(list.parent_path() / "PRIVATE-00000_1.MZL"));

    // A card folder named other than AVCHD gives its own name.
    const fs::path card = Tree("CARD");
    WriteAll(card / "STREAM/00000.MTS", "card");
    std::u16string cardList;
    ASSERT_EQ(AVCHDUtils::GetClipList({U(card / "STREAM/00000.MTS")}, suite, cardList), 0);
    EXPECT_EQ(fs::path(zereviz::utility::UTF16to8(cardList)).filename(), "CARD-00000.MZL");

    // The same streams were listed successfully above, so the failure shows that the suite is
    // asked again on each call. TearDown switches it back.
    IngestHost::SetAcceleratorSuiteFails(true);
    std::u16string failed;
    EXPECT_EQ(AVCHDUtils::GetClipList(streams, suite, failed), AVCHDUtils::kClipListSuiteFailed);
}

// An H.264 clip in a card's structure, opened through MpegIn.
class AVCHDServicesTest : public AVCHDTest {
protected:
    void SetUp() override
    {
        AVCHDTest::SetUp();
        const std::string clip = MakeClip("avchd.m2ts");
        ASSERT_FALSE(clip.empty());
        mBdmv = Tree("CARD/PRIVATE/AVCHD");
        fs::copy_file(clip, mBdmv / "STREAM/00001.MTS");
        fs::copy_file(clip, mBdmv / "STREAM/00002.MTS");
        WriteAll(mBdmv / "STREAM/00001.xmp", "<xmp/>");
        WriteAll(mBdmv / "INDEX.BDM", "INDX");
        WriteAll(mBdmv / "MOVIEOBJ.BDM", "MOBJ");
        WriteAll(mBdmv / "CLIPINF/00001.CPI", "HDMV");
        WriteAll(mBdmv / "CLIPINF/00002.CPI", "HDMV");
        WriteAll(mBdmv / "PLAYLIST/00001.MPL", PlayList({{"00001", 1}}));
        WriteAll(mBdmv / "BACKUP/00001.CPI", "HDMV");
        WriteAll(mBdmv / "BACKUP/INDEX.BDM", "INDX");
        mClip = mBdmv / "STREAM/00001.MTS";
    }
    fs::path mBdmv, mClip;
};

TEST_F(AVCHDServicesTest, CopiesTheClipWithItsStructureFiles)
{
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(mClip.string()), 0);
    ASSERT_EQ(f.Info(), 0);
    // The unary plus hands the macro a copy of the value, so no reference is bound to the record's
    // field.
    ASSERT_EQ(+f.info.subType, IMPORT_FOURCC('H', '2', '6', '4'));
    const fs::path out = mRoot / "out/CARD/BDMV/STREAM/00001.MTS";
    // The record holds bare pointers, so these strings are named locals that outlive each call
    // made with it.
    const std::u16string source = U(mClip), destination = U(out);
    ImportCopyFileRecord rec{};
    rec.privateData = f.access.privateData;
    rec.sourcePath = source.c_str();
    rec.destinationPath = destination.c_str();
    ASSERT_EQ(f.Call(kImportSelCopyFile, &rec, nullptr), 0);
    const fs::path q = mRoot / "out/CARD/BDMV";
    EXPECT_EQ(ReadAll(out), ReadAll(mClip));
    EXPECT_EQ(ReadAll(out.parent_path() / "00001.xmp"), "<xmp/>");
    // Besides the stream and its .xmp, the two general files of BDMV are copied, and from CLIPINF,
    // PLAYLIST and BACKUP the files with the clip's number.
    for (const char* copied :
         {"INDEX.BDM", "MOVIEOBJ.BDM", "CLIPINF/00001.CPI", "PLAYLIST/00001.MPL", "BACKUP/00001.CPI"})
        EXPECT_EQ(ReadAll(q / copied), ReadAll(mBdmv / copied)) << copied;
    // BACKUP/INDEX.BDM stays behind although BDMV's own INDEX.BDM is copied: in BACKUP only the
    // clip's number counts.
    for (const char* left : {"CLIPINF/00002.CPI", "BACKUP/INDEX.BDM", "STREAM/00002.MTS"})
        EXPECT_FALSE(fs::exists(q / left)) << left;

    // An existing destination answers 0 and is left as it is.
    const fs::path existing = mRoot / "kept/BDMV/STREAM/00001.MTS";
    WriteAll(existing, "kept");
    const std::u16string existingPath = U(existing);
    rec.destinationPath = existingPath.c_str();
    // The 0 alone does not show that a copy was made. The content must still be "kept", and no
    // numbered file may appear beside it.
    EXPECT_EQ(f.Call(kImportSelCopyFile, &rec, nullptr), 0);
    EXPECT_EQ(ReadAll(existing), "kept");
    EXPECT_FALSE(fs::exists(existing.parent_path() / "00001_1.MTS"));

    // A destination folder without a parent, and a clip that cannot be read.
    const std::u16string top = u"/00001.MTS";
    rec.destinationPath = top.c_str();
    EXPECT_EQ(f.Call(kImportSelCopyFile, &rec, nullptr), 22);
    // 00003 was never written to the card, so here the source fails while the destination is a
    // usable one.
    const std::u16string missing = U(mBdmv / "STREAM/00003.MTS"), elsewhere = U(mRoot / "out2/BDMV/STREAM/00003.MTS");
    rec.sourcePath = missing.c_str();
    rec.destinationPath = elsewhere.c_str();
    EXPECT_EQ(f.Call(kImportSelCopyFile, &rec, nullptr), 22);
}

TEST_F(AVCHDServicesTest, DestinationPaths)
{
    ImporterFile avc(mModule);
    ASSERT_EQ(avc.Open(mClip.string()), 0);
    ASSERT_EQ(avc.Info(), 0);
    const std::string mpeg2 = MakeClip("ntsc43.mpg");
    ImporterFile other(mModule);
    ASSERT_EQ(other.Open(mpeg2), 0);
    ASSERT_EQ(other.Info(), 0);
    // For an H.264 file the source's folders from the card's name down to STREAM go between the
    // proposed folder and the file name. A BDMV at the root has no card name and adds none; below
    // a drive, the letter without its colon stands in for it. The first and last rows have the
    // same paths and differ only in the open file, so the private data decides whether anything is
    // added.
    const struct {
        ImporterFile* file;
        std::u16string source, proposed, expected;
    } cases[] = {
        {&avc, u"/media/CARD/BDMV/STREAM/00000.MTS", u"/out/00000.MTS", u"/out/CARD/BDMV/STREAM/00000.MTS"},
        {&avc, u"/BDMV/STREAM/00000.MTS", u"/out/00000.MTS", u"/out/BDMV/STREAM/00000.MTS"},
        {&avc, u"\\\\?\\E:\\BDMV\\STREAM\\00000.MTS", u"/out/00000.MTS", u"/out/E/BDMV/STREAM/00000.MTS"},
        {&other, u"/media/CARD/BDMV/STREAM/00000.MTS", u"/out/00000.MTS", u"/out/00000.MTS"},
    };
    auto* mem = mModule->GetStdParms()->suites->memFuncs;
    for (const auto& c : cases) {
        ImportDestinationPathRecord rec{};
        rec.privateData = c.file->access.privateData;
        rec.sourcePath = c.source.c_str();
        rec.proposedPath = c.proposed.c_str();
        ASSERT_EQ(c.file->Call(kImportSelGetDestinationPath, &rec, nullptr), 0);
        ASSERT_NE(+rec.outPath, nullptr);
        EXPECT_EQ(std::u16string(rec.outPath), c.expected);
        // The path is allocated with the host's memory functions and belongs to the caller, who
        // disposes of it. Its size counts UTF-16 units with the terminator: the 14 characters of
        // /out/00000.MTS take (14 + 1) * 2 = 30 bytes.
        EXPECT_EQ(mem->getPtrSize(reinterpret_cast<piPtr>(rec.outPath)), (c.expected.size() + 1) * 2);
        mem->disposePtr(reinterpret_cast<piPtr>(rec.outPath));
    }
}

// The content identifier follows the clip and the structure files naming
// it, not other files.
TEST_F(AVCHDServicesTest, ContentIdentifierFollowsTheClipsFiles)
{
    const std::u16string clip = U(mClip);
    auto id = [&] {
        ImportContentStateRecord rec{};
        // Filled with a non-zero character so that the NUL found at index 36 must have been
        // written by the call.
        std::memset(rec.text, 'z', sizeof rec.text);
        rec.path = clip.c_str();
        EXPECT_EQ(mModule->CallEntry(kImportSelGetContentState, &rec, nullptr), 0);
        EXPECT_EQ(rec.text[36], '\0');
        return std::string(rec.text);
    };
    const std::string first = id();
    EXPECT_EQ(first.size(), 36u);
    EXPECT_TRUE(zereviz::utility::Guid::Parse(std::string_view(first)).has_value());
    // Asking again with nothing changed must give the same text, or the comparisons below would
    // prove nothing.
    EXPECT_EQ(id(), first);
    // Moves the time of change and leaves the bytes alone, so a changed identifier shows that the
    // time is part of it.
    auto touch = [](const fs::path& p) { fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(7)); };
    const struct {
        const char* file;
        bool changes;
    } cases[] = {
        {"CLIPINF/00002.CPI", false}, {"STREAM/00002.MTS", false},  {"BACKUP/INDEX.BDM", false},
        {"STREAM/00001.xmp", true},   {"PLAYLIST/00001.MPL", true}, {"STREAM/00001.MTS", true},
        {"INDEX.BDM", true},          {"CLIPINF/00001.CPI", true},
    };
    // Touched files stay touched, so each identifier is compared with the one just before it and
    // not with the first, from which all would differ after the first change.
    std::string last = first;
    for (const auto& c : cases) {
        touch(mBdmv / c.file);
        const std::string now = id();
        EXPECT_EQ(now != last, c.changes) << c.file;
        last = now;
    }
}

} // namespace
