#pragma once

#include <bit>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace profile::wine {

// Where `byte` first is in `text` from `pos`, or npos: string_view::find for the short distances
// of a registry file, a line end or a closing quote a few dozen bytes on. memchr, which find
// calls, is made for long ones: for a short search its call and its set-up cost more than the
// bytes it reads. The first 64 bytes are looked at inline, 16 at a time (the last few of `text`
// as part of its last 16), the rest by memchr.
inline std::size_t FindByte(std::string_view text, char byte, std::size_t pos = 0)
{
    if (pos >= text.size())
        return std::string_view::npos;
    const char *at = text.data() + pos;
    const char *const end = text.data() + text.size();
#if defined(__SSE2__)
    if (text.size() >= 16) {
        const __m128i needle = _mm_set1_epi8(byte);
        const auto matches = [&](const char *from) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, needle)));
        };
        for (int step = 0; step < 4; ++step, at += 16) {
            if (end - at < 16) {
                const char *last = end - 16;
                const unsigned found = matches(last) >> (at - last);
                return found != 0 ? static_cast<std::size_t>(at - text.data()) +
                                        static_cast<std::size_t>(std::countr_zero(found))
                                  : std::string_view::npos;
            }
            if (const unsigned found = matches(at); found != 0)
                return static_cast<std::size_t>(at - text.data()) +
                       static_cast<std::size_t>(std::countr_zero(found));
        }
    }
#endif
    const auto *found =
        static_cast<const char *>(std::memchr(at, byte, static_cast<std::size_t>(end - at)));
    return found ? static_cast<std::size_t>(found - text.data()) : std::string_view::npos;
}

} // namespace profile::wine
