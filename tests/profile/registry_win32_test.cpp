// What only the Windows backend shows: the values as the registry API hands them back, refusals
// with Windows' own reasons, and the guard that closes every key. The behaviour both backends
// share is in save_commands_test.cpp.
#include "errors.h"
#include "registry.h"
#include "save_commands.h"
#include "scratch_hkcu.h"
#include "win32/system_message.h"
#include "win32/unique_hkey.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>

namespace {

using furnelle::test::ScratchHkcu;
using profile::win32::SystemMessage;
using profile::win32::UniqueHkey;
using namespace std::string_literals;

// The one place a save goes on Windows.
const profile::Destination kHkcu{};

// No root is named here because Query opens the path below HKEY_CURRENT_USER. The cases append the
// player's own key, such as \Player0.
const std::wstring kVersion = L"Software\\Epic MegaGames\\Jazz Jackrabbit 2 Special Edition\\1.24";

// The type and raw data of one registry value. The string carries its own length, so zero bytes
// inside the data count in a comparison.
struct Stored {
    DWORD type = 0;
    std::string bytes;
    bool operator==(const Stored &) const = default;
};

// Lets gtest show both sides of a failed comparison. Going through unsigned char prints 0xE4 as
// e4, where a signed char would give ffffffe4, and std::dec puts the stream back for the next type
// number.
std::ostream &operator<<(std::ostream &out, const Stored &stored)
{
    out << "type " << stored.type << ", bytes";
    for (const char c : stored.bytes)
        out << ' ' << std::hex << static_cast<int>(static_cast<unsigned char>(c)) << std::dec;
    return out;
}

// Reads in two calls: the first asks for the type and size alone, the second fills a buffer of
// that size. A key or value that is not there gives nullopt, while a value of no bytes gives a
// Stored with empty bytes, so a test can tell the two apart.
std::optional<Stored> Query(const std::wstring &key, const std::wstring &name)
{
    UniqueHkey hkey;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, hkey.Out()) !=
        ERROR_SUCCESS)
        return std::nullopt;
    Stored stored;
    DWORD size = 0;
    if (RegQueryValueExW(hkey.Get(), name.c_str(), nullptr, &stored.type, nullptr, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    stored.bytes.resize(size);
    if (RegQueryValueExW(hkey.Get(), name.c_str(), nullptr, &stored.type,
                         reinterpret_cast<BYTE *>(stored.bytes.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    stored.bytes.resize(size);
    return stored;
}

// Whether a raw handle still names an open key.
bool IsOpen(HKEY key)
{
    // No detail is asked for, so the return code alone is the answer. Windows may give a closed
    // handle's number to the next key opened, so ask before opening another.
    return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

class Win32Registry : public testing::Test {
protected:
    ScratchHkcu hkcu;
};

TEST_F(Win32Registry, ValuesHaveTheTypeAndTheExactBytesTheGameReads)
{
    const struct {
        const char *what;
        std::function<void()> save;
        std::wstring key;
        std::wstring name;
        Stored expected;
    } cases[] = {
        {"a name, UTF-16 with its terminating zero",
         [] {
             profile::SaveName(kHkcu, {true, false, false, false}, u"J|a\u00e4\U0001F407");
         },
         kVersion + L"\\Player0",
         L"Name",
         {REG_SZ, "J\0|\0a\0\xE4\0\x3D\xD8\x07\xDC\0\0"s}},
        {"an empty name, the terminating zero alone",
         [] {
             profile::SaveName(kHkcu, {false, true, false, false}, u"");
         },
         kVersion + L"\\Player1",
         L"Name",
         {REG_SZ, "\0\0"s}},
        {"a fur record, four bytes and no more",
         [] {
             profile::SaveFur(kHkcu, {false, false, true, false}, {u"12", u"34", u"56", u"78"});
         },
         kVersion + L"\\Player2",
         L"Color",
         {REG_BINARY, "\x0c\x22\x38\x4e"}},
        {"four zero bytes, not an empty value",
         [] {
             profile::SaveFur(kHkcu, {false, false, false, true}, {u"0", u"0", u"0", u"0"});
         },
         kVersion + L"\\Player3",
         L"Color",
         {REG_BINARY, "\0\0\0\0"s}},
        {"the server name",
         [] { profile::SaveServer(kHkcu, u"a.b"); },
         L"Software\\Epic MegaGames\\Game",
         L"NetServerName",
         {REG_SZ, "a\0.\0b\0\0\0"s}},
    };
    for (const auto &c : cases) {
        c.save();
        EXPECT_EQ(Query(c.key, c.name), c.expected) << c.what;
    }
}

TEST_F(Win32Registry, RefusalsNameTheValueAndGiveWindowsOwnReason)
{
    // A stable key cannot live under a volatile one: a refusal Wine and Windows both make.
    UniqueHkey volatile_parent;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Epic MegaGames", 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, volatile_parent.Out(),
                              nullptr),
              ERROR_SUCCESS);
    const std::u16string long_key(300, u'k');      // key names stop at 255 characters
    const std::u16string long_value(16'384, u'v'); // value names at 16,383

    const struct {
        const char *what;
        std::function<void()> save;
        std::string expected;
    } cases[] = {
        {"name under a volatile key",
         [] {
             profile::SaveName(kHkcu, {true, false, false, false}, u"Jazz");
         },
         "Failed to set data for 'Name': " + SystemMessage(ERROR_CHILD_MUST_BE_VOLATILE)},
        {"fur under a volatile key",
         [] {
             profile::SaveFur(kHkcu, {false, true, false, false}, {u"1", u"2", u"3", u"4"});
         },
         "Failed to set data for 'Color': " + SystemMessage(ERROR_CHILD_MUST_BE_VOLATILE)},
        {"server under a volatile key", [] { profile::SaveServer(kHkcu, u"example.org"); },
         "Failed to set data for 'NetServerName': " + SystemMessage(ERROR_CHILD_MUST_BE_VOLATILE)},
        {"a key name that is too long",
         [&] {
             profile::Registry registry(kHkcu);
             EXPECT_FALSE(registry.OpenKey(u"\\Software\\" + long_key, true));
             registry.WriteString(u"Name", u"Jazz");
         },
         "Failed to set data for 'Name': " + SystemMessage(ERROR_INVALID_PARAMETER)},
        {"a value name that is too long, in a key that opened",
         [&] {
             profile::Registry registry(kHkcu);
             EXPECT_TRUE(registry.OpenKey(u"\\Software\\Epic MegaGames", true));
             registry.WriteBinaryData(long_value, std::array<std::uint8_t, 1>{7});
         },
         "Failed to set data for '" + std::string(long_value.size(), 'v') +
             "': " + SystemMessage(ERROR_INVALID_PARAMETER)},
    };
    for (const auto &c : cases) {
        try {
            c.save();
            ADD_FAILURE() << "no error for " << c.what;
        } catch (const profile::RegistryError &error) {
            EXPECT_EQ(std::string(error.what()), c.expected) << c.what;
        }
    }
    EXPECT_EQ(Query(kVersion + L"\\Player0", L"Name"), std::nullopt);
    EXPECT_EQ(Query(L"Software\\Epic MegaGames\\Game", L"NetServerName"), std::nullopt);
}

TEST(Win32SystemMessage, IsOneLineOfWindowsTextOrTheCode)
{
    const unsigned long codes[] = {ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND,
                                   ERROR_INVALID_PARAMETER};
    for (const unsigned long code : codes) {
        const std::string text = SystemMessage(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), ' ') << text;
        EXPECT_NE(text, "error " + std::to_string(code)) << "Windows has a text for this";
    }
    // Bit 29 is set in this code. Windows keeps that bit for codes that applications define, so
    // the system has no text for it and the number is shown in decimal.
    EXPECT_EQ(SystemMessage(0x2000FFFF), "error 536936447");
}

TEST_F(Win32Registry, KeyGuardClosesItsKeyOnceAndOnlyWhenItGoes)
{
    const auto create = [](UniqueHkey &key, const wchar_t *path) {
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, key.Out(), nullptr),
                  ERROR_SUCCESS);
    };
    // The raw handles are kept outside the block so that they can still be tested after the guards
    // that owned them are gone.
    HKEY first = nullptr;
    HKEY second = nullptr;
    {
        UniqueHkey a;
        create(a, L"Software\\Epic MegaGames\\A");
        first = a.Get();
        // The move hands the key over without closing it and leaves the source empty, so only one
        // guard is left to close it.
        UniqueHkey moved(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_TRUE(IsOpen(first)) << "a move closed the key";

        UniqueHkey b;
        create(b, L"Software\\Epic MegaGames\\B");
        second = b.Get();
        // Assigning has two effects to check: b first held the key B, which must be closed, and
        // now owns the key A, which must stay open until b goes at the end of the block.
        b = std::move(moved);
        EXPECT_FALSE(IsOpen(second)) << "the key replaced by a move stayed open";
        EXPECT_TRUE(IsOpen(first));
    }
    EXPECT_FALSE(IsOpen(first)) << "the guard left its key open";
}

} // namespace
