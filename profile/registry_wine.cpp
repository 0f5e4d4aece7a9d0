// The Registry on Linux and macOS: the registry file of the Wine prefix the save's Destination
// names, the one the game runs in.
#include "registry.h"

#include "errors.h"
#include "posix/user_name.h"
#include "wine/prefix_arch.h"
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
    std::u16string path; // relative to HKEY_CURRENT_USER
};

namespace {

std::uint64_t FileTimeNow()
{
    const auto since_1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return kTicks1601To1970 + static_cast<std::uint64_t>(since_1970.count() / 100);
}

// The pieces of the new file, in order: the changes, and between them the unchanged bulk of
// the file as it was read.
std::vector<std::string_view> NewContent(std::string_view text,
                                         const std::vector<TextEdit> &changes)
{
    std::vector<std::string_view> pieces;
    ApplyEdits(text, changes, [&](std::string_view piece) { pieces.push_back(piece); });
    return pieces;
}

// How often a save starts over when user.reg changed while it was read, which is Wine saving it
// on the way out: more than once in a row means something keeps writing it.
constexpr int kReadAttempts = 3;

// One save, top to bottom. A running wineserver holds the whole registry in memory and writes it
// back over any change made meanwhile, so Wine is looked for twice, through its lock and every
// process: once the new file is written and synced, the last moment before anything of the old
// file is given up, so that a Wine that started while the file was read and written is seen and
// the save refused with user.reg as it was; and once more after the swap, since a wineserver
// that started in the instant between may have read the old file, and would write it back. The
// prefix and its owner are the save's inputs, looked for before it started (prefix/locate.h).
void SaveIntoUserReg(const fs::path &prefix, uid_t owner, ValueEdit edit)
{
    // A Destination made by hand may name no prefix, and never the working folder's user.reg.
    if (!prefix.is_absolute())
        throw RegistryError("the save was given no Wine prefix to go into (\"" + prefix.string() +
                            "\"), so nothing was changed");
    if (const std::string hidden = WhyWineIsHidden(prefix); !hidden.empty())
        throw RegistryError(hidden + ", so it cannot tell whether Wine is running in " +
                            prefix.string() +
                            ", which would write its own registry back over the value; run "
                            "Furnelle outside the sandbox or container, on the system where the "
                            "game runs");
    for (int attempt = 1;; ++attempt) {
        UserRegFile file(prefix / "user.reg"); // opened, locked and read
        // A user.reg of another user is a link out of the prefix, or a file Wine would replace.
        if (file.Owner() != owner)
            throw RegistryError(
                file.Path().string() + " belongs to " + posix::UserName(file.Owner()) +
                ", not to " + posix::UserName(owner) + ", who owns the prefix " + prefix.string() +
                "; Wine runs only in a prefix its user owns, so nothing was "
                "changed");

        // The whole file is checked, and its changes planned, before a byte is written.
        edit.filetime = FileTimeNow();
        std::vector<TextEdit> changes;
        try {
            changes = PlanValue(file.Text(), edit, PrefixArch(prefix));
        } catch (const FormatError &error) {
            throw RegistryError(file.Path().string() +
                                " is not a registry file this program can edit safely (" +
                                error.what() + "); nothing was changed");
        }

        // A user.reg of more than one link takes the same steps, rewritten in place at the swap.
        file.WriteTemporary(NewContent(file.Text(), changes));
        file.SyncTemporary();
        if (WineserverRunning(prefix))
            throw RegistryError("Wine is running in " + prefix.string() +
                                "; close the game and every other Wine program there (or run " +
                                StopWineserverCommand(prefix) + "), then save again");

        if (file.SwapIn() == UserRegFile::Outcome::ChangedMeanwhile) {
            if (attempt == kReadAttempts)
                throw RegistryError(file.Path().string() +
                                    " kept changing while it was read; close the game and every "
                                    "other Wine program in " +
                                    prefix.string() + ", then save again");
            continue;
        }
        file.SyncFolder();
        if (WineserverRunning(prefix))
            throw RegistryError(
                "Wine started in " + prefix.string() +
                " just as the value was saved and may undo it; close Wine (or run " +
                StopWineserverCommand(prefix) + ") and save again");
        return;
    }
}

} // namespace

Registry::Registry(const Destination &destination)
    : destination_(destination)
{
}
Registry::~Registry() = default;

// The file is opened by the write, which is where its failures are reported in any case: so
// opening a key cannot fail here.
bool Registry::OpenKey(std::u16string_view path, bool /*can_create: the file edit always creates*/)
{
    if (path.starts_with(u'\\'))
        path.remove_prefix(1);
    key_ = std::make_unique<Key>(Key{std::u16string(path)});
    return true;
}

void Registry::WriteString(std::u16string_view name, std::u16string_view value)
{
    if (!key_)
        FailedToSet(name, open_failure_);
    try {
        SaveIntoUserReg(destination_.prefix, destination_.owner,
                        {key_->path, std::u16string(name), std::u16string(value)});
    } catch (const std::exception &error) {
        FailedToSet(name, error.what());
    }
}

void Registry::WriteBinaryData(std::u16string_view name, std::span<const std::uint8_t> data)
{
    if (!key_)
        FailedToSet(name, open_failure_);
    try {
        SaveIntoUserReg(destination_.prefix, destination_.owner,
                        {key_->path, std::u16string(name),
                         std::vector<std::uint8_t>(data.begin(), data.end())});
    } catch (const std::exception &error) {
        FailedToSet(name, error.what());
    }
}

} // namespace profile
