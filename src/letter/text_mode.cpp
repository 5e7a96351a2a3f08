#include "letter/text_mode.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "letter/letter_line.h"

namespace {
// Drops the CR of every CR LF pair in place; returns the new length. A CR at the very end
// stays (the reader holds one back while more input may follow).
std::size_t drop_cr_before_lf(char* text, std::size_t length) {
    char* end = text + length;
    char* cr = static_cast<char*>(std::memchr(text, '\r', length));
    if (cr == nullptr) return length;
    char* out = cr;
    char* in = cr;
    while (in < end) {
        // in is at a CR
        if (in + 1 < end && in[1] == '\n')
            ++in;
        else
            *out++ = *in++;
        char* next = static_cast<char*>(std::memchr(in, '\r', std::size_t(end - in)));
        if (next == nullptr) next = end;
        std::memmove(out, in, std::size_t(next - in));
        out += next - in;
        in = next;
    }
    return std::size_t(out - text);
}

void refill(text_reader& reader) {
    std::size_t kept = reader.end - reader.start;
    std::memmove(reader.buffer, reader.buffer + reader.start, kept);
    reader.start = 0;
    reader.end = kept;
    char* raw = reader.buffer + kept;
    std::size_t raw_length = 0;
    if (reader.held_cr) {
        raw[raw_length++] = '\r';
        reader.held_cr = false;
    }
    ssize_t got;
    do got = ::read(reader.fd, raw + raw_length, reader.block);
    while (got < 0 && errno == EINTR);
    if (got < 0) reader.failed = true;
    if (got <= 0)
        reader.at_end = true;
    else
        raw_length += std::size_t(got);

    if (void* stop = std::memchr(raw, DOS_END_OF_FILE, raw_length)) {
        raw_length = std::size_t(static_cast<char*>(stop) - raw);
        reader.at_end = true;
    }
    if (!reader.at_end && raw_length > 0 && raw[raw_length - 1] == '\r') {
        reader.held_cr = true;
        --raw_length;
    }
    reader.end += drop_cr_before_lf(raw, raw_length);
}
} // namespace

std::size_t next_piece(text_reader& reader, char** piece) {
    for (;;) {
        char* here = reader.buffer + reader.start;
        std::size_t available = reader.end - reader.start;
        std::size_t look = available < LETTER_PIECE_MAX ? available : LETTER_PIECE_MAX;
        std::size_t length = 0;
        if (void* line_feed = std::memchr(here, '\n', look))
            length = std::size_t(static_cast<char*>(line_feed) - here) + 1;
        else if (available >= LETTER_PIECE_MAX)
            length = LETTER_PIECE_MAX;
        else if (reader.at_end)
            length = available;
        if (length > 0 || reader.at_end) {
            *piece = here;
            reader.start += length;
            return length;
        }
        refill(reader);
    }
}

bool flush_writer(text_writer& writer) {
    std::size_t done = 0;
    while (!writer.failed && done < writer.used) {
        ssize_t put = ::write(writer.fd, writer.buffer + done, writer.used - done);
        if (put > 0)
            done += std::size_t(put);
        else if (put < 0 && errno == EINTR)
            continue;
        else
            writer.failed = true;
    }
    writer.used = 0;
    return !writer.failed;
}

void put_piece(text_writer& writer, const char* piece, std::size_t length) {
    if (writer.size - writer.used < length + 1) flush_writer(writer);
    if (writer.failed) return;
    // A piece holds a line feed only as its last character.
    bool line_feed = length > 0 && piece[length - 1] == '\n';
    std::size_t text = length - (line_feed ? 1 : 0);
    std::memcpy(writer.buffer + writer.used, piece, text);
    writer.used += text;
    if (line_feed) {
        writer.buffer[writer.used++] = '\r';
        writer.buffer[writer.used++] = '\n';
    }
}

int convert_pieces(text_reader& reader, text_writer& writer) {
    char* piece = nullptr;
    while (std::size_t length = next_piece(reader, &piece)) {
        length = convert_letter_line(piece, length);
        put_piece(writer, piece, length);
        if (writer.failed) return LETTER_WRITE_FAILED;
    }
    if (!flush_writer(writer)) return LETTER_WRITE_FAILED;
    return reader.failed ? LETTER_READ_FAILED : LETTER_CONVERTED;
}
