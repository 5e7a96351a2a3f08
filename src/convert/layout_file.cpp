/*
 * Reads the two sections that the old layout files share, the calculated-field block and the entry
 * table, into the context's layout state. The caller supplies what differs: a format describing
 * the lines of an entry, or a reader for the calculated block. The calculated fields have to be
 * read before the entries, because an entry's field number is checked against the database fields
 * and the calculated fields taken together.
 */
#include "convert/layout_file.h"

#include <memory>
#include <string>

#include "convert/conversion_context.h"
#include "convert/tokens.h"
#include "platform/alloc_fault.h"

namespace {
constexpr int ENTRY_TEXT_LINE_MAX = 19;
constexpr int SUMMARY_LETTER_LINE_MAX = 19;
constexpr int FIELD_NAME_LINE_MAX = 19;
constexpr size_t SUMMARY_LETTER_KEPT = 2;
constexpr std::string_view CALC_OWNER = "CALC";

// The raw lines of one entry in file order. The summary letter stays empty for formats without
// that line.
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

// Turns the raw lines into an entry and decides what its field number refers to. With 12 database
// fields, number 14 arrives as index 13, which is past the list, and becomes calculated field
// index 1, the second one. With no field list, every number names a calculated field.
void fill_entry(conversion_context& context, int place, field_entry& entry,
                const old_entry_lines& lines, const old_entry_format& format) {
    const int16_t fields = context.fields.count;
    const std::vector<int16_t> tokens = number_tokens(lines.numbers);
    format.fill(tokens, entry);
    // Field numbers count from 1; those past the field list name calculated fields.
    if (entry.field_index >= fields) {
        entry.entry_kind = ENTRY_CALCULATED_FIELD;
        entry.field_index = static_cast<uint8_t>(entry.field_index - fields);
        const size_t calculated = context.layout.calculated_fields.size();
        // The entry is kept all the same and the problem just noted. With 12 database and 3
        // calculated fields, 15 is the highest number that names something.
        if (entry.field_index >= calculated)
            note_reference_past_list(context, "field entry " + std::to_string(place + 1),
                                     token_at(tokens, format.field_number_token),
                                     static_cast<int32_t>(fields + calculated));
    } else {
        entry.entry_kind = ENTRY_DATABASE_FIELD;
    }
    entry.entry_text_1 = lines.entry_text.substr(0, ENTRY_TEXT_1_MAX);
    entry.entry_text_2 = lines.summary_letter.substr(0, SUMMARY_LETTER_KEPT);
    entry.field_name = lines.field_name.substr(0, OWNER_NAME_MAX);
    entry.owner_name =
        entry.entry_kind == ENTRY_CALCULATED_FIELD
            ? std::string(CALC_OWNER)
            : std::string(std::string_view(context.base_name).substr(0, OWNER_NAME_MAX));
}
} // namespace

bool read_entry_table(conversion_context& context, FILE* stream, int16_t announced,
                      const old_entry_format& format) {
    layout_state& layout = context.layout;
    // Reset first, so that a failure at the first entry leaves a count of 0.
    layout.entry_count = announced < 0 ? announced : 0;
    if (announced > MAX_FIELD_ENTRIES)
        note_past_capacity(context, "field entries", announced, MAX_FIELD_ENTRIES);
    for (int i = 0; i < announced; ++i) {
        std::unique_ptr<field_entry> entry;
        if (i < MAX_FIELD_ENTRIES) {
            // Checked before the entry's lines are read. On failure the entries before this one
            // stay in the table and counted.
            if (allocation_fails()) return false;
            entry = std::make_unique<field_entry>();
        } else if (std::feof(stream)) {
            break; // past the end of the file every read gives an empty line
        }
        const old_entry_lines lines = read_entry_lines(stream, format);
        if (!entry) continue; // no room in the table: read past
        fill_entry(context, i, *entry, lines, format);
        layout.entries[static_cast<size_t>(i)] = std::move(entry);
        // Raised after the record is stored, so every slot below the count holds one.
        layout.entry_count = static_cast<int16_t>(i + 1);
    }
    return true;
}

// Hands the block to the given reader and turns its outcome into go on or stop.
bool read_calculated_block(conversion_context& context, FILE* stream,
                           calculated_block_reader reader, file_result& ended) {
    layout_state& layout = context.layout;
    const calculated_block block = reader(stream, layout.calculated_fields);
    if (block.out_of_memory) {
        ended = file_result::out_of_memory;
        return false;
    }
    if (block.count < 0) {
        note_negative_calculated_count(context, block.count);
        ended = file_result::written;
        return false;
    }
    // Stored on success only; after a stop the layout keeps the count it had before, 0 after
    // init_layout_state.
    layout.calculated_count = block.count;
    return true;
}
