// One input is the clip XML of the first clip of a card made in a scratch
// folder: the shot walk reads it (and a second, well-formed clip it may name
// as next or top), then the reads the importer makes of a clip XML.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "P2In/CardLayout.h"
#include "P2In/ClipXml.h"

namespace {

namespace fs = std::filesystem;

// Widens byte by byte with no UTF-8 decoding, so the text stays the same only for ASCII paths.
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

void Write(const fs::path& path, const std::string& text)
{
    // An ofstream makes no folders, so they come first. The unnamed stream closes at the end of
    // the next statement, so the file is complete before a reader opens it.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The card; removed when the process ends.
struct Card {
    // The process id keeps fuzzers running in parallel out of each other's card.
    fs::path root = fs::temp_directory_path() / ("clipxml-fuzz-" + std::to_string(::getpid()));
    Card()
    {
        // Empty video files are enough, because the shot walk asks only whether they exist.
        Write(root / "CARD/CONTENTS/VIDEO/0001AA.MXF", "");
        Write(root / "CARD/CONTENTS/VIDEO/0002BB.MXF", "");
        // This clip has no Next, so a walk that reaches it ends here. An input with Top 0002BB and
        // GlobalClipID ID2 makes the walk start here and meet its target at once; with another ID
        // the walk fails and the list falls back to one segment.
        Write(root / "CARD/CONTENTS/CLIP/0002BB.XML",
              "<?xml version=\"1.0\"?><P2Main><ClipContent><ClipName>0002BB</ClipName><GlobalClipID>ID2</GlobalClipID>"
              "<Duration>50</Duration><Relation><OffsetInShot>100</OffsetInShot><Connection><Top><ClipName>0001AA"
              "</ClipName></Top><Previous><ClipName>0001AA</ClipName></Previous></Connection></Relation>"
              "</ClipContent></P2Main>");
    }
    ~Card()
    {
        std::error_code ec;
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        fs::remove_all(root, ec);
    }
};

const Card& TheCard()
{
    // Built on the first input and shared by the later ones, which replace only 0001AA.XML.
    static const Card card;
    return card;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Card& card = TheCard();
    P2In::InitializeXml();
    Write(card.root / "CARD/CONTENTS/CLIP/0001AA.XML", std::string(reinterpret_cast<const char*>(data), size));
    const std::u16string video = U((card.root / "CARD/CONTENTS/VIDEO/0001AA.MXF").string());

    std::vector<P2In::P2ClipSegment> segments;
    std::vector<P2In::Path> roots;
    P2In::BuildSegmentList(video, segments, roots);

    P2In::ClipXmlParser parser;
    const auto xml = P2In::MakeClipXmlPath(video, true, false, u"XML");
    // The document belongs to the parser, so the parser has to outlive every element pointer
    // below.
    if (auto* document = P2In::LoadClipXml(parser, xml)) {
        const auto* root = document->getDocumentElement();
        // Null when the input has no ClipContent; it is passed on unchecked, as BuildSegmentList
        // does too.
        const auto* content = P2In::FindChildElement(root, u"ClipContent");
        P2In::ReadChildText(P2In::FindChildElement(content, u"ClipMetadata"), u"UserClipName");
        P2In::ReadChildText(content, u"GlobalClipID");
        if (const auto* user = P2In::FindPath(root, u"UserArea/TollanCutwellProContent")) {
            int64_t value = 0;
            P2In::ReadChildText(user, u"AltTimecode");
            P2In::ReadChildInt64(user, u"AltSampleSize", value);
        }
        P2In::ReadChildText(P2In::FindPath(root, u"ClipContent/EssenceList/Video"), u"StartTimecode");
        P2In::ReadChildText(P2In::FindPath(root, u"ClipContent/ClipMetadata/Access"), u"CreationDate");
        uint32_t duration = 0;
        P2In::ReadChildUInt(content, u"Duration", duration);
    }
    return 0;
}
