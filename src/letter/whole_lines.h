#pragma once
// The common case of a letter, taken fast: lines that fit in one piece, converted one after
// another in a single pass straight from the bytes of the old letter (DOS text) into those of the
// new one. The piece pass (letter_line.h) does everything else.
#include <cstddef>

#include "letter/letter_line.h"

// A line is taken only where its blocks start 2 * LETTER_SCAN_BLOCK bytes or more before the end
// of the text: blocks are read whole, and so are the bytes a marker's reach looks at. With this
// many bytes from its start there, a line that fits in a piece is taken.
constexpr std::size_t WHOLE_LINES_READ_AHEAD = LETTER_PIECE_WINDOW + 2 * LETTER_SCAN_BLOCK;
// The room a line may need in the output, its CR LF and a block written past it included.
constexpr std::size_t WHOLE_LINE_ROOM = LETTER_PIECE_WINDOW + LETTER_SCAN_BLOCK;

struct whole_lines {
    std::size_t consumed; // bytes of the old letter taken
    std::size_t written;  // bytes of the new letter written
};

// Converts the lines at the start of text (available bytes) into out (room bytes), each with its
// line feed written as CR LF, up to the first line that is not there whole with its line feed,
// that is longer than a piece (LETTER_PIECE_MAX characters, a CR LF counting as one), or that
// could not have WHOLE_LINE_ROOM bytes of out. The text is not changed; out may be written past
// what is reported as written, never past room. text and out do not overlap.
whole_lines convert_whole_lines(const char* text, std::size_t available, char* out,
                                std::size_t room);
