#pragma once

#include "wine/user_reg_edit.h"

#include <string_view>
#include <vector>

namespace furnelle::oracle {

// What profile::wine::PlanValue must return for every file, or the FormatError it must throw,
// found the plain way: the reference that the store's faster scan is compared with.
std::vector<profile::wine::TextEdit> PlainPlanValue(std::string_view file,
                                                    const profile::wine::ValueEdit &edit,
                                                    std::string_view arch = {});

} // namespace furnelle::oracle
