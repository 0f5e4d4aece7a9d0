/*
 * Gets the folder of bottles from CrossOver's settings file. The parser goes through the text
 * once, line by line, remembering the section it is in, while its helpers cut what they have read
 * off the front of the line. The result is recorded as a folder, not as a prefix.
 */
#include "crossover.h"

#include <algorithm>

namespace profile::prefix {

namespace fs = std::filesystem;

namespace {

// CrossOver's settings files: lines of [Section] and "Name" = "Value", a backslash quoting the
// character after it, comments starting with ";"; names and sections are matched ignoring case.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // The carriage return goes too: a blank line ending in CRLF would otherwise count as a
    // malformed entry and reject the file.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string Lowered(std::string_view text)
{
    std::string lower(text);
    // Only ASCII letters change, so the bytes of UTF-8 text stay as they are, whatever the locale.
    std::ranges::transform(lower, lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

// The quoted text at the start of `line` into `out`, and `line` moved past it.
bool TakeQuoted(std::string_view &line, std::string &out)
{
    if (!line.starts_with('"'))
        return false;
    out.clear();
    for (std::size_t at = 1; at < line.size(); ++at) {
        if (line[at] == '"') {
            line.remove_prefix(at + 1);
            return true;
        }
        // The backslash is dropped and the next character taken as it is, so "a\"b" gives a"b and
        // the inner quote does not end the text.
        if (line[at] == '\\' && at + 1 < line.size())
            ++at;
        out += line[at];
    }
    return false;
}

} // namespace

std::optional<std::string> ParseCrossOverBottleDir(std::string_view conf)
{
    std::string section;
    std::string found;
    while (!conf.empty()) {
        const std::size_t end = conf.find('\n');
        std::string_view line = Trimmed(conf.substr(0, end));
        // Without a newline, end + 1 would wrap to 0 and the last line would be read forever.
        conf = end == std::string_view::npos ? std::string_view() : conf.substr(end + 1);
        if (line.empty() || line.starts_with(';'))
            continue;
        if (line.starts_with('[')) {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos)
                return std::nullopt;
            section = Lowered(line.substr(1, close - 1));
            continue;
        }
        std::string name;
        std::string value;
        // A malformed entry in any section gives up the whole file. From "BottleDir" = "/b" this
        // takes BottleDir and leaves the equals sign and the value in line.
        if (!TakeQuoted(line, name))
            return std::nullopt;
        line = Trimmed(line);
        if (!line.starts_with('='))
            return std::nullopt;
        line = Trimmed(line.substr(1));
        if (!TakeQuoted(line, value))
            return std::nullopt;
        // When the setting is repeated, the last one wins.
        if (section == "crossover" && Lowered(name) == "bottledir")
            found = std::move(value);
    }
    return found;
}

void ReadCrossOverRecords(const LauncherPlace &place, LauncherRecords &out)
{
    const fs::path &conf = place.folder;
    const std::string &launcher = place.launcher;
    const fs::path &home = place.home;
    if (!Exists(conf))
        return;
    std::string buffer;
    const std::optional<std::string> folder = ReadFile(conf, buffer, out, ParseCrossOverBottleDir);
    if (folder && !folder->empty())
        out.folders.push_back({launcher, Expanded(WithVariables(*folder), home), false});
}

} // namespace profile::prefix
