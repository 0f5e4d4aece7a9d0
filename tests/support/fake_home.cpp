/*
 * Gives a test a throwaway home folder and points the process at it. The constructor makes the
 * folder, remembers the variables that could lead elsewhere, clears them and sets HOME; the
 * helpers then fill the folder, and two listings can be compared to see what changed. The
 * destructor deletes the folder and puts the variables back. The environment belongs to the whole
 * process, so homes that overlap must be destroyed in reverse order.
 */
#include "fake_home.h"

#include "file_bytes.h"
#include "scratch_prefix.h"

#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>

namespace furnelle::test {

namespace fs = std::filesystem;

namespace {

const fs::path kTestRoot = FURNELLE_TEST_ROOT;
constexpr const char *kVariables[] = {"HOME", "WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};

} // namespace

FakeHome::FakeHome()
{
    fs::create_directories(kTestRoot);
    // mkdtemp replaces the X characters in place, so it needs a writable string, which afterwards
    // holds the real name.
    std::string dir = (kTestRoot / "home-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch home");
    path_ = dir;
    for (const char *name : kVariables) {
        const char *value = std::getenv(name);
        // Copied before unsetenv can invalidate the pointer. nullopt records that the variable was
        // not set, which is different from being set to an empty text.
        saved_environment_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        unsetenv(name);
    }
    setenv("HOME", path_.c_str(), 1);
}

FakeHome::~FakeHome()
{
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // A folder a test has locked is opened up before the iterator steps into it, or its
        // contents could not be deleted. Links are passed over because permissions would follow
        // them and change the target.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
    for (const auto &[name, value] : saved_environment_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

fs::path FakeHome::addPrefix(const std::string &relative) const
{
    const fs::path prefix = path_ / relative;
    CopyTemplatePrefix(prefix);
    return prefix;
}

void FakeHome::writeFile(const std::string &relative, const std::string &text) const
{
    const fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    WriteFile(file, text);
}

void FakeHome::addFifo(const std::string &relative) const
{
    const fs::path fifo = path_ / relative;
    fs::create_directories(fifo.parent_path());
    if (mkfifo(fifo.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make the FIFO " + fifo.string());
}

std::map<std::string, std::string> FakeHome::listing() const
{
    std::map<std::string, std::string> entries;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(
             path_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // A file is described by inode, size and time of change, so rewriting or replacing it
        // shows even when the text is the same. Folders get a plain word, since their entries are
        // listed anyway. lstat looks at a link itself and does not open anything, so a FIFO cannot
        // block it.
        struct stat info {};
        std::string state = "?";
        if (lstat(it->path().c_str(), &info) == 0) {
            state = S_ISDIR(info.st_mode)
                        ? "folder"
                        : std::to_string(info.st_ino) + " " + std::to_string(info.st_size) + " " +
                              std::to_string(info.st_mtim.tv_sec) + "." +
                              std::to_string(info.st_mtim.tv_nsec);
        }
        entries[fs::relative(it->path(), path_).string()] = state;
    }
    return entries;
}

} // namespace furnelle::test
