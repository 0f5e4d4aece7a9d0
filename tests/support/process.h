#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace furnelle::test {

struct SpawnOptions {
    std::string output = "/dev/null"; // stdout and stderr, truncated
    int ready_fd = -1;                // becomes descriptor 3 of the child
    bool as_nobody = false;           // run with the uid and gid of "nobody" (needs root)
    long file_size_limit = -1;        // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored
};

// Starts a program found on PATH with this process's environment and its output sent to a file
// (Wine misbehaves when its output is a pipe nobody reads). Throws, naming the program, when it
// cannot be started.
pid_t Spawn(const std::vector<std::string> &argv, const SpawnOptions &options = {});

// The exit code, or 128 + the signal that ended it.
int WaitFor(pid_t pid);

// Spawns and waits.
int RunProcess(const std::vector<std::string> &argv, const std::string &output = "/dev/null");

} // namespace furnelle::test
