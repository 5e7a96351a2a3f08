/*
 * Describes every file kind in one constant table and answers questions from it. kind_row uses the
 * enum value itself as the index, which holds because the order of the rows is checked at compile
 * time, and both name builders take their extensions from the row it returns. companion_kinds
 * exposes the same storage without the first row, so a caller that walks it meets the kinds in
 * table order. The rows are never copied or changed, so the references and spans handed out stay
 * valid for the whole run.
 */
#include "run/file_kinds.h"

#include <cassert>
#include <iterator>

#include "convert/browse.h"
#include "convert/directory_file.h"
#include "convert/field_list.h"
#include "convert/form.h"
#include "convert/label.h"
#include "convert/report.h"
#include "convert/rules.h"

namespace {
constexpr char LETTER_WILDCARD = '?';

// A step that a row leaves out keeps its null default, so callers test prepare, nothing_to_write
// and release before calling them. Only the table row has no read and write.
constexpr file_kind_row ROWS[] = {
    {.kind = file_kind::table,
     .name = "table",
     .step_name = "",
     .old_extension = TABLE_EXTENSION,
     .new_extension = "",
     .lettered = false},
    {.kind = file_kind::directory,
     .name = "directory",
     .step_name = "directory",
     .old_extension = "DRF",
     .new_extension = "DRN",
     .lettered = false,
     .steps = {.read = read_directory_file, .write = write_directory_file}},
    {.kind = file_kind::form,
     .name = "form",
     .step_name = "forms",
     .old_extension = "IF",
     .new_extension = "IN",
     .lettered = true,
     .steps = {.prepare = init_form,
               .read = read_form_file,
               .write = write_form_file,
               .release = release_form}},
    {.kind = file_kind::label,
     .name = "label",
     .step_name = "labels",
     .old_extension = "LB",
     .new_extension = "LN",
     .lettered = true,
     .steps = {.prepare = init_label,
               .read = read_label_file,
               .write = write_label_file,
               .release = release_label}},
    {.kind = file_kind::report,
     .name = "report",
     .step_name = "reports",
     .old_extension = "RP",
     .new_extension = "RN",
     .lettered = true,
     .steps = {.prepare = init_report,
               .read = read_report_file,
               .write = write_report_file,
               .release = release_report}},
    {.kind = file_kind::browse,
     .name = "browse",
     .step_name = "browse",
     .old_extension = "BRW",
     .new_extension = "BNW",
     .lettered = false,
     .steps = {.read = read_browse_file,
               .write = write_browse_table,
               .release = release_browse_table}},
    {.kind = file_kind::rules,
     .name = "rules",
     .step_name = "rules",
     .old_extension = "RUL",
     .new_extension = "RLN",
     .lettered = false,
     .steps = {.prepare = init_rules,
               .read = read_rules_file,
               .write = write_rules_file,
               .nothing_to_write = no_rule_kept,
               .release = release_rules}},
};

// A kind's row is found by its value: the rows stand in the order of file_kind, the table first.
constexpr bool rows_follow_the_kinds() {
    for (size_t i = 0; i < std::size(ROWS); ++i)
        if (static_cast<size_t>(ROWS[i].kind) != i) return false;
    // companion_kinds drops row 0 whatever it holds, so the table has to be there.
    return ROWS[0].kind == file_kind::table;
}
static_assert(rows_follow_the_kinds(), "one row per file kind, in the order of file_kind");
} // namespace

const file_kind_row& kind_row(file_kind kind) {
    const auto index = static_cast<size_t>(kind);
    // Precondition: the kind has a row, as the value is used directly as the index.
    assert(index < std::size(ROWS));
    return ROWS[index];
}

std::span<const file_kind_row> companion_kinds() {
    return std::span<const file_kind_row>(ROWS).subspan(1);
}

std::string companion_name(std::string_view database_path, file_kind kind, bool new_file,
                           char letter) {
    const file_kind_row& row = kind_row(kind);
    const char* extension = new_file ? row.new_extension : row.old_extension;
    // Without an extension the result is an empty name, not the database path with a bare dot.
    if (!*extension) return {};
    std::string name = std::string(database_path) + "." + extension;
    // Zero means no letter. Label B's old file gets "LB" plus "B", so CUST becomes CUST.LBB.
    if (letter) name += letter;
    return name;
}

std::string letter_pattern(file_kind kind) {
    return std::string(kind_row(kind).old_extension) + LETTER_WILDCARD;
}
