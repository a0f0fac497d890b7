// Running an outside tool (ffmpeg, ffprobe, sox, exiftool) from tests that
// check what the system wrote the way another program reads it.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace qvttest {

// Runs a program found on the path with an argument vector; its standard
// output goes to `out` (none: discarded). The exit code, or -1.
inline int RunProgram(const std::vector<std::string>& args, const std::string& out = "")
{
    std::vector<char*> argv;
    argv.reserve(args.size());
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same, with the standard output (written to `out`) read back into `text`.
inline int RunProgram(const std::vector<std::string>& args, const std::string& out, std::string& text)
{
    const int code = RunProgram(args, out);
    std::ifstream in(out);
    text.assign(std::istreambuf_iterator<char>(in), {});
    return code;
}

} // namespace qvttest
