/*
 * Reads Steam's records in both forms of VDF and hands back plain strings, maps and shortcuts.
 * Text is first parsed into a tree, which the library and compatibility tool readers then walk;
 * binary data is read in one forward pass that keeps four fields of each shortcut and steps over
 * the rest. Both parsers move a single position through a view of the caller's data, so that data
 * must outlive the parse, while the results are copies. Malformed input gives none, whereas
 * well-formed input that lacks the wanted section gives an empty result.
 */
#include "steam_vdf.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace profile::prefix {

namespace {

// Text VDF: "key" "value" or "key" { ... }, with // comments; keys are matched ignoring case,
// as Steam matches them.
struct TextNode {
    // Filled only when the node is not a map; `children` only when it is.
    std::string value;
    // In the order of the text, with repeated keys kept, so each reader decides which of them
    // counts.
    std::vector<std::pair<std::string, std::unique_ptr<TextNode>>> children;
    bool is_map = false;
};

// Folds only ASCII letters, whatever the locale; other bytes, such as those of UTF-8 sequences,
// must be equal.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

class TextVdf {
public:
    explicit TextVdf(std::string_view text)
        : text_(text)
    {
    }

    // The whole text as the children of one map; none when it is not well formed.
    std::unique_ptr<TextNode> Parse()
    {
        auto root = std::make_unique<TextNode>();
        root->is_map = true;
        // At depth 0 Map succeeds only at the end of the text, so a stray "}" fails the whole
        // parse instead of cutting it short.
        if (!Map(*root, 0) || at_ != text_.size())
            return nullptr;
        return root;
    }

private:
    enum class Token { End, Open, Close, String, Bad };

    // Reads the next token past blanks and comments, and moves beyond it. `out` is changed only
    // when a quote opens a string; a word without quotes is Bad.
    Token Next(std::string &out)
    {
        for (;;) {
            while (at_ < text_.size() && IsSpace(text_[at_]))
                ++at_;
            if (at_ + 1 < text_.size() && text_[at_] == '/' && text_[at_ + 1] == '/') {
                const std::size_t end = text_.find('\n', at_);
                // Stops on the newline itself, which the blank loop then skips before looking for
                // another comment.
                at_ = end == std::string_view::npos ? text_.size() : end;
                continue;
            }
            break;
        }
        if (at_ == text_.size())
            return Token::End;
        const char c = text_[at_++];
        if (c == '{')
            return Token::Open;
        if (c == '}')
            return Token::Close;
        if (c != '"')
            return Token::Bad;
        out.clear();
        while (at_ < text_.size() && text_[at_] != '"') {
            // The backslash is dropped and the character after it kept, so \" does not end the
            // string and "C:\\Games" reads as C:\Games.
            if (text_[at_] == '\\' && at_ + 1 < text_.size())
                ++at_;
            out += text_[at_++];
        }
        // The text ended before the closing quote.
        if (at_ == text_.size())
            return Token::Bad;
        ++at_;
        return Token::String;
    }

    // Entries until the closing brace, or until the end at the top level.
    bool Map(TextNode &map, int depth)
    {
        // Bounds the recursion, so that deeply nested braces end in a failed parse rather than an
        // exhausted stack.
        if (depth > 64)
            return false;
        std::string key;
        for (;;) {
            const Token token = Next(key);
            // The end of the text is right only for the root, and a closing brace only for a
            // nested map.
            if (token == Token::End)
                return depth == 0;
            if (token == Token::Close)
                return depth > 0;
            if (token != Token::String)
                return false;
            auto child = std::make_unique<TextNode>();
            std::string value;
            const Token after = Next(value);
            if (after == Token::String) {
                child->value = std::move(value);
            } else if (after == Token::Open) {
                child->is_map = true;
                // The nested call also consumes the child's closing brace, so the loop goes on
                // with the entry after it.
                if (!Map(*child, depth + 1))
                    return false;
            } else {
                return false;
            }
            // `key` can be used again after the move because Next clears it before filling it.
            map.children.emplace_back(std::move(key), std::move(child));
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

bool IsNumber(std::string_view text)
{
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Binary VDF: a type byte, a NUL-ended key, then the value; 0x08 ends a map.
class BinaryVdf {
public:
    explicit BinaryVdf(std::string_view data)
        : data_(data)
    {
    }

    // The shortcuts in the order of the data. Data that stops early gives none, even when whole
    // entries came before: Byte then returns -1, which is neither an end mark nor a map.
    std::optional<std::vector<SteamShortcut>> Shortcuts()
    {
        std::vector<SteamShortcut> found;
        // The root map holds one map, "shortcuts", whose entries are "0", "1", ...
        for (;;) {
            const int type = Byte();
            if (type == kEnd)
                break;
            std::string key;
            if (type != kMap || !String(key))
                return std::nullopt;
            if (!EqualsIgnoringCase(key, "shortcuts")) {
                // Type and key are already read, so this goes from the map's first entry to past
                // its end mark.
                if (!SkipMap(0))
                    return std::nullopt;
                continue;
            }
            for (;;) {
                const int entry_type = Byte();
                if (entry_type == kEnd)
                    break;
                std::string index;
                if (entry_type != kMap || !String(index))
                    return std::nullopt;
                SteamShortcut shortcut;
                if (!Entry(shortcut))
                    return std::nullopt;
                // Done after the whole entry is read, since the id needs both exe and name and the
                // fields may come in any order. An "appid" that is absent and one stored as 0 are
                // treated alike.
                if (shortcut.app_id == 0)
                    shortcut.app_id = SteamShortcutId(shortcut.exe, shortcut.name);
                found.push_back(std::move(shortcut));
            }
        }
        // The root's end mark ends the data, whatever follows it.
        return found;
    }

private:
    // The type bytes whose values can be read or stepped over. With another type the length of the
    // value is unknown, so reading cannot go on and fails.
    static constexpr int kMap = 0x00;
    static constexpr int kString = 0x01;
    static constexpr int kInt32 = 0x02;
    static constexpr int kFloat32 = 0x03;
    static constexpr int kPointer = 0x04;
    static constexpr int kWideString = 0x05;
    static constexpr int kColor = 0x06;
    static constexpr int kUint64 = 0x07;
    static constexpr int kEnd = 0x08;
    static constexpr int kInt64 = 0x0a;

    // The next byte, or -1 at the end.
    int Byte() { return at_ < data_.size() ? static_cast<unsigned char>(data_[at_++]) : -1; }

    bool String(std::string &out)
    {
        const std::size_t end = data_.find('\0', at_);
        if (end == std::string_view::npos)
            return false;
        out.assign(data_.substr(at_, end - at_));
        at_ = end + 1;
        return true;
    }

    bool Skip(std::size_t size)
    {
        // `at_` never passes the end, so this subtraction cannot wrap, as adding a size to `at_`
        // might.
        if (data_.size() - at_ < size)
            return false;
        at_ += size;
        return true;
    }

    bool Uint32(std::uint32_t &out)
    {
        if (data_.size() - at_ < 4)
            return false;
        out = 0;
        // Little-endian, taken from the highest byte down: the bytes 01 02 00 80 give 0x80000201.
        for (int i = 3; i >= 0; --i)
            out = out << 8 | static_cast<unsigned char>(data_[at_ + static_cast<std::size_t>(i)]);
        at_ += 4;
        return true;
    }

    // Steps over a value whose type and key are already read. `depth` is that of the map holding
    // it; SkipMap and this call each other, and the limit in SkipMap bounds both.
    bool SkipValue(int type, int depth)
    {
        std::string ignored;
        switch (type) {
        case kMap:
            return SkipMap(depth + 1);
        case kString:
            return String(ignored);
        case kInt32:
        case kFloat32:
        case kPointer:
        case kColor:
            return Skip(4);
        case kUint64:
        case kInt64:
            return Skip(8);
        case kWideString: {
            // UTF-16, ended by a NUL unit.
            while (data_.size() - at_ >= 2) {
                const bool end = data_[at_] == '\0' && data_[at_ + 1] == '\0';
                at_ += 2;
                if (end)
                    return true;
            }
            return false;
        }
        default:
            return false;
        }
    }

    bool SkipMap(int depth)
    {
        if (depth > 64)
            return false;
        for (;;) {
            const int type = Byte();
            if (type == kEnd)
                return true;
            std::string key;
            if (type < 0 || !String(key) || !SkipValue(type, depth))
                return false;
        }
    }

    // Fills the shortcut up to the entry's end mark. A field is taken only when both its type and
    // its key match; one with a known key but another type is skipped by its type. Absent fields
    // keep their defaults, and a repeated one keeps its last value.
    bool Entry(SteamShortcut &shortcut)
    {
        for (;;) {
            const int type = Byte();
            if (type == kEnd)
                return true;
            std::string key;
            if (type < 0 || !String(key))
                return false;
            if (type == kInt32 && EqualsIgnoringCase(key, "appid")) {
                if (!Uint32(shortcut.app_id))
                    return false;
            } else if (type == kString && EqualsIgnoringCase(key, "AppName")) {
                if (!String(shortcut.name))
                    return false;
            } else if (type == kString && EqualsIgnoringCase(key, "Exe")) {
                if (!String(shortcut.exe))
                    return false;
            } else if (type == kString && EqualsIgnoringCase(key, "LaunchOptions")) {
                if (!String(shortcut.launch_options))
                    return false;
            } else if (!SkipValue(type, 1)) {
                return false;
            }
        }
    }

    std::string_view data_;
    std::size_t at_ = 0;
};

} // namespace

// Paths come in the order of the text, repeats included, and are not checked here: SteamReader
// drops those that are not absolute and those that lead to a folder it already has.
std::optional<std::vector<std::string>> SteamLibraryFolders(std::string_view vdf)
{
    const std::unique_ptr<TextNode> root = TextVdf(vdf).Parse();
    if (!root)
        return std::nullopt;
    std::vector<std::string> folders;
    for (const auto &[name, top] : root->children) {
        if (!EqualsIgnoringCase(name, "libraryfolders") || !top->is_map)
            continue;
        // "libraryfolders" { "0" { "path" "..." } } now; "libraryfolders" { "1" "..." } before.
        for (const auto &[key, entry] : top->children) {
            // Only numbered keys are libraries; other settings may stand beside them in the same
            // map.
            if (!IsNumber(key))
                continue;
            if (!entry->is_map) {
                folders.push_back(entry->value);
                continue;
            }
            for (const auto &[field, value] : entry->children) {
                if (EqualsIgnoringCase(field, "path") && !value->is_map)
                    folders.push_back(value->value);
            }
        }
    }
    return folders;
}

std::optional<std::map<std::string, std::string>> SteamCompatTools(std::string_view vdf)
{
    // `node` below points into this tree, so `root` has to live until the tools are copied out.
    const std::unique_ptr<TextNode> root = TextVdf(vdf).Parse();
    if (!root)
        return std::nullopt;
    // The map under each of these keys in turn, matched ignoring case as Steam matches them.
    const TextNode *node = root.get();
    for (const std::string_view key :
         {"InstallConfigStore", "Software", "Valve", "Steam", "CompatToolMapping"}) {
        const auto child = std::ranges::find_if(node->children, [&](const auto &entry) {
            return entry.second->is_map && EqualsIgnoringCase(entry.first, key);
        });
        // A config without this section is no error: no tool has been chosen, which differs from a
        // text that cannot be parsed.
        if (child == node->children.end())
            return std::map<std::string, std::string>();
        node = child->second.get();
    }
    std::map<std::string, std::string> tools;
    for (const auto &[app, entry] : node->children) {
        if (!entry->is_map)
            continue;
        // Makes the entry even when no name follows, so a tool can be empty; GameAddedByHand takes
        // that as no tool chosen.
        std::string &tool = tools[app];
        for (const auto &[field, value] : entry->children) {
            if (EqualsIgnoringCase(field, "name") && !value->is_map)
                tool = value->value;
        }
    }
    return tools;
}

std::optional<std::vector<SteamShortcut>> SteamShortcuts(std::string_view vdf)
{
    return BinaryVdf(vdf).Shortcuts();
}

// Feeding the two parts in turn gives the CRC-32 of exe and name joined, so their order matters
// and the exe must be passed as stored, with any quotes.
std::uint32_t SteamShortcutId(std::string_view exe, std::string_view name)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const std::string_view part : {exe, name}) {
        crc = crc32(crc, reinterpret_cast<const Bytef *>(part.data()),
                    static_cast<uInt>(part.size()));
    }
    // The top bit is set whatever the checksum, so 0x00000001 becomes 0x80000001 and the id is
    // never 0, the value Shortcuts takes as absent.
    return static_cast<std::uint32_t>(crc) | 0x80000000u;
}

} // namespace profile::prefix
