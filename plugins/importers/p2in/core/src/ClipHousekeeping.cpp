/*
 * Works out names and ids for clips that are copied or listed. CardFolderName takes the folder
 * that holds CONTENTS out of a clip path, UniqueDestination picks a file name that is free both on
 * disk and in the caller's set, and HashToGuid reorders hash bytes into a Guid. They share no
 * state apart from the set the caller passes in.
 */
#include "P2In/ClipHousekeeping.h"

#include <cstring>

#include "QDR/PathUtils.h"
#include "qelcore/String.h"

namespace P2In {

namespace PU = QDR::PathUtils;

Path CardFolderName(const Path& path)
{
    const Path needle = Path(1, PU::kPathSeparator) + u"CONTENTS";
    const size_t at = path.rfind(needle);
    if (at == Path::npos || at == 0)
        return {};
    const size_t before = path.rfind(PU::kPathSeparator, at - 1);
    if (before == Path::npos)
        return {};
    // The length includes the separator at the end: "/v/CARD1/CONTENTS/VIDEO/A.MXF" gives
    // "CARD1/".
    Path name = path.substr(before + 1, at - before);
    const Path drive = PU::GetDrivePart(name);
    if (drive.find(u':') != Path::npos) {
        const bool backslash = !name.empty() && name[0] == u'\\';
        name = drive.substr(0, drive.size() - 1);
        if (!backslash)
            name = PU::AddTrailingSlash(name);
    }
    return name;
}

Path UniqueDestination(const Path& path, std::set<Path>& taken)
{
    Path candidate = PU::MakeUniqueFilename(path);
    if (taken.count(candidate)) {
        // The same form as the host library's: "<file>_<n><extension>".
        Path drive, directory, file, extension;
        PU::SplitPath(path, drive, directory, file, extension);
        for (uint32_t n = 1; n < 1000000; ++n) {
            candidate =
                PU::MakeFullPath(drive, directory, file + u"_" + zereviz::utility::NumberToString(n), extension);
            if (!taken.count(candidate) && !PU::ExistsOnDisk(candidate))
                break;
        }
    }
    // Recorded at once, because a name handed out earlier may have no file on disk yet.
    taken.insert(candidate);
    return candidate;
}

zereviz::utility::Guid HashToGuid(const QDR::HashValue& hash)
{
    uint8_t b[16];
    std::memcpy(b, hash.words, 16);
    auto le32 = [&](int at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    // Bytes 00 to 0F give 03020100, 0706, 0504, then 0B 0A 09 08 0F 0E 0D 0C.
    const uint32_t second = le32(4);
    return zereviz::utility::Guid(le32(0), uint16_t(second >> 16), uint16_t(second & 0xFFFF),
                                  {b[11], b[10], b[9], b[8], b[15], b[14], b[13], b[12]});
}

} // namespace P2In
