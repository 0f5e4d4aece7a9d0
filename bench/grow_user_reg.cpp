// Writes a large, Wine-valid user.reg: a real one followed by generated keys.
//   grow_user_reg BASE_USER_REG OUTPUT BYTES SHAPE
// SHAPE is wine-fresh, small-keys or long-hex (grown_user_reg.h).
#include "file_bytes.h"
#include "grown_user_reg.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char **argv)
{
    furnelle::bench::Shape shape{};
    if (argc != 5 || !furnelle::bench::ParseShape(argv[4], shape)) {
        std::fprintf(stderr, "usage: grow_user_reg BASE_USER_REG OUTPUT BYTES "
                             "wine-fresh|small-keys|long-hex\n");
        return 2;
    }
    try {
        const std::string base = furnelle::test::ReadFile(argv[1]);
        furnelle::test::WriteFile(argv[2],
                                  furnelle::bench::GrowUserReg(base, std::stoull(argv[3]), shape));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "grow_user_reg: %s\n", error.what());
        return 1;
    }
    return 0;
}
