// The usage-logging library as a recorder: every call and its log handle go
// to the file named by QVT_USAGESESSION_RECORD (one line, fields split by
// tabs, a null text as "(null)"); nothing is sent anywhere. While
// QVT_USAGESESSION_NO_IDENTIFIER is set and not empty, a new group gets no
// identifier.
#include "UsageSession/UsageSession.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

int32_t gNextGroup = 1;

std::string Text(const char* text) { return text ? std::string(text) : std::string("(null)"); }

void Record(const std::string& line)
{
    const char* file = std::getenv("QVT_USAGESESSION_RECORD");
    if (!file || !*file)
        return;
    int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    std::string out = line + "\n";
    ssize_t n = ::write(fd, out.data(), out.size());
    (void)n;
    ::close(fd);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t UTLogEvent(int32_t log, const char* category, const char* name,
                                                          const char* detail, int32_t, int32_t)
{
    Record("UTLogEvent\t" + std::to_string(log) + "\t" + Text(category) + "\t" + Text(name) + "\t" + Text(detail));
    return 0;
}

__attribute__((visibility("default"))) int32_t UTNewDataGroup(int32_t log, const char* category, const char* name,
                                                              const char* detail, int32_t* group, int32_t, int32_t)
{
    Record("UTNewDataGroup\t" + std::to_string(log) + "\t" + Text(category) + "\t" + Text(name) + "\t" + Text(detail));
    const char* none = std::getenv("QVT_USAGESESSION_NO_IDENTIFIER");
    if (group && !(none && *none))
        *group = gNextGroup++;
    return 0;
}

__attribute__((visibility("default"))) int32_t UTAddToGroup(int32_t log, int32_t group, const char* key,
                                                            const char* value)
{
    Record("UTAddToGroup\t" + std::to_string(log) + "\t" + std::to_string(group) + "\t" + Text(key) + "\t" +
           Text(value));
    return 0;
}
}
