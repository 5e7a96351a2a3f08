#include "letter/text_mode.h"

#include <cstring>

#include "letter/letter_line.h"
#include "platform/block_files.h"

namespace {
// Keeps what is left of the last block and reads the next one after it.
void refill(text_reader& reader) {
    std::size_t kept = reader.end - reader.start;
    std::memmove(reader.buffer, reader.buffer + reader.start, kept);
    reader.start = 0;
    reader.end = kept;
    char* raw = reader.buffer + kept;
    const long got = read_block(reader.fd, raw, reader.block);
    if (got < 0) reader.failed = true;
    if (got <= 0) {
        reader.at_end = true;
        return;
    }
    std::size_t length = std::size_t(got);
    if (void* stop = std::memchr(raw, DOS_END_OF_FILE, length)) {
        length = std::size_t(static_cast<char*>(stop) - raw);
        reader.at_end = true;
    }
    reader.end += length;
}
} // namespace

bool flush_writer(text_writer& writer) {
    if (!writer.failed && writer.used > 0 && !write_block(writer.fd, writer.buffer, writer.used))
        writer.failed = true;
    writer.used = 0;
    return !writer.failed;
}

void put_piece(text_writer& writer, const char* piece, std::size_t length) {
    if (writer.size - writer.used < length + 1) flush_writer(writer);
    if (writer.failed) return;
    std::memcpy(writer.buffer + writer.used, piece, length);
    writer.used += length;
    // A piece holds a line feed only as its last character; one that came without its CR
    // gains it. (Shortening a code drops letters only, never that CR.)
    if (length > 0 && piece[length - 1] == '\n' && (length == 1 || piece[length - 2] != '\r')) {
        writer.buffer[writer.used - 1] = '\r';
        writer.buffer[writer.used++] = '\n';
    }
}

int convert_pieces(text_reader& reader, text_writer& writer) {
    // Lines go through the piece pass while the letter's lines run long: the rest of a line
    // the whole-line pass could not take, and the line after one longer than a piece.
    bool in_pieces = false;  // the line under way is being taken in pieces
    bool after_long = false; // the line before was longer than a piece
    for (;;) {
        std::size_t available = reader.end - reader.start;
        // Lines are cut only when all the bytes they could span are there.
        if (available < TEXT_READER_KEEPS && !reader.at_end) {
            refill(reader);
            continue;
        }
        if (available == 0) break;
        char* text = reader.buffer + reader.start;
        if (!in_pieces && !after_long) {
            if (writer.size - writer.used < WHOLE_LINE_ROOM && !flush_writer(writer))
                return LETTER_WRITE_FAILED;
            const whole_lines lines = convert_whole_lines(
                text, available, writer.buffer + writer.used, writer.size - writer.used);
            reader.start += lines.consumed;
            writer.used += lines.written;
            if (lines.consumed > 0) continue;
        }
        // A line longer than a piece or one after it, or the last one without its line feed.
        const letter_piece piece = convert_letter_piece(text, available);
        reader.start += piece.consumed;
        if (text[piece.length - 1] != '\n') {
            in_pieces = true;
        } else {
            after_long = in_pieces;
            in_pieces = false;
        }
        put_piece(writer, text, piece.length);
        if (writer.failed) return LETTER_WRITE_FAILED;
    }
    if (!flush_writer(writer)) return LETTER_WRITE_FAILED;
    return reader.failed ? LETTER_READ_FAILED : LETTER_CONVERTED;
}
