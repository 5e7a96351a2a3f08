#include "fileio/guarded.h"

#include <algorithm>
#include <cerrno>

#include "fileio/file_prompt.h"
#include "platform/dos_drives.h"
#include "platform/new_file.h"
#include "platform/stream_buffer.h"
#include "platform/stream_pool.h"

namespace {
constexpr int32_t NO_POSITION = -1;

// The answer of a prompt that was not Retry, as a guarded result.
guarded_result result_of_answer(prompt_answer answer) {
    if (answer == prompt_answer::aborted) return guarded_result::aborted;
    if (answer == prompt_answer::escaped) return guarded_result::escaped;
    return guarded_result::continued;
}

// The common failure step: true when the user chose Retry; otherwise result is set and the
// stream's indicators are cleared.
bool ask_retry(file_operation operation, std::string_view name, FILE* stream,
               guarded_result& result) {
    const prompt_answer answer = report_file_error(operation, name);
    if (answer == prompt_answer::retried) return true;
    result = result_of_answer(answer);
    if (stream) std::clearerr(stream);
    return false;
}

// Back to the start position before a retried read or write; false with result set when the
// seek itself ended without success.
bool rewind_for_retry(FILE* stream, int32_t position, std::string_view name,
                      guarded_result& result) {
    std::clearerr(stream);
    result = guarded_seek(stream, position, SEEK_SET, name);
    if (result == guarded_result::ok) return true;
    std::clearerr(stream);
    return false;
}

bool remember_position(FILE* stream, int32_t& position, std::string_view name,
                       guarded_result& result) {
    result = guarded_tell(stream, position, name);
    if (result == guarded_result::ok) return true;
    std::clearerr(stream);
    return false;
}
} // namespace

guarded_result guarded_open(std::string_view path, const char* mode, FILE*& stream) {
    for (;;) {
        int dos_error = DOS_OK;
        stream = dos_fopen(path, mode, dos_error);
        if (stream) return guarded_result::ok;
        if (dos_error == DOS_FILE_NOT_FOUND || dos_error == DOS_PATH_NOT_FOUND)
            return guarded_result::continued;
        guarded_result result = guarded_result::continued;
        if (!ask_retry(file_operation::opening, path, nullptr, result)) return result;
    }
}

guarded_result guarded_close(FILE*& stream, std::string_view name) {
    bool refused = false;
    const guarded_result result = guarded_close_new_file(stream, name, refused);
    if (refused) report_file_error(file_operation::closing, name);
    return result;
}

guarded_result guarded_close_new_file(FILE*& stream, std::string_view name, bool& refused) {
    refused = false;
    if (!stream) return guarded_result::ok;
    guarded_result result = guarded_result::ok;
    // A new file's pending bytes go out here, where Retry can write them again.
    while (new_file_flush(stream) != 0) {
        if (!ask_retry(file_operation::closing, name, stream, result)) {
            mark_new_file_failed(stream);
            break;
        }
        std::clearerr(stream);
    }
    // A new file that a failed write or flush left incomplete is not put in place: the close
    // discards it, and the failure has been reported already.
    const bool discarded = new_file_marked_failed(stream);
    int closed = close_stream(stream);
    stream = nullptr;
    if (discarded) return result != guarded_result::ok ? result : guarded_result::continued;
    if (closed != 0 && result == guarded_result::ok) {
        // The stream is gone: whatever the answer, there is nothing left to retry. For a new
        // file this is also the rename that puts it in place.
        refused = new_file_name_refused();
        if (!refused) report_file_error(file_operation::closing, name);
        result = guarded_result::continued;
    }
    return result;
}

guarded_result guarded_tell(FILE* stream, int32_t& position, std::string_view name) {
    for (;;) {
        long where = std::ftell(stream);
        if (where != -1) {
            position = static_cast<int32_t>(where);
            return guarded_result::ok;
        }
        position = NO_POSITION;
        guarded_result result = guarded_result::continued;
        if (!ask_retry(file_operation::seeking, name, stream, result)) return result;
    }
}

guarded_result guarded_seek(FILE* stream, int32_t position, int origin, std::string_view name) {
    for (;;) {
        if (std::fseek(stream, position, origin) == 0) return guarded_result::ok;
        guarded_result result = guarded_result::continued;
        if (!ask_retry(file_operation::seeking, name, stream, result)) return result;
    }
}

namespace {
guarded_result write_once_or_retried(FILE* stream, const void* buffer, size_t count,
                                     std::string_view name) {
    int32_t start = 0;
    guarded_result result = guarded_result::ok;
    if (!remember_position(stream, start, name, result)) return result;
    for (;;) {
        std::fwrite(buffer, 1, count, stream);
        // A new file's stream fails here only when the block filled its buffer and writing that
        // out failed. Other buffered streams are flushed so that a failure shows here; a flush
        // of a stream with nothing pending is skipped, as it would make the stream forget its
        // position.
        if (stream_pending_output(stream) > 0) std::fflush(stream);
        if (!std::ferror(stream)) return guarded_result::ok;
        if (!ask_retry(file_operation::writing, name, stream, result)) return result;
        if (!rewind_for_retry(stream, start, name, result)) return result;
    }
}
} // namespace

guarded_result guarded_write(FILE* stream, const void* buffer, size_t count,
                             std::string_view name) {
    guarded_result result = write_once_or_retried(stream, buffer, count, name);
    // Whatever the user answered, a new file missing a block is not put in place.
    if (result != guarded_result::ok) mark_new_file_failed(stream);
    return result;
}

guarded_result guarded_read(FILE* stream, void* buffer, size_t count, std::string_view name,
                            size_t& bytes_read) {
    int32_t start = 0;
    guarded_result result = guarded_result::ok;
    bytes_read = 0;
    if (!remember_position(stream, start, name, result)) return result;
    for (;;) {
        bytes_read = std::fread(buffer, 1, count, stream);
        if (std::feof(stream)) return guarded_result::end_of_file;
        if (!std::ferror(stream)) return guarded_result::ok;
        if (!ask_retry(file_operation::reading, name, stream, result)) return result;
        if (!rewind_for_retry(stream, start, name, result)) return result;
    }
}

namespace {
// After a read that filled its buffer: when all that is left of the physical line is its line
// end (LF or CR LF), the same read takes it, so that the next read starts on the next line.
// Anything else is put back. A failing read here leaves the error indicator set.
void consume_line_end_left_over(FILE* stream) {
    long before = std::ftell(stream);
    int next = stream_next_byte(stream);
    if (next == '\n') return;
    if (next == '\r' && stream_next_byte(stream) == '\n') return;
    if (std::ferror(stream)) return;
    if (before >= 0) {
        std::fseek(stream, before, SEEK_SET);
    } else if (next != EOF && next != '\r') {
        std::ungetc(next, stream);
    }
}
} // namespace

guarded_result guarded_read_line(FILE* stream, std::string& line, int size, std::string_view name) {
    line.clear();
    int32_t start = 0;
    guarded_result result = guarded_result::ok;
    if (!remember_position(stream, start, name, result)) return result;
    // A buffer too small for any character still takes one, so a reader always moves on.
    const size_t capacity = size > 2 ? static_cast<size_t>(size - 1) : 1;
    for (;;) {
        line.clear();
        bool ended = false;
        while (line.size() < capacity) {
            int c = stream_next_byte(stream);
            if (c == EOF) break;
            line += static_cast<char>(c);
            if (c == '\n') {
                ended = true;
                break;
            }
        }
        if (!ended && line.size() == capacity && !std::ferror(stream))
            consume_line_end_left_over(stream);
        // A failing read fails whole, even when it had read part of the line.
        if (!std::ferror(stream)) {
            if (line.empty()) return guarded_result::end_of_file;
            line.erase(std::min(line.find('\0'), line.size()));
            strip_line_end(line);
            return guarded_result::ok;
        }
        if (!ask_retry(file_operation::reading, name, stream, result)) {
            line.clear();
            return result;
        }
        if (!rewind_for_retry(stream, start, name, result)) {
            line.clear();
            return result;
        }
    }
}

guarded_result guarded_read_char(FILE* stream, int16_t& value, std::string_view name) {
    value = 0;
    int32_t start = 0;
    guarded_result result = guarded_result::ok;
    if (!remember_position(stream, start, name, result)) return result;
    for (;;) {
        int c = stream_next_byte(stream);
        if (std::feof(stream)) {
            value = -1;
            return guarded_result::end_of_file;
        }
        if (!std::ferror(stream)) {
            value = static_cast<int16_t>(c & 0xFF);
            return guarded_result::ok;
        }
        if (!ask_retry(file_operation::reading, name, stream, result)) return result;
        if (!rewind_for_retry(stream, start, name, result)) return result;
    }
}

guarded_result guarded_read_through(FILE* stream, bool (*stops)(char),
                                    const std::function<void(std::string_view)>& take,
                                    std::string_view name, int& stopped_at) {
    stopped_at = -1;
    for (;;) {
        const std::string_view ahead = stream_read_ahead(stream);
        if (ahead.empty()) {
            // The stream fills its buffer again; a read that fails is asked about here.
            int16_t value = 0;
            if (auto result = guarded_read_char(stream, value, name); !succeeded(result))
                return result;
            const char c = static_cast<char>(value);
            if (stops(c)) {
                stopped_at = static_cast<unsigned char>(c);
                return guarded_result::ok;
            }
            if (take) take(std::string_view(&c, 1));
            continue;
        }
        const auto stop = std::find_if(ahead.begin(), ahead.end(), stops);
        const auto run = static_cast<size_t>(stop - ahead.begin());
        if (take) take(ahead.substr(0, run));
        if (stop != ahead.end()) {
            stopped_at = static_cast<unsigned char>(*stop);
            stream_skip_read_ahead(stream, run + 1);
            return guarded_result::ok;
        }
        stream_skip_read_ahead(stream, run);
    }
}

void strip_line_end(std::string& text) {
    for (char end : {CTRL_Z, '\n', '\r'}) {
        if (text.empty()) return;
        if (text.back() == end) text.pop_back();
    }
}
