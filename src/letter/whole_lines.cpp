#include "letter/whole_lines.h"

#include <cstdint>
#include <cstring>

#include "letter/letter_scan.h"

namespace {
using letter_scan::SCAN_BLOCK;

constexpr std::size_t NOWHERE = SIZE_MAX;

// The marker state of the line being converted; it starts afresh with each line.
struct line_state {
    bool in_marker = false;
    bool in_braces = false; // only ever set inside a marker
    // After an IF or EL command only the line's last ">" changes: the last one after the
    // command, or else the last one before it. Both are looked for once the line has ended.
    char* command = nullptr;          // where the command's "[" went
    char* last_close = nullptr;       // where the last ">" after it went
    std::size_t unexamined = NOWHERE; // the character that ended a code starts none
};

// Closes the line's IF or EL command: its text is written from line_out on.
void close_command(const line_state& line, char* line_out) {
    char* close = line.last_close;
    if (!close)
        close = static_cast<char*>(memrchr(line_out, '>', std::size_t(line.command - line_out)));
    if (close) *close = ']';
}
} // namespace

// The text is copied a block at a time, then the stops of the block are dealt with in order by
// changing the copy. Bytes are dropped (a code's letters) or added (the CR of a bare line feed)
// only at a stop; the copy then goes on from the next byte to keep, at its new place. A line is
// committed at its line feed; one that cannot be taken whole is left to the piece pass.
whole_lines convert_whole_lines(const char* __restrict text, std::size_t available,
                                char* __restrict out, std::size_t room) {
    whole_lines done{0, 0};
    if (available < 2 * SCAN_BLOCK || room < WHOLE_LINE_ROOM) return done;
    // Blocks start no later than this, so that every read after a stop stays in the text.
    const std::size_t last_block = available - 2 * SCAN_BLOCK;
    std::size_t line_start = 0;
    // The last block a line may start: one past the first LETTER_PIECE_MAX characters of a line
    // that has not ended belongs to a line longer than a piece.
    const auto limit_for = [last_block](std::size_t start) {
        return start + LETTER_PIECE_MAX < last_block ? start + LETTER_PIECE_MAX : last_block;
    };
    std::size_t block_limit = limit_for(0);
    std::ptrdiff_t shift = 0; // where a byte of the text goes: out[i + shift]
    line_state line;

    std::size_t block = 0;
    for (;;) {
        // Longer than a piece, or not there whole: stop before the line.
        if (block > block_limit) return done;
        // Where the block's bytes go: a byte of the text at i is placed at placed[i - block].
        const char* const from = text + block;
        char* const placed = out + (std::ptrdiff_t(block) + shift);
        std::memcpy(placed, from, SCAN_BLOCK);
        std::size_t next_block = block + SCAN_BLOCK;
        for (uint32_t stops = letter_scan::stops_in(from, SCAN_BLOCK); stops != 0;
             stops &= stops - 1) {
            const std::size_t at = unsigned(__builtin_ctz(stops));
            const std::size_t i = block + at;
            const char c = from[at];
            if (c == '>') {
                if (line.command) {
                    line.last_close = placed + at;
                } else if (line.in_marker && !line.in_braces) {
                    placed[at] = ']';
                    line.in_marker = false;
                }
            } else if (c == '<') {
                if (line.in_marker || line.command) continue;
                const char next = text[i + 1];
                if (letter_scan::opens_marker(next) || letter_scan::closes_in_block(text + i)) {
                    placed[at] = '[';
                    line.in_marker = true;
                }
                if (next == '{') line.in_braces = true;
                // The command's first two characters are read: a line feed among them is
                // neither I nor F, E nor L.
                if (next == '.' && letter_scan::takes_last_close(text + i + 2, 2))
                    line.command = placed + at;
            } else if (c == '\n') {
                const std::size_t length = i - line_start;
                if (length >= LETTER_PIECE_MAX &&
                    !(length == LETTER_PIECE_MAX && text[i - 1] == '\r'))
                    return done;
                if (line.command) close_command(line, out + done.written);
                const bool bare = length == 0 || text[i - 1] != '\r';
                if (bare) {
                    placed[at] = '\r';
                    placed[at + 1] = '\n';
                    ++shift;
                }
                line = line_state{};
                line_start = i + 1;
                block_limit = limit_for(line_start);
                done = {line_start, std::size_t(std::ptrdiff_t(line_start) + shift)};
                if (done.written + WHOLE_LINE_ROOM > room) return done;
                if (bare) {
                    next_block = line_start;
                    break;
                }
            } else if (c == '}') {
                line.in_braces = false;
            } else if (c == '!' && i != line.unexamined &&
                       letter_scan::is_code_letter(text[i + 1])) {
                // The "!" and its code letter stay, the letters after them go; the character
                // that ends them is copied without being taken for the start of a code.
                std::size_t after = i + 2;
                while (after < available && is_ascii_letter(text[after])) ++after;
                line.unexamined = after;
                if (after == i + 2) continue;
                placed[at + 1] = text[i + 1]; // the code letter may lie past the block
                shift -= std::ptrdiff_t(after - (i + 2));
                next_block = after;
                break;
            }
        }
        block = next_block;
    }
}
