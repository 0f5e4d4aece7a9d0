#pragma once

#include "destination.h"

namespace furnelle::test {

// Runs every save command with inputs that touch each conversion and each kind of character a
// backend must escape or encode, so that two backends given the same can be compared byte for byte.
void SaveTheSameInputs(const profile::Destination &destination);

} // namespace furnelle::test
