#include "batch/outcome.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/console.h"
#include "platform/dos_drives.h"
#include "run/conversion_run.h"
#include "run/file_kinds.h"
#include "run/resume.h"

namespace {
constexpr const char* FOLDER_CHANGED = "its folder was moved or replaced after it was found";

// The prompts of one database: counted, and kept back, since its failures are reported from
// the file reports with their host paths and reasons.
class database_console : public batch_console {
  public:
    void write_report(const std::string&) override {}
};

// Nothing happens when a run goes through the observer.
class quiet_observer : public conversion_observer {};

// For messages and results: the names as the conversion's steps listed them.
std::string host_path_of(const std::string& dos_path) {
    std::string host;
    return dos_to_host(dos_path, host, true) == DOS_OK ? host : dos_path;
}

std::string reason_of(int error_number) {
    return error_number ? std::strerror(error_number) : "the system gave no reason";
}

// The operation a file error prompt was about, and whether it concerned the new file. A new
// layout file that cannot be created prompts "Opening", as its old file does: the prompt that
// gave up on the file is the last one.
bool on_new_file(const file_report& file, const file_fault& fault, bool last) {
    switch (fault.operation) {
    case file_operation::writing:
    case file_operation::creating:
    case file_operation::closing:
        return true;
    case file_operation::opening:
        return file.kind != file_kind::table && last && file.result == file_result::given_up;
    default:
        return false;
    }
}

std::string operation_name(file_operation operation, bool new_file) {
    switch (operation) {
    case file_operation::opening:
        return new_file ? "create" : "open";
    case file_operation::reading:
        return "read";
    case file_operation::writing:
        return "write";
    case file_operation::creating:
        return "create";
    case file_operation::seeking:
        return "seek";
    case file_operation::closing:
        return "close";
    }
    return "convert";
}

} // namespace

std::vector<batch_error> errors_of(const std::vector<file_report>& files) {
    std::vector<batch_error> errors;
    for (const file_report& file : files) {
        if (file.faults.empty() && file.result != file_result::out_of_memory) continue;
        const std::string old_host = host_path_of(file.old_path);
        const std::string new_host = file.new_path.empty() ? "" : host_path_of(file.new_path);
        const size_t first = errors.size();
        auto add = [&](const std::string& path, std::string operation, int error_number) {
            batch_error e{path, std::move(operation), reason_of(error_number)};
            for (size_t i = first; i < errors.size(); ++i)
                if (errors[i].path == e.path && errors[i].operation == e.operation &&
                    errors[i].reason == e.reason)
                    return;
            errors.push_back(std::move(e));
        };
        for (size_t i = 0; i < file.faults.size(); ++i) {
            const file_fault& fault = file.faults[i];
            if (fault.answer == prompt_answer::retried) continue;
            const bool on_new = on_new_file(file, fault, i + 1 == file.faults.size());
            add(on_new ? new_host : old_host, operation_name(fault.operation, on_new),
                fault.error_number);
        }
        if (file.result == file_result::out_of_memory) add(old_host, "convert", ENOMEM);
    }
    return errors;
}

std::string warning_text(const notice& n) {
    const std::string announced = std::to_string(n.announced);
    const std::string kept = std::to_string(n.kept);
    switch (n.kind) {
    case notice_kind::past_capacity:
        return announced + " " + n.item + " announced, the first " + kept + " kept";
    case notice_kind::reference_past_list:
        return n.item + " names field " + announced + ", past the " + kept +
               " fields and calculated fields; its values are left empty";
    case notice_kind::not_a_dbase_table:
        return "not a dBASE table (" + n.item + "); its field list was read all the same";
    case notice_kind::rule_names_no_field:
        return "rule " + announced + " names " + n.item +
               ", which is no field of the table; the rule was left out";
    case notice_kind::ends_early:
        return "the file ends early: " + announced + " " + n.item + " announced, " + kept +
               " there";
    case notice_kind::negative_calculated_count:
        return "the calculated-field count is " + announced + ": the rest of the file is not read";
    }
    return n.item;
}

std::vector<batch_warning> warnings_of(const notice_list& notices) {
    std::vector<batch_warning> warnings;
    for (const notice& n : notices) warnings.push_back({host_path_of(n.path), warning_text(n)});
    return warnings;
}

database_outcome convert_target(const database_target& target,
                                const conversion_settings& settings) {
    database_outcome outcome;
    outcome.shown = target.shown;
    outcome.dry_run = settings.dry_run;
    switch (target.kind) {
    case target_kind::database:
        break;
    case target_kind::missing:
        outcome.status = database_status::not_found;
        outcome.errors.push_back({target.found.empty() ? target.shown : target.found, "find",
                                  target.reason.empty() ? reason_of(target.error) : target.reason});
        return outcome;
    case target_kind::unreadable:
        outcome.status = database_status::unreadable;
        outcome.errors.push_back({target.shown, "read", reason_of(target.error)});
        return outcome;
    case target_kind::empty_folder:
        outcome.status = database_status::empty_folder;
        outcome.warnings.push_back({target.shown, "no database in this folder"});
        return outcome;
    }
    std::string dos_table;
    const int dos_error = host_to_dos(target.table, dos_table);
    // The database's path is its table's without the dot and the extension.
    const size_t extension_length = 1 + std::strlen(kind_row(file_kind::table).old_extension);
    if (dos_error != DOS_OK || dos_table.size() <= extension_length) {
        // A folder on the way that cannot be listed leaves the table without a DOS name.
        outcome.status = database_status::not_found;
        outcome.errors.push_back(
            {target.shown, "find",
             reason_of(dos_error == DOS_ACCESS_DENIED ? EACCES
                                                      : unlisted_folder_error(target.table))});
        return outcome;
    }
    outcome.dos_path = dos_table.substr(0, dos_table.size() - extension_length);
    // From here every step of the database goes to the one folder held now, and that must be
    // the folder its table was found in: one renamed, or replaced by a link to another folder,
    // since then is not converted at all.
    const dos_folder_hold folder(outcome.dos_path);
    // A table that could not be told apart when it was found (it went while it was looked at)
    // must still be in the folder held now: otherwise a folder swapped in between would get
    // the database's new files.
    host_file_identity held_table;
    errno = 0;
    const bool table_held = dos_identify_file(dos_table, held_table);
    const int table_error = errno ? errno : ENOENT;
    if (!table_held || (target.identified && held_table != target.identity)) {
        outcome.status = database_status::not_found;
        outcome.errors.push_back(
            {target.shown, "find", target.identified ? FOLDER_CHANGED : reason_of(table_error)});
        return outcome;
    }
    database_console prompts;
    if (settings.skip_converted && conversion_complete(outcome.dos_path, &prompts)) {
        outcome.status = database_status::skipped;
        return outcome;
    }
    auto context = std::make_unique<conversion_context>(outcome.dos_path, &prompts);
    context->write_new_files = !settings.dry_run;
    quiet_observer observer;
    convert_database(*context, observer);
    for (const file_report& file : context->files) {
        if (file.kind == file_kind::table) continue;
        outcome.files.push_back({file.kind, file.letter, host_path_of(file.old_path),
                                 host_path_of(file.new_path), file.result, file.bytes});
    }
    outcome.rules_kept = context->rules_kept;
    outcome.errors = errors_of(context->files);
    if (context->ended_without_memory)
        outcome.errors.push_back({target.shown, "convert", reason_of(ENOMEM)});
    outcome.warnings = warnings_of(context->notices);
    bool failed = prompts.prompts > 0 || !outcome.errors.empty();
    for (const file_report& file : context->files) failed = failed || !went_through(file.result);
    if (failed) outcome.status = database_status::problems;
    return outcome;
}
