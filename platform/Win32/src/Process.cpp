#include "Win32/Process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <signal.h>
#include <string>

namespace Win32 {

bool IsProcessAlive(uint32_t processId)
{
    if (processId == 0 || processId > 0x7FFFFFFFu)
        return false;
    if (::kill(pid_t(processId), 0) != 0 && errno != EPERM)
        return false;
    // The state follows the command name in parentheses; "Z" is a zombie.
    std::string path = "/proc/" + std::to_string(processId) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    char buf[512];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* close = std::strrchr(buf, ')');
    if (!close || close[1] != ' ')
        return false;
    char state = close[2];
    return state != 'Z' && state != 'X';
}

}  // namespace Win32
