// Helpers of the file handlers' tests: a scratch folder, the outside tools
// (ffmpeg, sox, exiftool) that make and check media, and fixtures built here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TollanXMPFiles/TollanXMPFiles.h"

namespace filestest {

using Meta = TXMPMeta<std::string>;
using Files = TXMPFiles<std::string>;

constexpr XMP_OptionBits kUpdate =
    kXMPFiles_OpenForUpdate | kXMPFiles_OpenUseSmartHandler | kXMPFiles_OptimizeFileLayout;

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    std::string Path(const std::string& name) const { return (mDir / name).string(); }

private:
    std::filesystem::path mDir;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// The first bytes of a file (for files too large to read whole).
std::string ReadHead(const std::string& path, size_t bytes);
int64_t ModifiedNs(const std::string& path);

int RunTool(const std::vector<std::string>& argv, std::string* out, std::string* err = nullptr);
bool HaveMediaTools();

// A media fixture of the named kind made in dir; empty when the tools fail.
// Kinds: jpeg, jpeg-exif, wav-sox, wav-layout, wav-odd-nopad, avi, mp3-id3v24,
// mp3-notag, mp3-id3v1.
std::string MakeFixture(const std::string& kind, const ScratchDir& dir);
// The md5 of the decoded media, as ffmpeg prints it.
std::string DecodedMD5(const std::string& path);
// exiftool's values of the given tags, one per line ("-s3").
std::string ExifValues(const std::string& path, const std::vector<std::string>& tags);

// An object with a title, a creator tool and a description of about
// descriptionBytes bytes.
Meta SampleMeta(const std::string& title, size_t descriptionBytes = 0);
std::string Title(const Meta& meta);

// A minimal OpenDML AVI: a first RIFF with a header list closed by a JUNK,
// a top-level JUNK before movi and an idx1, then an AVIX form whose movie
// list spans continuationBytes (a hole: the file is sparse).
void WriteOpenDMLAvi(const std::string& path, uint64_t continuationBytes);

// Top-level chunks of every RIFF form and the children of LISTs other than
// movi: (id, offset).
std::vector<std::pair<std::string, uint64_t>> RiffChunks(const std::string& path);

} // namespace filestest
