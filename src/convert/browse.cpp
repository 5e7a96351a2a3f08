/*
 * Turns the column list of an old browse file into field entries and writes them out as a new
 * browse table. Reader and writer meet in the context's layout state: the reader fills the title,
 * entries and entry count, and the writer sends them to the new file. The reader therefore has to
 * run before the writer, and the release after both. Slot 0 belongs to the record deletion flag
 * and the columns follow it without gaps, so a normal count is one more than the columns kept.
 */
#include "convert/browse.h"

#include <memory>
#include <string>

#include "convert/conversion_context.h"
#include "convert/layout_state.h"
#include "convert/tokens.h"
#include "fileio/file_steps.h"
#include "fileio/guarded.h"
#include "fileio/paths.h"
#include "platform/alloc_fault.h"

namespace {
constexpr std::string_view OLD_FILE_NAME = "browse file";
constexpr std::string_view NEW_FILE_NAME = "browse table";
constexpr std::string_view SPACER_LINE = "0,0,0,0\r\n";

constexpr uint8_t DELETION_FLAG_INDEX = 3;
constexpr uint8_t NUMERIC_DECIMALS = 2;
constexpr const char* ENTRY_TEXT = "N";

std::unique_ptr<field_entry> new_entry() {
    if (allocation_fails()) return nullptr;
    return std::make_unique<field_entry>();
}

void fill_deletion_flag(field_entry& e) {
    e.owner_name = "SYSTEM";
    e.field_name = "DELETED";
    e.page = 1;
    e.row = 1;
    e.column = 1;
    e.entry_kind = ENTRY_SYSTEM_FIELD;
    e.field_index = DELETION_FLAG_INDEX;
    e.type = 'L';
    e.width = 1;
    e.length = 1;
    e.line_length = 1;
    e.entry_text_1 = ENTRY_TEXT;
}

// Tokens are taken by position: 0 is the column, 1 the field number that the caller has already
// turned into index, 2 the length and 3 the line length. Tokens 5, 2, 10, 12 give column 5, field
// index 1, length 10 and line length 12. The caller must have checked index, as it goes straight
// into the field arrays.
void fill_column(const conversion_context& context, field_entry& e,
                 const std::vector<int16_t>& tokens, int index) {
    const field_list& fields = context.fields;
    e.owner_name = context.base_name;
    e.field_name = fields.name(index);
    e.page = 1;
    e.row = 1;
    e.column = static_cast<int16_t>(token_at(tokens, 0));
    e.entry_kind = ENTRY_DATABASE_FIELD;
    e.field_index = static_cast<uint8_t>(index);
    e.type = fields.types[index];
    e.width = fields.widths[index];
    e.length = static_cast<uint8_t>(token_at(tokens, 2));
    e.line_length = static_cast<uint8_t>(token_at(tokens, 3));
    // What numbers 12 and 13 mean is not known; a numeric column carries 2 in both.
    uint8_t numeric = fields.types[index] == 'N' ? NUMERIC_DECIMALS : 0;
    e.number_12 = numeric;
    e.number_13 = numeric;
    e.entry_text_1 = ENTRY_TEXT;
}

// The first part that fails ends the body and its result is returned, so no later part is tried.
guarded_result write_body(conversion_context& context, FILE* stream) {
    layout_state& layout = context.layout;
    if (auto r = write_file_header(stream, layout.title, KIND_BROWSE); !succeeded(r)) return r;
    if (auto r = write_calculated_fields(stream, layout.calculated_fields, layout.calculated_count);
        !succeeded(r))
        return r;
    if (auto r = write_field_entries(stream, layout.entry_count, layout.entries, context.fields,
                                     layout.calculated_fields);
        !succeeded(r))
        return r;
    if (auto r = guarded_write(stream, SPACER_LINE, NEW_FILE_NAME); !succeeded(r)) return r;
    // A browse table always carries the form defaults, whatever layout was converted before.
    if (auto r = write_range_settings(stream, default_range()); !succeeded(r)) return r;
    return write_margin_settings(stream, default_margins());
}

// Reads the column lines after the deletion flag; false when an entry had no memory.
bool read_columns(conversion_context& context, FILE* stream, int16_t columns, int& kept) {
    layout_state& layout = context.layout;
    const int16_t fields = context.fields.count;
    int past_table = 0;
    for (int i = 0; i < columns; ++i) {
        // Columns past the table are still read, so that the file is read to its end.
        std::unique_ptr<field_entry> entry;
        // The entry is asked for before its line is read, so a failure leaves that line unread.
        // Once 127 columns are kept none is asked for, and the null entry marks the column as past
        // the table.
        if (kept < BROWSE_COLUMNS_MAX) {
            entry = new_entry();
            if (!entry) return false;
        }
        std::vector<int16_t> tokens = number_tokens(read_old_line(stream, BROWSE_COLUMN_LINE_MAX));
        const int16_t field_number = token_at(tokens, 1);
        const int index = field_number - 1;
        // Field numbers in the file start at 1. With 5 fields, number 5 gives index 4 and passes,
        // while 0 and 6 give -1 and 5 and are noted and skipped. A skipped column takes no slot
        // and does not count as past the table.
        if (index < 0 || index >= fields || index >= MAX_FIELDS) {
            note_reference_past_list(context, "browse column " + std::to_string(i + 1),
                                     field_number, fields);
            continue;
        }
        if (!entry) {
            ++past_table;
            continue;
        }
        fill_column(context, *entry, tokens, index);
        // Raising kept first puts the first column in slot 1, behind the deletion flag. If the
        // second of three columns names no field, the first and third take slots 1 and 2 and kept
        // ends at 2.
        layout.entries[static_cast<size_t>(++kept)] = std::move(entry);
    }
    if (past_table > 0)
        note_past_capacity(context, "browse columns", kept + past_table, BROWSE_COLUMNS_MAX);
    return true;
}
} // namespace

file_result read_browse_file(conversion_context& context, std::string_view old_name) {
    layout_state& layout = context.layout;
    context.old_file = old_name;
    // A database without a browse file gets no title from an earlier conversion.
    layout.title.clear();
    FILE* stream = nullptr;
    if (file_result opened = open_old_file(old_name, OLD_FILE_NAME, stream);
        opened != file_result::written)
        return opened;
    old_file_closer closing(stream);

    replace_string(layout.title, read_old_line(stream, BROWSE_TITLE_MAX));
    const int16_t columns =
        static_cast<int16_t>(to_number(read_old_line(stream, BROWSE_COUNT_LINE_MAX)));

    file_result result = file_result::written;
    int kept = 0;
    // Without memory for the deletion flag no column is read and the entry count is 0.
    if (auto flag = new_entry()) {
        fill_deletion_flag(*flag);
        layout.entries[0] = std::move(flag);
        if (read_columns(context, stream, columns, kept)) {
            // A negative column count is carried into the entry count as the file gave it.
            layout.entry_count =
                columns < 0 ? static_cast<int16_t>(columns + 1) : static_cast<int16_t>(kept + 1);
        } else {
            result = file_result::out_of_memory;
            // Covers the flag and the columns stored before memory ran out: two columns kept give
            // 3.
            layout.entry_count = static_cast<int16_t>(kept + 1);
        }
    } else {
        result = file_result::out_of_memory;
        layout.entry_count = 0;
    }
    (void)guarded_close(stream, old_name);
    return result;
}

file_result write_browse_table(conversion_context& context, std::string_view new_name) {
    FILE* stream = nullptr;
    if (file_result created =
            create_new_file(new_name, file_operation::opening, NEW_FILE_NAME, stream);
        created != file_result::written)
        return created;
    // A failed body does not return early: its result goes on to finish_new_file, so the closing
    // step runs either way.
    const file_result written = new_file_result(write_body(context, stream));
    return finish_new_file(context, stream, new_name, written);
}

void release_browse_table(conversion_context& context) {
    release_layout_state(context.layout);
}
