#pragma once
// The file error prompt of guarded file access: what was being done to the file when it failed,
// the name the prompt shows, and what the user answered. The box itself is screen's; this is
// where a file operation gets its word and the box's answer its meaning.
#include <cstdint>
#include <string>
#include <string_view>

// What was being done to a file when it failed.
enum class file_operation : uint8_t { opening, reading, writing, creating, seeking, closing };

// The user's answer to a file error prompt.
enum class prompt_answer : uint8_t {
    continued, // Continue, or no one there to ask: the operation is given up
    retried,   // Retry: the operation is tried again
    escaped,   // Esc
    aborted,   // the abort key
};

// The word the prompt shows: "Opening" ... "Closing".
std::string_view operation_word(file_operation operation);
// The name shown in a prompt: "C:CUST.INA" for a path with a drive, other names unchanged,
// at most 64 characters.
std::string displayed_file_name(std::string_view name);
// The file error prompt ("Error Reading C:CUST.RPT", Continue and Retry) for an operation on the
// named file; the fault is noted first in this thread's fault log (fileio/fault_log.h), with
// errno as the failing call left it, and then its answer.
prompt_answer report_file_error(file_operation operation, std::string_view name);
