/*
 * Builds a registry text of a wanted size by appending generated keys to a base text. GrowUserReg
 * picks a generator for each round; the generator opens a key with Writer::Section and then adds
 * values, which belong to the key opened last. The writer and the generators share one output
 * string and one Random with a fixed seed, so equal arguments give equal text. The order of the
 * draws is therefore part of the result: adding, dropping or moving one alters what comes after
 * it.
 */
#include "grown_user_reg.h"

#include "wine/reg_text.h"

#include <array>
#include <cstdio>
#include <random>
#include <span>
#include <vector>

namespace furnelle::bench {

namespace {

// Raw engine output only: the standard distributions differ between library versions, and the
// same seed must give the same file everywhere.
class Random {
public:
    explicit Random(std::uint32_t seed)
        : engine_(seed)
    {
    }
    // Gives 0 to bound - 1 as a remainder, so bound must not be 0.
    std::uint32_t Below(std::uint32_t bound)
    {
        return static_cast<std::uint32_t>(engine_() % bound);
    }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(engine_() & 0xFF); }

private:
    std::mt19937 engine_; // 32-bit outputs, kept in a wider type
};

// Appends to a string it doesn't own, so that string and the Random must outlive it. Names and
// texts go in as given: callers pass them already escaped.
class Writer {
public:
    Writer(std::string &out, Random &random)
        : out_(out)
        , random_(random)
    {
    }

    // "[path] seconds" and "#time=", as wineserver saves every key that holds values.
    void Section(std::string_view path)
    {
        // Each key is 1 to 5000 seconds later than the one before, so the times rise through the
        // generated part.
        seconds_ += 1 + random_.Below(5000);
        // The same moment as in the header line, counted in ticks from 1601, plus a random part of
        // a second.
        const std::uint64_t filetime = profile::wine::kTicks1601To1970 +
                                       seconds_ * profile::wine::kTicksPerSecond +
                                       random_.Below(10'000'000);
        out_ += "\n[";
        out_ += path;
        out_ += "] " + std::to_string(seconds_) + "\n#time=";
        out_ += profile::wine::FileTimeHex(filetime);
        out_ += '\n';
    }

    void Raw(std::string_view line)
    {
        out_ += line;
        out_ += '\n';
    }

    void String(std::string_view name, std::string_view escaped)
    {
        Name(name);
        out_ += '"';
        out_ += escaped;
        out_ += "\"\n";
    }

    void Typed(std::string_view name, std::string_view type, std::string_view escaped)
    {
        Name(name);
        out_ += type;
        out_ += ":\"";
        out_ += escaped;
        out_ += "\"\n";
    }

    void Dword(std::string_view name, std::uint32_t value)
    {
        Name(name);
        std::array<char, 16> text{};
        // Eight digits with leading zeros: 1919 becomes dword:0000077f. With the terminating NUL
        // that is 15 characters, which fits the array.
        std::snprintf(text.data(), text.size(), "dword:%08x", value);
        out_ += text.data();
        out_ += '\n';
    }

    // Random bytes, a third of them zero, as most binary data holds.
    void Binary(std::string_view name, std::string_view type, std::size_t size)
    {
        std::vector<std::uint8_t> data(size);
        // A zero picked here costs one draw, any other byte two, so the number of draws depends on
        // the values drawn and not on size alone.
        for (std::uint8_t &byte : data)
            byte = random_.Below(3) == 0 ? 0 : random_.Byte();
        Bytes(name, type, data);
    }

    void Bytes(std::string_view name, std::string_view type, std::span<const std::uint8_t> data)
    {
        // Taken before the name is written, so that the difference below is the width already used
        // on the line: 8 for "Token"=.
        const std::size_t start = out_.size();
        Name(name);
        profile::wine::AppendHexData(out_, data, out_.size() - start, "\n", type);
        out_ += '\n';
    }

private:
    // An empty name stands for the key's default value, which the format writes as @ without
    // quotes.
    void Name(std::string_view name)
    {
        if (name.empty()) {
            out_ += "@=";
            return;
        }
        out_ += '"';
        out_ += name;
        out_ += "\"=";
    }

    std::string &out_;
    Random &random_;
    std::uint64_t seconds_ = 1'600'000'000;
};

// Titles in the escaped form of the file: quotes, backslashes, accented and non-Latin letters
// (one followed by a hex digit, so padded to four), characters beyond the BMP, control codes.
constexpr std::array kTitles = {
    std::string_view("Half-Life 2"),
    std::string_view("Caf\\xe9 \\\"Noir\\\" Deluxe Edition"),
    std::string_view("\\x30b2\\x30fc\\x30e0 2"),
    std::string_view("Jazz | Rabbit \\\\ Special"),
    std::string_view("Emoji \\xd83c\\xdfae Arena"),
    std::string_view("Line one\\nLine two\\tTabbed"),
    std::string_view("Stra\\x00dfe \\x00e9A [Remastered]"),
    std::string_view("Octal \\001 and \\033 codes"),
};

void SteamApp(Writer &w, Random &random, std::uint32_t id)
{
    const std::string key = "Software\\\\Valve\\\\Steam\\\\Apps\\\\" + std::to_string(id);
    w.Section(key);
    w.Dword("Installed", random.Below(2));
    w.String("Name", kTitles[random.Below(kTitles.size())]);
    w.Dword("Running", 0);
    w.Dword("Updating", random.Below(2));
    w.Typed("InstallDir", "str(2)",
            "%ProgramFiles(x86)%\\\\Steam\\\\steamapps\\\\common\\\\App " + std::to_string(id));
    // hex(b) is the registry's 64-bit number, hence eight bytes.
    w.Binary("LastPlayed", "hex(b)", 8);
    w.Typed("Languages", "str(7)", "english\\0french\\0german\\0japanese\\0");
}

void OpenSaveMru(Writer &w, Random &random, std::uint32_t n)
{
    static constexpr std::array kExtensions = {"*", "exe", "txt", "cfg", "j2l", "png", "zip"};
    // The round number ends the path, so keys with the same extension stay apart: n = 9 gives
    // txt\\9, n = 16 gives txt\\16.
    w.Section(std::string("Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\"
                          "ComDlg32\\\\OpenSavePidlMRU\\\\") +
              kExtensions[n % kExtensions.size()] + "\\\\" + std::to_string(n));
    const std::uint32_t entries = 1 + random.Below(4);
    for (std::uint32_t i = 0; i < entries; ++i)
        w.Binary(std::to_string(i), "hex", 40 + random.Below(400));
    // Room for a 32-bit index per entry and a closing one, 16 bytes for three entries. The bytes
    // are random, so they give no real order.
    w.Binary("MRUListEx", "hex", 4 * (entries + 1));
}

void MuiCache(Writer &w, Random &random, std::uint32_t n)
{
    w.Section(
        "Software\\\\Classes\\\\Local Settings\\\\Software\\\\Microsoft\\\\Windows\\\\Shell\\\\"
        "MuiCache\\\\" +
        std::to_string(n));
    // 3 to 12 programs with two strings each, so 6 to 24 values in a key.
    const std::uint32_t entries = 3 + random.Below(10);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::string program = "C:\\\\Program Files\\\\Vendor " + std::to_string(n) +
                                    "\\\\Tool " + std::to_string(i) + ".exe";
        w.String(program + ".FriendlyAppName", kTitles[random.Below(kTitles.size())]);
        w.String(program + ".ApplicationCompany", "Vendor \\\"" + std::to_string(n) + "\\\"");
    }
}

void LauncherSettings(Writer &w, Random &random, std::uint32_t n)
{
    // A class, brackets and a non-Latin letter in the key's name, a default value.
    w.Section("Software\\\\Epic Games\\\\Unreal Engine\\\\Identifiers\\\\Build \\[" +
              std::to_string(n) + "\\]\\\\\\x00e9dition");
    // The class belongs to the key's header, so it has to come before the first value. n counts
    // rounds of all generators, not just the keys made here.
    if (n % 7 == 0)
        w.Raw("#class=\"Launcher \\\"Settings\\\"\"");
    w.String("", std::string(1, '{')
                     .append(std::to_string(100000 + n))
                     .append("-ABCD-4EF0-9876-0123456789AB}"));
    w.String("Account\\\"Id\\\"", std::to_string(random.Below(1'000'000'000)));
    w.Binary("Token", "hex", 32 + random.Below(96));
    w.Binary("Flags", "hex(4)", 4);
    w.Binary("Nothing", "hex(0)", 0);
    w.Dword("WindowX", random.Below(1920));
    w.Dword("WindowY", random.Below(1080));
}

// Fixed content: the only draws are the two that Section makes for the time.
void PlayerKey(Writer &w)
{
    w.Section("Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special Edition\\\\1.24\\\\Player0");
    w.String("Name", "Jazz|||Rabbit");
    w.Raw("\"Color\"=hex:20,28,30,38");
}

// Settings as programs keep them, in the escaped form of the file: paths with doubled
// backslashes, quotes, non-Latin letters as \x escapes.
constexpr std::array kSettingTexts = {
    std::string_view("C:\\\\users\\\\steamuser\\\\AppData\\\\Roaming\\\\Vendor\\\\app.ini"),
    std::string_view("\\\"Default\\\" profile"),
    std::string_view("Caf\\xe9 \\\"Noir\\\""),
    std::string_view("\\x30b2\\x30fc\\x30e0 \\\\ \\x30bb\\x30fc\\x30d6"),
    std::string_view("Z:\\\\home\\\\player\\\\Games\\\\\\\"Jazz\\\"\\\\"),
    std::string_view("1920x1080"),
    std::string_view("{\\\"volume\\\": 80, \\\"muted\\\": false}"),
};

void SmallKey(Writer &w, Random &random, std::uint32_t n)
{
    // The parts of the path are n split by eights, so no two rounds share a key: n = 77 gives
    // Vendor 1, App 1, Page 5.
    w.Section("Software\\\\Vendor " + std::to_string(n / 64) + "\\\\App " +
              std::to_string(n / 8 % 8) + "\\\\Settings\\\\Page " + std::to_string(n % 8));
    const std::uint32_t values = 1 + random.Below(4);
    for (std::uint32_t i = 0; i < values; ++i) {
        // The index at the end keeps names distinct within the key: Text0, Last\"Window\"1, Text2.
        const std::string name = (i % 2 == 0 ? "Text" : "Last\\\"Window\\\"") + std::to_string(i);
        if (random.Below(2) == 0)
            w.Dword(name, random.Below(2) == 0 ? random.Below(2) : random.Below(100000));
        else
            w.String(name, kSettingTexts[random.Below(kSettingTexts.size())]);
    }
}

// UTF-16LE of text that is ASCII, with no terminating NUL: a string stored without its
// terminator, which wineserver saves as hex(2) rather than str(2).
std::vector<std::uint8_t> Utf16Le(std::string_view ascii)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(ascii.size() * 2);
    for (const char c : ascii) {
        // Low byte first, and the high byte of an ASCII character is zero: "AB" becomes 41 00 42
        // 00.
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}

void LongHexKey(Writer &w, Random &random, std::uint32_t n)
{
    w.Section("Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\StreamMRU\\\\" +
              std::to_string(n));
    // 1024 to 16383 bytes in a single value.
    w.Binary("ViewState", "hex", 1024 + random.Below(15 * 1024));
    // Single backslashes, unlike the other paths here: this text is stored as hex bytes and never
    // passes through the file's escaping.
    std::string path = "%USERPROFILE%\\Saved Games\\Vendor " + std::to_string(n);
    // Counts down, so a draw of 2 adds \Folder 2\Folder 1, and a draw of 0 leaves the path as it
    // is.
    for (std::uint32_t i = random.Below(40); i > 0; --i)
        path += "\\Folder " + std::to_string(i);
    w.Bytes("SavePath", "hex(2)", Utf16Le(path));
}

// The one place that spells the names; ParseShape compares against them. kWineFresh leaves the
// switch and gets the name after it.
std::string_view ShapeName(Shape shape)
{
    switch (shape) {
    case Shape::kSmallKeys:
        return "small-keys";
    case Shape::kLongHex:
        return "long-hex";
    case Shape::kWineFresh:
        break;
    }
    return "wine-fresh";
}

} // namespace

// Matches whole names, case included, and leaves shape untouched when it returns false. A new
// shape must also join the list in the loop to be found.
bool ParseShape(std::string_view name, Shape &shape)
{
    for (const Shape candidate : {Shape::kWineFresh, Shape::kSmallKeys, Shape::kLongHex}) {
        if (name == ShapeName(candidate)) {
            shape = candidate;
            return true;
        }
    }
    return false;
}

// target_bytes is a lower bound: whole keys are added until it is reached, so the last one usually
// runs past it. A base that is already long enough gets the player key alone.
std::string GrowUserReg(std::string_view base, std::size_t target_bytes, Shape shape)
{
    std::string out(base);
    // Only spares reallocations. The writer refers to the string, not to its buffer, so a longer
    // last key may still make it grow.
    out.reserve(target_bytes + 4096);
    // Section starts with a line break, which would merely end an unfinished last line; with this
    // one added, a blank line separates the base from the first new key.
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    Random random(1);
    Writer w(out, random);
    bool player_written = false;
    for (std::uint32_t n = 0; out.size() < target_bytes; ++n) {
        // Puts the player key near the middle: for a target of 1000000 bytes, at the first round
        // that starts with 500000 or more. A base past half the target gets it before the other
        // keys.
        if (!player_written && out.size() >= target_bytes / 2) {
            PlayerKey(w);
            player_written = true;
        }
        if (shape == Shape::kSmallKeys) {
            SmallKey(w, random, n);
            continue;
        }
        if (shape == Shape::kLongHex) {
            LongHexKey(w, random, n);
            continue;
        }
        // Only the wine-fresh shape gets here, and it mixes the four kinds of key with equal odds.
        switch (random.Below(4)) {
        case 0:
            SteamApp(w, random, 10 + n);
            break;
        case 1:
            OpenSaveMru(w, random, n);
            break;
        case 2:
            MuiCache(w, random, n);
            break;
        default:
            LauncherSettings(w, random, n);
            break;
        }
    }
    // Reached when the base met the target by itself, or when one key took the text from below
    // half straight to the target.
    if (!player_written)
        PlayerKey(w);
    return out;
}

} // namespace furnelle::bench
