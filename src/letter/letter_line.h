#pragma once
// One line of a form letter: the marker brackets and the date, time and page codes.
// A line is a run of bytes that may end in a line feed; it is rewritten in place, in one pass
// that stops only at the characters that can change something.
#include <cstddef>

// A line is read with its line feed into a buffer of this size, so at most one character less
// is taken at a time; a longer line is handled as several pieces.
constexpr std::size_t LETTER_LINE_BUFFER = 256;
constexpr std::size_t LETTER_PIECE_MAX = LETTER_LINE_BUFFER - 1;
// The most bytes of DOS text a piece can span: LETTER_PIECE_MAX characters, the last a line
// feed that came as CR LF.
constexpr std::size_t LETTER_PIECE_WINDOW = LETTER_PIECE_MAX + 1;
// A "<" opens a marker when a ">" stands among this many characters from the "<" on.
constexpr std::size_t MARKER_REACH = 15;
// Text is scanned this many bytes at a time.
constexpr std::size_t LETTER_SCAN_BLOCK = 16;

// True when one of the MARKER_REACH characters from position on (the "<" itself and the next
// 14) is ">", looking no further than the end of the line.
bool closes_within_reach(const char* line, std::size_t length, std::size_t position);

// Turns the "<" and ">" of each marker into "[" and "]". Marker state starts afresh with each
// call.
void convert_markers(char* line, std::size_t length);

// Shortens each code "!" D, T or P followed by letters to the "!" and its code letter. Returns
// the new length.
std::size_t shorten_codes(char* line, std::size_t length);

// Both rewrites in their order (the codes of the line the markers leave); returns the new
// length.
std::size_t convert_letter_line(char* line, std::size_t length);

// The next piece of DOS text, as read in text mode, converted in place.
struct letter_piece {
    std::size_t consumed; // bytes of text it took
    std::size_t length;   // bytes of the converted piece, from the start of text
};
// text holds `available` bytes, at least LETTER_PIECE_WINDOW unless the text ends sooner; the
// piece is its first LETTER_PIECE_MAX characters, or fewer through the first line feed, a CR
// LF counting as one character (the line feed). Its line end stays as it came (LF or CR LF).
// Nothing is consumed only when nothing is available.
letter_piece convert_letter_piece(char* text, std::size_t available);
