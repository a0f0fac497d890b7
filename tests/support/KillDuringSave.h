// Kills a process in the middle of saving one file, many times over: a
// forked child saves generation 1, 2, 3, ... of the file in a loop until
// SIGKILL ends it at a random moment. After each kill the file must read back
// whole as one generation, no older than the one before the kill; the next
// save (made here) must leave no temporary file beside it.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qvttest {

struct KilledSaves {
    std::string failure;    // empty when every round held
    int lastGeneration = 0; // the generation read after the last kill
};

// The names in the folder that start with "." + fileName + ".save-": the
// atomic save's temporaries of that file.
inline std::vector<std::string> SaveTemporaries(const std::string& folder, const std::string& fileName)
{
    std::vector<std::string> found;
    const std::string prefix = "." + fileName + ".save-";
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (std::string(e->d_name).rfind(prefix, 0) == 0)
                found.push_back(e->d_name);
        ::closedir(dir);
    }
    return found;
}

// save(n) writes generation n through the save under test; read() answers
// the generation the file holds whole, or -1 when it does not parse or its
// parts disagree. The pauses before each kill are random (seeded), spread
// over a few times one save's duration so kills land inside saves.
inline KilledSaves KillDuringSaves(const std::string& folder, const std::string& fileName,
                                   const std::function<void(int)>& save, const std::function<int()>& read,
                                   int rounds = 200, unsigned seed = 20261231)
{
    KilledSaves result;
    const auto started = std::chrono::steady_clock::now();
    save(1);
    const auto one = std::chrono::steady_clock::now() - started;
    const int64_t spread =
        std::max<int64_t>(200, 4 * std::chrono::duration_cast<std::chrono::microseconds>(one).count());
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> pause(0, spread);
    int generation = read();
    if (generation != 1) {
        result.failure = "the first save reads back as " + std::to_string(generation);
        return result;
    }
    for (int round = 0; round < rounds; ++round) {
        int ready[2];
        if (::pipe(ready) != 0) {
            result.failure = "pipe failed";
            return result;
        }
        const int from = generation + 1;
        const pid_t child = ::fork();
        if (child < 0) {
            result.failure = "fork failed";
            return result;
        }
        if (child == 0) {
            ::close(ready[0]);
            const char byte = 1;
            [[maybe_unused]] ssize_t w = ::write(ready[1], &byte, 1);
            for (int n = from;; ++n)
                save(n);
        }
        ::close(ready[1]);
        char byte = 0;
        [[maybe_unused]] ssize_t r = ::read(ready[0], &byte, 1);
        ::close(ready[0]);
        const int64_t us = pause(random);
        const timespec wait{time_t(us / 1000000), long(us % 1000000) * 1000};
        ::nanosleep(&wait, nullptr);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const int now = read();
        if (now < 0 || now < generation) {
            result.failure = "round " + std::to_string(round) + ": the file reads back as " + std::to_string(now) +
                             " after " + std::to_string(generation);
            return result;
        }
        generation = now;
        // The next save clears what the killed one left.
        save(++generation);
        if (read() != generation) {
            result.failure = "round " + std::to_string(round) + ": the save after the kill did not read back";
            return result;
        }
        if (auto left = SaveTemporaries(folder, fileName); !left.empty()) {
            result.failure = "round " + std::to_string(round) + ": " + left.front() + " left beside the file";
            return result;
        }
    }
    result.lastGeneration = generation;
    return result;
}

} // namespace qvttest
