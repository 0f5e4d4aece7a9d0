#pragma once

#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// A line of POSIX shell as the launchers that run one read it (Steam, the launch options of a
// game added by hand): its words, and the variables it sets for its command.
namespace profile::prefix {

// One word of a POSIX shell's text, quotes removed, and whether all of it could be followed:
// $HOME and ${HOME} outside single quotes become the home, a "~" that starts an assignment's
// value (as the shell expands it there) too; any other expansion cannot be.
struct ShellWord {
    std::string text;
    bool plain = true;
};

// The words of `text`, split at blanks; none when a quote is left open. Without a home nothing
// is expanded, as GLib's g_shell_parse_argv splits a desktop entry's Exec: the same quotes, no
// variables.
std::optional<std::vector<ShellWord>> ShellWords(std::string_view text,
                                                 const std::filesystem::path *home);

// What a line of shell sets in the environment of its command: its assignments at the start or
// after "env". `unsure` names a variable the line sets in a way this cannot follow: another
// expansion than $HOME, a quote left open, a command before it that is not "env".
struct LaunchEnvironment {
    std::map<std::string, std::string> set;
    std::set<std::string> unsure;
};

// What Steam's launch options set for the game: the assignments before "%command%", where
// Steam puts the game's command; options without it are only arguments to the game. Only
// `variables` are looked for among what it cannot follow.
LaunchEnvironment ReadLaunchOptions(std::string_view options, const std::filesystem::path &home,
                                    std::initializer_list<std::string_view> variables);

} // namespace profile::prefix
