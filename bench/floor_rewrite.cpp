#include "floor_rewrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>
#include <vector>

namespace furnelle::bench {

namespace {

class Fd {
public:
    explicit Fd(int fd)
        : fd_(fd)
    {
    }
    ~Fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void Fail(const std::string &what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

void RewriteUnchanged(const std::filesystem::path &file, std::map<std::string, double> *steps)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point step_start = Clock::now();
    const auto step = [&](const char *name) {
        const Clock::time_point now = Clock::now();
        if (steps)
            (*steps)[name] = std::chrono::duration<double, std::milli>(now - step_start).count();
        step_start = now;
    };

    std::optional<Fd> in(std::in_place, open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (in->get() < 0)
        Fail("open " + file.string());
    const std::string temporary = file.string() + ".floor";
    const Fd out(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0)
        Fail("create " + temporary);

    // A buffer the size of the CPU caches rather than of the file: the cheapest honest copy.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = read(in->get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail("read " + file.string());
        if (got == 0)
            break;
        for (ssize_t written = 0; written < got;) {
            const ssize_t n =
                write(out.get(), buffer.data() + written, static_cast<std::size_t>(got - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                Fail("write " + temporary);
            written += n;
        }
    }
    step("floor copy");
    if (fsync(out.get()) != 0)
        Fail("fsync " + temporary);
    step("floor sync");
    if (rename(temporary.c_str(), file.c_str()) != 0)
        Fail("rename " + temporary);
    {
        const Fd directory(open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (directory.get() >= 0)
            (void)fsync(directory.get());
    }
    step("floor rename");
    in.reset();
    step("floor close");
}

} // namespace furnelle::bench
