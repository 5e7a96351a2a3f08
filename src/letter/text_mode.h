#pragma once
// The letters are DOS text files: on input a CR LF pair arrives as one line feed (a lone CR
// stays) and Ctrl-Z ends the file; on output each line feed is written as CR LF. Both sides
// move large blocks through file descriptors; a CR LF stays as it came from the old letter to
// the new one, and only a bare line feed gains its CR on the way out.
#include <cstddef>

#include "letter/whole_lines.h"

constexpr char DOS_END_OF_FILE = 0x1A; // Ctrl-Z

// The reader reads its next block once fewer bytes than this are left to convert; they stay
// before it.
constexpr std::size_t TEXT_READER_KEEPS = WHOLE_LINES_READ_AHEAD;

// Reads the old letter in blocks, up to the first Ctrl-Z. The caller's buffer holds block +
// TEXT_READER_KEEPS bytes.
struct text_reader {
    int fd = -1;
    char* buffer = nullptr;
    std::size_t block = 0;
    std::size_t start = 0; // bytes read and not yet converted: [start, end)
    std::size_t end = 0;
    bool at_end = false; // end of file, Ctrl-Z or a failed read
    bool failed = false; // a read failed
};

// Writes pieces, each bare line feed as CR LF. The caller's buffer holds size bytes, at least
// 2 * LETTER_LINE_BUFFER.
struct text_writer {
    int fd = -1;
    char* buffer = nullptr;
    std::size_t size = 0;
    std::size_t used = 0;
    bool failed = false; // a write failed; nothing more is written
};

// A converted piece of at most LETTER_PIECE_WINDOW bytes.
void put_piece(text_writer& writer, const char* piece, std::size_t length);
// Writes out what the writer holds; false once any write has failed.
bool flush_writer(text_writer& writer);

// How a letter conversion ended.
constexpr int LETTER_CONVERTED = 0;
constexpr int LETTER_READ_FAILED = 1;
constexpr int LETTER_WRITE_FAILED = 2;

// Converts every piece from the reader to the writer and flushes it.
int convert_pieces(text_reader& reader, text_writer& writer);
