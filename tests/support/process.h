#pragma once

#include <string>
#include <vector>

namespace furnelle::test {

// Runs a program found on PATH with this process's environment, its output sent to a file
// (Wine misbehaves when its output is a pipe nobody reads), and returns its exit code.
int RunProcess(const std::vector<std::string> &argv, const std::string &output = "/dev/null");

} // namespace furnelle::test
