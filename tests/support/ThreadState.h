// What a test releases from another thread only once its own thread waits:
// the wait under test must have begun, or the test shows nothing.
#pragma once

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace qvttest {

// True once thread `tid` of this process sleeps in the kernel (state S: a
// lock, a condition, a timed sleep), false when it has not within `bound`.
inline bool WaitUntilAsleep(pid_t tid, std::chrono::seconds bound = std::chrono::seconds(120))
{
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    const auto deadline = std::chrono::steady_clock::now() + bound;
    do {
        std::ifstream in(path);
        const std::string stat((std::istreambuf_iterator<char>(in)), {});
        // The state follows the name's closing parenthesis and a blank.
        const size_t name = stat.rfind(')');
        if (name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'S')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

} // namespace qvttest
