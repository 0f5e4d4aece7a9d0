/*
 * Turns a line of shell into words in one left-to-right pass, then reads the assignments among
 * those words. Each word carries a flag that turns false once it holds something only a real shell
 * could work out, which is how ReadLaunchOptions tells a value it knows from one it can only
 * report as unsure. Nothing is run and no environment is read: the home folder is the one the
 * caller passes.
 */
#include "shell_assignments.h"

#include <algorithm>

namespace profile::prefix {

namespace fs = std::filesystem;

namespace {

bool IsVariableName(std::string_view name)
{
    // Letters are ASCII only, and an empty name or one that starts with a digit is refused.
    return !name.empty() && !(name.front() >= '0' && name.front() <= '9') &&
           std::ranges::all_of(name, [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_';
           });
}

} // namespace

std::optional<std::vector<ShellWord>> ShellWords(std::string_view text, const fs::path *home)
{
    std::vector<ShellWord> words;
    std::size_t at = 0;
    // Length of the home reference that starts at `where`, or 0. "$HOME" counts only where the
    // name ends: the next character is tested behind a "_", so that a digit is judged as a later
    // character of a name. "$HOME2" is thus another variable, while "$HOME/x" matches.
    const auto home_at = [&](std::size_t where) -> std::size_t {
        if (!home)
            return 0;
        for (const std::string_view form : {"$HOME", "${HOME}"}) {
            if (text.substr(where).starts_with(form) &&
                (form.back() == '}' || where + form.size() == text.size() ||
                 !IsVariableName("_" + std::string(text.substr(where + form.size(), 1)))))
                return form.size();
        }
        return 0;
    };
    for (;;) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n'))
            ++at;
        if (at == text.size())
            return words;
        // A word starts at any non-blank, so a bare '' gives an empty word rather than none.
        ShellWord word;
        while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\n') {
            const char c = text[at];
            if (c == '\'') {
                const std::size_t end = text.find('\'', at + 1);
                if (end == std::string_view::npos)
                    return std::nullopt;
                word.text += text.substr(at + 1, end - at - 1);
                at = end + 1;
            } else if (c == '"') {
                for (++at;; ++at) {
                    if (at == text.size())
                        return std::nullopt;
                    if (text[at] == '"')
                        break;
                    // Inside double quotes a backslash escapes only these four; before another
                    // character it stays in the text.
                    if (text[at] == '\\' && at + 1 < text.size() &&
                        std::string_view("$`\"\\").find(text[at + 1]) != std::string_view::npos) {
                        word.text += text[++at];
                    } else if (const std::size_t length = text[at] == '$' ? home_at(at) : 0) {
                        word.text += home->string();
                        // One less than the length, as the loop's own ++at steps over the last
                        // character.
                        at += length - 1;
                    } else {
                        word.plain = word.plain && text[at] != '$' && text[at] != '`';
                        word.text += text[at];
                    }
                }
                ++at;
            } else if (c == '\\' && at + 1 < text.size()) {
                // The escaped character is taken literally and leaves `plain` alone: \$ is a
                // dollar sign, not an expansion.
                word.text += text[at + 1];
                at += 2;
            } else if (const std::size_t length = c == '$' ? home_at(at) : 0) {
                word.text += home->string();
                at += length;
            } else {
                // Expansions, and what makes two commands of one line, are past following.
                word.plain = word.plain &&
                             std::string_view("$`;&|<>()*?[").find(c) == std::string_view::npos;
                // With the home /home/u, WINEPREFIX=~/w becomes WINEPREFIX=/home/u/w; the word so
                // far must be just a name and its "=".
                if (c == '~' && home && word.text.ends_with('=') &&
                    IsVariableName(std::string_view(word.text).substr(0, word.text.size() - 1)) &&
                    (at + 1 == text.size() || text[at + 1] == '/' || text[at + 1] == ' ')) {
                    word.text += home->string();
                } else {
                    word.text += c;
                }
                ++at;
            }
        }
        words.push_back(std::move(word));
    }
}

LaunchEnvironment ReadLaunchOptions(std::string_view options, const fs::path &home,
                                    std::initializer_list<std::string_view> variables)
{
    LaunchEnvironment environment;
    const auto mentioned = [&](std::string_view text) {
        for (const std::string_view variable : variables) {
            if (text.find(variable) != std::string_view::npos)
                environment.unsure.emplace(variable);
        }
    };
    const std::size_t command = options.find("%command%");
    if (command == std::string_view::npos)
        return environment;
    const std::optional<std::vector<ShellWord>> words =
        ShellWords(options.substr(0, command), &home);
    // With a quote open there are no words to go by, so a variable named anywhere in the raw text
    // counts as unsure.
    if (!words) {
        mentioned(options.substr(0, command));
        return environment;
    }
    bool assigning = true;
    for (const ShellWord &word : *words) {
        const std::size_t equals = word.text.find('=');
        const std::string_view name = std::string_view(word.text).substr(0, equals);
        if (assigning && equals != std::string::npos && IsVariableName(name)) {
            if (!word.plain) {
                mentioned(name);
                continue;
            }
            // The last assignment wins, so a value that could be followed also clears an earlier
            // doubt: WINEPREFIX=$X WINEPREFIX=/b ends as /b.
            environment.set[std::string(name)] = word.text.substr(equals + 1);
            environment.unsure.erase(std::string(name));
        } else if (word.plain && word.text == "env") {
            // Assignments count again even after another command, as in gamemoderun env
            // WINEPREFIX=/x.
            assigning = true;
        } else {
            // A command that may set the variable itself (gamemoderun, sh -c ...).
            assigning = false;
            // A variable assigned earlier stays in `set` as well, so a caller has to look at
            // `unsure` first.
            mentioned(word.text);
        }
    }
    return environment;
}

} // namespace profile::prefix
