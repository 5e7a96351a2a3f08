/*
 * Prepares and empties the layout state and writes the sections that the new layout files have in
 * common. Each writer puts out one section and returns the first failed write, so a caller can
 * chain them in file order. Field entries come from the readers without type and width; these are
 * looked up in the field lists at the moment of writing. Sections with a variable number of
 * records start with their count, and a record missing its data is still written with all its
 * lines, since the new file is told apart by line position.
 */
#include "convert/layout_state.h"

#include <string>

#include <algorithm>

#include "convert/field_list.h"
#include "fileio/file_steps.h"
#include "fileio/guarded.h"
#include "platform/alloc_fault.h"

namespace {
constexpr int HEADER_KINDS = 16;
// The header's second number for each file kind.
constexpr int header_kind_numbers[HEADER_KINDS] = {1, 1, 1, 0, 3, 0, 1, 0, 1, 0, 2, 0, 0, 0, 0, 0};

constexpr const char* CRLF = "\r\n";
constexpr const char* CALC_OWNER = "CALC";

// Numbers joined by commas, without blanks.
std::string number_list(std::initializer_list<int> numbers) {
    // The text is empty only before the first number, so no comma leads: 4, 3, 0 becomes "4,3,0".
    // Byte-sized members arrive as int and are printed as digits, not as characters.
    std::string text;
    for (int n : numbers) {
        if (!text.empty()) text += ',';
        text += std::to_string(n);
    }
    return text;
}

// Count lines of some sections go straight to the stream; their outcome is not looked at.
void write_count_unguarded(FILE* stream, int16_t count) {
    (void)std::fprintf(stream, "%d\r\n", count);
}

// Database fields past the list of the current database have neither type nor width nor name.
void complete_entry(field_entry& entry, const field_list& fields,
                    const std::vector<calculated_field>& calculated) {
    // Sets type and width from the list the entry's kind points to, or to 0 when the index is not
    // in that list. System and summary entries keep the values they have.
    if (entry.entry_kind == ENTRY_CALCULATED_FIELD) {
        const calculated_field* calc = find_calculated_field(calculated, entry.field_index);
        entry.type = calc ? calc->type : 0;
        entry.width = calc ? static_cast<uint8_t>(calc->width) : 0;
    } else if (entry.entry_kind != ENTRY_SYSTEM_FIELD && entry.entry_kind != ENTRY_SUMMARY_FIELD) {
        bool known = fields.holds(entry.field_index);
        entry.type = known ? fields.types[entry.field_index] : 0;
        entry.width = known ? fields.widths[entry.field_index] : 0;
    }
}

guarded_result write_entry(FILE* stream, const field_entry& e) {
    constexpr std::string_view section = "field entries";
    // This piece ends in a comma and has no line end; the next one completes it. Together they
    // form one line of 13 numbers.
    std::string first =
        number_list({e.page, e.section, e.row, e.column, e.entry_kind, e.field_index, e.type}) +
        ",";
    if (auto r = guarded_write(stream, first, section); !succeeded(r)) return r;
    std::string second =
        number_list({e.width, e.length, e.line_length, e.lines, e.number_12, e.number_13}) + CRLF;
    if (auto r = guarded_write(stream, second, section); !succeeded(r)) return r;
    // Five text lines follow the numbers, the third of them empty, so each entry takes six lines.
    for (std::string_view text :
         {std::string_view(e.entry_text_1), std::string_view(e.entry_text_2), std::string_view(),
          std::string_view(e.owner_name), std::string_view(e.field_name)}) {
        if (auto r = write_text(stream, text, section); !succeeded(r)) return r;
    }
    return guarded_result::ok;
}
} // namespace

// "AB", a zero byte and "CD" are written as "AB". Without a zero byte the search gives npos, and
// the smaller value, the size, keeps the whole text.
guarded_result write_text(FILE* stream, std::string_view text, std::string_view name) {
    // A text as the old C code held it: it ends at its first zero byte.
    return write_line(stream, text.substr(0, std::min(text.find('\0'), text.size())), name);
}

range_settings default_range() {
    range_settings range;
    std::copy(std::begin(DEFAULT_RANGE_NUMBERS), std::end(DEFAULT_RANGE_NUMBERS), range.numbers);
    return range;
}

margin_settings default_margins() {
    margin_settings margin;
    std::copy(std::begin(DEFAULT_MARGIN_NUMBERS), std::end(DEFAULT_MARGIN_NUMBERS), margin.numbers);
    return margin;
}

// init_layout_state leaves range and margins alone, so a layout that starts afresh needs this call
// as well.
void use_default_range_and_margins(layout_state& layout) {
    layout.range = default_range();
    layout.margin = default_margins();
}

// Writes two lines, the identification and the title. Kind 4 gives "NV,4,3,0"; a kind outside the
// table gets 0 as its second number.
guarded_result write_file_header(FILE* stream, std::string_view title, int kind) {
    constexpr std::string_view section = "header";
    int number = (kind >= 0 && kind < HEADER_KINDS) ? header_kind_numbers[kind] : 0;
    if (auto r = write_text(stream, "NV," + number_list({kind, number, 0}), section); !succeeded(r))
        return r;
    return write_text(stream, title, section);
}

// Writes the count, then two lines for each field, its name and its expression.
guarded_result write_calculated_fields(FILE* stream, const std::vector<calculated_field>& list,
                                       int16_t count) {
    constexpr std::string_view section = "calculated fields";
    if (auto r = write_text(stream, std::to_string(count), section); !succeeded(r)) return r;
    for (int i = 0; i < count && i < static_cast<int>(list.size()); ++i) {
        if (auto r = write_text(stream, list[i].name, section); !succeeded(r)) return r;
        if (auto r = write_text(stream, list[i].expression, section); !succeeded(r)) return r;
    }
    return guarded_result::ok;
}

// The table is not const: each record is completed with type and width before it goes out. The
// field list and the calculated fields must therefore be those of the same conversion as the
// entries.
guarded_result
write_field_entries(FILE* stream, int16_t count,
                    std::array<std::unique_ptr<field_entry>, MAX_FIELD_ENTRIES>& table,
                    const field_list& fields, const std::vector<calculated_field>& calculated) {
    write_count_unguarded(stream, count);
    for (int i = 0; i < count && i < MAX_FIELD_ENTRIES; ++i) {
        // A slot in use always holds a record; an empty one is written as a blank entry so
        // that the lines still agree with the count.
        field_entry blank;
        field_entry& entry = table[i] ? *table[i] : blank;
        complete_entry(entry, fields, calculated);
        if (auto r = write_entry(stream, entry); !succeeded(r)) return r;
    }
    return guarded_result::ok;
}

// Each summary field takes four lines: its name, its numbers, the owner of its source and the name
// of its source. The owner is CALC for a calculated source and the given owner otherwise.
guarded_result write_summary_fields(std::string_view owner, FILE* stream, int16_t count,
                                    const std::vector<summary_field>& list,
                                    const field_list& fields,
                                    const std::vector<calculated_field>& calculated) {
    constexpr std::string_view section = "summary fields";
    write_count_unguarded(stream, count);
    for (int i = 0; i < count && i < static_cast<int>(list.size()); ++i) {
        const summary_field& s = list[i];
        if (auto r = write_text(stream, s.name, section); !succeeded(r)) return r;
        // The type goes out as a character, a zero byte included.
        std::string numbers = std::to_string(s.width) + ',';
        // Appended as a character, not a number: width 8 and type N start the line with "8,N,".
        numbers += static_cast<char>(s.type);
        numbers +=
            ',' + number_list({s.zero_after_type, s.source_kind, s.source_index, s.summary_type,
                               s.reset_code, s.zeros_after_reset[0], s.zeros_after_reset[1]});
        // Not write_text, which would cut the line at a type that is a zero byte and lose the
        // numbers after it.
        if (auto r = write_line(stream, numbers, section); !succeeded(r)) return r;
        std::string source_name;
        if (s.source_kind == ENTRY_CALCULATED_FIELD) {
            if (auto r = write_text(stream, CALC_OWNER, section); !succeeded(r)) return r;
            // When the index names no calculated field, the source name stays empty, but its line
            // is still written.
            if (const calculated_field* calc = find_calculated_field(calculated, s.source_index))
                source_name = calc->name;
        } else {
            if (auto r = write_text(stream, owner, section); !succeeded(r)) return r;
            source_name = fields.name(s.source_index);
        }
        if (auto r = write_text(stream, source_name, section); !succeeded(r)) return r;
    }
    return guarded_result::ok;
}

// One line of nine numbers, then the text on a line of its own, even when it is empty.
guarded_result write_range_settings(FILE* stream, const range_settings& record) {
    constexpr std::string_view section = "range settings";
    const int16_t* n = record.numbers;
    std::string numbers = number_list({n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8]});
    if (auto r = write_line(stream, numbers, section); !succeeded(r)) return r;
    return write_text(stream, record.text, section);
}

guarded_result write_margin_settings(FILE* stream, const margin_settings& record) {
    const int16_t* n = record.numbers;
    return write_text(stream, number_list({n[0], n[1], n[2], n[3], n[4], n[5]}), "margin settings");
}

// Gives null for an index outside the list, negative ones included, so callers must test the
// result. The pointer leads into the list and holds only as long as the list is not changed.
const calculated_field* find_calculated_field(const std::vector<calculated_field>& list, int n) {
    if (n < 0 || n >= static_cast<int>(list.size())) return nullptr;
    return &list[static_cast<size_t>(n)];
}

// Clears what an earlier layout left, then provides a fresh page buffer. Range and margins are not
// touched.
void init_layout_state(layout_state& layout) {
    layout.title.clear();
    layout.calculated_fields.clear();
    layout.calculated_count = 0;
    layout.summary_fields.clear();
    layout.summary_count = 0;
    for (auto& slot : layout.entries) slot.reset();
    layout.entry_count = 0;
    // Dropped before the new one is tried, so that a failed allocation leaves no buffer at all
    // instead of the lines of an earlier layout.
    layout.page_buffer.reset();
    if (!allocation_fails()) layout.page_buffer.emplace();
}

// Empties the lists and the entry table along with their counts, so a later write finds zero
// records and no stale ones. Title, range and margins remain, which lets a label be written from
// them after its read has stopped.
void release_layout_state(layout_state& layout) {
    layout.calculated_fields.clear();
    layout.calculated_count = 0;
    layout.summary_fields.clear();
    layout.summary_count = 0;
    layout.page_buffer.reset();
    for (auto& slot : layout.entries) slot.reset();
    layout.entry_count = 0;
}
