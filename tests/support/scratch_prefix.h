#pragma once

#include "destination.h"
#include "reg_export.h"
#include "reg_value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace furnelle::test {

// The prefix that `wineboot --init` made for this build tree, made on first use.
std::filesystem::path TemplatePrefix();

// A new prefix at `target` (its parents made too), copied from TemplatePrefix().
void CopyTemplatePrefix(const std::filesystem::path &target);

// Wine's own reader on any prefix: `wine reg export KEY` there, as the bytes of the UTF-16LE
// file reg.exe wrote; empty when there is no key (the export's own words are then in
// PREFIX/export.log). That prefix's wineserver is stopped right after, so that the next save is
// allowed; it saves user.reg as it stops, so the caller must not rely on the file's bytes
// afterwards.
std::string ExportRaw(const std::filesystem::path &prefix, const std::string &key);
// The data of one value there as `reg export` prints it ("\"text\"", "dword:00000001"), or
// nothing when the key or the value does not exist; the same stop of the wineserver follows.
std::optional<std::string> ExportValue(const std::filesystem::path &prefix, const std::string &key,
                                       const std::string &name);

// A throwaway Wine prefix for one test, so that no test touches a real user's settings.
//
// The first one in a build tree runs `wineboot --init` into a template (once, under a lock, so
// parallel test processes share it); each ScratchPrefix is a copy of that template with its own
// registry files, and points WINEPREFIX at itself while it lives.
class ScratchPrefix {
public:
    ScratchPrefix();
    ~ScratchPrefix();

    ScratchPrefix(const ScratchPrefix &) = delete;
    ScratchPrefix &operator=(const ScratchPrefix &) = delete;

    const std::filesystem::path &path() const { return path_; }
    // Where a save into this prefix goes, as its owner, the test.
    profile::Destination destination() const;
    std::filesystem::path userReg() const { return path_ / "user.reg"; }
    std::string readUserReg() const;
    void writeUserReg(const std::string &text) const;

    // The whole user registry as it is on disk.
    std::string snapshot() const { return readUserReg(); }

    // Adds a section for key (relative to HKCU, e.g. "Software\\Epic MegaGames") to user.reg.
    // Names go in as they are, so keep to ones that need no escaping.
    void seed(const std::string &key, const std::vector<RegValue> &values) const;

    // Wine's own reader: `wine reg export KEY`, e.g. "HKCU\\Software\\Epic MegaGames", parsed.
    // Empty when the key does not exist (the export's own words are in path()/export.log). The
    // wineserver is stopped right after, so the next save is allowed; it saves user.reg as it
    // goes, so the caller must not rely on the file's bytes afterwards.
    RegKeys exportKey(const std::string &key) const;
    // The same, as the bytes of the UTF-16LE file reg.exe wrote; empty when there is no key.
    std::string exportRaw(const std::string &key) const;

    // The data of one value as `reg export` prints it, or nothing when it does not exist.
    std::optional<std::string> value(const std::string &key, const std::string &name) const;

    // A wineserver that stays up until stopWineserver(), as while the game runs.
    void startWineserver() const;
    void stopWineserver() const;

private:
    std::filesystem::path path_;
    std::optional<std::string> saved_prefix_;
};

} // namespace furnelle::test
