/*
 * Leaves text of plain characters alone and single-quotes the rest.
 */
#include "shell_word.h"

#include <algorithm>
#include <string_view>

namespace profile::posix {

std::string ShellWord(const std::string &text)
{
    // Empty text is quoted, or the word would vanish.
    const bool plain = !text.empty() && std::ranges::all_of(text, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("/._-+,:@%").find(c) != std::string_view::npos;
    });
    if (plain)
        return text;
    std::string quoted = "'";
    // Closes the quotes, escapes one, reopens them: it's becomes 'it'\''s'.
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace profile::posix
