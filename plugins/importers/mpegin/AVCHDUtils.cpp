/*
 * Recognises clips by their place in a BDMV folder tree, and gathers the stream files of one
 * continuous shot by walking playlists with a visitor that collects clip names. Those streams are
 * turned into a list file that is looked up, or written and registered, through the host's
 * accelerator suite. For copying, DestinationPath lays out a BDMV/STREAM path and CopyClip relies
 * on that layout to find where the structure files go. ContentId hashes the change times of much
 * the same set of files that CopyClip copies, so the two selections belong together.
 */
#include "AVCHDUtils.h"

#include <cstdio>
#include <cstring>

#include "ContentHash.h"
#include "QDR/Directory.h"
#include "QDR/File.h"
#include "QDR/PathUtils.h"

namespace AVCHDUtils {

namespace QP = QDR::PathUtils;

namespace {

constexpr uint32_t kFolderChars = 2048;
// Kept apart from other copy errors so that CopyClip can answer 21 for it and 22 for the rest.
constexpr int32_t kCopyResultCancelled = int32_t(0xA00F0002);

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }
// Takes its argument by value and lowers that copy. Characters outside A to Z are untouched, so
// the result does not depend on a locale.
UTF16String AsciiLower(UTF16String s)
{
    for (auto& c : s)
        c = AsciiLower(c);
    return s;
}
bool ContainsIgnoringAsciiCase(const UTF16String& text, const UTF16String& part)
{
    return AsciiLower(text).find(AsciiLower(part)) != UTF16String::npos;
}

// The folder names of a path's directory part, outermost first.
std::vector<UTF16String> Folders(const UTF16String& path)
{
    // Empty names are dropped, so a leading or doubled separator adds nothing: "/CARD//BDMV/"
    // gives CARD and BDMV.
    std::vector<UTF16String> out;
    UTF16String current;
    const UTF16String dir = QP::GetFullDirectoryPart(path);
    for (char16_t c : dir) {
        if (QP::IsPathSeparator(c)) {
            if (!current.empty())
                out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // A last name with no separator behind it still counts.
    if (!current.empty())
        out.push_back(current);
    return out;
}

// The parent folder of a folder path (with a trailing separator).
UTF16String ParentFolder(const UTF16String& folder)
{
    // The trailing separator has to go first, or the directory part would be the folder itself
    // again.
    return QP::GetFullDirectoryPart(QP::RemoveTrailingSlash(folder));
}

bool IsFiveDigits(const UTF16String& s)
{
    if (s.size() != 5)
        return false;
    for (char16_t c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The first byte is widened before the shift by 24, which would overflow a signed int for values
// from 128 up.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// The end of the first separator-BDMV-separator run, or npos.
size_t AfterFirstBdmv(const UTF16String& folder)
{
    // For "/x/BDMV/STREAM/" the separator at 2 matches and the result is 8, just behind the
    // closing separator. A name that merely contains BDMV is passed over, and the match is
    // case-sensitive. At the last character, compare sees an empty string and does not throw.
    for (size_t i = 0; i < folder.size(); ++i) {
        if (!QP::IsPathSeparator(folder[i]) || folder.compare(i + 1, 4, u"BDMV") != 0)
            continue;
        if (i + 5 < folder.size() && QP::IsPathSeparator(folder[i + 5]))
            return i + 6;
    }
    return UTF16String::npos;
}

std::vector<UTF16String> FilesOf(const UTF16String& folder)
{
    if (!QP::IsDirectory(folder))
        return {};
    // The check above and the listing are separate steps, so the folder may be gone by now; that
    // too counts as empty.
    try {
        return QDR::Directory(folder).GetContainedFilePaths();
    } catch (const QDR::NotADirectoryException&) {
        return {};
    }
}

} // namespace

// Keeps the two pointers, so the caller's flag and list must outlive the finder. A target shorter
// than five bytes is padded with zeros and a longer one is cut.
PlayItemClipFinder::PlayItemClipFinder(const std::string& target, bool* found, std::vector<std::string>* names)
    : mFound(found), mNames(names)
{
    std::memset(mTarget, 0, sizeof mTarget);
    std::memcpy(mTarget, target.data(), std::min<size_t>(target.size(), sizeof mTarget));
}

// Reads the clip name from bytes 2 to 6 and the connection condition from the low four bits of
// byte 12. For items A, B (continuing) and C (new shot) with target B, A and B are collected, B
// sets the flag, and C ends the walk with both names kept.
bool PlayItemClipFinder::Visit(const uint8_t* item)
{
    const uint8_t condition = item[12] & 0x0F;
    if (condition != kSeamlessConnection) {
        // A new shot starts.
        if (*mFound)
            return false;
        // The shot collected so far did not hold the target, so its names are dropped.
        mNames->clear();
    }
    const std::string name(reinterpret_cast<const char*>(item + 2), 5);
    mNames->push_back(name);
    // Once set, the flag stays set while later items of the same shot are still added.
    if (!*mFound)
        *mFound = std::memcmp(name.data(), mTarget, 5) == 0;
    return true;
}

bool IsAVCHDClip(const UTF16String& path)
{
    // Tests on the path text come first; the disk is asked only when the name, extension and
    // folders already fit.
    if (!IsFiveDigits(QP::GetFilePart(path)))
        return false;
    // Cameras write upper-case extensions: compared without regard to ASCII case.
    const UTF16String extension = AsciiLower(QP::GetExtensionPart(path));
    const char16_t *expected, *sibling;
    if (extension == u".mts" || extension == u".m2ts")
        expected = u"STREAM", sibling = u"CLIPINF";
    else if (extension == u".cpi" || extension == u".clpi")
        expected = u"CLIPINF", sibling = u"STREAM";
    else
        return false;
    const auto folders = Folders(path);
    // The folder must not be a top-level one: BDMV is above it.
    if (folders.size() < 2 || folders.back() != expected || folders[folders.size() - 2] != u"BDMV")
        return false;
    // From ".../BDMV/STREAM/" this is ".../BDMV/". PLAYLIST and the counterpart folder must both
    // exist there, though the matching file inside the counterpart is not looked for.
    const UTF16String bdmv = ParentFolder(QP::GetFullDirectoryPart(path));
    return QP::IsDirectory(bdmv + u"PLAYLIST") && QP::IsDirectory(bdmv + sibling);
}

// Gives no error to the caller: a file that cannot be read or does not fit the format just ends
// the walk, possibly after some items were visited.
void WalkPlayList(const UTF16String& path, PlayItemVisitor& visitor)
{
    QDR::File file;
    if (file.Open(path, QDR::File::kAccessRead) != QDR::kSuccess)
        return;
    uint64_t size = 0;
    if (file.SizeOnDisk(size) != QDR::kSuccess)
        return;
    // Zeros past the bytes read, so an item near the end reads as zeros.
    std::vector<uint8_t> bytes(kPlayListReadSize + 16, 0);
    uint32_t n = 0;
    // n is the number of bytes really read, and the bounds below are checked against it and not
    // against the size on disk.
    if (file.Read(bytes.data(), uint32_t(std::min<uint64_t>(size, kPlayListReadSize)), &n) != QDR::kSuccess || n < 21)
        return;
    if (std::memcmp(bytes.data(), "MPLS", 4) != 0 || std::memcmp(bytes.data() + 4, "0100", 4) != 0)
        return;
    // Offsets are held in 64 bits so that adding to a 32-bit value from the file cannot wrap. With
    // the section at 58, the item count is at 64 and the first item at 68.
    const uint64_t section = Be32(bytes.data() + 8);
    if (uint64_t(n) < section + 10)
        return;
    const uint16_t count = Be16(bytes.data() + section + 6);
    if (count == 0 || uint64_t(n) < section + Be32(bytes.data() + section) + 4)
        return;
    uint64_t item = section + 10;
    for (uint32_t i = 0; i < count; ++i) {
        // The stored length leaves out its own two bytes. An item is visited only if it ends
        // before the last byte read, which also keeps the next length field within the buffer.
        const uint64_t next = item + 2 + Be16(bytes.data() + item);
        if (next >= n)
            return;
        if (!visitor.Visit(bytes.data() + item))
            return;
        item = next;
    }
}

// Appends to out without clearing it, and adds nothing when no playlist holds the clip.
void FindSpannedClips(const UTF16String& path, std::vector<UTF16String>& out)
{
    const UTF16String clipFolder = QP::GetFullDirectoryPart(path);
    const UTF16String playlists = ParentFolder(clipFolder) + u"PLAYLIST/";
    const UTF16String title = QP::GetFilePart(path);
    const std::string target = zereviz::utility::UTF16to8(title);
    // The five digits are read in base 10 despite leading zeros: "00012" gives 12. Other names
    // give −1, so the loop does not run.
    int n = IsFiveDigits(title) ? std::stoi(target) : -1;
    bool found = false;
    std::vector<std::string> names;
    // Looks from the playlist with the clip's own number down to 00000 and stops at the first that
    // holds the clip. Clip 00012 may thus be found in 00010 when 00012 and 00011 do not name it.
    for (; n >= 0 && !found; --n) {
        char number[16];
        std::snprintf(number, sizeof number, "%05d", n);
        UTF16String playlist = playlists + zereviz::utility::UTF8to16(number) + u".MPL";
        if (!QP::ExistsOnDisk(playlist))
            playlist = playlists + zereviz::utility::UTF8to16(number) + u".mpls";
        if (!QP::ExistsOnDisk(playlist))
            continue;
        PlayItemClipFinder finder(target, &found, &names);
        WalkPlayList(playlist, finder);
    }
    if (!found)
        return;
    for (const auto& name : names) {
        UTF16String stream = clipFolder + zereviz::utility::UTF8to16(name) + u".MTS";
        // Either extension is accepted; a stream with neither on disk is left out while the others
        // are kept.
        if (!QP::ExistsOnDisk(stream))
            stream = clipFolder + zereviz::utility::UTF8to16(name) + u".m2ts";
        if (QP::ExistsOnDisk(stream))
            out.push_back(stream);
    }
}

std::string ClipListText(const std::vector<UTF16String>& streams)
{
    std::string text = "DZMP\n";
    for (const auto& s : streams)
        text += zereviz::utility::UTF16to8(s) + ";\n";
    return text;
}

// path is set only on success, when a list was found or after a new one has been registered.
int32_t GetClipList(const std::vector<UTF16String>& streams, const CwlMediaAcceleratorSuite3* suite, UTF16String& path)
{
    if (streams.empty() || !suite || !suite->GetMediaIdentifier || !suite->FindAccelerator ||
        !suite->GetAcceleratorFolder || !suite->RegisterAccelerator)
        return kClipListSuiteFailed;
    const UTF16String& first = streams.front();
    // 1.
    char idA[40] = {}, idB[40] = {};
    if (suite->GetMediaIdentifier(first.c_str(), 0, idA, idB) < 0)
        return kClipListSuiteFailed;
    // The suite fills fixed-size buffers, so their ends are terminated here before they are used
    // as strings.
    idA[39] = idB[39] = '\0';
    // 2. A registered list is used as it stands.
    char16_t found[kFolderChars] = {};
    if (suite->FindAccelerator(kFolderChars, found, idA, idB, u"MZL") >= 0) {
        found[kFolderChars - 1] = u'\0';
        path = found;
        return 0;
    }
    // 3.
    char16_t folder[kFolderChars] = {};
    if (suite->GetAcceleratorFolder(QP::GetFullFilePart(first).c_str(), kFolderChars, folder) < 0)
        return kClipListSuiteFailed;
    folder[kFolderChars - 1] = u'\0';
    UTF16String prefix;
    const auto folders = Folders(first);
    // The prefix is the folder above BDMV, or the one above that when it is called AVCHD:
    // CARD/AVCHD/BDMV and CARD/BDMV both give "CARD-". It tells apart lists from cards that reuse
    // the same clip numbers.
    for (size_t i = 1; i < folders.size(); ++i) {
        if (folders[i] != u"BDMV")
            continue;
        if (folders[i - 1] == u"AVCHD")
            prefix = i >= 2 ? folders[i - 2] + u"-" : UTF16String();
        else
            prefix = folders[i - 1] + u"-";
        break;
    }
    const UTF16String listPath = QP::MakeUniqueFilename(QP::AddTrailingSlash(UTF16String(folder)) + prefix +
                                                        QP::GetFilePart(first) + QP::kExtension + u"MZL");
    const std::string text = ClipListText(streams);
    {
        QDR::File file;
        if (file.Create(listPath, QDR::File::kAccessWrite, 0, QDR::File::kCreateAlways, 1) != QDR::kSuccess)
            return kClipListNotWritten;
        const QDR::Result w = file.Write(text.data(), uint32_t(text.size()));
        // Closed before the file is deleted or registered, so the suite is told only of a complete
        // file.
        file.Close();
        if (w != QDR::kSuccess) {
            QDR::File::Delete(listPath);
            return kClipListNotWritten;
        }
    }
    // 4.
    if (suite->RegisterAccelerator(idA, idB, listPath.c_str(), u"MZL", first.c_str()) < 0) {
        // Without its registration the list could not be found again, so it is not left behind.
        QDR::File::Delete(listPath);
        return kClipListSuiteFailed;
    }
    path = listPath;
    return 0;
}

UTF16String StructureRoot(const UTF16String& clipPath)
{
    const UTF16String folder = QP::GetFullDirectoryPart(clipPath);
    const size_t end = AfterFirstBdmv(folder);
    return end == UTF16String::npos ? folder : folder.substr(0, end);
}

// With avc set, the structure files are copied before the clip and even if the clip is already at
// the destination. Their copy results do not reach the caller; apart from a destination without a
// usable parent folder, the return value tells of the clip alone.
int32_t CopyClip(const UTF16String& source, const UTF16String& destination, bool avc)
{
    const UTF16String target = QP::MakeUniqueFilename(destination);
    const UTF16String base = QP::GetFilePart(source);
    if (avc) {
        const UTF16String root = StructureRoot(source);
        UTF16String t = QP::GetFullDirectoryPart(QP::Win::StripUNC(destination));
        if (t.empty())
            return 22;
        size_t before = UTF16String::npos;
        // The search starts before the trailing separator. For "/out/CARD/BDMV/STREAM/" it stops
        // at the separator in front of STREAM, so q becomes "/out/CARD/BDMV/".
        for (size_t i = t.size() - 1; i-- > 0;)
            if (QP::IsPathSeparator(t[i])) {
                before = i;
                break;
            }
        if (before == UTF16String::npos)
            return 22;
        const UTF16String q = t.substr(0, before + 1);
        QDR::Directory::CreateOnDisk(q + u"STREAM", true);
        // Shared by the clips of a structure, so files already there from an earlier copy are
        // kept.
        for (const char16_t* index : {u"INDEX.BDM", u"MOVIEOBJ.BDM"})
            if (!QP::ExistsOnDisk(q + index))
                QDR::File::Copy(root + index, q + index, true);
        for (const char16_t* name : {u"BACKUP", u"PLAYLIST", u"CLIPINF"}) {
            const UTF16String from = root + name + u"/";
            if (!QP::IsDirectory(from))
                continue;
            const UTF16String to = q + name + u"/";
            QDR::Directory::CreateOnDisk(to, true);
            for (const auto& file : FilesOf(from)) {
                // Only files whose path contains the clip's name are taken, so other clips' files
                // stay behind.
                if (!ContainsIgnoringAsciiCase(file, base))
                    continue;
                const UTF16String copy = to + QP::GetFullFilePart(file);
                if (QP::ExistsOnDisk(copy))
                    continue;
                // A failure ends this folder only; the next one is still tried.
                if (QDR::File::Copy(file, copy, true) != QDR::kSuccess)
                    break;
            }
        }
    }
    // An existing destination is left as it is.
    if (QP::ExistsOnDisk(destination))
        return 0;
    const QDR::Result r = QDR::File::Copy(source, target, true);
    if (r == QDR::kSuccess) {
        // The sidecar takes the name of the copied clip. Its result is ignored, so a clip without
        // one still succeeds.
        QDR::File::Copy(QP::GetFullDirectoryPart(source) + base + u".xmp",
                        QP::GetFullDirectoryPart(target) + QP::GetFilePart(target) + u".xmp", true);
        return 0;
    }
    return r == kCopyResultCancelled ? 21 : 22;
}

// For an AVCHD source "/CARD/BDMV/STREAM/00012.MTS" and a proposed "/out/00012.MTS" the result is
// "/out/CARD/BDMV/STREAM/00012.MTS". With no folder above BDMV, the CARD part is left out.
UTF16String DestinationPath(const UTF16String& source, const UTF16String& proposed, bool avc)
{
    if (!avc)
        return proposed;
    UTF16String f;
    const auto folders = Folders(source);
    for (size_t i = 0; i < folders.size(); ++i) {
        if (folders[i] != u"BDMV")
            continue;
        if (i > 0) {
            UTF16String name = folders[i - 1];
            // A drive reached through a long path: its letter, no colon.
            if (name.size() == 2 && name[1] == u':')
                name = name.substr(0, 1);
            f = name + u"/";
        }
        break;
    }
    return QP::GetFullDirectoryPart(proposed) + f + u"BDMV/STREAM/" + QP::GetFullFilePart(proposed);
}

std::string ContentId(const UTF16String& clipPath)
{
    MpegIn::ContentHash hash;
    // A file whose time cannot be read adds nothing, so a missing file changes the identifier
    // without making it fail.
    auto mixTime = [&](const UTF16String& path) {
        int64_t time = 0;
        if (QDR::File::GetLastModificationTime(path, time) == QDR::kSuccess)
            hash.Mix(time);
    };
    const UTF16String root = StructureRoot(clipPath);
    const UTF16String base = QP::GetFilePart(clipPath);
    // The order of these calls is part of the identifier; changing it may give the same clip
    // another one.
    mixTime(root + u"INDEX.BDM");
    mixTime(root + u"MOVIEOBJ.BDM");
    for (const char16_t* name : {u"BACKUP", u"PLAYLIST", u"CLIPINF"})
        for (const auto& file : FilesOf(root + name + u"/"))
            if (ContainsIgnoringAsciiCase(file, base))
                mixTime(file);
    mixTime(clipPath);
    mixTime(QP::GetFullDirectoryPart(clipPath) + base + u".xmp");
    return hash.ToGuid().AsStdString();
}

} // namespace AVCHDUtils
