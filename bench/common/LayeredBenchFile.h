// The large layered file two benchmarks read (4000 x 3000, 8-bit RGB, 8
// gradient layers and the merged image), made once per process with
// ImageMagick and removed at exit, and the plain program runner both use.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace qvtbench {

// Runs the program with its arguments (no shell); its exit status, -1 when
// it did not run or end normally.
inline int Spawn(const std::vector<std::string>& argv, bool quiet)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (quiet) {
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The layered file, named from `prefix` in the temporary folder.
inline const std::string& LayeredBenchFile(const std::string& prefix)
{
    static std::string path = [&] {
        const char* t = std::getenv("TMPDIR");
        std::string p = std::string(t && *t ? t : "/tmp") + "/" + prefix + std::to_string(getpid()) + ".psd";
        std::vector<std::string> argv{"/usr/bin/convert"};
        const char* colours[] = {"red", "blue", "lime", "yellow", "cyan", "magenta", "white", "black"};
        for (int i = 0; i < 8; ++i) {
            std::string to = i == 0 ? "navy" : "rgba(0,0,0,0.3)";
            argv.insert(argv.end(), {"(", "-size", "4000x3000", std::string("gradient:") + colours[i] + "-" + to,
                                     "-set", "label", "layer " + std::to_string(i), ")"});
        }
        argv.insert(argv.end(), {"(", "-clone", "0--1", "-background", "none", "-flatten", ")", "-insert", "0",
                                 "-depth", "8", "-compress", "RLE", p});
        if (Spawn(argv, true) != 0)
            std::fprintf(stderr, "convert failed: the benchmark needs the Debian package imagemagick\n");
        std::atexit([] { std::remove(path.c_str()); });
        return p;
    }();
    return path;
}

} // namespace qvtbench
