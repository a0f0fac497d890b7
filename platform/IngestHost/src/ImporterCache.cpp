/*
 * Keeps importer descriptions in a line-based text file, so they can be read back without asking
 * the importers again. Write puts down a header line, a language line, then for each path an "I"
 * line followed by its "F" lines, one per format; Read parses the same layout in the same order,
 * so the two must change together. Texts and the raw init record pass through Hex and Unhex, which
 * keeps blanks, commas and line ends out of the fields. StampOf gives the size and modification
 * time that an entry carries.
 */
#include "ImporterCache.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "qelcore/FileSupport.h"
#include "qelcore/SafeSave.h"
#include "qelcore/String.h"

namespace Ingest::cache {

namespace {

using zereviz::UTF16String;
using zereviz::utility::UTF16to8;
using zereviz::utility::UTF8to16;

// Read compares the whole line, so changing this text makes it refuse every file written before.
// That is needed when the layout changes in a way the field checks can't notice.
constexpr const char* kMagic = "QVTImporterCache 1";
constexpr size_t kMaxFormats = 64; // as many as a load asks for

// Texts go as hexadecimal so that no byte of theirs can end a field.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    // An empty text becomes "-", because the reader splits at blanks and an empty field would
    // shift the ones after it. "AB" becomes "4142".
    std::string out = bytes.empty() ? "-" : "";
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Accepts just what Hex produces: lowercase digits in pairs, or "-" for empty. On false, out may
// hold the bytes decoded so far.
bool Unhex(const std::string& text, std::string& out)
{
    out.clear();
    if (text == "-")
        return true;
    if (text.empty() || text.size() % 2)
        return false;
    auto nibble = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += char(hi << 4 | lo);
    }
    return true;
}

} // namespace

// False for a path that can't be examined or isn't a regular file; out is then left untouched.
bool StampOf(const UTF16String& path, Stamp& out)
{
    struct stat st {};
    if (::stat(UTF16to8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out.size = int64_t(st.st_size);
    // Nanoseconds in one number: 2 s and 5 ns give 2000000005. The cast comes first so that the
    // product is formed in 64 bits.
    out.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

std::string CacheFile()
{
    std::string folder = UTF16to8(zereviz::filesupport::Dir::PrefDir().FullPath());
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + "ImporterCache.txt";
}

// All or nothing: a missing file, another language or one malformed record gives an empty result,
// never a partial one.
Entries Read(const std::string& file, const std::string& language)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || line != kMagic || !std::getline(in, line) || line != "L " + Hex(language))
        return {};
    Entries entries;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string tag, path, init;
        Entry e;
        size_t count = 0;
        if (!(fields >> tag >> path >> e.stamp.size >> e.stamp.modified >> e.importerCode >> init >> count) ||
            tag != "I" || count == 0 || count > kMaxFormats)
            return {};
        std::string pathBytes, initBytes;
        // The size must match exactly before the bytes are copied over the init record.
        if (!Unhex(path, pathBytes) || pathBytes.empty() || !Unhex(init, initBytes) ||
            initBytes.size() != sizeof e.init)
            return {};
        std::memcpy(&e.init, initBytes.data(), sizeof e.init);
        for (size_t i = 0; i < count; ++i) {
            if (!std::getline(in, line))
                return {};
            std::istringstream f(line);
            std::string name, shortName, extensions;
            ImporterFormat format;
            if (!(f >> tag >> format.fileType >> format.flags >> name >> shortName >> extensions) || tag != "F" ||
                !Unhex(name, format.name) || !Unhex(shortName, format.shortName))
                return {};
            // Hex digits contain no comma, so it can part the items: "6d6f76,6d7034" gives "mov"
            // and "mp4".
            std::istringstream list(extensions == "-" ? std::string() : extensions);
            for (std::string one, bytes; std::getline(list, one, ',');) {
                if (!Unhex(one, bytes) || bytes.empty())
                    return {};
                format.extensions.push_back(UTF8to16(bytes));
            }
            e.formats.push_back(std::move(format));
        }
        entries[UTF8to16(pathBytes)] = std::move(e);
    }
    return entries;
}

bool Write(const std::string& file, const std::string& language, const Entries& entries)
{
    std::ostringstream out;
    out << kMagic << "\nL " << Hex(language) << "\n";
    for (const auto& [path, e] : entries) {
        out << "I " << Hex(UTF16to8(path)) << ' ' << e.stamp.size << ' ' << e.stamp.modified << ' ' << e.importerCode
            << ' ' << Hex(std::string(reinterpret_cast<const char*>(&e.init), sizeof e.init)) << ' ' << e.formats.size()
            << "\n";
        for (const ImporterFormat& f : e.formats) {
            std::string extensions;
            for (const UTF16String& x : f.extensions)
                extensions += (extensions.empty() ? "" : ",") + Hex(UTF16to8(x));
            out << "F " << f.fileType << ' ' << f.flags << ' ' << Hex(f.name) << ' ' << Hex(f.shortName) << ' '
                << (extensions.empty() ? "-" : extensions) << "\n";
        }
    }
    // Two hosts may write at once: each save writes a file of its own and
    // the last rename wins, so the cache is never half written.
    std::error_code ec;
    // A failure here doesn't throw and ec isn't looked at; the result rests on the save below.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    try {
        zereviz::filesupport::SafeSaveBytes(zereviz::utility::UTF8to16(file), out.str());
        return true;
    } catch (const zereviz::filesupport::file_exception&) {
        return false;
    }
}

} // namespace Ingest::cache
