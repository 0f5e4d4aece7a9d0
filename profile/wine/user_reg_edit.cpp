#include "user_reg_edit.h"

#include "reg_text.h"

#include <algorithm>
#include <array>
#include <functional>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace profile::wine {

namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
constexpr std::size_t npos = std::string_view::npos;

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

constexpr std::array<bool, 256> kHexDigit = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = IsHexDigit(static_cast<char>(c));
    return table;
}();

bool IsHex(std::string_view text)
{
    bool hex = !text.empty();
    for (const char c : text)
        hex &= kHexDigit[static_cast<unsigned char>(c)];
    return hex;
}

class Scanner {
public:
    // Scans bytes [begin, end) of `file`: the whole file, or a piece of it that starts with a
    // section header and ends with a line ending (SplitAtHeaders).
    Scanner(std::string_view file, const ValueEdit &edit, std::string_view arch,
            std::size_t begin = 0, std::size_t end = npos)
        : file_(file)
        , edit_(edit)
        , arch_(arch)
        , begin_(begin)
        , end_(std::min(end, file.size()))
    {
        AppendEscaped(key_text_, edit_.key, "[]");
    }

    std::size_t Size() const { return end_ - begin_; }
    // Checks its bytes and finds the edited key and value in them; throws FormatError.
    void Scan();
    // Takes what the scan of the piece right after this one found, as if this scan had gone on.
    void Append(Scanner &&next);
    // The changes that set the value, from what the scan found of the whole file.
    std::vector<TextEdit> Plan() const;

private:
    // The next line without its line ending; false at the end of the file.
    bool NextLine();
    // Out of line and marked cold: the checks that call it run for every line.
    [[noreturn, gnu::cold, gnu::noinline]] void Fail(std::string_view reason) const
    {
        throw FormatError(line_no_, std::string(reason));
    }

    void CheckOption();
    // A line that is no key, value, option or comment.
    void CheckSkippedLine();
    void ReadSectionHeader();
    // False when the key name `name`, as written in a section header, cannot be the edited key:
    // most names are told apart by their length or their first bytes, without decoding them.
    bool MayBeTheKey(std::string_view name) const;
    // Whether the current section's key lies above the edited one: asked of a link only, rare
    // enough to decode its name each time.
    bool AboveTheKey();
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
    std::string key_text_; // the key's name as a header writes it
    std::size_t begin_;
    std::size_t end_;

    std::string_view eol_ = "\n";
    std::size_t next_ = 0;  // where the next line starts
    std::string_view line_; // the current line
    std::size_t line_begin_ = 0;
    std::size_t line_end_ = 0; // past the current line's ending
    std::size_t line_no_ = 0;
    std::size_t first_nul_ = npos;

    bool in_section_ = false;
    bool in_target_ = false;
    std::string_view header_;       // the current section's header line
    std::vector<Section> sections_; // occurrences of the target key
    Range value_;                   // the last line (with continuations) of the target value
    std::size_t value_data_ = npos; // where its data starts, after the '='
    std::size_t value_section_ = npos;
    std::u16string scratch_;
};

bool Scanner::NextLine()
{
    if (next_ >= end_)
        return false;
    line_begin_ = next_;
    // A view made without the bounds checks of substr: this runs once a line.
    const char *begin = file_.data() + line_begin_;
    const std::size_t newline = std::string_view(file_.data(), end_).find('\n', line_begin_);
    std::size_t end = newline != npos ? newline : end_;
    line_end_ = newline != npos ? end + 1 : end;
    if (end > line_begin_ && file_[end - 1] == '\r')
        --end;
    line_ = std::string_view(begin, end - line_begin_);
    next_ = line_end_;
    ++line_no_;
    // Wine reads each line as a C string, so it would see less of this line than we do. Every
    // line before this one had none, so this one holds a NUL if it holds the file's first.
    if (first_nul_ < line_begin_ + line_.size())
        Fail("a NUL byte, which Wine does not read past");
    return true;
}

void Scanner::CheckOption()
{
    // Every key has its time, so that is tested first.
    if (line_.starts_with("#time=")) {
        if (!in_section_)
            Fail("an option outside any key");
        if (line_.size() > 6 + 16 || !IsHex(line_.substr(6)))
            Fail("a malformed key time");
        if (in_target_)
            sections_.back().time = {line_begin_, line_begin_ + line_.size()};
    } else if (line_.starts_with("#arch=")) {
        const std::string_view arch = line_.substr(6);
        if (arch != "win32" && arch != "win64")
            Fail("unknown architecture \"" + std::string(arch) + "\"");
        if (!arch_.empty() && arch != arch_)
            Fail("the file is for " + std::string(arch) + " but the prefix is " +
                 std::string(arch_));
        return;
    } else if (!in_section_) {
        Fail("an option outside any key");
    } else if (line_.starts_with("#class=\"")) {
        if (EndOfEscaped(line_, 8, '"') != line_.size())
            Fail("a malformed key class");
    } else if (line_ != "#link") {
        Fail("an unknown option");
    } else if (in_target_ || AboveTheKey()) {
        // Wine follows the link, so the game reads another key than this section's.
        Fail("the key or one above it is a registry link (#link), which Wine follows elsewhere");
    }
    // A new value goes after the key's options too: inserted between them and the header, it
    // would land where the "#time=" line is replaced.
    if (in_target_)
        sections_.back().content_end = line_end_;
}

void Scanner::CheckSkippedLine()
{
    // The loader skips white space, then reads the line by its first character; one it does not
    // know it skips with a warning, as Wine itself has left such lines in files (a stray
    // "//455476876545" between two keys). Kept as it is; but in the edited key it may be a
    // value of the game's written wrongly, which the game would not see.
    std::size_t first = 0;
    while (first < line_.size() && IsBlank(line_[first]))
        ++first;
    if (first == line_.size())
        return;
    switch (line_[first]) {
    case ';':
        return;
    case '[':
    case '@':
    case '"':
    case '#':
        Fail("a key, value or option after white space, which Wine reads and this program does "
             "not");
    default:
        if (in_target_)
            Fail("a line that Wine skips as unrecognised, in the key edited");
    }
}

void Scanner::ReadSectionHeader()
{
    const std::size_t close = EndOfEscaped(line_, 1, ']');
    if (close == npos)
        Fail("a key name without its closing ']'");
    const std::size_t time_length = KeyTimeLength(line_.substr(close));
    if (time_length == npos)
        Fail("a malformed key time");
    in_section_ = true;
    in_target_ = false;
    header_ = line_;
    bool strict = true;
    if (MayBeTheKey(line_.substr(1, close - 2))) {
        scratch_.clear();
        ParseEscaped(line_, 1, ']', &scratch_, &strict);
        in_target_ = PlaceOfKey(scratch_, edit_.key) == KeyPlace::Same;
    }
    // Wine takes this key for the edited one, but another reader of the same bytes may not.
    if (in_target_ && !strict)
        Fail("the key's name holds bytes that are not UTF-8, which readers do not agree on");
    // Wine reads it as the key, but older wineservers refuse such a name and drop its section.
    if (in_target_ && scratch_.starts_with(u'\\'))
        Fail("the key's name starts with a backslash, which Wine versions do not read alike");
    if (in_target_) {
        Section section;
        section.header = {line_begin_, line_begin_ + line_.size()};
        section.path_end = line_begin_ + close;
        section.seconds_end = section.path_end + time_length;
        section.content_end = line_end_;
        sections_.push_back(section);
    }
}

bool Scanner::MayBeTheKey(std::string_view name) const
{
    // A decoded name is never longer than its text, each of its characters taking at least one
    // byte, nor shorter than the key when it is the key, extra separators only lengthening it;
    // and most names show their decoded length as they are.
    if (name.size() < edit_.key.size() || SurelyDifferent(name, key_text_))
        return false;
    const std::size_t length = DecodedLength(name);
    return length == npos || length >= edit_.key.size();
}

bool Scanner::AboveTheKey()
{
    scratch_.clear();
    ParseEscaped(header_, 1, ']', &scratch_);
    return PlaceOfKey(scratch_, edit_.key) == KeyPlace::Above;
}

void Scanner::CheckStringData(std::size_t pos)
{
    if (EndOfEscaped(line_, pos + 1, '"') != line_.size())
        Fail("a malformed string");
}

void Scanner::CheckHexData(std::size_t pos)
{
    // Bytes are two hex digits separated by commas; a line that ends in a backslash goes on in
    // the next, indented one.
    for (;;) {
        while (pos < line_.size() && (line_[pos] == ' ' || line_[pos] == '\t'))
            ++pos;
        std::string_view data = line_.substr(pos);
        bool more = !data.empty() && data.back() == '\\';
        if (more)
            data.remove_suffix(1);
        // Whole "xx," groups first, the bulk of a large file, in a loop with one test each: the
        // three facts about a group are combined as numbers, without a branch for each.
        const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
        const std::size_t groups_end = data.size() - data.size() % 3;
        std::size_t i = 0;
        while (i < groups_end && (int{kHexDigit[bytes[i]]} & int{kHexDigit[bytes[i + 1]]} &
                                  int{bytes[i + 2] == ','}) != 0)
            i += 3;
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
        bool strict = true;
        if (in_target_) {
            scratch_.clear();
            pos = ParseEscaped(line_, 1, '"', &scratch_, &strict);
        } else {
            pos = EndOfEscaped(line_, 1, '"');
        }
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
    next_ = begin_;
    first_nul_ = std::string_view(file_.data(), end_).find('\0', begin_);
    if (begin_ == 0) {
        if (!NextLine() || line_ != kHeader)
            Fail("not a Wine registry file (the first line is not \"" + std::string(kHeader) +
                 "\")");
        // The first line's ending sets that of the lines added. A first line that is also the
        // last and ends in a lone CR becomes a CRLF line once anything follows it (LineEndingAt).
        const std::string_view first = file_.substr(0, line_end_);
        if (first.ends_with("\r\n") || first.ends_with('\r'))
            eol_ = "\r\n";
    }

    while (NextLine()) {
        if (line_.empty() || line_.front() == ';')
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
            CheckSkippedLine();
        }
    }
}

void Scanner::Append(Scanner &&next)
{
    if (next.value_section_ != npos) {
        value_ = next.value_;
        value_data_ = next.value_data_;
        value_section_ = sections_.size() + next.value_section_;
    }
    sections_.insert(sections_.end(), next.sections_.begin(), next.sections_.end());
    end_ = next.end_;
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

// Where the file may be cut into `pieces` parts of about the same size that scan alike one by
// one: before a line that opens with '['. In a file the scan accepts, every such line is a
// section header, since the lines that go on binary data are indented, and a header sets all a
// scan knows of the lines that follow it, so the pieces accept what the whole file does and find
// the same. The first piece starts at 0; fewer come where the file has fewer headers.
std::vector<std::size_t> SplitAtHeaders(std::string_view file, unsigned pieces)
{
    std::vector<std::size_t> starts = {0};
    for (unsigned i = 1; i < pieces; ++i) {
        const std::size_t near = file.size() / pieces * i;
        const std::size_t found = file.find("\n[", std::max(near, starts.back()));
        if (found == npos)
            break;
        starts.push_back(found + 1);
    }
    return starts;
}

// How large a file's pieces are: a megabyte is checked in about a millisecond, far longer than
// a thread takes to start.
constexpr std::size_t kBytesPerPiece = 1 << 20;
// Below this a piece is not worth a thread: starting one takes some tens of microseconds, about
// as long as checking this much.
constexpr std::size_t kBytesWorthAThread = 64 << 10;

bool Accepts(Scanner &piece)
{
    try {
        piece.Scan();
        return true;
    } catch (const FormatError &) {
        return false;
    }
}

// Whether `piece` is accepted, found on a thread of its own, or else by this one when the result
// is asked for: a piece too small to be worth a thread, or one for which no thread is to be had.
std::future<bool> CheckLater(Scanner &piece, bool on_a_thread)
{
    if (on_a_thread) {
        try {
            return std::async(std::launch::async, Accepts, std::ref(piece));
        } catch (const std::system_error &) {
        }
    }
    return std::async(std::launch::deferred, Accepts, std::ref(piece));
}

} // namespace

FormatError::FormatError(std::size_t line, const std::string &reason)
    : std::runtime_error("line " + std::to_string(line) + ": " + reason)
    , line_(line)
{
}

std::vector<TextEdit> PlanValueInPieces(std::string_view file, const ValueEdit &edit,
                                        std::string_view arch, unsigned pieces)
{
    const std::vector<std::size_t> starts = SplitAtHeaders(file, std::max(pieces, 1u));
    std::vector<Scanner> scanners;
    scanners.reserve(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i)
        scanners.emplace_back(file, edit, arch, starts[i],
                              i + 1 < starts.size() ? starts[i + 1] : file.size());

    std::vector<std::future<bool>> others;
    others.reserve(scanners.size());
    for (std::size_t i = 1; i < scanners.size(); ++i) {
        const bool worth_a_thread = scanners[i].Size() >= kBytesWorthAThread;
        others.push_back(CheckLater(scanners[i], worth_a_thread));
    }
    bool accepted = Accepts(scanners.front());
    for (std::future<bool> &other : others)
        accepted = other.get() && accepted;

    if (!accepted) {
        // Refused: the whole file scanned in one names the line as the file counts it.
        Scanner whole(file, edit, arch);
        whole.Scan();
        return whole.Plan();
    }
    for (std::size_t i = 1; i < scanners.size(); ++i)
        scanners.front().Append(std::move(scanners[i]));
    return scanners.front().Plan();
}

std::vector<TextEdit> PlanValue(std::string_view file, const ValueEdit &edit, std::string_view arch)
{
    const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t pieces = std::clamp<std::size_t>(file.size() / kBytesPerPiece, 1, threads);
    return PlanValueInPieces(file, edit, arch, static_cast<unsigned>(pieces));
}

std::string WithValueSet(std::string_view file, const ValueEdit &edit, std::string_view arch)
{
    const std::vector<TextEdit> edits = PlanValue(file, edit, arch);
    std::string out;
    out.reserve(file.size() + 256);
    ApplyEdits(file, edits, [&out](std::string_view piece) { out += piece; });
    return out;
}

} // namespace profile::wine
