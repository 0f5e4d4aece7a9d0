/*
 * Matches program names and titles, and reads launcher folders and files through open descriptors.
 * Names are compared in ASCII lower case after quotes and leading folders are cut off. Files and
 * folders are both opened through OpenAt, and a failure comes back as a state or an empty listing
 * rather than an exception.
 */
#include "prefix_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

namespace profile::prefix {

namespace {

// 16 * 2^20 = 16,777,216 bytes; a file of exactly this size is still read.
constexpr std::size_t kRecordLimit = std::size_t{16} << 20;
constexpr std::string_view kGameProgram = "jazz2.exe";

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The last part of a program's path, after any of `separators`, without the double quotes and
// trailing spaces a launcher may keep around it.
std::string_view ProgramName(std::string_view path, std::string_view separators)
{
    while (!path.empty() && (path.back() == '"' || path.back() == ' '))
        path.remove_suffix(1);
    if (const std::size_t last = path.find_last_of(separators); last != std::string_view::npos)
        path.remove_prefix(last + 1);
    // Matters when no separator was found to cut at, as in "wine64" with its quotes.
    while (!path.empty() && path.front() == '"')
        path.remove_prefix(1);
    return path;
}

} // namespace

bool EqualsIgnoringCase(std::string_view text, std::string_view lower)
{
    // Only `text` is lowered, so `lower` must be in lower case already or its capitals never
    // match.
    return std::ranges::equal(text, lower, [](char a, char b) { return Lower(a) == b; });
}

bool IsGameProgram(std::string_view path)
{
    return EqualsIgnoringCase(ProgramName(path, "/\\"), kGameProgram);
}

bool IsWineProgram(std::string_view path)
{
    path = ProgramName(path, "/");
    // Tested before "wine", which would leave "64" of "wine64" and reject it.
    if (path.starts_with("wine64"))
        path.remove_prefix(6);
    else if (path.starts_with("wine"))
        path.remove_prefix(4);
    else
        return false;
    // "wine-stable" leaves "-stable" and passes; "winecfg" leaves "cfg" and does not.
    return path.empty() || path.front() == '-';
}

bool NamesGame(std::string_view title)
{
    std::string plain;
    for (const char c : title) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            plain += c;
        else if (c >= 'A' && c <= 'Z')
            plain += Lower(c);
    }
    // Searched for, not compared whole: "jazz-jackrabbit-2-1700000000" becomes
    // "jazzjackrabbit21700000000".
    return plain.find("jazzjackrabbit2") != std::string::npos;
}

posix::UniqueFd OpenAt(int at, const std::string &relative, int flags)
{
    // An empty path means the folder `at` itself; openat would fail on "" with ENOENT.
    return posix::UniqueFd(openat(at, relative.empty() ? "." : relative.c_str(),
                                  O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags));
}

std::size_t RecordLimit()
{
    return kRecordLimit;
}

Record ReadRecord(int at, const std::string &relative, std::string &buffer)
{
    const posix::UniqueFd fd = OpenAt(at, relative);
    if (!fd)
        return {errno == ENOENT || errno == ENOTDIR ? Record::State::Missing
                                                    : Record::State::Unreadable};
    struct stat info {};
    // Checked on the open descriptor, so the answer holds for the very file read below, even if
    // its path is replaced meanwhile.
    if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > kRecordLimit)
        return {Record::State::Unreadable};
    // The size it had when opened: a launcher writes a record whole, by a rename.
    const auto size = static_cast<std::size_t>(info.st_size);
    // Only grows, so it may hold leftovers of a longer record; the view returned ends at `done`,
    // and the next call with this buffer overwrites it.
    if (buffer.size() < size)
        buffer.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd.Get(), buffer.data() + done, size - done);
        if (got < 0)
            return {Record::State::Unreadable};
        // The file became shorter since fstat; what was read so far is the record.
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return {Record::State::Read, std::string_view(buffer.data(), done)};
}

std::string Joined(const std::string &a, std::string_view b)
{
    return a.empty() ? std::string(b) : a + "/" + std::string(b);
}

bool HoldsProgram(int at, const std::string &relative)
{
    bool found = false;
    Folder(at, relative).ForEach([&](const std::string &name, unsigned char type) {
        // ForEach cannot stop early, so a match is kept through later entries. Links and entries
        // of unknown type count by name alone.
        found = found || (type != DT_DIR && EqualsIgnoringCase(name, kGameProgram));
    });
    return found;
}

} // namespace profile::prefix
