#include "fileio/file_steps.h"

#include <cerrno>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "fileio/file_prompt.h"
#include "fileio/guarded.h"
#include "platform/dos_drives.h"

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

namespace {
// The creation prompt of each new file open in the process, so that a file refused its name
// when it is put in place is reported as its creation would have been refused, on whichever
// thread it is closed.
struct creation_prompt {
    FILE* stream = nullptr;
    std::optional<file_operation> operation; // empty when none was kept
    std::string name;
};
std::mutex creation_prompts_lock;
std::vector<creation_prompt> creation_prompts;

void remember_creation(FILE* stream, file_operation operation, std::string_view name) {
    std::lock_guard guard(creation_prompts_lock);
    // A stream closed elsewhere (its file discarded) may have left its record.
    std::erase_if(creation_prompts, [&](const creation_prompt& p) { return p.stream == stream; });
    try {
        creation_prompts.push_back({stream, operation, std::string(name)});
    } catch (const std::bad_alloc&) {
        // Without it a refusal is reported as the close it also is.
    }
}

// The creation prompt of a stream, forgotten; no operation when none was kept.
creation_prompt take_creation(FILE* stream) {
    creation_prompt found;
    std::lock_guard guard(creation_prompts_lock);
    for (auto it = creation_prompts.begin(); it != creation_prompts.end(); ++it) {
        if (it->stream != stream) continue;
        found = std::move(*it);
        creation_prompts.erase(it);
        break;
    }
    return found;
}
} // namespace

file_result create_new_file(std::string_view path, file_operation operation, std::string_view name,
                            FILE*& stream) {
    for (;;) {
        int dos_error = DOS_OK;
        stream = dos_fopen(path, "wb", dos_error);
        if (stream) {
            remember_creation(stream, operation, name);
            return file_result::written;
        }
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
    const creation_prompt creation = take_creation(stream);
    // The data may still sit in the stream's buffer: a failing close means it was lost.
    bool refused = false;
    const guarded_result close_result = guarded_close_new_file(stream, name, refused);
    file_result closed = new_file_result(close_result);
    if (refused) {
        // What stood under the name by then may not be replaced: the file is refused as its
        // creation would have been, had that stood there from the start. The new file is
        // gone, so any answer goes on as Continue does.
        const prompt_answer answer = creation.operation
                                         ? report_file_error(*creation.operation, creation.name)
                                         : report_file_error(file_operation::closing, name);
        closed = answer == prompt_answer::aborted ? file_result::aborted : file_result::given_up;
    }
    result = worse(result, closed);
    if (result == file_result::written && size > 0) bytes = size;
    return result;
}

guarded_result write_line(FILE* stream, std::string_view text, std::string_view name) {
    // One block, so that a retried write writes the whole line again; the buffer is kept from
    // line to line.
    thread_local std::string line;
    line.assign(text);
    line += "\r\n";
    return guarded_write(stream, line, name);
}

void read_past_lines(FILE* stream, long count, int max_chars) {
    std::string line;
    for (long i = 0; i < count && !std::feof(stream); ++i)
        (void)guarded_read_line(stream, line, max_chars + 1, "");
}
