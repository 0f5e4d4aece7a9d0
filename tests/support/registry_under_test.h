#pragma once

// The registry the save commands of this build write to, made for one test and gone after it,
// so that one set of behaviour tests runs against either backend. Both kinds offer:
//   RegKeys exportKey(key)     what `reg export KEY` shows, parsed; empty when there is no key
//   std::string snapshot()     everything the registry holds, to compare before and after
//   void seed(key, values)     values in place before the test, key relative to HKCU
#ifdef _WIN32
#include "scratch_hkcu.h"
namespace furnelle::test {
using RegistryUnderTest = ScratchHkcu;
}
#else
#include "scratch_prefix.h"
namespace furnelle::test {
using RegistryUnderTest = ScratchPrefix;
}
#endif
