// Card trees made at run time: a clip's files from any one of them, the card
// roots, and the segment list of a spanned shot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "P2In/CardLayout.h"
#include "Win32/Volumes.h"
#include "qelcore/String.h"

namespace {
namespace fs = std::filesystem;
using P2In::Path;

struct Cards {
    fs::path dir = fs::temp_directory_path() / ("p2in_cards_" + std::to_string(getpid()));
    Cards() { fs::create_directories(dir); }
    ~Cards() { fs::remove_all(dir); }
    Path Touch(const std::string& rel, const std::string& text = "x") const
    {
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel, std::ios::binary) << text;
        return U(rel);
    }
    Path U(const std::string& rel) const { return zereviz::utility::UTF8to16((dir / rel).string()); }
    // A clip of a shot: its video file and clip XML.
    Path Clip(const std::string& card, const std::string& name, const std::string& id, int offset, int duration,
              const std::string& top, const std::string& next, bool relation = true) const
    {
        std::string xml = "<?xml version=\"1.0\"?><P2Main><ClipContent><ClipName>" + name +
                          "</ClipName><GlobalClipID>" + id + "</GlobalClipID><Duration>" + std::to_string(duration) +
                          "</Duration>";
        if (relation) {
            xml += "<Relation><OffsetInShot>" + std::to_string(offset) + "</OffsetInShot><Connection><Top><ClipName>" +
                   top + "</ClipName></Top>";
            if (next != "-")
                xml += "<Next><ClipName>" + next + "</ClipName></Next>";
            xml += "</Connection></Relation>";
        }
        xml += "</ClipContent></P2Main>";
        Touch(card + "/CONTENTS/CLIP/" + name + ".XML", xml);
        return Touch(card + "/CONTENTS/VIDEO/" + name + ".MXF");
    }
};

std::string N(const Path& p) { return zereviz::utility::UTF16to8(p); }

} // namespace

// From the video file: the clip XML through ../CLIP/, the audio of stream 1 through ../AUDIO/.
TEST(P2CardLayout, CompanionFilesOfAVideoFile)
{
    Cards c;
    Path video = c.Touch("CARD/CONTENTS/VIDEO/0001AB.MXF");
    c.Touch("CARD/CONTENTS/CLIP/0001AB.XML");
    c.Touch("CARD/CONTENTS/AUDIO/0001AB00.MXF");
    c.Touch("CARD/CONTENTS/ICON/0001AB.BMP");
    EXPECT_EQ(N(P2In::MakeClipXmlPath(video, true, false, u"XML")), N(c.U("CARD/CONTENTS/CLIP/0001AB.XML")));
    EXPECT_EQ(P2In::StreamChannel(1, 0), 0);
    EXPECT_EQ(P2In::StreamChannel(0, 0), -1) << "the video stream has no audio file";
    EXPECT_EQ(N(P2In::MakeAudioChannelPath(video, 0, P2In::StreamChannel(1, 0), true, false)),
              N(c.U("CARD/CONTENTS/AUDIO/0001AB00.MXF")));
    EXPECT_EQ(N(P2In::MakeIconPath(video, true, false)), N(c.U("CARD/CONTENTS/ICON/0001AB.BMP")));
    EXPECT_TRUE(P2In::AudioChannelFileExists(video, 0, 0));
    EXPECT_FALSE(P2In::AudioChannelFileExists(video, 1, 0));
    // Not required to exist: beside the given file; made for a copy: in CONTENTS' own folder.
    EXPECT_EQ(N(P2In::MakeAudioChannelPath(video, 0, 3, false, false)), N(c.U("CARD/CONTENTS/VIDEO/0001AB03.MXF")));
    fs::create_directories(c.dir / "NEW/CONTENTS");
    Path made = P2In::MakeAudioChannelPath(c.U("NEW/CONTENTS/VIDEO/0009ZZ.MXF"), 0, 1, false, true);
    EXPECT_EQ(N(made), N(c.U("NEW/CONTENTS/AUDIO/0009ZZ01.MXF")));
    EXPECT_TRUE(fs::is_directory(c.dir / "NEW/CONTENTS/AUDIO"));
    EXPECT_EQ(N(P2In::ContentsFolder(video)), N(c.U("CARD/CONTENTS/")));
    EXPECT_EQ(P2In::ContentsFolder(u"/a/b.MXF"), u"");
    EXPECT_EQ(P2In::ReplaceFileName(u"/c/CONTENTS/VIDEO/A.MXF", u"B"), u"/c/CONTENTS/VIDEO/B.MXF");
    EXPECT_EQ(P2In::RerootBelowContents(u"/other/CARD2", u"/c/CONTENTS/VIDEO/A.MXF"),
              u"/other/CARD2/CONTENTS/VIDEO/A.MXF");
    EXPECT_EQ(P2In::RerootBelowContents(u"/other", u"/c/VIDEO/A.MXF"), u"/c/VIDEO/A.MXF");
}

// From an audio file of a clip without picture: stream 0 is that file, stream 1 the next channel.
TEST(P2CardLayout, CompanionFilesOfAnAudioFile)
{
    Cards c;
    Path audio = c.Touch("CARD/CONTENTS/AUDIO/0001AB00.MXF");
    c.Touch("CARD/CONTENTS/AUDIO/0001AB01.MXF");
    EXPECT_EQ(N(P2In::MakeAudioChannelPath(audio, 1, P2In::StreamChannel(0, 1), true, false)), N(audio));
    EXPECT_EQ(N(P2In::MakeAudioChannelPath(audio, 1, P2In::StreamChannel(1, 1), true, false)),
              N(c.U("CARD/CONTENTS/AUDIO/0001AB01.MXF")));
    EXPECT_TRUE(P2In::AudioChannelFileExists(audio, 0, 1));
    EXPECT_FALSE(P2In::AudioChannelFileExists(audio, 1, 1));
}

// Names on the card that differ only in case are found, and their own names are used.
TEST(P2CardLayout, LowerCaseNamesOnTheCardAreFound)
{
    Cards c;
    Path video = c.Touch("CARD/CONTENTS/VIDEO/0001AB.MXF");
    c.Touch("CARD/CONTENTS/clip/0001ab.xml");
    c.Touch("CARD/CONTENTS/audio/0001ab00.mxf");
    EXPECT_EQ(N(P2In::MakeClipXmlPath(video, true, false, u"XML")), N(c.U("CARD/CONTENTS/clip/0001ab.xml")));
    EXPECT_EQ(N(P2In::MakeAudioChannelPath(video, 0, 0, true, false)), N(c.U("CARD/CONTENTS/audio/0001ab00.mxf")));
    EXPECT_TRUE(P2In::FindOnDisk(c.U("CARD/CONTENTS/AUDIO/0001AB01.MXF")).empty());
}

TEST(P2CardLayout, CardRoots)
{
    Cards c;
    c.Touch("CARDS/CARD1/CONTENTS/VIDEO/A.MXF");
    c.Touch("CARDS/CARD2/CONTENTS/VIDEO/B.MXF");
    std::vector<Path> roots;
    P2In::FindCardRoots(c.U("CARDS/CARD1/CONTENTS/VIDEO/A.MXF"), roots);
    EXPECT_EQ(roots, (std::vector<Path>{c.U("CARDS/CARD1"), c.U("CARDS/CARD2")}));
    roots.clear();
    P2In::FindCardRoots(u"/CONTENTS/VIDEO/A.MXF", roots); // a card at the root of the file system
    EXPECT_TRUE(roots.empty());
    P2In::FindCardRoots(c.U("CARDS/CARD1/VIDEO/A.MXF"), roots);
    EXPECT_TRUE(roots.empty());

    // A card whose parent is no folder: its own root, then the mounted volumes that hold CONTENTS.
    c.Touch("VOLUME/CONTENTS/VIDEO/C.MXF");
    std::string table = "proc /proc proc rw 0 0\n/dev/sdz1 " + (c.dir / "VOLUME").string() +
                        " vfat rw 0 0\n/dev/sdy1 " + (c.dir / "CARDS").string() + " vfat rw 0 0\n";
    Win32::testing::SetMountTableForTesting(&table);
    P2In::FindCardRoots(u"/nonexistent_parent/CARD/CONTENTS/VIDEO/A.MXF", roots);
    Win32::testing::SetMountTableForTesting(nullptr);
    EXPECT_EQ(roots, (std::vector<Path>{u"/nonexistent_parent/CARD", c.U("VOLUME")}));
}

// A shot of three clips on two card folders, opened through the middle one.
TEST(P2CardLayout, SpannedShotAcrossTwoCards)
{
    Cards c;
    c.Clip("CARDS/CARD1", "0001AA", "ID1", 0, 100, "0001AA", "0002BB");
    Path middle = c.Clip("CARDS/CARD1", "0002BB", "ID2", 100, 200, "0001AA", "0003CC");
    c.Clip("CARDS/CARD2", "0003CC", "ID3", 300, 50, "0001AA", "-");
    std::vector<P2In::P2ClipSegment> segments;
    std::vector<Path> roots;
    P2In::BuildSegmentList(middle, segments, roots);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(N(segments[0].path), N(c.U("CARDS/CARD1/CONTENTS/VIDEO/0001AA.MXF")));
    EXPECT_EQ(N(segments[2].path), N(c.U("CARDS/CARD2/CONTENTS/VIDEO/0003CC.MXF")));
    EXPECT_EQ(segments[1].firstFrame, 100);
    EXPECT_EQ(segments[2].firstFrame, 300);
    EXPECT_EQ(segments[2].length, 50);
    EXPECT_EQ(roots.size(), 2u);

    // A clip whose GlobalClipID is not in the chain is one segment.
    Path stray = c.Clip("CARDS/CARD1", "0009XX", "STRAY", 0, 10, "0001AA", "0002BB");
    segments.clear();
    roots.clear();
    P2In::BuildSegmentList(stray, segments, roots);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].path, stray);
    EXPECT_EQ(segments[0].length, -1);
    EXPECT_TRUE(roots.empty());
}

// Clip names from clip XML that hold a separator or ".." name no file: the walk ends there.
TEST(P2CardLayout, ClipNamesThatAreNotPlainFileNamesEndTheWalk)
{
    for (const std::string next : {"../x", "a/b", "", "..", "."}) {
        Cards c;
        Path first = c.Clip("CARD", "0001AA", "ID1", 0, 100, "0001AA", next);
        // Files that such a name would reach if it were followed.
        c.Clip("CARD/CONTENTS", "x", "IDX", 100, 5, "0001AA", "-");
        c.Touch("CARD/CONTENTS/x.MXF");
        c.Touch("CARD/CONTENTS/x.XML", "<P2Main><ClipContent><GlobalClipID>IDX</GlobalClipID><Relation>"
                                       "<OffsetInShot>100</OffsetInShot></Relation></ClipContent></P2Main>");
        c.Touch("CARD/CONTENTS/VIDEO/a/b.MXF");
        std::vector<P2In::P2ClipSegment> segments;
        std::vector<Path> roots;
        P2In::BuildSegmentList(first, segments, roots);
        ASSERT_EQ(segments.size(), 1u) << next;
        EXPECT_EQ(segments[0].path, first) << next;
        EXPECT_EQ(segments[0].length, 100) << next;
    }
    EXPECT_FALSE(P2In::IsPlainClipName(std::u16string(u"a\0b", 3)));
    EXPECT_FALSE(P2In::IsPlainClipName(u"a\\b"));
    EXPECT_TRUE(P2In::IsPlainClipName(u"0001AB"));
}

// A "Next" that leads back to an earlier clip ends the walk.
TEST(P2CardLayout, ShotThatLoopsBackEnds)
{
    Cards c;
    Path first = c.Clip("CARD", "0001AA", "ID1", 0, 10, "0001AA", "0002BB");
    c.Clip("CARD", "0002BB", "ID2", 10, 10, "0001AA", "0001AA");
    std::vector<P2In::P2ClipSegment> segments;
    std::vector<Path> roots;
    P2In::BuildSegmentList(first, segments, roots);
    EXPECT_EQ(segments.size(), 2u);
}
