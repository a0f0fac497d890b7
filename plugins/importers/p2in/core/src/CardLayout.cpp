/*
 * Finds a clip's companion files by name and strings the clips of a spanned shot together from
 * their XML. BuildSegmentList gathers the card roots, reads the clip's own ID and its Top clip,
 * and lets FollowShot walk from there along the Next links; if that walk never meets the ID, the
 * clip stands alone as one segment. Locate turns each clip name from the XML into a path, trying
 * the current folder before the other cards. Disk lookups go through FindOnDisk, so names on a
 * card may differ in ASCII case from those asked for.
 */
#include "P2In/CardLayout.h"

#include <algorithm>
#include <cstdio>

#include "P2In/ClipXml.h"
#include "QDR/Directory.h"
#include "QDR/PathUtils.h"
#include "Win32/Volumes.h"
#include "qelcore/String.h"

namespace P2In {

namespace PU = QDR::PathUtils;

namespace {
const Path kNeedle = u"/CONTENTS/";

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

bool SameIgnoringAsciiCase(const Path& a, const Path& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// Paths here use '/', and '\' is read as one too.
Path Slashes(Path p)
{
    for (auto& c : p)
        if (c == u'\\')
            c = u'/';
    return p;
}

Path MakeChannelName(const Path& name, int channel)
{
    char digits[16];
    // At least two digits: channel 3 of 0001AA gives 0001AA03.
    std::snprintf(digits, sizeof digits, "%02i", channel);
    return name + zereviz::utility::UTF8to16(digits);
}

// The rule the clip's companion files share: beside the path, then in the
// sibling folder; or a new path in the CONTENTS folder's own folder.
Path Companion(const Path& path, const Path& name, const Path& extension, const Path& folder, bool mustExist,
               bool createFolder)
{
    Path drive, directory, file, ext;
    PU::SplitPath(Slashes(path), drive, directory, file, ext);
    Path here = PU::MakeFullPath(drive, directory, name, extension);
    if (mustExist) {
        Path found = FindOnDisk(here);
        if (!found.empty())
            return found;
        Path there = PU::MakeFullPath(drive, PU::CombinePaths(directory, u"../" + folder + u"/"), name, extension);
        found = FindOnDisk(there);
        // When neither place has the file, the sibling-folder path is still returned, so a
        // non-empty answer does not prove that the file exists; AudioChannelFileExists therefore
        // tests it again.
        return found.empty() ? there : found;
    }
    if (createFolder) {
        Path dir = PU::CombinePaths(ContentsFolder(path), u"./" + folder + u"/");
        QDR::Directory::CreateOnDisk(dir, false);
        return PU::MakeFullPath(u"", PU::AddTrailingSlash(dir), name, extension);
    }
    return here;
}

Path NameOf(const Path& path) { return PU::GetFilePart(Slashes(path)); }
} // namespace

Path ContentsFolder(const Path& path)
{
    Path p = Slashes(path);
    size_t at = p.find(u"CONTENTS");
    if (p.empty() || at == Path::npos)
        return {};
    // The 8 is the length of "CONTENTS": /v/CARD/CONTENTS/VIDEO/0001AA.MXF gives
    // /v/CARD/CONTENTS/.
    return p.substr(0, at + 8) + u"/";
}

Path FindOnDisk(const Path& path)
{
    Path p = Slashes(path);
    if (p.empty())
        return {};
    // An exact name wins over one in another case and spares the folder listings below.
    if (PU::ExistsOnDisk(p))
        return p;
    // Component by component from the root, taking a name that differs only
    // in ASCII case where the exact one is missing.
    Path at = p[0] == u'/' ? u"/" : u"";
    size_t start = p[0] == u'/' ? 1 : 0;
    // A start of size + 1 marks the end. After a trailing slash start equals the size, and one
    // more round with an empty part ends the loop.
    while (start <= p.size()) {
        size_t slash = p.find(u'/', start);
        Path part = p.substr(start, slash == Path::npos ? Path::npos : slash - start);
        start = slash == Path::npos ? p.size() + 1 : slash + 1;
        if (part.empty())
            continue;
        Path exact = at + part;
        if (part == u"." || part == u".." || PU::ExistsOnDisk(exact)) {
            at = exact + (slash == Path::npos ? u"" : u"/");
            continue;
        }
        // A relative path has nothing resolved yet at its first part, so the current folder is
        // listed.
        Path folder = at.empty() ? u"./" : at;
        if (!PU::IsDirectory(folder))
            return {};
        Path match;
        try {
            QDR::Directory dir(folder);
            // Files are tried before folders, and the first match in listing order is taken when
            // several names differ only in case.
            for (const auto& entry : dir.GetContainedFilePaths(false))
                if (SameIgnoringAsciiCase(PU::GetFullFilePart(entry), part)) {
                    match = PU::GetFullFilePart(entry);
                    break;
                }
            if (match.empty())
                for (const auto& entry : dir.GetContainedDirectoryPaths())
                    if (SameIgnoringAsciiCase(PU::GetFullFilePart(PU::RemoveTrailingSlash(entry)), part)) {
                        match = PU::GetFullFilePart(PU::RemoveTrailingSlash(entry));
                        break;
                    }
        } catch (const QDR::Exception&) {
            return {};
        }
        if (match.empty())
            return {};
        // The spelling on disk replaces the one asked for, so later parts are looked up in the
        // real folder: clip/0001aa.xml can become CLIP/0001AA.XML.
        at = at + match + (slash == Path::npos ? u"" : u"/");
    }
    return PU::ExistsOnDisk(at) ? at : Path();
}

bool ExistsOnDisk(const Path& path) { return !FindOnDisk(path).empty(); }

Path MakeAudioChannelPath(const Path& path, int audioFileFlag, int channel, bool mustExist, bool createFolder)
{
    Path name = NameOf(path);
    // An audio file's own name ends in two channel digits. They are cut before the new ones are
    // added, so 0001AA00 with channel 1 gives 0001AA01 and not 0001AA0001.
    if (audioFileFlag && mustExist && name.size() >= 2)
        name.resize(name.size() - 2);
    return Companion(path, MakeChannelName(name, channel), PU::GetExtensionPart(Slashes(path)), u"AUDIO", mustExist,
                     createFolder);
}

Path MakeClipXmlPath(const Path& path, bool mustExist, bool createFolder, const Path& extension)
{
    return Companion(path, NameOf(path), extension, u"CLIP", mustExist, createFolder);
}

Path MakeIconPath(const Path& path, bool mustExist, bool createFolder)
{
    return Companion(path, NameOf(path), u"BMP", u"ICON", mustExist, createFolder);
}

Path ReplaceFileName(const Path& path, const Path& name)
{
    Path drive, directory, file, ext;
    PU::SplitPath(Slashes(path), drive, directory, file, ext);
    return PU::MakeFullPath(drive, directory, name, ext);
}

Path RerootBelowContents(const Path& root, const Path& path)
{
    Path p = Slashes(path);
    size_t at = p.find(kNeedle);
    // The root must have no trailing slash, since the kept part begins with one: root /v/B and
    // /v/A/CONTENTS/VIDEO/0002BB.MXF give /v/B/CONTENTS/VIDEO/0002BB.MXF. A path without the
    // folder comes back unchanged.
    return at == Path::npos ? path : root + p.substr(at);
}

int StreamChannel(int stream, int audioFileFlag) { return audioFileFlag ? stream : stream - 1; }

bool AudioChannelFileExists(const Path& path, int stream, int audioFileFlag)
{
    int channel = StreamChannel(stream + 1, audioFileFlag);
    // Reached with stream -1 in a clip with video: the next stream is the video itself, which has
    // no audio file.
    if (channel < 0)
        return false;
    return ExistsOnDisk(MakeAudioChannelPath(path, audioFileFlag, channel, true, false));
}

bool IsPlainClipName(const Path& name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    // The name is put into a path, so a separator could lead out of the clip's folder, and a NUL
    // would cut the path short in system calls.
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == 0)
            return false;
    return true;
}

void FindCardRoots(const Path& path, std::vector<Path>& roots)
{
    Path p = Slashes(path);
    size_t pos = p.find(kNeedle);
    if (pos == Path::npos || pos == 0)
        return;
    Path root = p.substr(0, pos);
    size_t last = root.rfind(u'/');
    if (last == Path::npos)
        return;
    Path parent = root.substr(0, last);
    // For /media/A/CONTENTS/ every folder in /media is added, A included, with no test for
    // CONTENTS; Locate checks for the files later. For /CARD/CONTENTS/ the parent is empty, so the
    // mounted volumes are used instead.
    if (!parent.empty() && PU::IsDirectory(parent)) {
        try {
            for (const auto& d : QDR::Directory(parent).GetContainedDirectoryPaths())
                roots.push_back(PU::RemoveTrailingSlash(Slashes(d)));
        } catch (const QDR::Exception&) {
        }
        return;
    }
    roots.push_back(root);
    for (const auto& point : Win32::ListMountPoints()) {
        Path candidate = PU::RemoveTrailingSlash(zereviz::utility::UTF8to16(point));
        // The card itself is already in the list, so it is skipped here.
        if (candidate != root && Win32::IsVolumeMounted(point) && PU::IsDirectory(candidate + kNeedle))
            roots.push_back(candidate);
    }
}

namespace {
// The next clip's path by name: beside the current one, else below each card root.
Path Locate(const Path& current, const Path& name, const std::vector<Path>& roots, bool needXml)
{
    if (!IsPlainClipName(name))
        return {};
    // The current file's extension is kept, so a clip name leads to another file of the same type.
    Path next = ReplaceFileName(current, name);
    auto ok = [&](const Path& p) {
        return ExistsOnDisk(p) && (!needXml || ExistsOnDisk(MakeClipXmlPath(p, true, false, u"XML")));
    };
    if (ok(next))
        return FindOnDisk(next);
    // Roots are tried in list order and the first one with the needed files wins.
    for (const auto& root : roots) {
        Path moved = RerootBelowContents(root, next);
        if (ok(moved))
            return FindOnDisk(moved);
    }
    return {};
}
} // namespace

bool FollowShot(const Path& start, const std::u16string& target, std::vector<P2ClipSegment>& segments,
                std::vector<Path>& roots)
{
    ClipXmlParser parser;
    Path current = start;
    bool met = false;
    // A chain that comes back to a clip it passed ends there.
    std::vector<Path> seen;
    // The bound ends the walk even if the chain never repeats a path exactly.
    for (size_t guard = 0; guard < 4096; ++guard) {
        if (std::find(seen.begin(), seen.end(), current) != seen.end())
            break;
        seen.push_back(current);
        DOMDocument* doc = LoadClipXml(parser, MakeClipXmlPath(current, true, false, u"XML"));
        DOMElement* content = doc ? FindChildElement(doc->getDocumentElement(), u"ClipContent") : nullptr;
        if (!content)
            break;
        // The walk goes on after the target is met, because the list has to cover the whole shot.
        if (ReadChildText(content, u"GlobalClipID") == target)
            met = true;
        if (DOMElement* relation = FindChildElement(content, u"Relation")) {
            P2ClipSegment s;
            s.path = current;
            // Zero stands when the element is missing. With OffsetInShot 100 and Duration 50 the
            // segment covers frames 100 to 149 of the shot.
            uint32_t first = 0, length = 0;
            ReadChildUInt(relation, u"OffsetInShot", first);
            ReadChildUInt(content, u"Duration", length);
            s.firstFrame = first;
            s.length = length;
            segments.push_back(s);
        }
        DOMElement* next = FindPath(content, u"Relation/Connection/Next");
        if (!next || !FindChildElement(next, u"ClipName"))
            break;
        // The next clip must have its XML as well as its video file, since the next round reads
        // it.
        Path found = Locate(current, ReadChildText(next, u"ClipName"), roots, true);
        if (found.empty())
            break;
        current = found;
    }
    // The segments gathered belong to a shot without the wanted clip, so none may reach the
    // caller.
    if (!met) {
        segments.clear();
        roots.clear();
    }
    return met;
}

void BuildSegmentList(const Path& path, std::vector<P2ClipSegment>& segments, std::vector<Path>& roots)
{
    if (!segments.empty())
        return;
    // Roots handed in by the caller are used as they are.
    if (roots.empty())
        FindCardRoots(path, roots);
    bool done = false;
    {
        ClipXmlParser parser;
        DOMDocument* doc = LoadClipXml(parser, MakeClipXmlPath(path, true, false, u"XML"));
        DOMElement* content = doc ? FindChildElement(doc->getDocumentElement(), u"ClipContent") : nullptr;
        // FollowShot needs this ID to prove that the chain from Top really contains this clip.
        std::u16string target = ReadChildText(content, u"GlobalClipID");
        DOMElement* top = content ? FindPath(content, u"Relation/Connection/Top") : nullptr;
        if (top && FindChildElement(top, u"ClipName")) {
            // Only the Top clip's video file is required here; if its XML does not load,
            // FollowShot returns false and the fallback below applies.
            Path topPath = Locate(path, ReadChildText(top, u"ClipName"), roots, false);
            if (!topPath.empty())
                done = FollowShot(topPath, target, segments, roots);
        }
    }
    // Covers unreadable XML, a missing Top and a failed walk alike. The lone segment keeps length
    // -1, which marks a clip that is not spanned, and its path as given.
    if (!done) {
        segments.clear();
        P2ClipSegment only;
        only.path = path;
        segments.push_back(only);
        roots.clear();
    }
}

} // namespace P2In
