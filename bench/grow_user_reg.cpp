// Writes a large, Wine-valid user.reg: a real one followed by generated keys.
//   grow_user_reg BASE_USER_REG OUTPUT BYTES [SHAPE]
// SHAPE is wine-fresh (the default), small-keys or long-hex.
#include "grown_user_reg.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char **argv)
{
    furnelle::bench::Shape shape = furnelle::bench::Shape::kWineFresh;
    if ((argc != 4 && argc != 5) || (argc == 5 && !furnelle::bench::ParseShape(argv[4], shape))) {
        std::fprintf(stderr, "usage: grow_user_reg BASE_USER_REG OUTPUT BYTES "
                             "[wine-fresh|small-keys|long-hex]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream base;
    base << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "grow_user_reg: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text = furnelle::bench::GrowUserReg(base.str(), std::stoull(argv[3]), shape);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        std::fprintf(stderr, "grow_user_reg: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
