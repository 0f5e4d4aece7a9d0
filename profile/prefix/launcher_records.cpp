/*
 * Answers the launcher readers' small questions about paths: what is on disk, what a written path
 * stands for, which names a folder holds. Nothing is kept between calls. A failed file check
 * counts as no, so a path that cannot be reached looks the same as a missing one.
 */
#include "launcher_records.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace profile::prefix {

namespace fs = std::filesystem;

bool Exists(const fs::path &path)
{
    struct stat info {};
    // A link counts even when its target is gone, as lstat does not follow it.
    return lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const fs::path &path)
{
    struct stat info {};
    // Links are followed here, so a link to a folder passes.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsPrefix(const fs::path &folder)
{
    return Exists(folder / "user.reg") && IsDirectory(folder / "drive_c");
}

fs::path Expanded(const std::string &path, const fs::path &home)
{
    if (path == "~")
        return home;
    if (path.starts_with("~/"))
        return home / path.substr(2);
    // "~name/..." ends up here too and stays as written.
    return path;
}

std::string WithVariables(const std::string &text)
{
    const auto is_name = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t begin = at + 1;
        std::size_t end = begin;
        std::size_t after = begin;
        if (text[at] == '$' && begin < text.size() && text[begin] == '{') {
            end = text.find('}', begin);
            if (end != std::string::npos) {
                ++begin;
                after = end + 1;
            } else {
                end = begin;
            }
        } else if (text[at] == '$') {
            while (end < text.size() && is_name(text[end]))
                ++end;
            after = end;
        }
        // A name was found only if end > begin: "${HOME}/x" gives begin 2, end 6, after 7.
        const char *value =
            end > begin ? std::getenv(text.substr(begin, end - begin).c_str()) : nullptr;
        if (text[at] == '$' && value) {
            out += value;
            // Continues past the name, so a "$" inside the value is not expanded again.
            at = after;
        } else {
            out += text[at++];
        }
    }
    return out;
}

std::vector<std::string> Entries(const Folder &folder, std::string_view suffix, bool folders)
{
    std::vector<std::string> names;
    folder.ForEach([&](const std::string &name, unsigned char type) {
        if (name.ends_with(suffix) && (!folders || MayBeDirectory(type)))
            names.push_back(name);
    });
    // Compares bytes, whatever the locale.
    std::ranges::sort(names);
    return names;
}

} // namespace profile::prefix
