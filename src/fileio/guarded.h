#pragma once
// Guarded file access: each operation tries the stream call and, when it fails, asks the user
// through the file error prompt (fileio/file_prompt.h) whether to retry or continue. Reads and
// writes that are retried first return to the position at which they began.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "fileio/guarded_result.h"

constexpr char CTRL_Z = 0x1A;

// Opens a DOS path with an fopen mode; continued without a prompt when the file or its
// directory does not exist.
guarded_result guarded_open(std::string_view path, const char* mode, FILE*& stream);
// Flushes (a new file's pending bytes; Retry writes them again), then closes the stream exactly
// once (stream is null afterwards). A new file is put in place by its close (a failed rename
// is reported as closing), unless a write or the flush ended without success: then it is
// discarded without a further prompt and the result is continued (or the answer of the flush's
// prompt), and whatever stood under its name stays as it was.
guarded_result guarded_close(FILE*& stream, std::string_view name);
// guarded_close for a new file whose creation prompt is the caller's: when the close was refused
// the file's name (what stood under it by then may not be replaced), nothing is prompted, the
// result is continued, and `refused` says so, for the caller to report it as a creation refused.
guarded_result guarded_close_new_file(FILE*& stream, std::string_view name, bool& refused);
guarded_result guarded_tell(FILE* stream, int32_t& position, std::string_view name);
guarded_result guarded_seek(FILE* stream, int32_t position, int origin, std::string_view name);
// Writes the block; Retry seeks back to where it began and writes it again. A new file's
// stream gathers blocks in its buffer, so a failure shows at the write that filled the buffer
// (Retry then writes the pending bytes again, at the same offset) or at the close, as it did
// for a buffered DOS program. Other streams are flushed, so that a failure is caught here.
// When it ends without success, a new file's stream is marked failed (see guarded_close).
guarded_result guarded_write(FILE* stream, const void* buffer, size_t count, std::string_view name);
inline guarded_result guarded_write(FILE* stream, std::string_view text, std::string_view name) {
    return guarded_write(stream, text.data(), text.size(), name);
}
guarded_result guarded_read(FILE* stream, void* buffer, size_t count, std::string_view name,
                            size_t& bytes_read);
// Reads one line of at most size - 1 characters; its line end is removed. A line end that did
// not fit is consumed by the same read. A zero byte ends the text.
guarded_result guarded_read_line(FILE* stream, std::string& line, int size, std::string_view name);
// value: the character 0-255, or -1 at the end of the file.
guarded_result guarded_read_char(FILE* stream, int16_t& value, std::string_view name);
// Reads on through the first byte that `stops` accepts, leaving the stream just after it, as
// reading one character at a time up to it would, but a buffer of the stream at a time. Each run of
// bytes before it is handed to `take` (when given) as it is read; stopped_at is that byte, or -1
// when the reading ended without it. Returns ok, or the result of the read that ended without it
// (end_of_file, or the answer to its prompt naming `name`).
guarded_result guarded_read_through(FILE* stream, bool (*stops)(char),
                                    const std::function<void(std::string_view)>& take,
                                    std::string_view name, int& stopped_at);
// Removes, in this order and at most one each, a final Ctrl-Z, line feed and carriage return.
void strip_line_end(std::string& text);
