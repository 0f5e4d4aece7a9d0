#include "hostile_text.h"

#include <array>

namespace furnelle::faults {

namespace {

const std::array<std::u16string_view, 16> kFragments = {
    u"\"",
    u"\\",
    u"|",
    u"\\x41",
    u"\\\\x00e9",
    u"\"\n[Software\\\\Evil]\n\"",
    u"\"\n[Software\\Evil]\n\"Evil\"=\"1\"\n",
    u"\"=\"",
    u"\"=hex:01,02\n",
    u"]\n#time=0\n",
    u"\\\"",
    u"@=",
    u"%PATH%",
    u"\\0",
    u"\r\n",
    u"|J|a|z|z",
};

} // namespace

std::u16string HostileTexts::Next(bool nul, std::size_t longest)
{
    const bool long_one = ++count_ % 50 == 0;
    std::uniform_int_distribution<std::size_t> length(0, long_one ? longest : 64);
    const std::size_t target = length(random_);
    std::u16string text;
    const auto pick = [&](int n) {
        return static_cast<int>(random_() % static_cast<unsigned>(n));
    };
    while (text.size() < target) {
        switch (pick(9)) {
        case 0:
        case 1:
            text += kFragments[static_cast<std::size_t>(pick(kFragments.size()))];
            break;
        case 2: { // a control character, then maybe an octal digit that must not join it
            const int lowest = nul ? 0 : 1;
            text += static_cast<char16_t>(lowest + pick(32 - lowest));
            if (pick(2))
                text += static_cast<char16_t>(u'0' + pick(8));
            break;
        }
        case 3: // Latin-1, then maybe a hex digit that must not join its escape
            text += static_cast<char16_t>(0x80 + pick(0x80));
            if (pick(2))
                text += u"0aF9"[pick(4)];
            break;
        case 4: { // anywhere in the BMP but the surrogates
            char16_t c = static_cast<char16_t>(0x100 + pick(0xFFFE - 0x100));
            if (c >= 0xD800 && c < 0xE000)
                c = static_cast<char16_t>(c - 0x800);
            text += c;
            if (pick(2))
                text += u"0aF9"[pick(4)];
            break;
        }
        case 5: { // beyond the BMP, as a surrogate pair
            const char32_t cp = 0x10000 + static_cast<char32_t>(pick(0x100000));
            text += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            text += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            break;
        }
        case 6:
            text += u"\x7f ~";
            break;
        default: // plain ASCII
            text += static_cast<char16_t>(0x20 + pick(0x5F));
            break;
        }
    }
    return text;
}

} // namespace furnelle::faults
