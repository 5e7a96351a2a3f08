#include "convert/layout_file.h"

#include <memory>
#include <string>

#include "convert/tokens.h"

#include "fileio/guarded.h"
#include "platform/alloc_fault.h"
#include "platform/dos.h"
#include "screen/message_box.h"

int16_t create_layout_file(std::string_view path, std::string_view description, FILE*& stream) {
    for (;;) {
        int dos_error = DOS_OK;
        stream = dos_fopen(path, "wb", dos_error);
        if (stream) return CREATE_OK;
        int answer = report_file_error(FILE_OP_OPENING, description);
        if (answer == ANSWER_RETRY) continue;
        return answer == ANSWER_ABORT ? CREATE_ABORTED : CREATE_GIVEN_UP;
    }
}

int16_t write_text_line(FILE* stream, std::string_view text, std::string_view description) {
    std::string line(text);
    line += "\r\n";
    return guarded_write(stream, line, description);
}

int16_t close_layout_file(FILE*& stream, std::string_view description, int16_t result) {
    // The data may still sit in the stream's buffer: a failing close means it was lost.
    int16_t closed = guarded_close(stream, description);
    return result != GUARDED_OK ? result : closed;
}

namespace {
constexpr int ENTRY_TEXT_LINE_MAX = 19;
constexpr int FIELD_NAME_LINE_MAX = 19;
constexpr std::string_view CALC_OWNER = "CALC";

void read_entry(FILE* stream, field_entry& entry, int field_line_max, entry_numbers_reader fill,
                std::string_view owner, int16_t fields) {
    fill(number_tokens(read_old_line(stream, field_line_max)), entry);
    entry.section = 0;
    entry.entry_text_2.clear();
    // Field numbers count from 1; those past the field list name calculated fields.
    if (entry.field_index >= fields) {
        entry.entry_kind = ENTRY_CALCULATED_FIELD;
        entry.field_index = static_cast<uint8_t>(entry.field_index - fields);
    } else {
        entry.entry_kind = ENTRY_DATABASE_FIELD;
    }
    entry.entry_text_1 = read_old_line(stream, ENTRY_TEXT_LINE_MAX).substr(0, ENTRY_TEXT_1_MAX);
    entry.field_name = read_old_line(stream, FIELD_NAME_LINE_MAX).substr(0, OWNER_NAME_MAX);
    entry.owner_name = entry.entry_kind == ENTRY_CALCULATED_FIELD
                           ? std::string(CALC_OWNER)
                           : std::string(owner.substr(0, OWNER_NAME_MAX));
}
} // namespace

bool read_entry_table(FILE* stream, int16_t announced, int field_line_max,
                      entry_numbers_reader fill, std::string_view owner, int16_t fields) {
    layout.entry_count = announced < 0 ? announced : 0;
    for (int i = 0; i < announced; ++i) {
        if (i >= MAX_FIELD_ENTRIES) {
            // Past the end of the file every read gives an empty line: nothing left to skip.
            for (int k = i; k < announced && !std::feof(stream); ++k) {
                read_old_line(stream, field_line_max);
                read_old_line(stream, ENTRY_TEXT_LINE_MAX);
                read_old_line(stream, FIELD_NAME_LINE_MAX);
            }
            break;
        }
        if (allocation_fails()) return false;
        auto entry = std::make_unique<field_entry>();
        read_entry(stream, *entry, field_line_max, fill, owner, fields);
        layout.entries[static_cast<size_t>(i)] = std::move(entry);
        layout.entry_count = static_cast<int16_t>(i + 1);
    }
    return true;
}
