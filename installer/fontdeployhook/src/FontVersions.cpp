/*
 * Reads the revision number out of font files and compares it with the text list that names each
 * font and its version. CompareWithVersionList walks the list as name and version pairs, has
 * ReadFontVersion read the archived font, and turns the result into text with VersionText before
 * comparing. Differing fonts become rows of four strings for the report page. Log and Join also
 * serve the archive and report steps.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "FontDeploy.h"

namespace FontDeploy {

void Log(const CustomHookContext& context, const std::string& text)
{
    HookFrame::LogMessage(context, "Font Installer: " + text);
}

// Major 2 and minor 50 give " 2.050 ". The blanks go into the report row as they are;
// CompareWithVersionList cuts them off before comparing.
std::string VersionText(const FontVersion& version)
{
    char text[64];
    std::snprintf(text, sizeof text, " %d.%03d ", version.major, version.minor);
    return text;
}

namespace {

constexpr size_t kHeadBytes = 4096;

// Font files store numbers with the high byte first. Neither reader checks bounds, so callers test
// the size before calling.
uint32_t Read16(const Bytes& b, size_t at) { return (uint32_t(b[at]) << 8) | b[at + 1]; }

uint32_t Read32(const Bytes& b, size_t at) { return (Read16(b, at) << 16) | Read16(b, at + 2); }

// Blanks and control characters separate tokens. Bytes from 0x80 up belong to a token, which keeps
// UTF-8 names whole, but a font name with a space cannot be listed.
bool IsToken(uint8_t c) { return c >= 0x21; }

} // namespace

bool ReadFontVersion(const Path& fontPath, FontVersion* version, const CustomHookContext& context)
{
    Bytes bytes;
    if (!ReadFileHead(fontPath, &bytes, kHeadBytes)) {
        Log(context, "Failed to  open and read font file name: " + ToUtf8(FileNamePart(fontPath)));
        return false;
    }
    // ReadFileHead pads a short file with zeros to the requested size, so this test catches the
    // empty file.
    if (bytes.size() < 12)
        return false;
    static const uint8_t kTags[][4] = {
        {0, 1, 0, 0}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}, {'t', 'y', 'p', '1'}, {'m', 'o', 'r', '0'}};
    bool known = false;
    for (const auto& tag : kTags)
        known = known || std::equal(tag, tag + 4, bytes.begin());
    if (!known)
        return false;
    uint32_t tables = Read16(bytes, 4);
    uint32_t offset = 0;
    for (uint32_t i = 0; i < tables; ++i) {
        // The table directory starts after a 12-byte header, with 16 bytes per record. The
        // 4096-byte head has room for 255 whole records; the search stops there even if the header
        // announces more.
        size_t record = 12 + size_t(i) * 16;
        if (record + 16 > bytes.size())
            break;
        if (bytes[record] == 'h' && bytes[record + 1] == 'e' && bytes[record + 2] == 'a' && bytes[record + 3] == 'd') {
            offset = Read32(bytes, record + 8);
            break;
        }
    }
    if (offset == 0)
        return false;
    // The "head" table may start beyond the first 4096 bytes, which calls for a longer read. The
    // file length is checked first, because the zero padding would otherwise pass for a version of
    // 0.000.
    if (size_t(offset) + 8 > bytes.size()) {
        uint32_t length = 0;
        if (!GetFileLength(fontPath, &length))
            return false;
        if (uint64_t(offset) + 12 > length) {
            Log(context,
                "Name table offset greater than file length: font is corrupted: " + ToUtf8(FileNamePart(fontPath)));
            return false;
        }
        if (!ReadFileHead(fontPath, &bytes, size_t(offset) + 12) || bytes.size() < size_t(offset) + 8)
            return false;
    }
    version->major = int32_t(Read16(bytes, offset + 4));
    double fraction = double(Read16(bytes, offset + 6));
    // The revision is a 16.16 fixed-point number. A low half of 7864 gives 119.995 and rounds to
    // 120, so with major 2 the text is " 2.120 ".
    version->minor = int32_t(std::lround(fraction * 1000.0 / 65536.0));
    return true;
}

bool CompareWithVersionList(const Path& folder, const Path& listPath, std::vector<std::string>* rows,
                            const CustomHookContext& context)
{
    if (!FileExists(listPath)) {
        Log(context, "Failed to find font version list file: " + ToUtf8(listPath));
        return false;
    }
    Bytes list;
    if (!ReadWholeFile(listPath, &list)) {
        Log(context, "Failed to read FontList file: " + ToUtf8(listPath));
        return false;
    }
    // An empty list has no last byte to look at and names no font.
    if (list.empty())
        return false;
    if (IsToken(list.back())) {
        Log(context, "Invalid fontVersions.txt file. Last char must be whitespace.");
        return false;
    }
    int made = 0;
    bool expectName = true;
    std::string name;
    std::string oldVersion; // with its blanks; empty when none was read
    size_t i = 0;
    while (i < list.size()) {
        if (!IsToken(list[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < list.size() && IsToken(list[i]))
            ++i;
        std::string token(list.begin() + long(start), list.begin() + long(i));
        if (expectName) {
            name = token;
            // Cleared for each name, so a font that is missing or unreadable does not inherit the
            // version of the one before. Its version token is still read, but makes no row.
            oldVersion.clear();
            Path font = Join(context, folder, token);
            FontVersion version;
            if (FileExists(font) && ReadFontVersion(font, &version, context))
                oldVersion = VersionText(version);
        } else {
            // strtod gives 0 for text that is no number, so a listed version of "0.000" is
            // rejected as well. Rows added before this point stay in the vector, but the caller
            // stops on false.
            if (std::strtod(token.c_str(), nullptr) == 0.0) {
                Log(context,
                    "Invalid fontVersions.txt file. Version for " + name + " does not convert to major.minor format.");
                return false;
            }
            // This compares text, not numbers: " 2.120 " loses its blanks and equals "2.120",
            // while a listed "2.12" counts as different.
            if (!oldVersion.empty() && token != oldVersion.substr(1, oldVersion.size() - 2)) {
                char number[16];
                std::snprintf(number, sizeof number, "%4d", ++made);
                rows->insert(rows->end(), {number, name, oldVersion, token});
                Log(context, std::string("Found older file: ") + number + " " + name + " " + token + " " + oldVersion);
            }
        }
        expectName = !expectName;
    }
    return made > 0;
}

Path Join(const CustomHookContext& context, const Path& base, const std::string& part)
{
    Path out;
    if (!JoinPath(base, part, &out)) {
        Log(context, kJoinPathTooLong);
        // The message is empty because the text has just been logged.
        throw StepEnd{"", true};
    }
    return out;
}

} // namespace FontDeploy
