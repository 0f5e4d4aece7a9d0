/*
 * Moves whole files between disk and memory in binary mode, so bytes such as CR LF pass unchanged,
 * and turns stream failures into exceptions.
 */
#include "file_bytes.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace furnelle::test {

std::string ReadFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Flushing here brings out write errors that the destructor would swallow.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace furnelle::test
