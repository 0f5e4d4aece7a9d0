// The edit's scan of user.reg in its first, plainest form: each line split and checked on its
// own, every escaped name and string decoded in full. The store's own scanner must accept,
// refuse and find exactly what this one does; it is kept here as the reference the differential
// fuzzer and the corpus test hold the store's scanner to.
#include "plain_user_reg_edit.h"

#include "wine/reg_text.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace furnelle::oracle {

using profile::wine::AppendEscaped;
using profile::wine::AppendHexData;
using profile::wine::FileTimeHex;
using profile::wine::FormatError;
using profile::wine::KeyPlace;
using profile::wine::NamesEqual;
using profile::wine::PlaceOfKey;
using profile::wine::TextEdit;
using profile::wine::ValueEdit;

namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
constexpr std::size_t npos = std::string_view::npos;
constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kTicks1601To1970 = 116'444'736'000'000'000;
// What wineserver's loader skips as white space (isspace), a line's newline being gone.
constexpr std::string_view kBlanks = " \t\v\f\r";

struct Range {
    std::size_t begin = npos;
    std::size_t end = npos;
};

// One occurrence of the edited key's section; the key may appear more than once.
struct Section {
    Range header;                   // the "[path] seconds" line, without its line ending
    std::size_t path_end = npos;    // just past the closing ']'
    std::size_t seconds_end = npos; // past the seconds, where what Wine ignores begins
    Range time;                     // the "#time=" line, without its line ending
    std::size_t content_end = npos; // past the last line that belongs to it, line ending included
};

constexpr bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Escaped text decoded in full, whether or not anything looks at what it decodes to.
std::size_t PlainParseEscaped(std::string_view line, std::size_t pos, char close,
                              std::u16string *out = nullptr, bool *strict = nullptr)
{
    std::u16string unused;
    return profile::wine::ParseEscaped(line, pos, close, out ? out : &unused, strict);
}

bool IsHex(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), IsHexDigit);
}

class Scanner {
public:
    Scanner(std::string_view file, const ValueEdit &edit, std::string_view arch)
        : file_(file)
        , edit_(edit)
        , arch_(arch)
    {
    }

    // Checks the whole file and finds the edited key and value; throws FormatError.
    void Scan();
    // The changes that set the value, from what Scan found.
    std::vector<TextEdit> Plan() const;

private:
    // The next line without its line ending; false at the end of the file.
    bool NextLine();
    [[noreturn]] void Fail(const std::string &reason) const { throw FormatError(line_no_, reason); }

    void CheckOption();
    void ReadSectionHeader();
    void ReadValue();
    void CheckStringData(std::size_t pos);
    void CheckHexData(std::size_t pos);

    // The value's line; an existing value keeps its name as written, in its own case, as
    // Windows keeps it when a value is set again.
    std::string NewValueText(std::string_view name_part = {}) const;
    // What ends the line that ends at `at` (the end of the file) so that more can follow.
    std::string LineEndingAt(std::size_t at) const;
    std::string Seconds() const;

    std::string_view file_;
    const ValueEdit &edit_;
    std::string_view arch_;

    std::string_view eol_ = "\n";
    std::size_t next_ = 0;  // where the next line starts
    std::string_view line_; // the current line
    std::size_t line_begin_ = 0;
    std::size_t line_end_ = 0; // past the current line's ending
    std::size_t line_no_ = 0;

    bool in_section_ = false;
    bool in_target_ = false;
    bool on_path_ = false;          // in the target key or one above it
    std::vector<Section> sections_; // occurrences of the target key
    Range value_;                   // the last line (with continuations) of the target value
    std::size_t value_data_ = npos; // where its data starts, after the '='
    std::size_t value_section_ = npos;
    std::u16string scratch_;
};

bool Scanner::NextLine()
{
    if (next_ >= file_.size())
        return false;
    line_begin_ = next_;
    std::size_t end = file_.find('\n', next_);
    line_end_ = end == npos ? file_.size() : end + 1;
    if (end == npos)
        end = file_.size();
    if (end > line_begin_ && file_[end - 1] == '\r')
        --end;
    line_ = file_.substr(line_begin_, end - line_begin_);
    next_ = line_end_;
    ++line_no_;
    // Wine reads each line as a C string, so it would see less of this line than we do.
    if (line_.find('\0') != npos)
        Fail("a NUL byte, which Wine does not read past");
    return true;
}

void Scanner::CheckOption()
{
    if (line_.starts_with("#arch=")) {
        const std::string_view arch = line_.substr(6);
        if (arch != "win32" && arch != "win64")
            Fail("unknown architecture \"" + std::string(arch) + "\"");
        if (!arch_.empty() && arch != arch_)
            Fail("the file is for " + std::string(arch) + " but the prefix is " +
                 std::string(arch_));
        return;
    }
    if (!in_section_)
        Fail("an option outside any key");
    if (line_.starts_with("#time=")) {
        if (!IsHex(line_.substr(6)) || line_.size() > 6 + 16)
            Fail("a malformed key time");
        if (in_target_)
            sections_.back().time = {line_begin_, line_begin_ + line_.size()};
    } else if (line_.starts_with("#class=\"")) {
        if (PlainParseEscaped(line_, 8, '"') != line_.size())
            Fail("a malformed key class");
    } else if (line_ != "#link") {
        Fail("an unknown option");
    } else if (on_path_) {
        Fail("the key or one above it is a registry link (#link), which Wine follows elsewhere");
    }
    // A new value goes after the key's options too: inserted between them and the header, it
    // would land where the "#time=" line is replaced.
    if (in_target_)
        sections_.back().content_end = line_end_;
}

void Scanner::ReadSectionHeader()
{
    scratch_.clear();
    bool strict = true;
    const std::size_t close = PlainParseEscaped(line_, 1, ']', &scratch_, &strict);
    if (close == npos)
        Fail("a key name without its closing ']'");
    // The loader reads the seconds with sscanf(" %u") and ignores what follows them; that is
    // taken when white space comes first, as in "] 1552219393 4654830".
    const std::string_view rest = line_.substr(close);
    const std::size_t digits = std::min(rest.find_first_not_of(kBlanks), rest.size());
    const std::size_t after = std::min(rest.find_first_not_of("0123456789", digits), rest.size());
    if (after < rest.size() && kBlanks.find(rest[after]) == npos)
        Fail("a malformed key time");
    in_section_ = true;
    const KeyPlace place = PlaceOfKey(scratch_, edit_.key);
    in_target_ = place == KeyPlace::Same;
    on_path_ = place != KeyPlace::Elsewhere;
    // Wine takes this key for the edited one, but another reader of the same bytes may not.
    if (in_target_ && !strict)
        Fail("the key's name holds bytes that are not UTF-8, which readers do not agree on");
    if (in_target_ && scratch_.starts_with(u'\\'))
        Fail("the key's name starts with a backslash, which Wine versions do not read alike");
    if (in_target_) {
        Section section;
        section.header = {line_begin_, line_begin_ + line_.size()};
        section.path_end = line_begin_ + close;
        section.seconds_end = section.path_end + after;
        section.content_end = line_end_;
        sections_.push_back(section);
    }
}

void Scanner::CheckStringData(std::size_t pos)
{
    if (PlainParseEscaped(line_, pos + 1, '"') != line_.size())
        Fail("a malformed string");
}

void Scanner::CheckHexData(std::size_t pos)
{
    // Bytes are two hex digits separated by commas; a line that ends in a backslash goes on in
    // the next, indented one.
    for (;;) {
        std::string_view data = line_.substr(pos);
        data.remove_prefix(std::min(data.find_first_not_of(" \t"), data.size()));
        bool more = !data.empty() && data.back() == '\\';
        if (more)
            data.remove_suffix(1);
        std::size_t i = 0;
        while (i < data.size()) {
            if (i + 2 > data.size() || !IsHexDigit(data[i]) || !IsHexDigit(data[i + 1]))
                Fail("malformed binary data");
            i += 2;
            if (i < data.size()) {
                if (data[i] != ',')
                    Fail("malformed binary data");
                ++i;
            }
        }
        if (!more)
            return;
        if (!NextLine())
            Fail("binary data cut off at the end of the file");
        pos = 0;
    }
}

void Scanner::ReadValue()
{
    if (!in_section_)
        Fail("a value outside any key");
    const std::size_t begin = line_begin_;
    std::size_t pos = 1;
    bool is_target = false;
    if (line_.front() == '"') {
        scratch_.clear();
        bool strict = true;
        pos = PlainParseEscaped(line_, 1, '"', &scratch_, &strict);
        if (pos == npos)
            Fail("a value name without its closing quote");
        is_target = in_target_ && NamesEqual(scratch_, edit_.name);
        if (is_target && !strict)
            Fail("the value's name holds bytes that are not UTF-8, which readers do not agree on");
    } else {
        is_target = in_target_ && edit_.name.empty();
    }
    if (pos >= line_.size() || line_[pos] != '=')
        Fail("a value without '='");
    std::string_view data = line_.substr(++pos);

    if (data.starts_with('"')) {
        CheckStringData(pos);
    } else if (data.starts_with("str:\"")) {
        CheckStringData(pos + 4);
    } else if (data.starts_with("str(")) {
        const std::size_t close = data.find("):\"");
        if (close == npos || !IsHex(data.substr(4, close - 4)))
            Fail("a malformed string type");
        CheckStringData(pos + close + 2);
    } else if (data.starts_with("dword:")) {
        if (!IsHex(data.substr(6)) || data.size() > 6 + 8)
            Fail("a malformed dword");
    } else if (data.starts_with("hex:")) {
        CheckHexData(pos + 4);
    } else if (data.starts_with("hex(")) {
        const std::size_t close = data.find("):");
        if (close == npos || !IsHex(data.substr(4, close - 4)))
            Fail("a malformed binary type");
        CheckHexData(pos + close + 2);
    } else {
        Fail("an unknown value type");
    }

    if (in_target_)
        sections_.back().content_end = line_end_;
    if (is_target) {
        value_ = {begin, line_end_};
        value_data_ = begin + pos;
        value_section_ = sections_.size() - 1;
    }
}

std::string Scanner::Seconds() const
{
    const std::uint64_t ticks =
        edit_.filetime > kTicks1601To1970 ? edit_.filetime - kTicks1601To1970 : 0;
    return std::to_string(ticks / kTicksPerSecond);
}

std::string Scanner::NewValueText(std::string_view name_part) const
{
    std::string text(name_part);
    if (text.empty() && edit_.name.empty()) {
        text = "@=";
    } else if (text.empty()) {
        text = "\"";
        AppendEscaped(text, edit_.name, "\"");
        text += "\"=";
    }
    if (const auto *string = std::get_if<std::u16string>(&edit_.data)) {
        text += '"';
        AppendEscaped(text, *string, "\"");
        text += '"';
    } else {
        AppendHexData(text, std::get<std::vector<std::uint8_t>>(edit_.data), text.size(), eol_);
    }
    return text;
}

std::string Scanner::LineEndingAt(std::size_t at) const
{
    if (file_[at - 1] == '\n')
        return "";
    // A last line ending in a lone CR: completing it keeps that line as it reads now.
    if (file_[at - 1] == '\r')
        return "\n";
    return std::string(eol_);
}

void Scanner::Scan()
{
    if (!NextLine() || line_ != kHeader)
        Fail("not a Wine registry file (the first line is not \"" + std::string(kHeader) + "\")");
    // The first line's ending sets that of the lines added. A first line that is also the last
    // and ends in a lone CR becomes a CRLF line once anything follows it (LineEndingAt).
    const std::string_view first = file_.substr(0, line_end_);
    if (first.ends_with("\r\n") || first.ends_with('\r'))
        eol_ = "\r\n";

    while (NextLine()) {
        // The loader skips a line of white space alone as it skips an empty one.
        if (line_.find_first_not_of(kBlanks) == npos || line_.front() == ';')
            continue;
        switch (line_.front()) {
        case '[':
            ReadSectionHeader();
            break;
        case '#':
            CheckOption();
            break;
        case '"':
        case '@':
            ReadValue();
            break;
        default:
            Fail("an unrecognised line");
        }
    }
}

std::vector<TextEdit> Scanner::Plan() const
{
    const std::string value_text = NewValueText();
    const std::string eol(eol_);
    const std::string time_text = "#time=" + FileTimeHex(edit_.filetime);
    std::vector<TextEdit> edits;

    const auto touch = [&](const Section &section) {
        edits.push_back({section.path_end, section.seconds_end, " " + Seconds()});
        if (section.time.begin != npos)
            edits.push_back({section.time.begin, section.time.end, time_text});
        else
            edits.push_back({section.header.end, section.header.end, eol + time_text});
    };

    if (value_section_ != npos) {
        // Wine keeps the last of repeated values, so the last one is the one to replace.
        const std::string_view old = file_.substr(value_.begin, value_.end - value_.begin);
        const std::string_view ending = old.ends_with("\r\n") ? "\r\n"
                                        : old.ends_with('\n') ? "\n"
                                        : old.ends_with('\r') ? "\r"
                                                              : "";
        const std::string text =
            NewValueText(file_.substr(value_.begin, value_data_ - value_.begin));
        edits.push_back({value_.begin, value_.end, text + std::string(ending)});
        touch(sections_[value_section_]);
        if (value_section_ + 1 != sections_.size())
            touch(sections_.back());
    } else if (!sections_.empty()) {
        const Section &last = sections_.back();
        touch(last);
        // The section's last line may be the file's last, with no line ending of its own.
        const std::string before = LineEndingAt(last.content_end);
        edits.push_back({last.content_end, last.content_end, before + value_text + eol});
    } else {
        std::string section = LineEndingAt(file_.size()) + eol + "[";
        AppendEscaped(section, edit_.key, "[]");
        section += "] " + Seconds() + eol + time_text + eol + value_text + eol;
        edits.push_back({file_.size(), file_.size(), section});
    }

    std::stable_sort(edits.begin(), edits.end(),
                     [](const TextEdit &a, const TextEdit &b) { return a.begin < b.begin; });
    // The changes touch distinct lines of a file that Scan accepted, so an overlap is a fault
    // of this code, not of the file; it would copy part of the file twice.
    for (std::size_t i = 1; i < edits.size(); ++i) {
        if (edits[i].begin < edits[i - 1].end)
            throw std::logic_error("the changes planned for user.reg overlap");
    }
    return edits;
}

} // namespace

std::vector<TextEdit> PlainPlanValue(std::string_view file, const ValueEdit &edit,
                                     std::string_view arch)
{
    Scanner scanner(file, edit, arch);
    scanner.Scan();
    return scanner.Plan();
}

} // namespace furnelle::oracle
