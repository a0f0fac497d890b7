// The application's private profile: a small INI file ("[section]" lines,
// "key=value" lines, ';' or '#' comments), read afresh on every call.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <string>

#include "AvUtils/AvUtils.h"
#include "qelcore/FileSupport.h"

namespace {

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    // The cast matters: isspace is undefined for a negative char, which UTF-8 bytes can be.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool SameName(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The first match wins, and a section that occurs twice is searched in both places. When nothing
// matches, value is left untouched.
bool Lookup(const char* section, const char* key, std::string& value)
{
    const zereviz::filesupport::File profile(zereviz::filesupport::Dir::PrefDir(), u"QVT.ini");
    std::ifstream in(zereviz::utility::UTF16to8(profile.FullPath()));
    if (!in)
        return false;
    bool inSection = false;
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // A header without its ']' ends the current section, so the keys below it are skipped
            // until the next good header.
            inSection = close != std::string::npos && SameName(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        // Splitting at the first '=' lets a value contain more of them: "a=b=c" gives key "a" and
        // value "b=c".
        const size_t eq = line.find('=');
        if (inSection && eq != std::string::npos && SameName(Trim(line.substr(0, eq)), key)) {
            value = Trim(line.substr(eq + 1));
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" uint32_t CwlGetPrivateProfileString(const char* section, const char* key, const char* defaultText,
                                               char* buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    std::string value;
    bool found = false;
    if (section != nullptr && key != nullptr) {
        try {
            found = Lookup(section, key, value);
        } catch (...) {
            // No exception may leave a function with C linkage, so a failure here falls back to
            // the default text.
            found = false;
        }
    }
    if (!found)
        value = defaultText != nullptr ? defaultText : "";
    // One byte is kept for the NUL: "hello" with size 4 is cut to "hel" and 3 is returned. The
    // result doesn't tell a cut value from one that just fits.
    const size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return uint32_t(n);
}
