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
constexpr int SUMMARY_LETTER_LINE_MAX = 19;
constexpr int FIELD_NAME_LINE_MAX = 19;
constexpr size_t SUMMARY_LETTER_KEPT = 2;
constexpr std::string_view CALC_OWNER = "CALC";

struct old_entry_lines {
    std::string numbers;
    std::string entry_text;
    std::string summary_letter;
    std::string field_name;
};

// The one way an entry is read, whether the table keeps it or not.
old_entry_lines read_entry_lines(FILE* stream, const old_entry_format& format) {
    old_entry_lines lines;
    lines.numbers = read_old_line(stream, format.numbers_line_max);
    lines.entry_text = read_old_line(stream, ENTRY_TEXT_LINE_MAX);
    if (format.summary_letter_line)
        lines.summary_letter = read_old_line(stream, SUMMARY_LETTER_LINE_MAX);
    lines.field_name = read_old_line(stream, FIELD_NAME_LINE_MAX);
    return lines;
}

void fill_entry(field_entry& entry, const old_entry_lines& lines, const old_entry_format& format,
                std::string_view owner, int16_t fields) {
    format.fill(number_tokens(lines.numbers), entry);
    // Field numbers count from 1; those past the field list name calculated fields.
    if (entry.field_index >= fields) {
        entry.entry_kind = ENTRY_CALCULATED_FIELD;
        entry.field_index = static_cast<uint8_t>(entry.field_index - fields);
    } else {
        entry.entry_kind = ENTRY_DATABASE_FIELD;
    }
    entry.entry_text_1 = lines.entry_text.substr(0, ENTRY_TEXT_1_MAX);
    entry.entry_text_2 = lines.summary_letter.substr(0, SUMMARY_LETTER_KEPT);
    entry.field_name = lines.field_name.substr(0, OWNER_NAME_MAX);
    entry.owner_name = entry.entry_kind == ENTRY_CALCULATED_FIELD
                           ? std::string(CALC_OWNER)
                           : std::string(owner.substr(0, OWNER_NAME_MAX));
}
} // namespace

bool read_entry_table(FILE* stream, int16_t announced, const old_entry_format& format,
                      std::string_view owner, int16_t fields) {
    layout.entry_count = announced < 0 ? announced : 0;
    for (int i = 0; i < announced; ++i) {
        std::unique_ptr<field_entry> entry;
        if (i < MAX_FIELD_ENTRIES) {
            if (allocation_fails()) return false;
            entry = std::make_unique<field_entry>();
        } else if (std::feof(stream)) {
            break; // past the end of the file every read gives an empty line
        }
        const old_entry_lines lines = read_entry_lines(stream, format);
        if (!entry) continue; // no room in the table: read past
        fill_entry(*entry, lines, format, owner, fields);
        layout.entries[static_cast<size_t>(i)] = std::move(entry);
        layout.entry_count = static_cast<int16_t>(i + 1);
    }
    return true;
}
