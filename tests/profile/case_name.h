#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace furnelle::test {

// A test's name from its case's words (the row's `name`), as gtest takes it: letters and digits,
// joined by '_'.
template <typename Row> std::string CaseName(const testing::TestParamInfo<Row> &param)
{
    std::string name;
    for (const char *p = param.param.name; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

} // namespace furnelle::test
