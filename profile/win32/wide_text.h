#pragma once

#include "utf16.h"

#include <string>
#include <string_view>

namespace profile::win32 {

// The wide-character API wants UTF-16 as wchar_t, which is 16 bits wide on Windows.
inline std::wstring Wide(std::string_view utf8)
{
    const std::u16string utf16 = Utf8ToUtf16(utf8);
    return std::wstring(utf16.begin(), utf16.end());
}

inline std::string Narrow(std::wstring_view wide)
{
    return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

} // namespace profile::win32
