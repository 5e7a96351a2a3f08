/*
 * Converts one label layout: init_label sets the defaults, read_label_file loads the old file into
 * the shared layout state and the label state, and write_label_file puts both out in the new
 * order. The old file has its settings line, which also holds the entry count, near the top and
 * its label lines at the end. In the new file the settings follow the entries, and the label lines
 * still come last. A read that stops early releases the layout state, so entries or calculated
 * fields read by halves do not reach the new file.
 */
#include "convert/label.h"

#include <algorithm>

#include "convert/calc_fields.h"
#include "convert/conversion_context.h"
#include "convert/layout_file.h"
#include "convert/tokens.h"
#include "fileio/file_steps.h"
#include "fileio/guarded.h"
#include "fileio/paths.h"
#include "platform/alloc_fault.h"

namespace {
constexpr int TITLE_LINE_MAX = 80;
constexpr int SETTINGS_LINE_MAX = 255;
constexpr int FIELD_LINE_MAX = 255;
constexpr int LABEL_LINE_READ_MAX = 83;
// The second value is the label height, five lines.
constexpr int16_t DEFAULT_SETTINGS[LABEL_SETTINGS] = {32, 5, 1, 5, 1, 0};
constexpr uint8_t STORED_AS_FOUR = 3;
constexpr std::string_view LABEL_FILE = "label file";

// Returns the announced entry count.
int16_t read_settings(conversion_context& context, FILE* stream) {
    label_state& label = context.label;
    // The line "4,32,5,1,5,1,3,0" gives 4 entries, the settings 32, 5, 1, 5, 1, a first margin
    // number of 3 and no text.
    std::vector<int16_t> tokens = number_tokens(read_old_line(stream, SETTINGS_LINE_MAX));
    auto token = [&](size_t i) { return static_cast<int16_t>(token_at(tokens, i)); };
    for (int k = 0; k < LABEL_SETTINGS - 1; ++k) label.settings[k] = token(1 + k);
    // The old line has no number for the sixth setting, so it is set to 0 here.
    label.settings[LABEL_SETTINGS - 1] = 0;
    context.layout.margin.numbers[0] = token(6);
    const int16_t text_number = token(7);
    // Zero stands for no text and becomes an empty string; 7 becomes "7".
    replace_string(label.text, text_number ? std::to_string(text_number) : std::string());
    // The label lines end the file: those past the page buffer are neither kept nor counted.
    int16_t& height = label.settings[LABEL_HEIGHT_SETTING];
    if (height > MAX_LABEL_LINES) {
        note_past_capacity(context, "label lines", height, MAX_LABEL_LINES);
        // The height is both printed in the settings and used to count the label lines, so
        // lowering it here keeps the two in agreement.
        height = MAX_LABEL_LINES;
    }
    // Handed back instead of stored, because the entries come later in the file and the layout's
    // entry count is to tell how many were kept.
    return token(0);
}

// Numbers line of a label entry: row, column, field number, number 12, length, number 13.
void fill_label_entry(const std::vector<int16_t>& tokens, field_entry& entry) {
    // The numbers line of a label has no page number, so every entry is put on page 1.
    entry.page = 1;
    entry.row = static_cast<uint8_t>(token_at(tokens, 0));
    entry.column = static_cast<int16_t>(token_at(tokens, 1));
    // From a number counted from 1 to an index counted from 0, as for forms.
    entry.field_index = static_cast<uint8_t>(token_at(tokens, 2) - 1);
    entry.number_12 = static_cast<uint8_t>(token_at(tokens, 3));
    // The old value 3 is carried over as 4; other values pass unchanged.
    if (entry.number_12 == STORED_AS_FOUR) entry.number_12 = 4;
    entry.length = static_cast<int16_t>(token_at(tokens, 4));
    // A label field takes a single line, so its line length is its full length and the line count
    // below is 1.
    entry.line_length = entry.length;
    entry.number_13 = static_cast<uint8_t>(token_at(tokens, 5));
    entry.lines = 1;
}

// The field number is token 2 here, the same token fill_label_entry reads for field_index.
constexpr old_entry_format LABEL_ENTRY = {FIELD_LINE_MAX, fill_label_entry, false, 2};

// complete is false when the read stopped before the label lines.
file_result read_body(conversion_context& context, FILE* stream, bool& complete) {
    layout_state& layout = context.layout;
    replace_string(layout.title, read_old_line(stream, TITLE_LINE_MAX));
    // The entry count has to be held until the calculated fields, which lie between the settings
    // and the entries, have been read.
    const int16_t entries = read_settings(context, stream);
    file_result ended = file_result::written;
    if (!read_calculated_block(context, stream, read_calculated_fields, ended)) return ended;
    if (!read_entry_table(context, stream, entries, LABEL_ENTRY)) return file_result::out_of_memory;
    // Without a page buffer there is no place for the label lines.
    if (!layout.page_buffer) return file_result::out_of_memory;
    read_label_lines(context, stream);
    // Reached only after the label lines; every earlier return leaves complete false, which makes
    // the caller release the layout state.
    complete = true;
    return file_result::written;
}

// Writes as many lines as the height in the settings says, with or without a buffer, so the file
// keeps its shape.
guarded_result write_label_lines(const conversion_context& context, FILE* stream) {
    const auto& buffer = context.layout.page_buffer;
    const int16_t height = context.label.settings[LABEL_HEIGHT_SETTING];
    for (int i = 0; i < height && i < MAX_LABEL_LINES; ++i) {
        // Without a page buffer (memory ran out) every line is empty.
        std::string packed;
        compress_leading_blanks(packed,
                                buffer ? std::string_view((*buffer)[i]) : std::string_view());
        if (auto r = write_line(stream, packed, LABEL_FILE); !succeeded(r)) return r;
    }
    return guarded_result::ok;
}

// The order here is that of the new file and differs from the old one: settings and text come
// after the entries, and range and margins stand before the label lines. The first failure stops
// the rest.
guarded_result write_body(conversion_context& context, FILE* stream) {
    layout_state& layout = context.layout;
    const label_state& label = context.label;
    guarded_result r = write_file_header(stream, layout.title, KIND_LABEL);
    if (succeeded(r))
        r = write_calculated_fields(stream, layout.calculated_fields, layout.calculated_count);
    if (succeeded(r))
        r = write_field_entries(stream, layout.entry_count, layout.entries, context.fields,
                                layout.calculated_fields);
    if (succeeded(r)) {
        std::string line;
        for (int k = 0; k < LABEL_SETTINGS; ++k) {
            if (k) line += ',';
            line += std::to_string(label.settings[k]);
        }
        r = write_line(stream, line, LABEL_FILE);
    }
    if (succeeded(r)) r = write_line(stream, label.text, LABEL_FILE);
    if (succeeded(r)) r = write_range_settings(stream, layout.range);
    if (succeeded(r)) r = write_margin_settings(stream, layout.margin);
    if (succeeded(r)) r = write_label_lines(context, stream);
    return r;
}
} // namespace

// Run this before read_label_file. The default margins must be in place by then, because the
// settings line replaces just the first margin number and the other five stay as set here.
bool init_label(conversion_context& context) {
    layout_state& layout = context.layout;
    init_layout_state(layout);
    std::copy(std::begin(DEFAULT_SETTINGS), std::end(DEFAULT_SETTINGS), context.label.settings);
    context.label.text.clear();
    // Label files carry the same range and margins as forms and reports.
    use_default_range_and_margins(layout);
    if (layout.page_buffer)
        for (std::string& slot : *layout.page_buffer) slot.clear();
    return true;
}

// Needs the prepared context and the database's field list. When the old file cannot be opened, it
// returns before anything is released, and the defaults stay.
file_result read_label_file(conversion_context& context, std::string_view old_name) {
    context.old_file = old_name;
    // Quiet when the file is missing; a file that is there but cannot be read is reported.
    FILE* stream = nullptr;
    if (file_result opened = open_old_file(old_name, old_name, stream);
        opened != file_result::written)
        return opened;
    old_file_closer closing(stream);
    // Kept apart from the result, because a negative calculated-field count stops the read early
    // and yet returns written.
    bool complete = false;
    const file_result result = read_body(context, stream, complete);
    // A read that stopped leaves the title and the settings: the label lines are all empty.
    if (!complete) release_label(context);
    return result;
}

void read_label_lines(conversion_context& context, FILE* stream) {
    auto& buffer = context.layout.page_buffer;
    const int16_t height = context.label.settings[LABEL_HEIGHT_SETTING];
    for (int i = 0; i < height; ++i) {
        std::string line = read_old_line(stream, LABEL_LINE_READ_MAX);
        // The line is read before this test, so the stream moves on by one line even when there is
        // no slot to keep it.
        if (!buffer || i >= MAX_LABEL_LINES) continue;
        std::string& slot = (*buffer)[static_cast<size_t>(i)];
        expand_leading_blanks(slot, line);
        normalise_markers(slot);
    }
}

// The outcome of the body is passed on to finish_new_file, which is called after a failed write
// too.
file_result write_label_file(conversion_context& context, std::string_view new_name) {
    FILE* stream = nullptr;
    if (file_result created =
            create_new_file(new_name, file_operation::opening, LABEL_FILE, stream);
        created != file_result::written)
        return created;
    const file_result written = new_file_result(write_body(context, stream));
    return finish_new_file(context, stream, LABEL_FILE, written);
}

// The label settings and the text stay, and so does the layout's title. Writing after a release
// gives the full height in empty lines.
void release_label(conversion_context& context) {
    release_layout_state(context.layout);
}
