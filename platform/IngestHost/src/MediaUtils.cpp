/*
 * Offers helpers around media files and sequences: a path wrapped as a file object, names for
 * numbered stills, and a wait until a sequence's clips have opened their media. The wait polls
 * HasPendingMedia, which walks the video and audio tracks afresh each time, and gives up at a
 * deadline. The helpers share no state, so they can be used in any order.
 */
#include "IngestHost/MediaUtils.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"

namespace Zq {

using zereviz::UTF16String;

namespace {

class FileObjectImpl : public QDR::ObjectImpl<FileObjectImpl, BE::IFile> {
public:
    explicit FileObjectImpl(UTF16String path) : mPath(std::move(path)) {}
    UTF16String GetPath() override { return mPath; }
    bool Exists() override
    {
        struct stat st {};
        // Asks the file system at each call; a folder counts as existing too, and a failure of any
        // kind reads as absent.
        return ::stat(zereviz::utility::UTF16to8(mPath).c_str(), &st) == 0;
    }

private:
    UTF16String mPath;
};

// Whether any media of the sequence's clips is still being opened.
bool HasPendingMedia(const BE::ISequenceRef& sequence)
{
    for (const BE::MediaType type : {BE::kMediaType_Video, BE::kMediaType_Audio}) {
        BE::ITrackGroupRef group = sequence->GetTrackGroup(type);
        if (!group)
            continue;
        std::vector<BE::ITrackRef> tracks;
        group->GetTracks(tracks);
        for (const auto& track : tracks) {
            std::vector<BE::ITrackItemRef> items;
            track->GetTrackItems(BE::kTrackItemList_Clips, items);
            for (const auto& item : items) {
                auto clipItem = QDR::QueryInterfaceRef<BE::IClipTrackItem>(item);
                if (!clipItem)
                    continue;
                BE::IChildClipRef child = clipItem->GetChildClip();
                // A link missing on the way from clip to media counts as nothing to wait for.
                BE::IClipRef clip = child ? child->GetClip() : BE::IClipRef();
                BE::IMediaRef media = clip ? clip->GetMedia() : BE::IMediaRef();
                if (media && media->IsPending())
                    return true;
            }
        }
    }
    return false;
}

} // namespace

namespace FileObject {
BE::IFileRef Create(const UTF16String& path)
{
    if (path.empty())
        return BE::IFileRef();
    return BE::IFileRef(new FileObjectImpl(path));
}
} // namespace FileObject

namespace NumberedStills {
UTF16String GenerateNumberedFileName(const UTF16String& path, int64_t index, int64_t count)
{
    if (index < 0)
        index = 0;
    int digits = 1;
    // Pads to the width of the last index, count - 1: a count of 100 ends at 99 and gives 2
    // digits, 101 gives 3. A count of 0 or less leaves 1.
    for (int64_t last = count - 1; last >= 10; last /= 10)
        ++digits;
    std::string number = std::to_string(index);
    if (int(number.size()) < digits)
        number.insert(0, size_t(digits) - number.size(), '0');
    const size_t slash = path.find_last_of(u"/\\");
    size_t dot = path.find_last_of(u'.');
    // With no extension the number goes at the end. A dot in a folder name or at the start of the
    // file name marks no extension: "/a.b/shot" with index 7 of 120 gives "/a.b/shot007".
    if (dot == UTF16String::npos || (slash != UTF16String::npos && dot < slash) ||
        dot == (slash == UTF16String::npos ? 0 : slash + 1))
        dot = path.size();
    return path.substr(0, dot) + zereviz::utility::AsciiToUTF16(number) + path.substr(dot);
}
} // namespace NumberedStills

namespace ConformUtils {
bool NeedsConform(const BE::ISequenceRef&, bool, const QDR::ImmutableString&, const QDR::InterfaceRef<QDR::QDRUnknown>&,
                  const QDR::InterfaceRef<QDR::QDRUnknown>&)
{
    return false;
}

QDR::Result WaitForPendingMedia(const BE::ISequenceRef& sequence, const QDR::InterfaceRef<QDR::QDRUnknown>&)
{
    if (!sequence)
        return QDR::kResultInvalidArgument;
    // Media of this host never stay pending; another media model's might.
    // A minute is far beyond any open, so a source that never finishes
    // cannot hang the caller.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (HasPendingMedia(sequence)) {
        // Looked at only after a pass that found pending media, so a sequence that is ready
        // returns at once, without a sleep.
        if (std::chrono::steady_clock::now() > deadline)
            return int32_t(0xA0070083);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return QDR::kSuccess;
}
} // namespace ConformUtils

void StopAllPlayers() {}

} // namespace Zq
