/*
 * Loads a whole file unchanged in binary mode; an empty file gives an empty string, not an
 * exception.
 */
#include "read_file.h"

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

} // namespace furnelle::test
