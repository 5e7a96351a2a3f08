#include "convert/label.h"

#include <algorithm>

#include "convert/calc_fields.h"
#include "convert/layout_file.h"
#include "convert/tokens.h"
#include "fileio/guarded.h"
#include "fileio/paths.h"
#include "platform/alloc_fault.h"

label_state label;

namespace {
constexpr int TITLE_LINE_MAX = 80;
constexpr int SETTINGS_LINE_MAX = 255;
constexpr int FIELD_LINE_MAX = 255;
constexpr int LABEL_LINE_READ_MAX = 83;
constexpr int16_t DEFAULT_SETTINGS[LABEL_SETTINGS] = {32, 5, 1, 5, 1, 0};
constexpr int16_t DEFAULT_RANGE[9] = {1, 49, 1, 0, 1, 49, 0, 0, 1};
// Label files carry the same last two margin numbers as forms and reports.
constexpr int16_t DEFAULT_MARGIN[6] = {0, 0, 0, 0, 1, 66};
constexpr uint8_t STORED_AS_FOUR = 3;
constexpr std::string_view LABEL_FILE = "label file";

int16_t& label_height() {
    return label.settings[LABEL_HEIGHT_SETTING];
}

// Returns the announced entry count.
int16_t read_settings(FILE* stream) {
    std::vector<int16_t> tokens = number_tokens(read_old_line(stream, SETTINGS_LINE_MAX));
    auto token = [&](size_t i) { return static_cast<int16_t>(token_at(tokens, i)); };
    for (int k = 0; k < LABEL_SETTINGS - 1; ++k) label.settings[k] = token(1 + k);
    label.settings[LABEL_SETTINGS - 1] = 0;
    layout.margin.numbers[0] = token(6);
    const int16_t text_number = token(7);
    replace_string(label.text, text_number ? std::to_string(text_number) : std::string());
    // The label lines end the file: those past the page buffer are neither kept nor counted.
    if (label_height() > MAX_LABEL_LINES) label_height() = MAX_LABEL_LINES;
    return token(0);
}

// Numbers line of a label entry: row, column, field number, number 12, length, number 13.
void fill_label_entry(const std::vector<int16_t>& tokens, field_entry& entry) {
    entry.page = 1;
    entry.row = static_cast<uint8_t>(token_at(tokens, 0));
    entry.column = static_cast<int16_t>(token_at(tokens, 1));
    entry.field_index = static_cast<uint8_t>(token_at(tokens, 2) - 1);
    entry.number_12 = static_cast<uint8_t>(token_at(tokens, 3));
    if (entry.number_12 == STORED_AS_FOUR) entry.number_12 = 4;
    entry.length = static_cast<int16_t>(token_at(tokens, 4));
    entry.line_length = entry.length;
    entry.number_13 = static_cast<uint8_t>(token_at(tokens, 5));
    entry.lines = 1;
}

constexpr old_entry_format LABEL_ENTRY = {FIELD_LINE_MAX, fill_label_entry, false};

int16_t read_body(FILE* stream, std::string_view owner, int16_t fields) {
    replace_string(layout.title, read_old_line(stream, TITLE_LINE_MAX));
    const int16_t entries = read_settings(stream);
    int16_t calculated = read_calculated_fields(stream, layout.calculated_fields);
    if (calculated < 0) return LABEL_CALC_FAILED;
    layout.calculated_count = calculated;
    if (!read_entry_table(stream, entries, LABEL_ENTRY, owner, fields)) return LABEL_OUT_OF_MEMORY;
    // Without a page buffer there is no place for the label lines.
    if (!layout.page_buffer) return LABEL_OUT_OF_MEMORY;
    return read_label_lines(stream);
}

int16_t write_label_lines(FILE* stream) {
    for (int i = 0; i < label_height() && i < MAX_LABEL_LINES; ++i) {
        // Without a page buffer (memory ran out) every line is empty.
        std::string packed;
        compress_leading_blanks(packed, layout.page_buffer
                                            ? std::string_view((*layout.page_buffer)[i])
                                            : std::string_view());
        if (int16_t r = write_text_line(stream, packed, LABEL_FILE)) return r;
    }
    return 0;
}
} // namespace

void init_label() {
    init_layout_state();
    std::copy(std::begin(DEFAULT_SETTINGS), std::end(DEFAULT_SETTINGS), label.settings);
    label.text.clear();
    std::copy(std::begin(DEFAULT_RANGE), std::end(DEFAULT_RANGE), layout.range.numbers);
    layout.range.text.clear();
    std::copy(std::begin(DEFAULT_MARGIN), std::end(DEFAULT_MARGIN), layout.margin.numbers);
    if (layout.page_buffer)
        for (std::string& slot : *layout.page_buffer) slot.clear();
}

int16_t read_label_file(std::string_view old_name, std::string_view owner, int16_t fields) {
    // Quiet when the file is missing; a file that is there but cannot be read is reported.
    FILE* stream = nullptr;
    if (guarded_open(old_name, "rb", stream) != GUARDED_OK) return LABEL_NO_OLD_FILE;
    int16_t result = read_body(stream, owner, fields);
    std::fclose(stream);
    if (result != LABEL_READ_OK) release_label();
    return result;
}

int16_t read_label_lines(FILE* stream) {
    for (int i = 0; i < label_height(); ++i) {
        std::string line = read_old_line(stream, LABEL_LINE_READ_MAX);
        if (!layout.page_buffer || i >= MAX_LABEL_LINES) continue;
        std::string& slot = (*layout.page_buffer)[static_cast<size_t>(i)];
        expand_leading_blanks(slot, line);
        normalise_markers(slot);
    }
    return 0;
}

int16_t write_label_file(std::string_view new_name) {
    FILE* stream = nullptr;
    if (int16_t r = create_layout_file(new_name, LABEL_FILE, stream)) return r;
    int16_t r = write_file_header(stream, layout.title, KIND_LABEL);
    if (!r) r = write_calculated_fields(stream, layout.calculated_fields, layout.calculated_count);
    if (!r) r = write_field_entries(stream, layout.entry_count, layout.entries);
    if (!r) {
        std::string line;
        for (int k = 0; k < LABEL_SETTINGS; ++k) {
            if (k) line += ',';
            line += std::to_string(label.settings[k]);
        }
        r = write_text_line(stream, line, LABEL_FILE);
    }
    if (!r) r = write_text_line(stream, label.text, LABEL_FILE);
    if (!r) r = write_range_settings(stream, layout.range);
    if (!r) r = write_margin_settings(stream, layout.margin);
    if (!r) r = write_label_lines(stream);
    return close_layout_file(stream, LABEL_FILE, r);
}

void release_label() {
    release_layout_state();
}
