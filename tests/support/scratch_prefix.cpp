/*
 * Gives a test its own Wine prefix, cloned from a template that is booted once under a shared
 * root, and reads it back with Wine's own tools. Construction makes the template if needed, copies
 * it and points WINEPREFIX at the copy; destruction stops the wineserver, deletes the copy and
 * puts the variable back. Test values go in by appending text to user.reg and come out through
 * `wine reg export`. WINEPREFIX belongs to the whole process, so two scratch prefixes alive at
 * once must end in the reverse order of their making.
 */
#include "scratch_prefix.h"

#include "file_bytes.h"
#include "process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace furnelle::test {

namespace fs = std::filesystem;

namespace {

const fs::path kTestRoot = FURNELLE_TEST_ROOT;

void QuietWine()
{
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
}

} // namespace

// Made once per build tree; a lock keeps parallel test processes from racing to make it.
fs::path TemplatePrefix()
{
    fs::create_directories(kTestRoot);
    const fs::path templ = kTestRoot / "template";
    // The lock file lies beside the template, not in it, because that folder is deleted and
    // renamed below. O_CLOEXEC matters: a wineserver that inherited the descriptor would keep the
    // lock held after close().
    const int lock =
        open((kTestRoot / "template.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || flock(lock, LOCK_EX) != 0)
        throw std::runtime_error("cannot lock the template prefix");
    // Checked under the lock, so a process that waited here finds the finished template and skips
    // the boot.
    if (!fs::exists(templ / "user.reg")) {
        fs::remove_all(templ);
        // Built under another name and renamed only when complete: an interrupted boot leaves just
        // template.new, which the next run removes.
        const fs::path building = kTestRoot / "template.new";
        fs::remove_all(building);
        // Through env(1), so that this process's own WINEPREFIX stays as the caller set it.
        const std::vector<std::string> wine_env{"env", "WINEPREFIX=" + building.string(),
                                                "WINEDEBUG=-all",
                                                "WINEDLLOVERRIDES=mscoree,mshtml="};
        const auto with_env = [&](std::vector<std::string> argv) {
            argv.insert(argv.begin(), wine_env.begin(), wine_env.end());
            return argv;
        };
        const fs::path log = kTestRoot / "wineboot.log";
        const int boot = RunProcess(with_env({"wineboot", "--init"}), log);
        // The registry files are written as the server exits, so both the check for user.reg and
        // the rename have to come after this wait.
        RunProcess(with_env({"wineserver", "-w"}));
        if (boot != 0 || !fs::exists(building / "user.reg"))
            throw std::runtime_error("wineboot --init failed, see " + log.string());
        fs::rename(building, templ);
    }
    close(lock);
    return templ;
}

void CopyTemplatePrefix(const fs::path &target)
{
    const fs::path templ = TemplatePrefix();
    fs::create_directories(target);
    // drive_c is large and Wine only reads it here, so hard links do; the registry files are
    // real copies because Wine rewrites a multiply-linked file in place.
    if (RunProcess({"cp", "-al", (templ / "drive_c").string(), target.string()}) != 0)
        throw std::runtime_error("cannot copy the template prefix");
    // Symbolic links stay links: dosdevices holds one for z: that points to the root folder, and
    // following it would copy the whole file system.
    for (const fs::directory_entry &entry : fs::directory_iterator(templ)) {
        if (entry.path().filename() != "drive_c")
            fs::copy(entry.path(), target / entry.path().filename(),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
}

std::string ExportRaw(const fs::path &prefix, const std::string &key)
{
    const fs::path file = prefix / "export.reg";
    const std::string wineprefix = "WINEPREFIX=" + prefix.string();
    // A Wine start can fail for reasons of its own on a loaded machine; one more try tells that
    // apart from a key that is not there, which fails every time.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // An export from an earlier look is removed, so the bytes read below come from this
        // attempt.
        fs::remove(file);
        const int status = RunProcess({"env", wineprefix, "WINEDEBUG=-all",
                                       "WINEDLLOVERRIDES=mscoree,mshtml=", "wine", "reg", "export",
                                       key, file.string(), "/y"},
                                      (prefix / "export.log").string());
        // Stopping the server at once rather than waiting for its idle timeout halves the cost
        // of each look; it still saves the registry as it stops.
        RunProcess({"env", wineprefix, "wineserver", "-k"});
        RunProcess({"env", wineprefix, "wineserver", "-w"});
        if (status == 0) {
            std::string bytes = ReadFile(file);
            fs::remove(file);
            return bytes;
        }
    }
    return {};
}

ScratchPrefix::ScratchPrefix()
{
    // An unset variable stays distinct from one set to an empty text, so the destructor knows
    // whether to set or unset it.
    if (const char *old = std::getenv("WINEPREFIX"))
        saved_prefix_ = old;
    QuietWine();
    // Comes before mkdtemp because it also creates kTestRoot, the folder mkdtemp needs to exist.
    TemplatePrefix();
    std::string dir = (kTestRoot / "scratch-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch prefix");
    path_ = dir;
    CopyTemplatePrefix(path_);
    setenv("WINEPREFIX", path_.c_str(), 1);
}

ScratchPrefix::~ScratchPrefix()
{
    // Must run while WINEPREFIX still names this prefix, since the command takes its target from
    // there. A live server could also write into the folder as it is being deleted.
    stopWineserver();
    std::error_code ignored;
    // Gives back owner rights that a test took from the folder, which would block the removal.
    // Errors go to a code because a destructor must not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
    if (saved_prefix_)
        setenv("WINEPREFIX", saved_prefix_->c_str(), 1);
    else
        unsetenv("WINEPREFIX");
}

profile::Destination ScratchPrefix::destination() const
{
    return {path_, geteuid()};
}

std::string ScratchPrefix::readUserReg() const
{
    return ReadFile(userReg());
}

void ScratchPrefix::writeUserReg(const std::string &text) const
{
    WriteFile(userReg(), text);
}

std::string ScratchPrefix::exportRaw(const std::string &key) const
{
    return ExportRaw(path_, key);
}

RegKeys ScratchPrefix::exportKey(const std::string &key) const
{
    const std::string bytes = exportRaw(key);
    if (bytes.empty())
        return {};
    return ParseRegExport(bytes);
}

// Edits the file without starting Wine, so call it while no wineserver runs for the prefix: a
// running one holds its own copy and may write that over the new section.
void ScratchPrefix::seed(const std::string &key, const std::vector<RegValue> &values) const
{
    std::string section = "\n[";
    for (const char c : key) {
        section += c;
        if (c == '\\')
            section += c; // components are joined by a doubled backslash in user.reg
    }
    section += "] 1700000000\n#time=1da1b2c3d4e5f60\n";
    // Room for the longest piece: "hex(ffffffff):" takes 14 characters and the NUL one more.
    char hex[16];
    for (const RegValue &value : values) {
        section += '"' + value.name + "\"=";
        // The bytes are little-endian, so they are read from the last to the first: 78 56 34 12
        // gives dword:12345678. A type 4 value of another length is written as hex(4): instead.
        if (value.type == 4 && value.bytes.size() == 4) {
            std::uint32_t dword = 0;
            for (std::size_t i = 4; i-- > 0;)
                dword = dword << 8 | static_cast<unsigned char>(value.bytes[i]);
            std::snprintf(hex, sizeof hex, "dword:%08x", dword);
            section += hex;
        } else {
            if (value.type == 3) {
                section += "hex:";
            } else {
                // The type number goes in as hex: "A" as REG_SZ with its terminator becomes
                // hex(1):41,00,00,00.
                std::snprintf(hex, sizeof hex, "hex(%x):", value.type);
                section += hex;
            }
            for (std::size_t i = 0; i < value.bytes.size(); ++i) {
                std::snprintf(hex, sizeof hex, i == 0 ? "%02x" : ",%02x",
                              static_cast<unsigned char>(value.bytes[i]));
                section += hex;
            }
        }
        section += '\n';
    }
    writeUserReg(readUserReg() + section);
}

std::optional<std::string> ExportValue(const fs::path &prefix, const std::string &key,
                                       const std::string &name)
{
    const std::string bytes = ExportRaw(prefix, key);
    if (bytes.empty())
        return std::nullopt;
    const RegKeys keys = ParseRegExport(bytes);
    // The export prints the root's full name, so "HKCU\Software" is looked up as
    // "HKEY_CURRENT_USER\Software". The lookup is case-sensitive, so key and name must be spelt as
    // printed.
    std::string printed = key;
    if (printed.starts_with("HKCU\\"))
        printed = "HKEY_CURRENT_USER" + printed.substr(4);
    const auto found = keys.find(printed);
    if (found == keys.end())
        return std::nullopt;
    const auto data = found->second.find(name);
    if (data == found->second.end())
        return std::nullopt;
    return data->second;
}

std::optional<std::string> ScratchPrefix::value(const std::string &key,
                                                const std::string &name) const
{
    return ExportValue(path_, key, name);
}

void ScratchPrefix::startWineserver() const
{
    RunProcess({"wineserver", "-p"});
}

void ScratchPrefix::stopWineserver() const
{
    // The first command ends the server and the second waits until it is gone, so user.reg is
    // settled on return.
    RunProcess({"wineserver", "-k"});
    RunProcess({"wineserver", "-w"});
}

} // namespace furnelle::test
