#include "convert/browse.h"

#include <cstring>
#include <memory>
#include <string>

#include "convert/field_list.h"
#include "convert/layout_state.h"
#include "convert/tokens.h"
#include "fileio/guarded.h"
#include "fileio/paths.h"
#include "platform/alloc_fault.h"
#include "platform/dos.h"
#include "screen/message_box.h"

namespace {
constexpr std::string_view OLD_FILE_NAME = "browse file";
constexpr std::string_view NEW_FILE_NAME = "browse table";
constexpr std::string_view SPACER_LINE = "0,0,0,0\r\n";

constexpr uint8_t DELETION_FLAG_INDEX = 3;
constexpr uint8_t NUMERIC_DECIMALS = 2;
constexpr const char* ENTRY_TEXT = "N";

// A browse table always carries the form defaults here, whatever layout was converted before.
const range_settings browse_range = {{1, 49, 1, 0, 1, 49, 0, 0, 1}, ""};
const margin_settings browse_margin = {{0, 0, 0, 0, 1, 66}};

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

void fill_column(field_entry& e, const std::vector<int16_t>& tokens, int index,
                 std::string_view base_name) {
    e.owner_name = std::string(base_name);
    e.field_name.assign(field_names[index], strnlen(field_names[index], FIELD_NAME_LENGTH));
    e.page = 1;
    e.row = 1;
    e.column = static_cast<int16_t>(token_at(tokens, 0));
    e.entry_kind = ENTRY_DATABASE_FIELD;
    e.field_index = static_cast<uint8_t>(index);
    e.type = field_types[index];
    e.width = field_widths[index];
    e.length = static_cast<uint8_t>(token_at(tokens, 2));
    e.line_length = static_cast<uint8_t>(token_at(tokens, 3));
    uint8_t decimals = field_types[index] == 'N' ? NUMERIC_DECIMALS : 0;
    e.number_12 = decimals;
    e.number_13 = decimals;
    e.entry_text_1 = ENTRY_TEXT;
}

// Opens the old file quietly when it is missing, with the prompt otherwise.
int16_t open_old_file(std::string_view name, FILE*& stream) {
    for (;;) {
        int dos_error = DOS_OK;
        stream = dos_fopen(name, "rb", dos_error);
        if (stream) return BROWSE_READ_OK;
        if (dos_error == DOS_FILE_NOT_FOUND || dos_error == DOS_PATH_NOT_FOUND)
            return BROWSE_NO_FILE;
        if (file_error_prompt(FILE_OP_OPENING, OLD_FILE_NAME) != ANSWER_RETRY)
            return BROWSE_NOT_OPENED;
    }
}

int16_t create_new_file(std::string_view name, FILE*& stream) {
    for (;;) {
        int dos_error = DOS_OK;
        stream = dos_fopen(name, "wb", dos_error);
        if (stream) return BROWSE_WRITE_OK;
        int answer = file_error_prompt(FILE_OP_OPENING, NEW_FILE_NAME);
        if (answer == ANSWER_ABORT) return BROWSE_CREATE_ABORTED;
        if (answer != ANSWER_RETRY) return BROWSE_CREATE_FAILED;
    }
}

int16_t write_body(FILE* stream) {
    if (int16_t r = write_file_header(stream, layout.title, KIND_BROWSE)) return r;
    if (int16_t r =
            write_calculated_fields(stream, layout.calculated_fields, layout.calculated_count))
        return r;
    if (int16_t r = write_field_entries(stream, layout.entry_count, layout.entries)) return r;
    if (int16_t r = guarded_write(stream, SPACER_LINE, NEW_FILE_NAME)) return r;
    if (int16_t r = write_range_settings(stream, browse_range)) return r;
    return write_margin_settings(stream, browse_margin);
}
} // namespace

int16_t read_browse_file(std::string_view old_name, std::string_view base_name, int16_t fields) {
    // A database without a browse file gets no title from an earlier conversion.
    layout.title.clear();
    FILE* stream = nullptr;
    if (int16_t r = open_old_file(old_name, stream)) return r;

    replace_string(layout.title, read_old_line(stream, BROWSE_TITLE_MAX));
    const int16_t columns =
        static_cast<int16_t>(to_number(read_old_line(stream, BROWSE_COUNT_LINE_MAX)));

    int16_t result = BROWSE_READ_OK;
    int kept = 0;
    if (auto flag = new_entry()) {
        fill_deletion_flag(*flag);
        layout.entries[0] = std::move(flag);
        for (int i = 0; i < columns; ++i) {
            // Columns past the table are still read, so that the file is read to its end.
            std::unique_ptr<field_entry> entry;
            if (kept < BROWSE_COLUMNS_MAX) {
                entry = new_entry();
                if (!entry) {
                    result = BROWSE_OUT_OF_MEMORY;
                    break;
                }
            }
            std::vector<int16_t> tokens =
                number_tokens(read_old_line(stream, BROWSE_COLUMN_LINE_MAX));
            int index = static_cast<int16_t>(token_at(tokens, 1)) - 1;
            if (index < 0 || index >= fields || index >= MAX_FIELDS || !entry) continue;
            fill_column(*entry, tokens, index, base_name);
            layout.entries[static_cast<size_t>(++kept)] = std::move(entry);
        }
        // A negative column count is carried into the entry count as the file gave it.
        layout.entry_count =
            columns < 0 ? static_cast<int16_t>(columns + 1) : static_cast<int16_t>(kept + 1);
    } else {
        result = BROWSE_OUT_OF_MEMORY;
    }
    if (result == BROWSE_OUT_OF_MEMORY) layout.entry_count = layout.entries[0] ? kept + 1 : 0;
    guarded_close(stream, old_name);
    return result;
}

int16_t write_browse_table(std::string_view new_name) {
    FILE* stream = nullptr;
    if (int16_t r = create_new_file(new_name, stream)) return r;
    int16_t result = write_body(stream);
    int16_t closed = guarded_close(stream, new_name);
    return result ? result : closed;
}

void release_browse_table() {
    release_layout_state();
}
