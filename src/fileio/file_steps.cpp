#include "fileio/file_steps.h"

#include <string>

#include "fileio/file_prompt.h"
#include "fileio/guarded.h"
#include "platform/dos.h"

file_result open_old_file(std::string_view path, std::string_view name, FILE*& stream) {
    for (;;) {
        int dos_error = DOS_OK;
        stream = dos_fopen(path, "rb", dos_error);
        if (stream) return file_result::written;
        if (dos_error == DOS_FILE_NOT_FOUND || dos_error == DOS_PATH_NOT_FOUND)
            return file_result::old_file_missing;
        const prompt_answer answer = report_file_error(file_operation::opening, name);
        if (answer == prompt_answer::retried) continue;
        return answer == prompt_answer::aborted ? file_result::aborted
                                                : file_result::old_file_unreadable;
    }
}

file_result create_new_file(std::string_view path, file_operation operation, std::string_view name,
                            FILE*& stream) {
    for (;;) {
        int dos_error = DOS_OK;
        stream = dos_fopen(path, "wb", dos_error);
        if (stream) return file_result::written;
        const prompt_answer answer = report_file_error(operation, name);
        if (answer == prompt_answer::retried) continue;
        return answer == prompt_answer::aborted ? file_result::aborted : file_result::given_up;
    }
}

file_result close_new_file(FILE*& stream, std::string_view name, file_result result,
                           int64_t& bytes) {
    bytes = 0;
    // Every write of a new file goes on at its end, so its position is its size.
    const long size = result == file_result::written ? std::ftell(stream) : -1;
    // The data may still sit in the stream's buffer: a failing close means it was lost.
    const file_result closed = new_file_result(guarded_close(stream, name));
    result = worse(result, closed);
    if (result == file_result::written && size > 0) bytes = size;
    return result;
}

guarded_result write_line(FILE* stream, std::string_view text, std::string_view name) {
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text);
    line += "\r\n";
    return guarded_write(stream, line, name);
}

void read_past_lines(FILE* stream, long count, int max_chars) {
    std::string line;
    for (long i = 0; i < count && !std::feof(stream); ++i)
        (void)guarded_read_line(stream, line, max_chars + 1, "");
}
