/*
 * Turns the UTF-16LE text of a registry export into nested maps of keys, value names and data.
 * ParseRegExport checks the byte order mark, converts the text to UTF-8 and walks it line by line,
 * filing each value under the last key header seen. Names are unescaped through QuotedAt and
 * RegExportString, but data stays as printed, so callers pass string data to RegExportString
 * themselves.
 */
#include "reg_export.h"

#include "utf16.h"

#include <stdexcept>

namespace furnelle::test {

namespace {

// Reads a quoted text starting at text[pos] == '"' with reg.exe's escapes; returns it raw (still
// escaped) and moves pos past the closing quote.
std::string_view QuotedAt(std::string_view text, std::size_t &pos)
{
    const std::size_t start = pos;
    for (++pos; pos < text.size(); ++pos) {
        // Skips the escaped character, so that \" does not end the text.
        if (text[pos] == '\\')
            ++pos;
        else if (text[pos] == '"')
            return text.substr(start, ++pos - start);
    }
    throw std::runtime_error("unterminated text in reg export: " + std::string(text));
}

} // namespace

std::string RegExportString(std::string_view data)
{
    if (data.size() < 2 || data.front() != '"' || data.back() != '"')
        throw std::runtime_error("not a string value: " + std::string(data));
    std::string out;
    for (std::size_t i = 1; i + 1 < data.size(); ++i) {
        char c = data[i];
        // The bound keeps the closing quote out of an escape: a backslash just before it is copied
        // as it stands.
        if (c == '\\' && i + 2 < data.size()) {
            c = data[++i];
            if (c == 'n')
                c = '\n';
            else if (c == 'r')
                c = '\r';
            else if (c == '0')
                c = '\0';
        }
        out.push_back(c);
    }
    return out;
}

RegKeys ParseRegExport(std::string_view bytes)
{
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xFE)
        throw std::runtime_error("reg export did not write UTF-16LE");
    std::u16string utf16;
    // The low byte comes first: 41 00 gives U+0041. The casts to unsigned char stop bytes from 80
    // up from being sign-extended.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        utf16.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8));
    const std::string text = profile::Utf16ToUtf8(utf16);

    RegKeys keys;
    std::map<std::string, std::string> *current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        // Hex data wraps with a trailing backslash onto lines indented by two spaces.
        while (!line.empty() && line.back() == '\\' && line.front() != '[' && pos < text.size()) {
            end = text.find("\r\n", pos);
            if (end == std::string::npos)
                end = text.size();
            std::string_view next = std::string_view(text).substr(pos, end - pos);
            pos = end + 2;
            line.pop_back();
            // A line of nothing but spaces gives npos, which min cuts to the line's length.
            next.remove_prefix(std::min(next.find_first_not_of(' '), next.size()));
            line += next;
        }
        if (line.empty() || line.starts_with("Windows Registry Editor"))
            continue;
        if (line.front() == '[') {
            // Indexing creates the entry, so a key without values still appears, with an empty
            // map. The pointer stays good while later keys are added, because map nodes do not
            // move.
            current = &keys[line.substr(1, line.size() - 2)];
            continue;
        }
        if (current == nullptr)
            throw std::runtime_error("value outside a key in reg export: " + line);
        std::string name;
        std::size_t at = 0;
        if (line.front() == '@') {
            at = 1;
        } else {
            name = RegExportString(QuotedAt(line, at));
        }
        if (at >= line.size() || line[at] != '=')
            throw std::runtime_error("unexpected line in reg export: " + line);
        (*current)[name] = line.substr(at + 1);
    }
    return keys;
}

} // namespace furnelle::test
