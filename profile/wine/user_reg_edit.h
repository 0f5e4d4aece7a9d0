#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace profile::wine {

// The data of one value: a REG_SZ text or REG_BINARY bytes.
using RegData = std::variant<std::u16string, std::vector<std::uint8_t>>;

// The file is not one this editor understands; nothing may be written.
class FormatError : public std::runtime_error {
public:
    FormatError(std::size_t line, const std::string &reason);
    std::size_t Line() const { return line_; }

private:
    std::size_t line_;
};

struct ValueEdit {
    std::u16string key;  // relative to HKEY_CURRENT_USER, components joined by '\'
    std::u16string name; // empty for the default value
    RegData data;
    std::uint64_t filetime = 0; // the key's new last-write time, 100 ns since 1601
};

// Returns `file` (the text of a Wine user.reg) with one value set, creating its key when needed.
//
// Every other byte is kept: other values, repeated sections, comments and the file's line
// endings. Only the value's own lines and the times of the key it lands in change. The whole file
// is checked first, and a file that is not entirely understood throws FormatError, so nothing is
// ever written from a guess. `arch`, when not empty, is the prefix's "#arch=" value, which the
// file must carry too or Wine would refuse to load it.
std::string WithValueSet(std::string_view file, const ValueEdit &edit, std::string_view arch = {});

// One change WithValueSet makes: bytes [begin, end) of the file become `text`.
struct TextEdit {
    std::size_t begin;
    std::size_t end;
    std::string text;

    bool operator==(const TextEdit &) const = default;
};

// The changes WithValueSet makes, in file order and not overlapping, without copying the file.
// Throws FormatError as WithValueSet does.
//
// A large file is checked in pieces of about a megabyte, each on a thread of its own, up to one
// for each processor: checked on one, a save of 10 MB of many small keys took more than twice
// what any durable rewrite of the same file takes (bench/compare_builds.py).
std::vector<TextEdit> PlanValue(std::string_view file, const ValueEdit &edit,
                                std::string_view arch = {});

// PlanValue with the file cut into at most `pieces` pieces, whatever its size: the same result
// for every count, which the tests hold it to. Pieces too small to be worth a thread (tens of
// kilobytes) are checked one after the other on the calling thread.
std::vector<TextEdit> PlanValueInPieces(std::string_view file, const ValueEdit &edit,
                                        std::string_view arch, unsigned pieces);

// Hands `file` with `edits` (as PlanValue gives them) applied to `sink`, piece by piece in order,
// each as a std::string_view. The one way a plan reaches its output, be it a string or the pieces
// of the file a save writes, so that every test of the edit tests what a save writes.
template <class Sink>
void ApplyEdits(std::string_view file, std::span<const TextEdit> edits, Sink &&sink)
{
    std::size_t copied = 0;
    for (const TextEdit &edit : edits) {
        sink(file.substr(copied, edit.begin - copied));
        sink(std::string_view(edit.text));
        copied = edit.end;
    }
    sink(file.substr(copied));
}

} // namespace profile::wine
