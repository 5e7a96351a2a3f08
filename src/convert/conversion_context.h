#pragma once
// The conversion of one database: its path and base name, its field list, the model of the
// file at hand, the console its prompts go to, and what became of each file and what the old
// files held that the new ones cannot carry. Every reader fills its part of the context and
// every writer writes from it; nothing of a conversion is program-wide, so databases can be
// converted on several threads at once, each with its own context.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/directory_file.h"
#include "convert/field_list.h"
#include "convert/form.h"
#include "convert/label.h"
#include "convert/layout_state.h"
#include "convert/notices.h"
#include "convert/report.h"
#include "convert/rules.h"
#include "fileio/fault_log.h"
#include "fileio/file_prompt.h"
#include "fileio/file_result.h"

class console;

// Each kind has its row in the run's table of file kinds (run/file_kinds.h), in this order.
enum class file_kind : uint8_t { table, directory, form, label, report, browse, rules };

// What became of one file of the conversion. The .DBF table comes first, with no new file: for
// it, written means it was read.
struct file_report {
    file_kind kind = file_kind::table;
    char letter = 0;      // forms, labels and reports: the file letter; 0 for the others
    std::string old_path; // DOS paths
    std::string new_path; // empty for the table
    file_result result = file_result::written;
    int64_t bytes = 0; // size of the new file put in place; 0 when none was
    // The failure behind the result, when it is neither written nor a missing old file: its
    // operation (creating when a new file could not be created, whatever its prompt said; none
    // for memory) and the system's reason (errno; 0 when none).
    std::optional<file_operation> failed_operation;
    int error_number = 0;
    file_fault_log faults; // every file error prompt of this file, in order, Retries included
};

struct conversion_context {
    // database_path: drive, directory and base name without extension (C:\DATA\CUST).
    // prompts: the console this database's prompts go to while the run converts it; null for
    // the console current on the thread that runs it.
    explicit conversion_context(std::string_view database_path = {}, console* prompts = nullptr);

    std::string database_path;
    std::string base_name; // CUST: written into several new files
    console* prompts;
    // False for a dry run: the old files are read as ever, and no new file is written at all
    // (each report then says what would have been written).
    bool write_new_files = true;

    field_list fields;

    // The model of the file at hand.
    std::string old_file; // the old file being read (its DOS path), for the notices
    layout_state layout;  // forms, labels, reports and the browse table
    form_state form;
    label_state label;
    report_state report;
    rules_state rules;
    directory_settings_record directory;
    int64_t new_file_bytes = 0; // size of the last new file a writer put in place

    // What became of each file, in the order the run converted them, and the notices.
    std::vector<file_report> files;
    notice_list notices;
    // Memory ran out between the files, so the run ended before its last step.
    bool ended_without_memory = false;
    int rules_kept = 0; // the rules kept from the old rules file: those the new one holds
};

// Closes a writer's new file (close_new_file) and notes its size in new_file_bytes.
file_result finish_new_file(conversion_context& context, FILE*& stream, std::string_view name,
                            file_result result);
