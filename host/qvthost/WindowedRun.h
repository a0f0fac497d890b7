// What a windowed run is asked for (see Windowed.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qvthost {

struct WindowedRun {
    std::optional<std::string> queueFile;
    // Ends the run after this many milliseconds of the loop.
    std::optional<long> pumpMs;
    std::vector<std::string> consoleLines;
};

} // namespace qvthost
