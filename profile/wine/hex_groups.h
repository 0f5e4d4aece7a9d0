#pragma once

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace profile::wine {

// How much of `data`, from its start, is binary data in whole "xx," groups (two hex digits and a
// comma each), looked at 16 bytes at a time; the rest, a line's last few groups or a fault, is for
// a check of one group at a time. Wine wraps binary data at 80 columns, about 25 groups to a line,
// so most of a large value goes through here. Without SSE2, none.
inline std::size_t LeadingHexGroups(std::string_view data)
{
    std::size_t checked = 0;
#if defined(__SSE2__)
    // Compared as signed bytes, so that a byte from 0x80 up, negative, is never in a range.
    const auto between = [](__m128i bytes, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    // Whether the 16 bytes at `checked` are right, `commas` marking where their commas must be;
    // if so, past them.
    const auto step = [&](__m128i commas) {
        if (checked + 16 > data.size())
            return false;
        const __m128i bytes =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(data.data() + checked));
        const __m128i lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
        const __m128i hex = _mm_or_si128(between(bytes, '0', '9'), between(lower, 'a', 'f'));
        const __m128i comma = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(','));
        const __m128i good =
            _mm_or_si128(_mm_and_si128(commas, comma), _mm_andnot_si128(commas, hex));
        if (_mm_movemask_epi8(good) != 0xFFFF)
            return false;
        checked += 16;
        return true;
    };
    // A comma is every third byte: 16 bytes start at a group's start, one byte into a group or
    // two, in turn.
    while (step(_mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0)) &&
           step(_mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0)) &&
           step(_mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1))) {
    }
#endif
    // Back to the end of the last whole group.
    return checked - checked % 3;
}

} // namespace profile::wine
