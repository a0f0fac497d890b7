// The opt-in library as a recorder: every call and its arguments go to the
// file named by QVT_TOLLANOPTIN_RECORD (one line, fields split by tabs, a
// null text as "(null)"); nothing is shown, stored or sent.
#include "TollanOptin/TollanOptin.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// The handle answered while the programme runs.
constexpr int32_t kLogHandle = 7001;
// Set by TollanOptinInitializeW, cleared by TollanOptinTerminate and read by
// TollanOptinGetLogHandle. The other calls are recorded whatever its value.
bool gInitialized = false;

std::string Text(const char* text) { return text ? std::string(text) : std::string("(null)"); }

// Turns zero-terminated UTF-16 into UTF-8, so that a folder or product name can share a line with
// the 8-bit texts. A null pointer gives "(null)", while an empty text gives an empty field.
std::string Text(const char16_t* text)
{
    if (!text)
        return "(null)";
    std::string out;
    for (; *text; ++text) {
        uint32_t c = *text;
        // Reading text[1] stays inside the text: text[0] is not zero here, so the next unit is at
        // worst the terminator, which fails the range test.
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00u);
            // The pair used two units; this steps over the second and the loop's own step goes on
            // from there.
            ++text;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9: the top bits 3 go into the lead byte, the low six bits 0x29
            // into the second.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC becomes E2 82 AC.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            // U+1F600 becomes F0 9F 98 80.
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void Record(const std::string& line)
{
    // Looked up at each call, so a running process can switch to another file. An unset or empty
    // variable turns recording off.
    const char* file = std::getenv("QVT_TOLLANOPTIN_RECORD");
    if (!file || !*file)
        return;
    // O_APPEND keeps earlier lines and puts each new one at the end; the file is made on first
    // use, readable and writable by its owner.
    int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // The line end is joined on first so that the whole record goes out in a single write.
    std::string out = line + "\n";
    ssize_t n = ::write(fd, out.data(), out.size());
    (void)n;
    ::close(fd);
}

// How many names the kind takes.
int NameCount(int32_t kind)
{
    switch (kind) {
    case 1:
    case 3: return 2;
    case 2: return 3;
    case 5: return 0;
    // Kinds without a case of their own, such as 0 or 4, take one name.
    default: return 1;
    }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t TollanOptinInitializeW(const char* text1, const char* text2,
                                                                      const char* text3, const char* text4,
                                                                      const char* text5, int32_t mode, int32_t owner,
                                                                      const char16_t* folder, const char* keyName)
{
    Record("TollanOptinInitializeW\t" + Text(text1) + "\t" + Text(text2) + "\t" + Text(text3) + "\t" + Text(text4) +
           "\t" + Text(text5) + "\t" + std::to_string(mode) + "\t" + std::to_string(owner) + "\t" + Text(folder) +
           "\t" + Text(keyName));
    // Set whether or not the call could be recorded, so the log handle does not depend on the
    // record file.
    gInitialized = true;
    return 0;
}

__attribute__((visibility("default"))) int32_t TollanOptinSetProductDisplayNameW(int32_t kind,
                                                                                 const char16_t* const* names)
{
    std::string line = "TollanOptinSetProductDisplayNameW\t" + std::to_string(kind);
    // A null array is marked "(none)"; an array whose first entry is null adds no field at all, so
    // the two can be told apart in the record.
    if (!names) {
        line += "\t(none)";
    } else {
        // The array ends with a null entry, so fewer names than the kind takes
        // stop there.
        for (int i = 0; i < NameCount(kind) && names[i]; ++i)
            line += "\t" + Text(names[i]);
    }
    Record(line);
    return 0;
}

__attribute__((visibility("default"))) void TollanOptinTerminate()
{
    Record("TollanOptinTerminate");
    gInitialized = false;
}

// Answers 0 before the first initialise and again after a terminate.
__attribute__((visibility("default"))) int32_t TollanOptinGetLogHandle() { return gInitialized ? kLogHandle : 0; }

__attribute__((visibility("default"))) int32_t TollanOptinDisplayOptInOutDialog(int32_t owner)
{
    Record("TollanOptinDisplayOptInOutDialog\t" + std::to_string(owner));
    return 0;
}

__attribute__((visibility("default"))) void TollanOptinEnableCrashDetection(uint8_t enable)
{
    Record("TollanOptinEnableCrashDetection\t" + std::to_string(int(enable)));
}
}
