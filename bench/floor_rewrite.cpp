/*
 * Copies a file block by block into a sibling whose name ends in .floor, then puts the copy in the
 * original's place. A failed step up to and including the rename throws through Fail with the
 * errno of the call. The order of flush, rename and folder flush is what makes the rewrite
 * durable.
 */
#include "floor_rewrite.h"

#include "posix/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace furnelle::bench {

namespace {

using profile::posix::UniqueFd;

[[noreturn]] void Fail(const std::string &what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

void RewriteUnchanged(const std::filesystem::path &file)
{
    const UniqueFd in(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in)
        Fail("open " + file.string());
    const std::string temporary = file.string() + ".floor";
    const UniqueFd out(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out)
        Fail("create " + temporary);

    // A buffer the size of the CPU caches rather than of the file: the cheapest honest copy.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = read(in.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail("read " + file.string());
        if (got == 0)
            break;
        // write may take fewer bytes than asked: if 4096 of 10000 go out, the next call starts at
        // offset 4096 and asks for 5904.
        for (ssize_t written = 0; written < got;) {
            const ssize_t n =
                write(out.Get(), buffer.data() + written, static_cast<std::size_t>(got - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                Fail("write " + temporary);
            written += n;
        }
    }
    // Before the rename, or a crash could leave the file's name on data that never reached the
    // disk.
    if (fsync(out.Get()) != 0)
        Fail("fsync " + temporary);
    if (rename(temporary.c_str(), file.c_str()) != 0)
        Fail("rename " + temporary);
    // The rename changes the folder, which needs a flush of its own; failure here is ignored.
    const UniqueFd folder(open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        (void)fsync(folder.Get());
}

} // namespace furnelle::bench
