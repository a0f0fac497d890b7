// The host's start-up and shut-down: one table of library steps, started in
// order and stopped in reverse, so a library that lands adds one row.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qvthost {

struct LibraryStep {
    const char* name;
    // Each returns a short note for the report; a failure throws.
    std::function<std::string()> start;
    std::function<std::string()> stop;
};

// The libraries in the engine's start-up order (see the README); status
// lines that the libraries post for the start-up screen go to the report.
std::vector<LibraryStep> LibrarySteps(std::ostream& report);

// Says which key-store file was refused, where, and what to do about it;
// false when every store was sound.
bool ReportKeyStoreProblems(std::ostream& report);

class Startup {
public:
    explicit Startup(std::ostream& report) : mReport(report) {}
    // Stops whatever is still started.
    ~Startup();

    // Starts every step in order; on a failure stops the ones already
    // started and answers false.
    bool Start(std::vector<LibraryStep> steps);
    // Stops the started steps in reverse order; false when one failed (the
    // others are still stopped).
    bool Stop();

    std::vector<std::string> StartedNames() const;

private:
    std::ostream& mReport;
    std::vector<LibraryStep> mSteps;
    size_t mStarted = 0;
};

} // namespace qvthost
