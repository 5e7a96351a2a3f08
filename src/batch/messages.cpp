#include "batch/messages.h"

#include <cstdio>

namespace {
constexpr const char* PROGRAM = "nvbatch: ";
constexpr const char* FAILED_MARK = "!";      // after the letter of a file that failed
constexpr const char* FAILED_WORD = "failed"; // the directory, browse or rules file failed
constexpr const char* NO_FILE = "-";

std::string failure_words(const std::string& operation) {
    if (operation == "find") return "no database";
    if (operation == "convert") return "cannot convert";
    return "cannot " + operation;
}

struct kind_column {
    file_kind kind;
    const char* label;
    bool lettered;
};
constexpr kind_column COLUMNS[] = {
    {file_kind::directory, "directory", false}, {file_kind::form, "forms", true},
    {file_kind::label, "labels", true},         {file_kind::report, "reports", true},
    {file_kind::browse, "browse", false},       {file_kind::rules, "rules", false},
};

std::string column_text(const database_outcome& outcome, const kind_column& column) {
    std::string text;
    for (const batch_file& file : outcome.files) {
        if (file.kind != column.kind) continue;
        const bool failed = !went_through(file.result);
        if (column.lettered) {
            if (!text.empty()) text += ' ';
            text += file.letter;
            if (failed) text += FAILED_MARK;
        } else if (failed) {
            text = FAILED_WORD;
        } else {
            text = column.kind == file_kind::rules ? std::to_string(outcome.rules_kept) : "ok";
        }
    }
    return text.empty() ? NO_FILE : text;
}
} // namespace

std::string message_lines(const database_outcome& outcome) {
    std::string lines;
    for (const batch_error& e : outcome.errors)
        lines += PROGRAM + e.path + ": " + failure_words(e.operation) + ": " + e.reason + "\n";
    for (const batch_warning& w : outcome.warnings)
        lines += PROGRAM + w.path + ": warning: " + w.text + "\n";
    return lines;
}

std::string progress_lines(const database_outcome& outcome) {
    switch (outcome.status) {
    case database_status::converted:
    case database_status::problems:
        break;
    case database_status::skipped:
        return outcome.shown + "  already converted\n";
    default:
        return "";
    }
    std::string line = outcome.shown;
    for (const kind_column& column : COLUMNS)
        line += std::string("  ") + column.label + " " + column_text(outcome, column);
    if (!outcome.dry_run) return line + "\n";
    line += "  (dry run)\n";
    for (const batch_file& file : outcome.files) {
        const bool no_old = file.result == file_result::old_file_missing;
        const bool no_new = file.result == file_result::nothing_to_write;
        line += "  " + (no_old ? std::string("(no old file)") : file.old_path) + " -> " +
                (no_new ? std::string("(nothing to write)") : file.new_path) + "\n";
    }
    return line;
}

void run_totals::count(const database_outcome& outcome) {
    warnings += static_cast<int>(outcome.warnings.size());
    switch (outcome.status) {
    case database_status::converted:
        ++databases, ++converted;
        break;
    case database_status::problems:
        ++databases, ++with_problems;
        break;
    case database_status::not_found:
        ++databases, ++not_found;
        break;
    case database_status::skipped:
        ++databases, ++skipped;
        break;
    case database_status::unreadable:
        ++unreadable;
        break;
    case database_status::empty_folder:
        break;
    }
}

std::string summary_line(const run_totals& totals, double seconds, bool dry_run) {
    char time[32];
    std::snprintf(time, sizeof time, "%.1f", seconds);
    std::string line =
        std::to_string(totals.databases) + " databases: " + std::to_string(totals.converted) +
        (dry_run ? " would convert, " : " converted, ") + std::to_string(totals.with_problems) +
        " with problems, " + std::to_string(totals.not_found) + " not found";
    if (totals.skipped) line += ", " + std::to_string(totals.skipped) + " already converted";
    line += " (" + std::to_string(totals.warnings) + " warning" +
            (totals.warnings == 1 ? "" : "s") + "), in " + time + " s\n";
    return line;
}
