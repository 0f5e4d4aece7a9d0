#pragma once

#include "destination.h"
#include "reg_export.h"
#include "reg_value.h"

#include <string>
#include <vector>

namespace furnelle::test {

// HKEY_CURRENT_USER for one test, so that no test touches a real user's settings.
//
// Under Wine, in the throwaway prefix ctest makes for the tests (FURNELLE_TEST_THROWAWAY_PREFIX=1,
// see tests/profile/CMakeLists.txt), the Registry writes that prefix's real HKEY_CURRENT_USER and
// the game's keys are cleared before and after each test. Everywhere else, Windows itself too,
// HKEY_CURRENT_USER is redirected for this process to a scratch key under
// HKCU\Software\Furnelle-test, deleted at the end.
class ScratchHkcu {
public:
    ScratchHkcu();
    ~ScratchHkcu();

    ScratchHkcu(const ScratchHkcu &) = delete;
    ScratchHkcu &operator=(const ScratchHkcu &) = delete;

    // Where a save goes: HKEY_CURRENT_USER, redirected or not.
    profile::Destination destination() const { return {}; }

    // reg.exe's export of key ("HKCU" or "HKCU\\..."), parsed, with key paths printed as if
    // HKEY_CURRENT_USER were not redirected. Empty when the key does not exist.
    RegKeys exportKey(const std::string &key) const;
    // The same, as the bytes of the UTF-16LE file reg.exe wrote; empty when there is no key.
    std::string exportRaw(const std::string &key) const;

    // The whole of HKEY_CURRENT_USER as reg.exe exports it.
    std::string snapshot() const { return exportRaw("HKCU"); }

    // Creates key (relative to HKCU) and sets the values, through the API rather than the Registry.
    void seed(const std::string &key, const std::vector<RegValue> &values) const;

    bool redirected() const { return !scratch_.empty(); }

private:
    std::string realKey(const std::string &key) const;

    std::wstring scratch_; // the redirect target under the real HKCU, or empty
};

// True when this Windows program runs under Wine.
bool UnderWine();

} // namespace furnelle::test
