#include "fault_support.h"

#include "process.h"
#include "scratch_prefix.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

extern char **environ;

namespace furnelle::faults {

std::string PlayerKey(int player)
{
    return kVersion + "\\Player" + std::to_string(player);
}

std::string SaveOnceProgram()
{
    return FURNELLE_SAVE_ONCE;
}

pid_t Spawn(const std::vector<std::string> &argv, const SpawnOptions &options)
{
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    uid_t uid = 0;
    gid_t gid = 0;
    if (options.as_nobody) {
        const passwd *nobody = getpwnam("nobody");
        if (nobody == nullptr)
            throw std::runtime_error("there is no user nobody");
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
    }
    // fork rather than posix_spawn: the child may need to drop its privileges first.
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("cannot fork");
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)
            _exit(126);
        if (options.ready_fd >= 0 && dup2(options.ready_fd, 3) < 0)
            _exit(126);
        if (options.file_size_limit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                               static_cast<rlim_t>(options.file_size_limit)};
            signal(SIGXFSZ, SIG_IGN);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(126);
        }
        if (options.as_nobody &&
            (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
            _exit(126);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

int WaitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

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
        *output = test::ReadFile(name);
        while (!output->empty() && output->back() == '\n')
            output->pop_back();
    }
    unlink(name);
    return code;
}

void WriteFile(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

RegKeys ExportKey(const fs::path &prefix, const std::string &key)
{
    const fs::path file = prefix / "faults-export.reg";
    const fs::path log = prefix / "faults-export.log";
    // A Wine start can fail for reasons of its own on a loaded machine; one more try tells that
    // apart from a file Wine cannot read, which fails every time.
    for (int attempt = 1;; ++attempt) {
        fs::remove(file);
        const int status =
            test::RunProcess({"wine", "reg", "export", key, file.string(), "/y"}, log.string());
        // Stopping the server at once rather than waiting for its idle timeout halves the cost
        // of each look; it still saves the registry as it stops.
        test::RunProcess({"wineserver", "-k"});
        test::RunProcess({"wineserver", "-w"});
        if (status == 0)
            break;
        if (attempt == 2)
            throw std::runtime_error("wine reg export " + key + " failed with " +
                                     std::to_string(status) + ": " + test::ReadFile(log));
    }
    RegKeys keys = test::ParseRegExport(test::ReadFile(file));
    fs::remove(file);
    return keys;
}

std::string DataOf(const RegKeys &keys, const std::string &key, const std::string &name)
{
    const auto found = keys.find(key);
    if (found == keys.end())
        return "(missing)";
    const auto value = found->second.find(name);
    return value == found->second.end() ? "(missing)" : value->second;
}

std::string LargeUserReg(const std::string &base, std::size_t bytes)
{
    std::mt19937 random(12345);
    std::string out = base;
    if (!out.ends_with('\n'))
        out += '\n';
    char line[160];
    for (int key = 0; out.size() < bytes; ++key) {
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
        // Wrapped the way wineserver wraps: a backslash at the end, two spaces of indent.
        std::string hex = "\"Blob\"=hex:";
        std::size_t column = hex.size();
        const int count = 20 + static_cast<int>(random() % 200);
        for (int i = 0; i < count; ++i) {
            std::snprintf(line, sizeof line, "%02x", static_cast<unsigned>(random() & 0xFF));
            hex += line;
            column += 2;
            if (i + 1 < count) {
                hex += ',';
                if (++column > 76) {
                    hex += "\\\n  ";
                    column = 2;
                }
            }
        }
        out += hex + "\n";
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

} // namespace furnelle::faults
