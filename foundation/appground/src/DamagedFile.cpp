/*
 * Explains why a property file was refused and moves such a file out of the way. KeepDamagedFile
 * looks for an unused name, renames the file and logs the outcome, whether or not the rename
 * worked.
 */
#include "appground/DamagedFile.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "BE/XMLFile.h"
#include "appground/LogFile.h"

namespace QVT::foundation {

using zereviz::UTF16String;
using zereviz::utility::UTF16to8;
using zereviz::utility::UTF8to16;

UTF16String DescribeXMLReadFailure(int32_t result)
{
    switch (result) {
    case BE::kResultXMLOpenFailed: return u"the file cannot be read";
    case BE::kResultXMLMalformed: return u"not well-formed XML, or truncated";
    case BE::kResultXMLNotPropertyTree: return u"XML, but not a property file of this system";
    case BE::kResultXMLClassNotAllowed: return u"it names an object this kind of file may not hold";
    case BE::kResultXMLNothingRead: return u"nothing was read";
    default: {
        char text[16];
        // Padded to eight digits, so -1 becomes "0xFFFFFFFF"; its ten characters and the
        // terminator fit the buffer.
        std::snprintf(text, sizeof text, "0x%08X", uint32_t(result));
        return u"read failure " + UTF8to16(text);
    }
    }
}

namespace {

bool Taken(const std::string& path)
{
    struct stat info {};
    // lstat does not follow links, so a dangling link counts as taken. So does a name that cannot
    // be checked, since errors other than "no such file" leave it in doubt.
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

} // namespace

UTF16String KeepDamagedFile(const UTF16String& path, const UTF16String& reason)
{
    const std::string from = UTF16to8(path);
    std::string to = from + ".damaged";
    for (int n = 2; Taken(to) && n < 1000; ++n)
        to = from + ".damaged." + std::to_string(n);
    // The loop gives up after ".damaged.999", perhaps with a taken name in hand. The name is
    // tested again because rename would replace an existing file.
    const bool moved = !Taken(to) && std::rename(from.c_str(), to.c_str()) == 0;
    const UTF16String line = u"The file " + path + u" could not be restored (" + reason + u"): " +
                             (moved ? u"it was kept as " + UTF8to16(to) + u" and a new one is used in its place."
                                    : UTF16String(u"it could not be kept aside and stays as it was."));
    LogFile::GetInstance()->WriteToLog(line, true, LogFile::kErrorLog | LogFile::kEncodingLog);
    return moved ? UTF8to16(to) : UTF16String();
}

} // namespace QVT::foundation
