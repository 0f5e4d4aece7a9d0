#include "launcher_configs.h"

#include <cctype>
#include <optional>

namespace profile::wine {

namespace {

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A YAML scalar on one line: 'single' ('' is a quote), "double" (backslash escapes) or plain,
// where " #" starts a comment.
std::string YamlScalar(std::string_view text)
{
    text = Trim(text);
    std::string value;
    if (text.starts_with('\'')) {
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] == '\'') {
                if (i + 1 < text.size() && text[i + 1] == '\'') {
                    value += '\'';
                    ++i;
                    continue;
                }
                return value;
            }
            value += text[i];
        }
        return {};
    }
    if (text.starts_with('"')) {
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] == '"')
                return value;
            if (text[i] == '\\' && i + 1 < text.size())
                ++i;
            value += text[i];
        }
        return {};
    }
    if (const std::size_t comment = text.find(" #"); comment != std::string_view::npos)
        text = Trim(text.substr(0, comment));
    return std::string(text);
}

std::size_t Indent(std::string_view line)
{
    std::size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ')
        ++indent;
    return indent;
}

// Quoted strings and braces of a VDF text, in order; a brace is given as "{" or "}" with
// `quoted` false.
struct VdfToken {
    std::string text;
    bool quoted = false;
};

std::optional<VdfToken> NextVdfToken(std::string_view vdf, std::size_t &at)
{
    while (at < vdf.size()) {
        const char c = vdf[at];
        if (c == '{' || c == '}') {
            ++at;
            return VdfToken{std::string(1, c), false};
        }
        if (c == '/' && at + 1 < vdf.size() && vdf[at + 1] == '/') {
            at = vdf.find('\n', at);
            continue;
        }
        if (c == '"') {
            VdfToken token{{}, true};
            for (++at; at < vdf.size() && vdf[at] != '"'; ++at) {
                if (vdf[at] == '\\' && at + 1 < vdf.size())
                    ++at;
                token.text += vdf[at];
            }
            ++at;
            return token;
        }
        ++at;
    }
    return std::nullopt;
}

bool IsNumber(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

} // namespace

std::string LutrisGamePrefix(std::string_view yaml)
{
    bool in_game = false;
    std::size_t child_indent = 0;
    while (!yaml.empty()) {
        const std::size_t end = yaml.find('\n');
        const std::string_view line = yaml.substr(0, end);
        yaml = end == std::string_view::npos ? std::string_view() : yaml.substr(end + 1);
        const std::string_view content = Trim(line);
        if (content.empty() || content.starts_with('#'))
            continue;
        const std::size_t indent = Indent(line);
        if (indent == 0) {
            in_game = content == "game:";
            child_indent = 0;
            continue;
        }
        if (!in_game)
            continue;
        if (child_indent == 0)
            child_indent = indent;
        if (indent == child_indent && content.starts_with("prefix:"))
            return YamlScalar(content.substr(7));
    }
    return {};
}

std::vector<std::string> SteamLibraryFolders(std::string_view vdf)
{
    std::vector<std::string> folders;
    std::size_t at = 0;
    int depth = 0;
    std::optional<VdfToken> key;
    while (std::optional<VdfToken> token = NextVdfToken(vdf, at)) {
        if (!token->quoted) {
            depth += token->text == "{" ? 1 : -1;
            key.reset();
            continue;
        }
        if (!key) {
            key = std::move(token);
            continue;
        }
        // "libraryfolders" { "0" { "path" "..." } } now; "libraryfolders" { "1" "..." } before.
        if ((depth == 2 && key->text == "path") || (depth == 1 && IsNumber(key->text)))
            folders.push_back(std::move(token->text));
        key.reset();
    }
    return folders;
}

} // namespace profile::wine
