/*
 * Runs saves in child processes and gives the fault tests the means to compare, enlarge, trace and
 * isolate what they touch. A save's exit code and messages come back through a temporary file.
 * Registry texts are reduced to folded keys and values so that two of them can be compared. For
 * the walk over system calls, OwnContainer and UnderStrace build a command line in layers,
 * SystemCallsOf runs it once as a reference, and the nth it records goes into the inject argument
 * of later runs. The container root, users and groups last as long as the objects that made them.
 */
#include "fault_support.h"

#include "scratch_prefix.h"
#include "user_reg_reader.h"
#include "utf16.h"
#include "wine/reg_text.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>

namespace furnelle::faults {

std::string PlayerKey(int player)
{
    return kVersion + "\\Player" + std::to_string(player);
}

std::string SaveOnceProgram()
{
    return FURNELLE_SAVE_ONCE;
}

// Returns the child's exit code, and stores its messages in output when that is not null. Trailing
// newlines are dropped so that callers can match the end of a message exactly.
int RunSaveOnce(const std::vector<std::string> &args, std::string *output, bool as_nobody)
{
    std::vector<std::string> argv = {SaveOnceProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    char name[] = "/tmp/furnelle-save-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        throw std::runtime_error("cannot make a temporary file");
    close(fd);
    // A child running as nobody must be able to write its messages there.
    chmod(name, 0666);
    const int code = WaitFor(Spawn(argv, {name, -1, as_nobody}));
    if (output) {
        *output = ReadFile(name);
        while (!output->empty() && output->back() == '\n')
            output->pop_back();
    }
    unlink(name);
    return code;
}

namespace {

const std::string kRoot = "HKEY_CURRENT_USER";

std::u16string Folded(std::u16string_view name)
{
    std::u16string folded;
    for (const char16_t c : name)
        folded.push_back(profile::wine::FoldCase(c));
    return folded;
}

// A key path of an export, relative to HKEY_CURRENT_USER and folded as Wine compares names.
std::u16string FoldedKey(const std::string &printed)
{
    // The 1 is for the backslash after the root's name. The root key itself has nothing after it,
    // and the min then gives an empty path where substr would otherwise throw.
    return Folded(profile::Utf8ToUtf16(printed.substr(std::min(printed.size(), kRoot.size() + 1))));
}

// Each key of a user.reg text, folded, with its values (folded names, data) in file order.
using KeyLines = std::map<std::u16string, std::vector<std::pair<std::u16string, std::string>>>;

KeyLines LinesOf(std::string_view text)
{
    const FileValues file = ReadFileValues(text);
    KeyLines keys;
    // Keys are entered from their times first, so a key without values still counts as present.
    // Sections whose names differ only in case fall into one entry.
    for (const auto &[key, time] : file.times)
        keys[Folded(key)];
    for (const FileValue &value : file.values)
        keys[Folded(value.key)].emplace_back(Folded(value.name), value.data);
    return keys;
}

// The character after the prefix must be a backslash or the end, so a sibling such as
// "Software\Epic MegaGames 2" is not taken for part of the tree.
bool UnderGameTree(const std::u16string &folded_key)
{
    static const std::u16string tree = Folded(u"Software\\Epic MegaGames");
    return folded_key.starts_with(tree) &&
           (folded_key.size() == tree.size() || folded_key[tree.size()] == u'\\');
}

} // namespace

// Narrows an export to the keys under the game's tree and those whose lines differ between the two
// texts. Given the same texts for the exports before and after a save, it drops keys that differ
// only in the exports.
RegKeys KeysTheSaveWrote(const RegKeys &look, std::string_view before, std::string_view after)
{
    const KeyLines old_lines = LinesOf(before);
    const KeyLines new_lines = LinesOf(after);
    const auto differ = [&](const std::u16string &key) {
        const auto was = old_lines.find(key);
        const auto is = new_lines.find(key);
        // A key in just one of the texts differs; a key in neither does not.
        if (was == old_lines.end() || is == new_lines.end())
            return (was == old_lines.end()) != (is == new_lines.end());
        // The lists are in file order, so values that only changed places count as a difference
        // too.
        return was->second != is->second;
    };
    RegKeys wrote;
    for (const auto &[path, values] : look) {
        const std::u16string key = FoldedKey(path);
        if (UnderGameTree(key) || differ(key))
            wrote[path] = values;
    }
    return wrote;
}

std::string DataOf(const RegKeys &keys, const std::string &key, const std::string &name)
{
    const auto found = keys.find(key);
    if (found == keys.end())
        return "(missing)";
    const auto value = found->second.find(name);
    return value == found->second.end() ? "(missing)" : value->second;
}

// Appends whole keys until the text has at least the given size, so the result can run over by
// part of a key, and a base already that long gains at most a newline. The seed and the key count
// start afresh in each call: enlarging an earlier result repeats the same keys, which LargeFile
// relies on.
std::string LargeUserReg(const std::string &base, std::size_t bytes)
{
    std::mt19937 random(12345);
    std::string out = base;
    if (!out.ends_with('\n'))
        out += '\n';
    // Both formatted texts must fit here, as snprintf would cut a longer one without an error.
    char line[160];
    for (int key = 0; out.size() < bytes; ++key) {
        // Key 1234 becomes "Group 234\Key 001234", so keys of one group lie a thousand apart in
        // the file.
        std::snprintf(line, sizeof line,
                      "\n[Software\\\\Furnelle Bulk\\\\Group %03d\\\\Key %06d] 1700000000\n"
                      "#time=1da1b2c3d4e5f60\n",
                      key % 1000, key);
        out += line;
        std::snprintf(line, sizeof line,
                      "\"Text\"=\"C:\\\\Games\\\\%d \\\"quoted\\\" \\x00e9t\\xe9 |bar|\"\n"
                      "\"Count\"=dword:%08x\n"
                      "\"Path\"=str(2):\"%%SystemRoot%%\\\\%d\"\n",
                      key, static_cast<unsigned>(random()), key);
        out += line;
        // Between 20 and 219 bytes.
        std::vector<std::uint8_t> blob(20 + random() % 200);
        for (std::uint8_t &byte : blob)
            byte = static_cast<std::uint8_t>(random() & 0xFF);
        const std::string name = "\"Blob\"=";
        out += name;
        profile::wine::AppendHexData(out, blob, name.size(), "\n");
        out += '\n';
    }
    return out;
}

std::vector<std::string> Leftovers(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".furnelle-") != std::string::npos)
            names.push_back(name);
    }
    return names;
}

std::vector<std::string> UnderStrace(const std::vector<std::string> &argv,
                                     const std::string &inject, const fs::path &trace)
{
    const char *asan = std::getenv("ASAN_OPTIONS");
    // The last setting of an option wins, so leak detection is off whatever the caller's
    // environment says; LeakSanitizer cannot work under ptrace, which strace uses.
    std::vector<std::string> full = {
        "env",         "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0",
        "strace",      "-f",
        "-qq",         "-o",
        trace.string()};
    if (!inject.empty()) {
        // Only the call injected is traced, so that strace slows the save down no more than it
        // must.
        const std::string name = inject.substr(7, inject.find(':') - 7);
        full.insert(full.end(), {"-e", "trace=" + name, "-e", inject});
    }
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

// The command must write its strace log to the given trace path. The list begins at the first call
// that names a path under prefix, and each unbroken run of calls looking at /proc/PID is
// represented by its first call alone.
std::vector<SystemCall> SystemCallsOf(const std::vector<std::string> &argv, const fs::path &prefix,
                                      const fs::path &trace)
{
    if (WaitFor(Spawn(argv)) != 0)
        throw std::runtime_error("the save failed under strace");
    const std::string log = ReadFile(trace);
    std::map<std::string, int> seen;
    std::vector<std::string> proc_fds; // descriptors open on /proc/PID files
    std::vector<SystemCall> calls;
    bool started = false;
    bool in_proc_look = false;
    std::size_t at = 0;
    while (at < log.size()) {
        const std::size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end - at);
        at = end == std::string::npos ? log.size() : end + 1;
        // "PID name(args) = result"; signals and exits have no name.
        const std::size_t space = line.find(' ');
        const std::size_t start = line.find_first_not_of(' ', space);
        const std::size_t paren = line.find('(', start);
        // These are "--- SIGCHLD", "+++ exited" and "<... read resumed>"; the last ends a call
        // already counted at its first line.
        if (start == std::string::npos || paren == std::string::npos || line[start] == '-' ||
            line[start] == '+' || line[start] == '<')
            continue;
        const std::string name = line.substr(start, paren - start);
        // Counted before the skips below, because the when= of an injection also counts calls made
        // before the walk's first one.
        const int nth = ++seen[name];
        if (!started && line.find('"' + prefix.string()) == std::string::npos)
            continue;
        started = true;
        const std::size_t result = line.rfind(" = ");
        // The first argument: "5" for read(5, ...), to be matched with the results of earlier
        // opens.
        const std::string fd = line.substr(paren + 1, line.find_first_of(",)", paren) - paren - 1);
        const bool on_proc_fd = std::find(proc_fds.begin(), proc_fds.end(), fd) != proc_fds.end();
        const std::size_t proc = line.find("\"/proc/");
        // The text searched for is 7 characters with its quote, so proc + 7 is what follows the
        // slash: "/proc/1234/stat" counts, "/proc/self/maps" does not.
        const bool proc_look =
            on_proc_fd || (proc != std::string::npos && proc + 7 < line.size() &&
                           std::isdigit(static_cast<unsigned char>(line[proc + 7])));
        if (proc_look && name == "openat" && result != std::string::npos)
            proc_fds.push_back(line.substr(result + 3, line.find(' ', result + 3) - result - 3));
        // The kernel hands out closed descriptor numbers again, and a later file with this number
        // must not pass for one in /proc.
        if (on_proc_fd && name == "close")
            proc_fds.erase(std::find(proc_fds.begin(), proc_fds.end(), fd));
        if (proc_look && in_proc_look)
            continue;
        in_proc_look = proc_look;
        calls.push_back({name, nth, line});
    }
    return calls;
}

// Unset, empty, zero, negative or non-numeric settings all give 1, so a loop stepping by this
// always advances.
std::size_t WalkEvery()
{
    const char *every = std::getenv("FURNELLE_FAULT_WALK_EVERY");
    const int value = every && *every ? std::atoi(every) : 1;
    return value > 0 ? static_cast<std::size_t>(value) : 1;
}

ContainerRoot::ContainerRoot()
{
    std::string dir = "/tmp/furnelle-walk-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    root_ = dir;
    // mkdtemp gives access to the owner alone; other users need to get in as well.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    test::CopyTemplatePrefix(prefix());
    fs::remove(prefix() / "wineserver");
}

ContainerRoot::~ContainerRoot()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

// Everything under root appears at / inside, so its prefix is /prefix there. Mounts are made in
// the order given: root comes first, and the program's directory comes after the tmpfs, so that it
// stays visible even if it lies under /tmp. The closing "--" lets the caller append the command.
std::vector<std::string> OwnContainer(const fs::path &root)
{
    WriteFile(root / ".dockerenv", "");
    const std::string program_dir = fs::path(SaveOnceProgram()).parent_path().string();
    std::vector<std::string> argv = {"bwrap",     "--die-with-parent",
                                     "--bind",    root.string(),
                                     "/",         "--dev",
                                     "/dev",      "--proc",
                                     "/proc",     "--unshare-pid",
                                     "--tmpfs",   "/tmp",
                                     "--ro-bind", "/usr",
                                     "/usr",      "--ro-bind",
                                     "/etc",      "/etc"};
    // Programs name their loader by a path such as /lib64, which only these links lead into the
    // mounted /usr.
    for (const std::string dir : {"bin", "lib", "lib64", "sbin"})
        argv.insert(argv.end(), {"--symlink", "usr/" + dir, "/" + dir});
    argv.insert(argv.end(), {"--ro-bind", program_dir, program_dir, "--"});
    return argv;
}

namespace {

// useradd and groupadd give up at once while another one holds /etc/passwd, as tests running
// side by side do.
void RunUserTool(const std::vector<std::string> &argv)
{
    // Any failure is retried, so a lasting one throws only after some ten seconds.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (test::RunProcess(argv) == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    throw std::runtime_error(argv.at(0) + " " + argv.back() + " failed");
}

// The process id keeps tests running side by side apart; within one process, two users or two
// groups of the same role would clash.
std::string MadeName(const std::string &role)
{
    return "furnelle-" + role + "-" + std::to_string(getpid());
}

} // namespace

MadeUser::MadeUser(const std::string &role, const std::string &groups)
    : name_(MadeName(role))
{
    // The -U makes a group of the user's own name, and -G adds further ones to it.
    std::vector<std::string> argv = {"useradd", "-M", "-U", "-s", "/usr/sbin/nologin"};
    if (!groups.empty())
        argv.insert(argv.end(), {"-G", groups});
    argv.push_back(name_);
    RunUserTool(argv);
}

MadeUser::~MadeUser()
{
    test::RunProcess({"userdel", name_});
}

uid_t MadeUser::uid() const
{
    return getpwnam(name_.c_str())->pw_uid;
}

gid_t MadeUser::gid() const
{
    return getpwnam(name_.c_str())->pw_gid;
}

MadeGroup::MadeGroup(const std::string &role)
    : name_(MadeName(role))
{
    RunUserTool({"groupadd", name_});
}

MadeGroup::~MadeGroup()
{
    test::RunProcess({"groupdel", name_});
}

gid_t MadeGroup::gid() const
{
    return getgrnam(name_.c_str())->gr_gid;
}

} // namespace furnelle::faults
