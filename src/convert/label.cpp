#include "convert/label.h"

#include <algorithm>

#include "convert/calc_fields.h"
#include "convert/layout_file.h"
#include "convert/tokens.h"
#include "fileio/paths.h"
#include "platform/alloc_fault.h"
#include "platform/dos.h"

label_state label;

namespace {
constexpr int TITLE_LINE_MAX = 80;
constexpr int SETTINGS_LINE_MAX = 255;
constexpr int FIELD_LINE_MAX = 255;
constexpr int ENTRY_TEXT_LINE_MAX = 19;
constexpr int FIELD_NAME_LINE_MAX = 19;
constexpr int LABEL_LINE_READ_MAX = 83;
constexpr int16_t DEFAULT_SETTINGS[LABEL_SETTINGS] = {32, 5, 1, 5, 1, 0};
constexpr int16_t DEFAULT_RANGE[9] = {1, 49, 1, 0, 1, 49, 0, 0, 1};
// Label files carry the same last two margin numbers as forms and reports.
constexpr int16_t DEFAULT_MARGIN[6] = {0, 0, 0, 0, 1, 66};
constexpr uint8_t STORED_AS_FOUR = 3;
constexpr std::string_view LABEL_FILE = "label file";
constexpr std::string_view CALC_OWNER = "CALC";

int16_t& label_height() {
    return label.settings[LABEL_HEIGHT_SETTING];
}

// Returns the announced entry count.
int16_t read_settings(FILE* stream) {
    std::vector<int32_t> tokens = number_tokens(read_old_line(stream, SETTINGS_LINE_MAX));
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

void read_entry(FILE* stream, field_entry& entry, std::string_view owner, int16_t fields) {
    std::vector<int32_t> tokens = number_tokens(read_old_line(stream, FIELD_LINE_MAX));
    entry.page = 1;
    entry.section = 0;
    entry.row = static_cast<uint8_t>(token_at(tokens, 0));
    entry.column = static_cast<int16_t>(token_at(tokens, 1));
    entry.field_index = static_cast<uint8_t>(token_at(tokens, 2) - 1);
    entry.number_12 = static_cast<uint8_t>(token_at(tokens, 3));
    if (entry.number_12 == STORED_AS_FOUR) entry.number_12 = 4;
    entry.length = static_cast<int16_t>(token_at(tokens, 4));
    entry.line_length = entry.length;
    entry.number_13 = static_cast<uint8_t>(token_at(tokens, 5));
    entry.lines = 1;
    entry.entry_text_2.clear();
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

// Entries past the table are read past with the reads they would have had (a long line splits
// differently with each size); the count kept is what the table holds.
int16_t read_entries(FILE* stream, int16_t announced, std::string_view owner, int16_t fields) {
    // A negative count means no entries and goes out as it came in.
    layout.entry_count = announced < 0 ? announced : 0;
    for (int i = 0; i < announced; ++i) {
        if (i >= MAX_FIELD_ENTRIES) {
            for (int k = i; k < announced && !std::feof(stream); ++k) {
                read_old_line(stream, FIELD_LINE_MAX);
                read_old_line(stream, ENTRY_TEXT_LINE_MAX);
                read_old_line(stream, FIELD_NAME_LINE_MAX);
            }
            break;
        }
        if (allocation_fails()) return LABEL_OUT_OF_MEMORY;
        auto entry = std::make_unique<field_entry>();
        read_entry(stream, *entry, owner, fields);
        layout.entries[static_cast<size_t>(i)] = std::move(entry);
        layout.entry_count = static_cast<int16_t>(i + 1);
    }
    return LABEL_READ_OK;
}

int16_t read_body(FILE* stream, std::string_view owner, int16_t fields) {
    replace_string(layout.title, read_old_line(stream, TITLE_LINE_MAX));
    const int16_t entries = read_settings(stream);
    int16_t calculated = read_calculated_fields(stream, layout.calculated_fields);
    if (calculated < 0) return LABEL_CALC_FAILED;
    layout.calculated_count = calculated;
    if (int16_t r = read_entries(stream, entries, owner, fields)) return r;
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
    int dos_error = DOS_OK;
    FILE* stream = dos_fopen(old_name, "rb", dos_error);
    if (!stream) return LABEL_NO_OLD_FILE;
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
