// NimboSetupRunner: receives its arguments as a vector, so the command-line
// text after the program name is rebuilt from them by the quoting
// convention the runner's rules are written for. The runner's own -1 leaves
// the process as 255.
#include <exception>
#include <string>
#include <vector>

#include "Runner.h"

int main(int argc, char** argv)
{
    try {
        std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        return NimboSetupRunner::NimboSetupRunnerMain(NimboSetupRunner::JoinArguments(arguments));
    } catch (...) {
        return -1;
    }
}
