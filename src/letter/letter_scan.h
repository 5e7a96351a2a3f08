#pragma once
// What both of penwick's passes look for: the characters at which the rules may change
// something, found SCAN_BLOCK bytes at a time, and the small tests the rules make there.
#include <cstddef>
#include <cstdint>

#include "letter/letter_line.h"
#include "platform/ascii.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace letter_scan {
// The characters at which a scan stops: "<" and ">" (markers), "}" (the end of braces), "!"
// (codes) and the line feed (the end of a piece). Everything else is passed over in blocks.
constexpr std::size_t SCAN_BLOCK = LETTER_SCAN_BLOCK;
static_assert(MARKER_REACH <= SCAN_BLOCK, "a marker's reach is looked at in one block");

constexpr bool is_stop(char c) {
    return c == '<' || c == '>' || c == '}' || c == '!' || c == '\n';
}

// Bit i is set when text[i] is a stop, for i below count (at most SCAN_BLOCK).
inline uint32_t stops_in(const char* text, std::size_t count) {
#if defined(__SSE2__)
    if (count == SCAN_BLOCK) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        // "<" and ">" differ only in bit 1.
        __m128i hits = _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(2)), _mm_set1_epi8('>'));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('}')));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('!')));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
        return static_cast<uint32_t>(_mm_movemask_epi8(hits));
    }
#endif
    uint32_t mask = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (is_stop(text[i])) mask |= uint32_t(1) << i;
    return mask;
}

// Bit k is set when text[k] is c, for the SCAN_BLOCK bytes from text on.
inline uint32_t matches_in(const char* text, char c) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
#else
    uint32_t mask = 0;
    for (std::size_t k = 0; k < SCAN_BLOCK; ++k)
        if (text[k] == c) mask |= uint32_t(1) << k;
    return mask;
#endif
}

// A "<" at text[0] opens a marker when a ">" stands among the MARKER_REACH characters from it
// on before the first line feed; the SCAN_BLOCK bytes after it are read.
inline bool closes_in_block(const char* text) {
    constexpr uint32_t looked_at = (uint32_t(1) << (MARKER_REACH - 1)) - 1;
    const uint32_t closes = matches_in(text + 1, '>') & looked_at;
    const uint32_t ends = matches_in(text + 1, '\n');
    // The positions before the first line feed, or all of them when there is none.
    return (closes & ((ends & (0 - ends)) - 1)) != 0;
}

// The character after "<" that converts the marker whatever follows.
constexpr bool opens_marker(char next) {
    return (next == '.') | (next == '{') | (next == '?') | (next == '@');
}

constexpr bool is_code_letter(char c) {
    return c == 'D' || c == 'd' || c == 'T' || c == 't' || c == 'P' || c == 'p';
}

// The text after "<." is a command; IF and any command beginning with EL (ELSE, ELSEIF) keep
// comparisons such as A > B inside their marker, which then ends at the line's last ">".
// length: the characters of the command that belong to the piece.
constexpr bool takes_last_close(const char* command, std::size_t length) {
    if (length < 2) return false;
    // Only I and i are i with the bit of lower case set; likewise F, E and L.
    const char first = char(command[0] | 0x20);
    const char second = char(command[1] | 0x20);
    return ((first == 'i') & (second == 'f')) | ((first == 'e') & (second == 'l'));
}
} // namespace letter_scan
