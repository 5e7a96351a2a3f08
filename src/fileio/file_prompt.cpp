/*
 * Turns a failed file operation into a prompt and the user's reply into a prompt_answer.
 * report_file_error notes the fault in the thread's log, shows the box with a word and a shortened
 * name, then adds the answer to the same log entry.
 */
#include "fileio/file_prompt.h"

#include <algorithm>
#include <cerrno>

#include "fileio/fault_log.h"
#include "fileio/paths.h"
#include "screen/message_box.h"

std::string_view operation_word(file_operation operation) {
    switch (operation) {
    case file_operation::opening:
        return "Opening";
    case file_operation::reading:
        return "Reading";
    case file_operation::writing:
        return "Writing";
    case file_operation::creating:
        return "Creating";
    case file_operation::seeking:
        return "Seeking";
    case file_operation::closing:
        return "Closing";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

std::string displayed_file_name(std::string_view name) {
    // Cuts the name at its first NUL, so padding from a fixed-size buffer is not shown.
    name = name.substr(0, std::min(name.find('\0'), name.size()));
    std::string shown;
    // The length test guards name[1]. Only names with a drive lose their directory.
    if (name.size() >= 2 && name[1] == ':') {
        std::string path(name);
        std::string drive, directory, base, extension;
        split_full_path(path.c_str(), drive, directory, base, extension);
        shown = drive + base;
        if (!extension.empty()) shown += "." + extension;
    } else {
        shown = std::string(name);
    }
    // Applied last, so the limit counts the shortened form and not the full path.
    if (shown.size() > FILE_ERROR_NAME_MAX) shown.resize(FILE_ERROR_NAME_MAX);
    return shown;
}

namespace {
// The box answers with the flag of the button chosen, or with the key that closed it.
prompt_answer answer_of_box(int answer) {
    switch (answer) {
    case ANSWER_RETRY:
        return prompt_answer::retried;
    case ANSWER_ESCAPE:
        return prompt_answer::escaped;
    case ANSWER_ABORT:
        return prompt_answer::aborted;
    // Continue and every unlisted answer end here, so an unknown reply never causes a retry.
    default:
        return prompt_answer::continued;
    }
}
} // namespace

prompt_answer report_file_error(file_operation operation, std::string_view name) {
    // Noted before anything else can change errno.
    note_file_fault(operation, errno);
    const prompt_answer answer =
        answer_of_box(file_error_prompt(operation_word(operation), displayed_file_name(name)));
    note_file_fault_answer(answer);
    return answer;
}
