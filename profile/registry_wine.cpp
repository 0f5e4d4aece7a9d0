// The Registry on Linux and macOS: the registry file of the Wine prefix the game runs in.
#include "registry.h"

#include "errors.h"
#include "utf16.h"
#include "wine/prefix.h"
#include "wine/reg_text.h"
#include "wine/user_reg_edit.h"
#include "wine/user_reg_file.h"
#include "wine/wineserver.h"

#include <chrono>
#include <filesystem>

namespace profile {

namespace fs = std::filesystem;
using namespace profile::wine;

class Registry::Key {
public:
    fs::path prefix;
    std::u16string path; // relative to HKEY_CURRENT_USER
};

namespace {

std::uint64_t FileTimeNow()
{
    const auto since_1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return kTicks1601To1970 + static_cast<std::uint64_t>(since_1970.count() / 100);
}

[[noreturn]] void WineIsRunning(const fs::path &prefix)
{
    throw RegistryError("Wine is running in " + prefix.string() +
                        "; close the game and every other Wine program there (or run "
                        "\"wineserver -k\"), then save again");
}

// How often a save starts over when user.reg changed while it was read, which is Wine saving it
// on the way out: more than once in a row means something keeps writing it.
constexpr int kReadAttempts = 3;

void SaveValue(const fs::path &prefix, ValueEdit edit)
{
    for (int attempt = 1;; ++attempt) {
        UserRegFile file(prefix / "user.reg");
        // Checked only once our lock is held, since waiting for it may take a moment. Only the
        // lock for now, which answers at once in the usual case: the whole look, through every
        // process too, comes once the new file is written.
        if (WineserverLockHeld(prefix))
            WineIsRunning(prefix);

        edit.filetime = FileTimeNow();
        // The changes only: the unchanged bulk of the file is written straight from what was read.
        const auto plan = [&] {
            try {
                return PlanValue(file.text(), edit, PrefixArch(prefix));
            } catch (const FormatError &error) {
                throw RegistryError(file.path().string() +
                                    " is not a registry file this program can edit safely (" +
                                    error.what() + "); nothing was changed");
            }
        };
        // The look through every process, which takes a millisecond, is made while the new file
        // syncs too; only the lock is looked at again just before the file is replaced.
        const auto check = [&] {
            std::vector<TextEdit> changes = plan();
            if (WineserverRunning(prefix))
                WineIsRunning(prefix);
            return changes;
        };
        // Found first from the edited key's lines alone, to be written while the whole file is
        // checked. A file whose key's lines are not understood is refused by the check at once,
        // with the line it stops at, before anything is written.
        std::vector<TextEdit> ahead;
        try {
            ahead = PlanValueUnchecked(file.text(), edit);
        } catch (const FormatError &) {
            ahead = plan();
        }
        const auto outcome = file.replace(ahead, check, [&] {
            if (WineserverLockHeld(prefix))
                WineIsRunning(prefix);
        });
        if (outcome == UserRegFile::Outcome::Replaced)
            break;
        if (attempt == kReadAttempts)
            throw RegistryError(file.path().string() +
                                " kept changing while it was read; close the game and every other "
                                "Wine program in " +
                                prefix.string() + ", then save again");
    }

    // A wineserver that started in the last instant may have read the old file, and would
    // write it back over ours.
    if (WineserverRunning(prefix))
        throw RegistryError(
            "Wine started in " + prefix.string() +
            " just as the value was saved and may undo it; close Wine and save again");
}

} // namespace

Registry::Registry() = default;
Registry::~Registry() = default;

bool Registry::OpenKey(std::string_view path, bool /*can_create: the file edit always creates*/)
{
    key_.reset();
    try {
        auto key = std::make_unique<Key>();
        key->prefix = FindPrefix();
        if (path.starts_with('\\'))
            path.remove_prefix(1);
        key->path = Utf8ToUtf16(path);
        key_ = std::move(key);
        return true;
    } catch (const std::exception &error) {
        open_failure_ = error.what();
        return false;
    }
}

void Registry::WriteString(std::string_view name, std::string_view value)
{
    if (!key_)
        FailedToSet(name, open_failure_);
    try {
        SaveValue(key_->prefix, {key_->path, Utf8ToUtf16(name), Utf8ToUtf16(value)});
    } catch (const std::exception &error) {
        FailedToSet(name, error.what());
    }
}

void Registry::WriteBinaryData(std::string_view name, std::span<const std::uint8_t> data)
{
    if (!key_)
        FailedToSet(name, open_failure_);
    try {
        SaveValue(key_->prefix, {key_->path, Utf8ToUtf16(name),
                                 std::vector<std::uint8_t>(data.begin(), data.end())});
    } catch (const std::exception &error) {
        FailedToSet(name, error.what());
    }
}

} // namespace profile
