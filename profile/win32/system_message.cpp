/*
 * Asks Windows to format the code's text into a buffer it allocates, trims the end and converts to
 * UTF-8, with "error N" when nothing is left.
 */
#include "system_message.h"

#include "utf16.h"

#include <windows.h>

#include <cstdio>
#include <memory>

namespace profile::win32 {

std::string SystemMessage(unsigned long code)
{
    wchar_t *buffer = nullptr;
    // FORMAT_MESSAGE_IGNORE_INSERTS: some messages hold %1 placeholders we have nothing for.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    // Freed with LocalFree, as FORMAT_MESSAGE_ALLOCATE_BUFFER requires.
    const std::unique_ptr<wchar_t, decltype(&LocalFree)> owned(buffer, &LocalFree);
    std::u16string text(buffer, buffer + length);
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' '))
        text.pop_back();
    // A failed lookup has length 0, so it ends here too: code 5 would give "error 5".
    if (text.empty()) {
        char fallback[32];
        std::snprintf(fallback, sizeof fallback, "error %lu", code);
        return fallback;
    }
    return Utf16ToUtf8(text);
}

} // namespace profile::win32
