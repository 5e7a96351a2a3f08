#pragma once
// What the host's stdio keeps in a stream's buffer: the bytes read ahead from its file and not
// handed out yet, so that long runs can be scanned in the stream's own blocks instead of a
// character at a time, and the bytes written and not yet handed to the file.
#include <cstddef>
#include <cstdio>
#include <string_view>

// Empty when nothing is read ahead (the next character read fills the buffer again).
std::string_view stream_read_ahead(FILE* stream);
// Hands out the first count bytes of what stream_read_ahead gave, as reading them would.
void stream_skip_read_ahead(FILE* stream, size_t count);
// The bytes written to the stream that wait in its buffer.
size_t stream_pending_output(FILE* stream);
// The next byte of the stream, or EOF, without taking the stream's lock: a stream is read by
// the one thread that opened it.
inline int stream_next_byte(FILE* stream) {
    return getc_unlocked(stream);
}
