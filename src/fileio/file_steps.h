#pragma once
// The file steps every converter takes: opening its old file, creating its new one with the
// retry prompt, writing CR LF lines, reading past lines a table has no room for, and closing
// the new file, which puts it in place.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "fileio/file_prompt.h"
#include "fileio/file_result.h"
#include "platform/stream_pool.h"

// Opens an old file for reading without line-end translation. Quiet when it is not there (the
// file, or a folder on its path): old_file_missing. One that is there but cannot be opened
// shows the "Opening" prompt naming `name`, and Retry opens it again; Continue or Esc give
// old_file_unreadable, the abort key aborted. written when it was opened.
file_result open_old_file(std::string_view path, std::string_view name, FILE*& stream);

// Closes an old file when its reader's scope ends, also when running out of memory unwinds
// through the reader; a stream already closed (null) is left alone.
class old_file_closer {
  public:
    explicit old_file_closer(FILE*& stream) : stream_(stream) {}
    ~old_file_closer() {
        if (stream_) close_stream(stream_);
        stream_ = nullptr;
    }
    old_file_closer(const old_file_closer&) = delete;
    old_file_closer& operator=(const old_file_closer&) = delete;

  private:
    FILE*& stream_;
};

// Creates a new file for writing without line-end translation; it is put in place when it is
// closed complete (close_new_file). When it cannot be created the prompt shows `operation`
// (opening or creating, as each kind of file has it) and `name`, and Retry
// creates it again; Continue or Esc give given_up, the abort key aborted.
file_result create_new_file(std::string_view path, file_operation operation, std::string_view name,
                            FILE*& stream);

// Closes a new file that was written with `result` (written when every write went through):
// the close puts it in place, and a close that fails turns written into write_failed. A file
// refused its name at that step (a folder, FIFO or another file took the name since it was
// created, and may not be replaced) shows the prompt of its creation and gives given_up, or
// aborted for the abort key. bytes is the size of the file put in place, 0 when none was.
file_result close_new_file(FILE*& stream, std::string_view name, file_result result,
                           int64_t& bytes);

// The text and CR LF in one guarded write naming `name`; the guarded write's result.
guarded_result write_line(FILE* stream, std::string_view text, std::string_view name);

// Reads past `count` lines of at most max_chars characters each, with the reads that would
// have kept them, so that what follows is read from its place. Past the end of the file every
// read would give an empty line: the reading stops there.
void read_past_lines(FILE* stream, long count, int max_chars);
