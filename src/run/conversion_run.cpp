#include "run/conversion_run.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>

#include "convert/browse.h"
#include "convert/directory_file.h"
#include "convert/field_list.h"
#include "convert/form.h"
#include "convert/label.h"
#include "convert/report.h"
#include "convert/rules.h"
#include "fileio/fault_log.h"
#include "platform/alloc_fault.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_find.h"
#include "platform/new_file.h"
#include "run/resume.h"
#include "screen/message_box.h"

namespace {
constexpr size_t FILE_LETTER_EXTENSION = 3; // the letter is the last of three
constexpr char LETTER_WILDCARD = '?';

// The extensions of each kind's old and new files; those of the lettered kinds lack their
// last character, the file letter.
struct companion_extensions {
    file_kind kind;
    const char* old_extension;
    const char* new_extension;
};
constexpr companion_extensions EXTENSIONS[] = {
    {file_kind::table, "DBF", ""},    {file_kind::directory, "DRF", "DRN"},
    {file_kind::form, "IF", "IN"},    {file_kind::label, "LB", "LN"},
    {file_kind::report, "RP", "RN"},  {file_kind::browse, "BRW", "BNW"},
    {file_kind::rules, "RUL", "RLN"},
};

const companion_extensions& extensions_of(file_kind kind) {
    for (const companion_extensions& e : EXTENSIONS)
        if (e.kind == kind) return e;
    return EXTENSIONS[0];
}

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

// One lettered kind (forms, labels, reports): for every letter found, prepare, read, write and
// release.
struct lettered_kind {
    run_step step;
    file_kind kind;
    void (*prepare)(conversion_context&);
    file_result (*read)(conversion_context&, std::string_view old_name);
    file_result (*write)(conversion_context&, std::string_view new_name);
    void (*release)(conversion_context&);
};

constexpr lettered_kind FORMS{run_step::forms, file_kind::form, init_form,
                              read_form_file,  write_form_file, release_form};
constexpr lettered_kind LABELS{run_step::labels, file_kind::label, init_label,
                               read_label_file,  write_label_file, release_label};
constexpr lettered_kind REPORTS{run_step::reports, file_kind::report, init_report,
                                read_report_file,  write_report_file, release_report};

void convert_lettered(const lettered_kind& kind, conversion_context& context,
                      conversion_observer& observer) {
    std::string found;
    const int count = find_file_letters(found, context.database_path, letter_pattern(kind.kind));
    for (int i = 0; i < count; ++i) {
        observer.file_started(kind.step, found, i);
        const std::string old_name =
            companion_name(context.database_path, kind.kind, false, found[i]);
        const std::string name = companion_name(context.database_path, kind.kind, true, found[i]);
        if (!convert_file(context, kind.kind, found[i], old_name, name, [&] {
                kind.prepare(context);
                const file_result read = kind.read(context, old_name);
                const file_result written =
                    write_new_file(context, [&] { return kind.write(context, name); });
                kind.release(context);
                return worse(read, written);
            }))
            kind.release(context);
    }
    observer.step_done(kind.step);
}
} // namespace

std::string companion_name(std::string_view database_path, file_kind kind, bool new_file,
                           char letter) {
    const companion_extensions& extensions = extensions_of(kind);
    const char* extension = new_file ? extensions.new_extension : extensions.old_extension;
    if (!*extension) return {};
    std::string name = std::string(database_path) + "." + extension;
    if (letter) name += letter;
    return name;
}

std::string letter_pattern(file_kind kind) {
    return std::string(extensions_of(kind).old_extension) + LETTER_WILDCARD;
}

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

void convert_directory_file(conversion_context& context, conversion_observer& observer) {
    observer.step_started(run_step::directory);
    const std::string old_name = companion_name(context.database_path, file_kind::directory, false);
    const std::string new_name = companion_name(context.database_path, file_kind::directory, true);
    if (!convert_file(context, file_kind::directory, 0, old_name, new_name, [&] {
            const file_result read = read_directory_file(context, old_name);
            return worse(read, write_new_file(context, [&] {
                             return write_directory_file(context, new_name);
                         }));
        }))
        return;
    observer.step_done(run_step::directory);
}

void convert_forms(conversion_context& context, conversion_observer& observer) {
    convert_lettered(FORMS, context, observer);
}

void convert_labels(conversion_context& context, conversion_observer& observer) {
    convert_lettered(LABELS, context, observer);
}

void convert_reports(conversion_context& context, conversion_observer& observer) {
    convert_lettered(REPORTS, context, observer);
}

void convert_browse_file(conversion_context& context, conversion_observer& observer) {
    observer.step_started(run_step::browse);
    const std::string old_name = companion_name(context.database_path, file_kind::browse, false);
    const std::string new_name = companion_name(context.database_path, file_kind::browse, true);
    const bool in_memory = convert_file(context, file_kind::browse, 0, old_name, new_name, [&] {
        const file_result read = read_browse_file(context, old_name);
        return worse(
            read, write_new_file(context, [&] { return write_browse_table(context, new_name); }));
    });
    release_browse_table(context);
    if (in_memory) observer.step_done(run_step::browse);
}

void convert_rules_file(conversion_context& context, conversion_observer& observer) {
    observer.step_started(run_step::rules);
    const std::string old_name = companion_name(context.database_path, file_kind::rules, false);
    const std::string new_name = companion_name(context.database_path, file_kind::rules, true);
    rules_state& rules = context.rules;
    // One zeroed rule record per field; without the memory the step ends at once.
    if (allocation_fails()) {
        (void)convert_file(context, file_kind::rules, 0, old_name, new_name,
                           [] { return file_result::out_of_memory; });
        return;
    }
    const bool in_memory = convert_file(context, file_kind::rules, 0, old_name, new_name, [&] {
        rules.records.assign(static_cast<size_t>(std::max<int16_t>(context.fields.count, 0)),
                             field_rule{});
        const file_result read = read_rules_file(context, old_name);
        // Without a rule kept no rules file is written, on a dry run as on any other.
        const file_result written =
            !context.write_new_files && rules.rule_count <= 0
                ? file_result::nothing_to_write
                : write_new_file(context, [&] { return write_rules_file(context, new_name); });
        context.rules_kept = rules.rule_count;
        return worse(read, written);
    });
    release_rules(context);
    if (in_memory) observer.step_done(run_step::rules);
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
    convert_directory_file(context, observer);
    convert_forms(context, observer);
    convert_labels(context, observer);
    convert_reports(context, observer);
    convert_browse_file(context, observer);
    convert_rules_file(context, observer);
}
} // namespace

void convert_database(conversion_context& context, conversion_observer& observer) {
    // The prompts of the run go to the context's console, when it has one.
    std::optional<scoped_console> prompts;
    if (context.prompts) prompts.emplace(*context.prompts);
    try {
        convert_steps(context, observer);
    } catch (const std::bad_alloc&) {
        discard_open_new_files();
        out_of_memory_box();
    }
    observer.run_finished(context);
}
