#pragma once

#include "utf16.h"

#include <string>
#include <string_view>

namespace profile::win32 {

// The wide-character API wants UTF-16 as wchar_t, which is 16 bits wide on Windows: the same
// units, copied.
inline std::wstring Wide(std::u16string_view utf16)
{
    return std::wstring(utf16.begin(), utf16.end());
}

// For the test helpers, which spell their keys in UTF-8.
inline std::wstring Wide(std::string_view utf8)
{
    return Wide(Utf8ToUtf16(utf8));
}

inline std::string Narrow(std::wstring_view wide)
{
    return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

} // namespace profile::win32
