#include "run/conversion_run.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>

#include "convert/field_list.h"
#include "fileio/fault_log.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/dos_drives.h"
#include "platform/dos_find.h"
#include "platform/new_file.h"
#include "run/file_kinds.h"
#include "run/resume.h"
#include "screen/message_box.h"

namespace {
constexpr size_t FILE_LETTER_EXTENSION = 3; // the letter is the last of three

// The failure behind a report's result, from the prompts of its file: a read the user went on
// from means the old file was read only in part, and the last prompt not answered with Retry
// is the one that decided.
void settle(file_report& report) {
    const file_fault* deciding = nullptr;
    for (const file_fault& fault : report.faults) {
        if (fault.answer == prompt_answer::retried) continue;
        deciding = &fault;
        if (fault.operation == file_operation::reading)
            report.result = worse(report.result, file_result::old_file_unreadable);
        if (fault.answer == prompt_answer::aborted)
            report.result = worse(report.result, file_result::aborted);
    }
    if (went_through(report.result)) return;
    if (report.result == file_result::out_of_memory) {
        report.error_number = ENOMEM;
        return;
    }
    if (!deciding) return;
    // A new file that could not be created: its prompt may say "Opening", as the old one did.
    report.failed_operation =
        report.result == file_result::given_up ? file_operation::creating : deciding->operation;
    report.error_number = deciding->error_number;
}

// Converts one file: its prompts are logged, memory that runs out ends its conversion ("Out of
// Memory!" is shown and a new file it had begun is discarded, so an earlier one under its name
// stays as it was), and its report is added to the context. False when memory ran out.
template <class Conversion>
bool convert_file(conversion_context& context, file_kind kind, char letter, std::string old_path,
                  std::string new_path, Conversion&& conversion) {
    file_report report;
    report.kind = kind;
    report.letter = letter;
    report.old_path = std::move(old_path);
    report.new_path = std::move(new_path);
    context.new_file_bytes = 0;
    bool in_memory = true;
    {
        scoped_fault_log log(report.faults);
        try {
            report.result = conversion();
        } catch (const std::bad_alloc&) {
            discard_open_new_files();
            out_of_memory_box();
            report.result = file_result::out_of_memory;
            in_memory = false;
        }
    }
    report.bytes = context.new_file_bytes;
    settle(report);
    if (report.kind != file_kind::table) {
        const bool has_table =
            !context.files.empty() && context.files.front().kind == file_kind::table;
        mark_unfinished(report, has_table ? &context.files.front() : nullptr);
    }
    context.files.push_back(std::move(report));
    return in_memory;
}

// A writer's result; on a dry run nothing is written, and the file would be.
template <class Writer> file_result write_new_file(conversion_context& context, Writer&& writer) {
    return context.write_new_files ? writer() : file_result::would_write;
}

// Converts one file of a kind with its converter. False when memory ran out, in the converter
// or for the memory it is prepared with.
bool convert_one(const file_kind_row& row, conversion_context& context, char letter) {
    const converter& steps = row.steps;
    const std::string old_name = companion_name(context.database_path, row.kind, false, letter);
    const std::string new_name = companion_name(context.database_path, row.kind, true, letter);
    bool prepared = true;
    const bool in_memory = convert_file(context, row.kind, letter, old_name, new_name, [&] {
        if (steps.prepare && !steps.prepare(context)) {
            prepared = false;
            return file_result::out_of_memory;
        }
        const file_result read = steps.read(context, old_name);
        // With nothing to write no new file is written, on a dry run as on any other.
        const file_result written =
            steps.nothing_to_write && steps.nothing_to_write(context)
                ? file_result::nothing_to_write
                : write_new_file(context, [&] { return steps.write(context, new_name); });
        return worse(read, written);
    });
    if (prepared && steps.release) steps.release(context);
    return in_memory && prepared;
}

// The step of one kind: its one file, or (lettered) every file of a letter found.
void convert_kind(const file_kind_row& row, conversion_context& context,
                  conversion_observer& observer) {
    if (!row.lettered) {
        observer.step_started(row.kind);
        if (convert_one(row, context, 0)) observer.step_done(row.kind);
        return;
    }
    std::string found;
    const int count = find_file_letters(found, context.database_path, letter_pattern(row.kind));
    for (int i = 0; i < count; ++i) {
        observer.file_started(row.kind, found, i);
        (void)convert_one(row, context, found[i]);
    }
    observer.step_done(row.kind);
}
} // namespace

int find_file_letters(std::string& letters, std::string_view database_path,
                      std::string_view pattern) {
    letters.clear();
    const std::string search = std::string(database_path) + "." + std::string(pattern);
    // A search of its own: runs on other threads search at the same time.
    dos_search files;
    dos_found found;
    for (int result = dos_find_first(search, 0, files, found);
         result == DOS_OK && static_cast<int>(letters.size()) < MAX_FILE_LETTERS;
         result = dos_find_next(files, found)) {
        const size_t dot = found.name.find('.');
        const std::string_view extension = dot == std::string::npos
                                               ? std::string_view()
                                               : std::string_view(found.name).substr(dot + 1);
        if (extension.size() == FILE_LETTER_EXTENSION &&
            is_ascii_letter(extension[FILE_LETTER_EXTENSION - 1]))
            letters += extension[FILE_LETTER_EXTENSION - 1];
    }
    std::sort(letters.begin(), letters.end());
    return static_cast<int>(letters.size());
}

namespace {
// The steps of one database; memory running out between them ends the run of this database.
void convert_steps(conversion_context& context, conversion_observer& observer) {
    observer.run_started(context);
    const std::string table = companion_name(context.database_path, file_kind::table, false);
    if (!convert_file(context, file_kind::table, 0, table, "",
                      [&] { return read_field_list(context); }))
        context.fields.count = 0;
    observer.table_read(context);
    for (const file_kind_row& row : companion_kinds()) convert_kind(row, context, observer);
}
} // namespace

void convert_database(conversion_context& context, conversion_observer& observer) {
    // The prompts of the run go to the context's console, when it has one.
    std::optional<scoped_console> prompts;
    if (context.prompts) prompts.emplace(*context.prompts);
    try {
        // Every file of the database is read and written in the one folder it lay in when the
        // run began, wherever its path leads meanwhile.
        const dos_folder_hold folder(context.database_path);
        convert_steps(context, observer);
    } catch (const std::bad_alloc&) {
        discard_open_new_files();
        context.ended_without_memory = true;
        out_of_memory_box();
    }
    observer.run_finished(context);
}
