// A P2 card's layout: the files of a clip found from any one of them, the
// card roots of a spanned shot, and the segment list that follows the shot
// through the clip XML.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace P2In {

using Path = std::u16string;

// One MXF file of a clip: its path, whether the file itself is audio
// essence, its index, and its frames within the clip (length -1 for a clip
// that is not spanned).
struct P2ClipSegment {
    Path path;
    int32_t audioFileFlag = 0;
    int32_t index = 0;
    int64_t firstFrame = 0;
    int64_t length = -1;
    int64_t audioLength = 0;
};

// The CONTENTS folder of a path with its separator; empty without one.
Path ContentsFolder(const Path& path);
// The path as it is on disk: where no file has its exact name, a file (or
// folder) whose name differs only in ASCII case; empty when neither exists.
Path FindOnDisk(const Path& path);
bool ExistsOnDisk(const Path& path);

// The audio file of a channel (from 0), the clip XML and the thumbnail of the
// clip that `path` belongs to. With `mustExist` the file is looked for beside
// `path` and then in "../AUDIO/" ("../CLIP/", "../ICON/"), and an existing
// file's name as found on disk is used; with `createFolder` (and not
// `mustExist`) the path lies in the CONTENTS folder's own AUDIO (CLIP, ICON)
// folder, which is made.
Path MakeAudioChannelPath(const Path& path, int audioFileFlag, int channel, bool mustExist, bool createFolder);
Path MakeClipXmlPath(const Path& path, bool mustExist, bool createFolder, const Path& extension);
Path MakeIconPath(const Path& path, bool mustExist, bool createFolder);
Path ReplaceFileName(const Path& path, const Path& name);
Path RerootBelowContents(const Path& root, const Path& path);
// The audio channel of a stream: stream - 1 in a clip with video (-1: the
// video stream has no audio file), the stream itself in an audio-only clip.
int StreamChannel(int stream, int audioFileFlag);
// Whether the audio file of the stream after `stream` exists.
bool AudioChannelFileExists(const Path& path, int stream, int audioFileFlag);

// A clip name from clip XML that may name a file: not empty, no separator,
// not "." or "..", no NUL.
bool IsPlainClipName(const Path& name);

// Appends the candidate card roots of `path`: the folders beside its card
// folder, or (when that folder's parent is not a folder) the card folder and
// each mounted volume that holds a CONTENTS folder.
void FindCardRoots(const Path& path, std::vector<Path>& roots);
// The segment list of the clip at `path` (only when `segments` is empty).
void BuildSegmentList(const Path& path, std::vector<P2ClipSegment>& segments, std::vector<Path>& roots);
// Follows a shot from `start` through the "Next" clips; true when the clip
// whose GlobalClipID is `target` was met (else both lists are cleared).
bool FollowShot(const Path& start, const std::u16string& target, std::vector<P2ClipSegment>& segments,
                std::vector<Path>& roots);

} // namespace P2In
