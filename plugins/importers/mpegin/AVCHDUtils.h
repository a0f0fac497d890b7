// AVCHD camera folders: recognising a stream or clip-information file
// inside one, finding from the playlists the stream files of the shot a
// clip belongs to, the clip list the kit opens such a shot through, and
// the copy, destination and content identifier of a clip with the
// structure files it needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qelcore/String.h"
#include "sdk/HostMediaSuites.h"

namespace AVCHDUtils {

using zereviz::UTF16String;

// Play items of a playlist. Visit is handed the item's first byte (its
// 2-byte length); at least 16 bytes are readable there. True goes on.
class PlayItemVisitor {
public:
    virtual bool Visit(const uint8_t* item) = 0;
    virtual ~PlayItemVisitor() = default;
};

// Collects the clip names of the shot holding the target clip: the items
// from the one that started the shot through the last that continues it.
class PlayItemClipFinder : public PlayItemVisitor {
public:
    PlayItemClipFinder(const std::string& target, bool* found, std::vector<std::string>* names);
    bool Visit(const uint8_t* item) override;

private:
    char mTarget[5];
    bool* mFound;
    std::vector<std::string>* mNames;
};

// Bytes of a playlist read, at most.
inline constexpr uint32_t kPlayListReadSize = 8192;
// A connection condition continuing the previous item's shot.
inline constexpr uint8_t kSeamlessConnection = 6;

bool IsAVCHDClip(const UTF16String& path);
void WalkPlayList(const UTF16String& path, PlayItemVisitor& visitor);
void FindSpannedClips(const UTF16String& path, std::vector<UTF16String>& out);

// The clip list of a shot (first = the shot's first stream file): 0 and
// the list file's path, 14 when it cannot be written, 16 when a suite call
// fails.
inline constexpr int32_t kClipListNotWritten = 14;
inline constexpr int32_t kClipListSuiteFailed = 16;
int32_t GetClipList(const std::vector<UTF16String>& streams, const CwlMediaAcceleratorSuite3* suite, UTF16String& path);
// The clip list's text: "DZMP", a line feed, then each path in UTF-8 with
// ";" and a line feed.
std::string ClipListText(const std::vector<UTF16String>& streams);

// The folder path up to and including the separator after its first
// "BDMV" folder, or the folder itself when there is none.
UTF16String StructureRoot(const UTF16String& clipPath);

// 0, 21 (the copy failed with 0xA00F0002) or 22 (any other failure).
int32_t CopyClip(const UTF16String& source, const UTF16String& destination, bool avc);
// Where a copied clip goes below the proposed destination.
UTF16String DestinationPath(const UTF16String& source, const UTF16String& proposed, bool avc);
// The GUID text (36 characters) of the clip's and its structure files'
// times of change.
std::string ContentId(const UTF16String& clipPath);

} // namespace AVCHDUtils
