#include "letter/letter_line.h"

#include <cstdint>
#include <cstring>

#include "letter/letter_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
using letter_scan::is_code_letter;
using letter_scan::opens_marker;
using letter_scan::SCAN_BLOCK;
using letter_scan::stops_in;
using letter_scan::takes_last_close;

// The last ">" of the line closes the command that opens at `open`, wherever it stands: after
// the "<", or else before it. The line ends at `end`. Behind the scan it has closed up over the
// letters of shortened codes: [0, kept) is rewritten, [unmoved, open) still as read, what lies
// between is gone. A ">" is never dropped, so the last one there is the line's last one.
void close_at_last(char* line, std::size_t end, std::size_t open, std::size_t kept,
                   std::size_t unmoved) {
    void* last = memrchr(line + open + 1, '>', end - open - 1);
    if (!last) last = memrchr(line + unmoved, '>', open - unmoved);
    if (!last) last = memrchr(line, '>', kept);
    if (last) *static_cast<char*>(last) = ']';
}

// Where a piece that begins at text ends, given that no line feed comes before `from`.
std::size_t piece_end(const char* text, std::size_t from, std::size_t limit) {
    const void* found = std::memchr(text + from, '\n', limit - from);
    if (!found) return limit < LETTER_PIECE_MAX ? limit : LETTER_PIECE_MAX;
    const auto line_feed = std::size_t(static_cast<const char*>(found) - text);
    // One past the last character a piece may hold, it belongs to the piece only as the line
    // feed of a CR LF.
    if (line_feed < LETTER_PIECE_MAX || text[line_feed - 1] == '\r') return line_feed + 1;
    return LETTER_PIECE_MAX;
}

// closes_within_reach for a "<" at open, below `inside`; in a piece a line feed ends the search
// (it ends the piece). text holds `limit` bytes.
template <bool Pieces>
bool closes_near(const char* text, std::size_t inside, std::size_t limit, std::size_t open) {
    const std::size_t reach = inside - open < MARKER_REACH ? inside : open + MARKER_REACH;
#if defined(__SSE2__)
    if (open + 1 + SCAN_BLOCK <= limit) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + open + 1));
        const uint32_t looked_at = (uint32_t(1) << (reach - open - 1)) - 1;
        const auto found = [&](char c) {
            return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)))) & looked_at;
        };
        const uint32_t closes = found('>');
        if (!Pieces || closes == 0) return closes != 0;
        const uint32_t ends = found('\n');
        return ends == 0 || __builtin_ctz(closes) < __builtin_ctz(ends);
    }
#endif
    for (std::size_t i = open + 1; i < reach; ++i) {
        if (text[i] == '>') return true;
        if (Pieces && text[i] == '\n') return false;
    }
    return false;
}

// The one pass behind every rewrite. A line (Pieces false) is all of its `limit` bytes, a line
// feed among them a character like any other. A piece (Pieces true) ends at its first line
// feed or after LETTER_PIECE_MAX characters, whichever comes first; `limit` is then what is
// available, at most LETTER_PIECE_WINDOW. The scan stops only at the characters that can
// change something. Marker brackets are changed in place as it passes them; a shortened code
// closes the text up behind the scan, so bytes move only after one.
template <bool Markers, bool Codes, bool Pieces>
letter_piece rewrite(char* text, std::size_t limit) {
    // Positions below `inside` belong to the piece unless a line feed ends it first.
    const std::size_t inside = Pieces && limit > LETTER_PIECE_MAX ? LETTER_PIECE_MAX : limit;
    std::size_t end = inside;
    bool in_marker = false;
    bool in_braces = false;            // only ever set inside a marker
    bool markers_done = !Markers;      // after an IF or EL command only its last ">" changes
    std::size_t unexamined = SIZE_MAX; // the character that ended a code starts none
    std::size_t kept = 0;              // the rewritten text so far: [0, kept)
    std::size_t unmoved = 0;           // the text from here on is where it was read

    for (std::size_t block = 0; block < limit; block += SCAN_BLOCK) {
        const std::size_t count = limit - block < SCAN_BLOCK ? limit - block : SCAN_BLOCK;
        for (uint32_t stops = stops_in(text + block, count); stops != 0; stops &= stops - 1) {
            const std::size_t i = block + static_cast<std::size_t>(__builtin_ctz(stops));
            const char c = text[i];
            if (Pieces && i >= LETTER_PIECE_MAX) {
                end = c == '\n' && text[i - 1] == '\r' ? i + 1 : LETTER_PIECE_MAX;
                goto ended;
            }
            if (c == '\n') {
                if (Pieces) {
                    end = i + 1;
                    goto ended;
                }
            } else if (c == '<') {
                if (markers_done || in_marker) continue;
                const char next = i + 1 < inside ? text[i + 1] : '\0';
                if (opens_marker(next) || closes_near<Pieces>(text, inside, limit, i)) {
                    text[i] = '[';
                    in_marker = true;
                }
                if (next == '{') in_braces = true;
                if (next == '.' && takes_last_close(text + i + 2, inside - (i + 2))) {
                    close_at_last(text, Pieces ? piece_end(text, i, limit) : inside, i, kept,
                                  unmoved);
                    markers_done = true;
                }
            } else if (c == '>') {
                if (markers_done || !in_marker || in_braces) continue;
                text[i] = ']';
                in_marker = false;
            } else if (c == '}') {
                in_braces = false;
            } else if (c == '!' && Codes && i != unexamined && i + 1 < inside &&
                       is_code_letter(text[i + 1])) {
                // The "!" and its code letter stay, the letters after them go. Letters are no
                // stops, so the scan goes on after them by itself. (A stop may no longer hold
                // the character it was found for: the block's stops are found before an IF or
                // EL command writes its "]" ahead of the scan, over a ">".)
                std::size_t after = i + 2;
                while (after < inside && is_ascii_letter(text[after])) ++after;
                if (kept != unmoved) std::memmove(text + kept, text + unmoved, i + 2 - unmoved);
                kept += i + 2 - unmoved;
                unmoved = after;
                unexamined = after;
            }
        }
    }
ended:
    if (kept != unmoved) std::memmove(text + kept, text + unmoved, end - unmoved);
    kept += end - unmoved;
    return {end, kept};
}
} // namespace

bool closes_within_reach(const char* line, std::size_t length, std::size_t position) {
    return position < length &&
           (line[position] == '>' || closes_near<false>(line, length, length, position));
}

void convert_markers(char* line, std::size_t length) {
    rewrite<true, false, false>(line, length);
}

std::size_t shorten_codes(char* line, std::size_t length) {
    return rewrite<false, true, false>(line, length).length;
}

std::size_t convert_letter_line(char* line, std::size_t length) {
    return rewrite<true, true, false>(line, length).length;
}

letter_piece convert_letter_piece(char* text, std::size_t available) {
    return rewrite<true, true, true>(text, available < LETTER_PIECE_WINDOW ? available
                                                                           : LETTER_PIECE_WINDOW);
}
