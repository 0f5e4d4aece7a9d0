/*
 * Starts child programs with fork and exec and collects their exit status. Spawn prepares the
 * arguments and ids before forking, lets the child set up its descriptors, limits and ids, and
 * then blocks on a StartReport pipe until exec succeeds or the child sends an errno. A caller that
 * gets a pid must hand it to WaitFor, or the ended child stays a zombie; RunProcess does both
 * steps.
 */
#include "process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace furnelle::test {

namespace {

// Lets the parent tell a program that never started from one that exited with an error: the
// child writes its errno into a pipe that exec closes.
class StartReport {
public:
    StartReport()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make a pipe");
        read_ = ends[0];
        // Above the descriptors the child sets up, so that none of them replaces it.
        write_ = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
        close(ends[1]);
        if (write_ < 0) {
            close(read_);
            throw std::runtime_error("cannot make a pipe");
        }
    }
    ~StartReport()
    {
        close(read_);
        if (write_ >= 0)
            close(write_);
    }
    StartReport(const StartReport &) = delete;
    StartReport &operator=(const StartReport &) = delete;

    // Leaves through _exit, so that the exit handlers and stdio buffers copied from the parent are
    // not run or flushed a second time.
    [[noreturn]] void failInChild() const
    {
        const int error = errno;
        [[maybe_unused]] const ssize_t written = write(write_, &error, sizeof error);
        _exit(127);
    }

    // In the parent: the child's errno, or 0 once it runs the program.
    int waitForStart()
    {
        // The parent's own write end must go first: read sees the end of the pipe only when no
        // writer is left.
        close(write_);
        write_ = -1;
        int error = 0;
        ssize_t got = 0;
        do {
            got = read(read_, &error, sizeof error);
        } while (got < 0 && errno == EINTR);
        return got == sizeof error ? error : 0;
    }

private:
    int read_ = -1;
    int write_ = -1;
};

} // namespace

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
    StartReport report;
    // fork rather than posix_spawn: the child may need to drop its privileges first.
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("cannot fork");
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        // Opened before the ids change, so the output may lie where nobody could not write.
        const int out = open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)
            report.failInChild();
        if (options.ready_fd >= 0 && dup2(options.ready_fd, 3) < 0)
            report.failInChild();
        if (options.file_size_limit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                               static_cast<rlim_t>(options.file_size_limit)};
            // An ignored signal stays ignored across exec, so a write past the limit fails with
            // EFBIG instead of killing the program.
            signal(SIGXFSZ, SIG_IGN);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                report.failInChild();
        }
        // The groups go first and the uid last, since after setuid the process may no longer
        // change its groups.
        if (options.as_nobody &&
            (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
            report.failInChild();
        execvp(args[0], args.data());
        report.failInChild();
    }
    if (const int error = report.waitForStart(); error != 0) {
        // Reaps the child, which has left with 127, before the error is reported.
        WaitFor(pid);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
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
    // A child killed by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunProcess(const std::vector<std::string> &argv, const std::string &output)
{
    return WaitFor(Spawn(argv, {output}));
}

} // namespace furnelle::test
