/*
 * Converts one report layout: the old file is read line by line into the context's shared layout
 * state and report state, and the new file is then written from those two alone. init_report has
 * to run first, because reading overwrites just the parts the old format has and leaves the
 * remaining sections, parameters and slots at their defaults. Reading is strictly sequential, so
 * lines beyond a table's capacity are still consumed to keep the stream in step. Bad field numbers
 * and surplus items become notices, not failures. A read that stops early releases the entries and
 * texts, while the writer returns at the first failing write.
 */
#include "convert/report.h"

#include <algorithm>

#include "convert/calc_fields.h"
#include "convert/conversion_context.h"
#include "convert/field_list.h"
#include "convert/layout_file.h"
#include "convert/layout_state.h"
#include "convert/summary.h"
#include "convert/tokens.h"
#include "fileio/file_steps.h"
#include "fileio/guarded.h"
#include "fileio/paths.h"

// Indexed like report_state::sections: headers run from group 1 inward to 9, footers from 9 back
// out to 1, with Detail between them at index 12.
const char* const report_section_names[REPORT_SECTIONS] = {
    "Report Header",  "Page Header",    "Titles",         "Group 1 Header", "Group 2 Header",
    "Group 3 Header", "Group 4 Header", "Group 5 Header", "Group 6 Header", "Group 7 Header",
    "Group 8 Header", "Group 9 Header", "Detail",         "Group 9 Footer", "Group 8 Footer",
    "Group 7 Footer", "Group 6 Footer", "Group 5 Footer", "Group 4 Footer", "Group 3 Footer",
    "Group 2 Footer", "Group 1 Footer", "Page Footer",    "Summary Section"};

// Old sections 1 to 6 keep their places, 7 is Detail, and 8 to 12 move to the end of the table.
// Indexes 6 to 11 and 13 to 18, the headers and footers of groups 4 to 9, are never a target and
// keep what init_report gave them.
const uint8_t old_section_index[OLD_REPORT_SECTIONS] = {0, 1, 2, 3, 4, 5, 12, 19, 20, 21, 22, 23};

namespace {
constexpr int TITLE_LINE_MAX = TITLE_MAX;
constexpr int SECTION_LINE_MAX = 255;
constexpr int COUNT_LINE_MAX = 255;
constexpr int ENTRY_LINE_MAX = 255;
constexpr int SUBGROUP_LINE_MAX = 80;
constexpr int PARAMETERS_LINE_MAX = 255;

// Four values for thirteen parameters: the rest are zero by the language's rules. The first is the
// report width, 80.
constexpr int16_t DEFAULT_PARAMETERS[REPORT_PARAMETERS] = {80, 0, 1, 0};
// Sections that a new report shows even when the old file says nothing of them.
constexpr uint8_t SHOWN_SECTIONS[] = {SECTION_PAGE_HEADER, SECTION_TITLES, SECTION_DETAIL,
                                      SECTION_PAGE_FOOTER, SECTION_SUMMARY};
// Not being 0, this also makes write_report_sections add a line, so a section left at these
// defaults is written as 1,2,3 although its stored line count is 0.
constexpr int16_t SHOWN_SECTION_SECOND = 2;
constexpr uint8_t SHOWN_SECTION_THIRD = 3;

// The cast is needed because 223 does not fit a signed char; the byte written is 223 either way.
constexpr char CLOSING_CHARACTER = static_cast<char>(223);
constexpr const char* CALC_OWNER = "CALC";
constexpr std::string_view REPORT_FILE = "report file";

// Joins with commas and no spaces, so 1, 2 and 3 give "1,2,3"; a count of 0 gives an empty text.
std::string number_list(const int* numbers, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i) text += ',';
        text += std::to_string(numbers[i]);
    }
    return text;
}

// Counts are held in 16 bits with a sign, so callers must be ready for zero and negative values.
int16_t count_line(std::string_view line) {
    return static_cast<int16_t>(to_number(line));
}

void read_sections(report_state& report, FILE* stream) {
    for (int k = 0; k < OLD_REPORT_SECTIONS; ++k) {
        const auto tokens = number_tokens(read_old_line(stream, SECTION_LINE_MAX));
        report_section& section = report.sections[old_section_index[k]];
        section.lines = static_cast<uint8_t>(token_at(tokens, 0));
        section.second = static_cast<int16_t>(token_at(tokens, 1));
        section.third = static_cast<uint8_t>(token_at(tokens, 2));
        // A section with a second number is stored one line short; the writer adds it back.
        if (section.second != 0) --section.lines;
    }
}

// Numbers line of a report entry: field number, row plus 1, column, line length, length,
// numbers 12 and 13, old section number.
void fill_report_entry(const std::vector<int16_t>& tokens, field_entry& entry) {
    entry.page = 1;
    // File numbers start at 1 and the index at 0, kept in a byte: field 1 becomes 0, and a number
    // of 0 wraps to 255.
    entry.field_index = static_cast<uint8_t>(token_at(tokens, 0) - 1);
    entry.row = static_cast<uint8_t>(token_at(tokens, 1) - 1);
    entry.column = token_at(tokens, 2);
    entry.line_length = token_at(tokens, 3);
    entry.length = token_at(tokens, 4);
    entry.number_12 = static_cast<uint8_t>(token_at(tokens, 5));
    entry.number_13 = static_cast<uint8_t>(token_at(tokens, 6));
    entry.section = map_old_section(token_at(tokens, 7));

    // Testing for a line length of 0 here keeps the division below from dividing by zero.
    if (entry.length == entry.line_length || entry.line_length == 0) {
        entry.lines = 1;
    } else {
        // Rounds the division up, so a partly filled last line counts: length 50 at line length 20
        // gives 69 / 20 = 3 lines.
        const int16_t span = static_cast<int16_t>(entry.length + entry.line_length - 1);
        entry.lines = static_cast<uint8_t>(span / entry.line_length);
    }
}

constexpr old_entry_format REPORT_ENTRY = {ENTRY_LINE_MAX, fill_report_entry, true, 0};

// The summary fields are built from the entries before the writer completes them, so an entry
// takes the type and width of its field or calculated field as it is read.
void take_source_type_and_width(const conversion_context& context, field_entry& entry) {
    if (entry.entry_kind == ENTRY_CALCULATED_FIELD) {
        // The lookup gives null for an index past the list, and the entry then gets type and width
        // 0 instead of failing the read.
        const calculated_field* calc =
            find_calculated_field(context.layout.calculated_fields, entry.field_index);
        entry.type = calc ? calc->type : 0;
        entry.width = calc ? static_cast<uint8_t>(calc->width) : 0;
    } else {
        const bool known = context.fields.holds(entry.field_index);
        entry.type = known ? context.fields.types[entry.field_index] : 0;
        entry.width = known ? context.fields.widths[entry.field_index] : 0;
    }
}

// Must follow the reading of the calculated fields, since entries of that kind take their type and
// width from that list. A false result is reported by read_report_body as out of memory.
bool read_entries(conversion_context& context, FILE* stream) {
    const int16_t announced = count_line(read_old_line(stream, COUNT_LINE_MAX));
    if (!read_entry_table(context, stream, announced, REPORT_ENTRY)) return false;
    layout_state& layout = context.layout;
    // Goes by the table's own entry_count, not the announced number, and relies on each slot below
    // it holding an entry.
    for (int i = 0; i < layout.entry_count; ++i)
        take_source_type_and_width(context, *layout.entries[static_cast<size_t>(i)]);
    return true;
}

void read_subgroups(conversion_context& context, FILE* stream) {
    report_state& report = context.report;
    const int16_t fields = context.fields.count;
    const int16_t announced = count_line(read_old_line(stream, COUNT_LINE_MAX));
    const int16_t kept = std::min<int16_t>(announced, REPORT_SUBGROUPS);
    if (announced > REPORT_SUBGROUPS)
        note_past_capacity(context, "sub-groups", announced, REPORT_SUBGROUPS);
    const int calculated = static_cast<int>(context.layout.calculated_fields.size());
    report.subgroup_count = kept;
    // Runs over the announced number, not the kept one: lines after the ninth are read and
    // dropped, otherwise read_parameters would take a sub-group line for its own.
    for (int i = 0; i < announced; ++i) {
        const auto tokens = number_tokens(read_old_line(stream, SUBGROUP_LINE_MAX));
        if (i >= kept) continue;
        report_subgroup& group = report.subgroups[static_cast<size_t>(i)];
        const int16_t field_number = token_at(tokens, 0);
        // Database fields and calculated fields share one numbering, the calculated ones
        // following. With 10 fields, number 10 is database index 9 and number 12 is calculated
        // index 1.
        if (field_number > fields) {
            group.source_kind = ENTRY_CALCULATED_FIELD;
            group.source_index = static_cast<int16_t>(field_number - fields - 1);
        } else {
            group.source_kind = ENTRY_DATABASE_FIELD;
            group.source_index = static_cast<int16_t>(field_number - 1);
        }
        // The sub-group is kept even when its number names nothing; the notice records it, and its
        // source name is written as an empty line.
        if (field_number < 1 || field_number > fields + calculated)
            note_reference_past_list(context, "sub-group " + std::to_string(i + 1), field_number,
                                     fields + calculated);
        // The old line supplies three of the six numbers, so the last three stay 0. The offset of
        // 1 in the loop skips the field number.
        std::fill(std::begin(group.numbers), std::end(group.numbers), 0);
        for (int n = 0; n < OLD_SUBGROUP_NUMBERS; ++n)
            group.numbers[n] = static_cast<uint8_t>(token_at(tokens, static_cast<size_t>(n) + 1));
    }
}

void read_parameters(report_state& report, FILE* stream) {
    const auto tokens = number_tokens(read_old_line(stream, PARAMETERS_LINE_MAX));
    // Replaces the first four parameters; the other nine keep the zeros set by init_report.
    for (int i = 0; i < OLD_REPORT_PARAMETERS; ++i)
        report.parameters[i] = static_cast<int16_t>(token_at(tokens, static_cast<size_t>(i)));
}

// Everything after the opening of the file; the caller closes it. complete is false when the
// read stopped before the entries were all read.
file_result read_report_body(conversion_context& context, FILE* stream, bool& complete) {
    // The order of the steps is the order of the old file: title, sections, text, calculated
    // fields, entries, sub-groups, parameters. Summary fields have no lines of their own here and
    // are built between the entries and the sub-groups.
    layout_state& layout = context.layout;
    replace_string(layout.title, read_old_line(stream, TITLE_LINE_MAX));
    read_sections(context.report, stream);
    read_report_text(context, stream);

    file_result ended = file_result::written;
    // On a stop here complete is still false, so the caller releases the states whatever result
    // ended carries.
    if (!read_calculated_block(context, stream, read_report_calculated_fields, ended)) return ended;

    if (!read_entries(context, stream)) return file_result::out_of_memory;
    // Set as soon as the entries are in, because none of the remaining steps can end the read.
    complete = true;
    build_summary_fields(context);
    read_subgroups(context, stream);
    read_parameters(context.report, stream);
    return file_result::written;
}

// The name of a sub-group's source, empty when it lies past its list.
std::string subgroup_source_name(const conversion_context& context, const report_subgroup& group) {
    // The name is looked up when writing, from the kind and index kept by read_subgroups, so the
    // field lists must still be loaded then.
    if (group.source_kind == ENTRY_CALCULATED_FIELD) {
        const calculated_field* calc =
            find_calculated_field(context.layout.calculated_fields, group.source_index);
        return calc ? calc->name : std::string();
    }
    return std::string(context.fields.name(group.source_index));
}

guarded_result write_report_body(conversion_context& context, FILE* stream) {
    // Not const, unlike the report state, because write_field_entries completes the entries in
    // place. The new file's order differs from the old one: summary fields come before the
    // entries, and the parameters after the sub-groups.
    layout_state& layout = context.layout;
    const report_state& report = context.report;
    if (auto r = write_file_header(stream, layout.title, KIND_REPORT); !succeeded(r)) return r;
    if (auto r = write_report_sections(report, stream); !succeeded(r)) return r;
    if (auto r = write_report_text(report, stream); !succeeded(r)) return r;
    if (auto r = write_calculated_fields(stream, layout.calculated_fields, layout.calculated_count);
        !succeeded(r))
        return r;
    if (auto r =
            write_summary_fields(context.base_name, stream, layout.summary_count,
                                 layout.summary_fields, context.fields, layout.calculated_fields);
        !succeeded(r))
        return r;
    if (auto r = write_field_entries(stream, layout.entry_count, layout.entries, context.fields,
                                     layout.calculated_fields);
        !succeeded(r))
        return r;
    if (auto r = write_report_subgroups(context, stream); !succeeded(r)) return r;
    if (auto r = write_report_parameters(report, stream); !succeeded(r)) return r;
    if (auto r = write_range_settings(stream, layout.range); !succeeded(r)) return r;
    return write_margin_settings(stream, layout.margin);
}
} // namespace

uint8_t map_old_section(int16_t old_section) {
    // The number comes straight from a file, so the range is tested before the table is indexed.
    // Old section 8 gives 19, while 0 and 13 both give 12.
    if (old_section < 1 || old_section > OLD_REPORT_SECTIONS) return SECTION_DETAIL;
    return old_section_index[old_section - 1];
}

bool init_report(conversion_context& context) {
    report_state& report = context.report;
    init_layout_state(context.layout);
    context.layout.page_buffer.reset(); // reports have no page lines

    // The context may still hold an earlier report, so sections, texts and sub-groups are all put
    // back before the defaults go in.
    for (report_section& section : report.sections) section = report_section{};
    for (uint8_t index : SHOWN_SECTIONS) {
        report.sections[index].second = SHOWN_SECTION_SECOND;
        report.sections[index].third = SHOWN_SECTION_THIRD;
    }
    for (std::string& slot : report.text) slot.clear();
    // One empty text line: written as a count of 2, a blank line and the closing line.
    report.text_count = 1;
    std::copy(std::begin(DEFAULT_PARAMETERS), std::end(DEFAULT_PARAMETERS), report.parameters);
    for (report_subgroup& group : report.subgroups) group = report_subgroup{};
    report.subgroup_count = 0;
    use_default_range_and_margins(context.layout);
    return true;
}

file_result read_report_file(conversion_context& context, std::string_view old_name) {
    // Set before anything is read, since notices take the file they concern from here.
    context.old_file = old_name;
    FILE* stream = nullptr;
    if (file_result opened = open_old_file(old_name, old_name, stream);
        opened != file_result::written)
        return opened;
    old_file_closer closing(stream);
    bool complete = false;
    const file_result result = read_report_body(context, stream, complete);
    (void)guarded_close(stream, old_name);
    // A read that stopped leaves the title, the sections and the text count as read.
    if (!complete) release_report(context);
    return result;
}

void read_report_text(conversion_context& context, FILE* stream) {
    report_state& report = context.report;
    const int16_t announced = count_line(read_old_line(stream, COUNT_LINE_MAX));
    // The last line the count includes is read and dropped; a count of 0 or less has none.
    if (announced <= 0) {
        // The writer then gives a count of 1 and the closing line alone.
        report.text_count = 0;
        return;
    }
    // A count of 5 stores four lines and drops the fifth; the writer puts its own closing line in
    // that place, so the new count is 5 again.
    const int stored = announced - 1;
    report.text_count = static_cast<int16_t>(std::min(stored, REPORT_TEXT_SLOTS));
    for (int i = 0; i < stored && i < REPORT_TEXT_SLOTS; ++i) {
        std::string line = read_old_line(stream, REPORT_TEXT_MAX);
        normalise_markers(line);
        // A copy that cannot be made leaves the slot absent, an empty line in the new file.
        replace_string(report.text[static_cast<size_t>(i)], line);
    }
    // With 200 announced, 199 are to be stored: 128 are kept, 71 are read past, and the final read
    // below drops the last one. Without this the calculated fields would be read from the middle
    // of the text.
    if (stored > REPORT_TEXT_SLOTS) {
        note_past_capacity(context, "report text lines", stored, REPORT_TEXT_SLOTS);
        read_past_lines(stream, stored - REPORT_TEXT_SLOTS, REPORT_TEXT_MAX);
    }
    (void)read_old_line(stream, REPORT_TEXT_MAX);
}

file_result write_report_file(conversion_context& context, std::string_view new_name) {
    FILE* stream = nullptr;
    if (file_result created =
            create_new_file(new_name, file_operation::opening, REPORT_FILE, stream);
        created != file_result::written)
        return created;
    const file_result written = new_file_result(write_report_body(context, stream));
    // Called after a failed write too, with the failure passed in as the result so far.
    return finish_new_file(context, stream, new_name, written);
}

void release_report(conversion_context& context) {
    release_layout_state(context.layout);
    // text_count is left alone, so a report written after this still has that many text lines, all
    // empty.
    for (std::string& slot : context.report.text) slot.clear();
}

guarded_result write_report_sections(const report_state& report, FILE* stream) {
    for (const report_section& section : report.sections) {
        // 8-bit, as stored: a section of 0 lines with a second number comes back as 0.
        const uint8_t lines = static_cast<uint8_t>(section.lines + (section.second != 0 ? 1 : 0));
        const int numbers[] = {lines, section.second, section.third};
        if (auto r = write_line(stream, number_list(numbers, 3), "report sections"); !succeeded(r))
            return r;
    }
    return guarded_result::ok;
}

guarded_result write_report_text(const report_state& report, FILE* stream) {
    constexpr std::string_view section = "report text";
    // Clamping keeps the loop inside the slots; the count written is one higher because it
    // includes the closing line.
    const int16_t kept = std::clamp<int16_t>(report.text_count, 0, REPORT_TEXT_SLOTS);
    if (auto r = write_line(stream, std::to_string(kept + 1), section); !succeeded(r)) return r;
    for (int i = 0; i < kept; ++i)
        if (auto r = write_line(stream, report.text[static_cast<size_t>(i)], section);
            !succeeded(r))
            return r;
    // The text ends with a line of 223s as wide as the report, however wide that is.
    std::string closing;
    pad_text(closing, report.parameters[REPORT_WIDTH_PARAMETER], CLOSING_CHARACTER);
    return write_line(stream, closing, section);
}

guarded_result write_report_subgroups(const conversion_context& context, FILE* stream) {
    constexpr std::string_view section = "report sub-groups";
    const report_state& report = context.report;
    if (auto r = write_line(stream, std::to_string(report.subgroup_count), section); !succeeded(r))
        return r;
    for (int i = 0; i < report.subgroup_count && i < REPORT_SUBGROUPS; ++i) {
        const report_subgroup& group = report.subgroups[static_cast<size_t>(i)];
        // The line holds eight numbers: kind, index, then the six. Database field 2 with old
        // numbers 1, 0, 0 gives "0,1,1,0,0,0,0,0", followed by a line for the owner and one for
        // the name.
        int numbers[2 + REPORT_SUBGROUP_NUMBERS] = {group.source_kind, group.source_index};
        for (int n = 0; n < REPORT_SUBGROUP_NUMBERS; ++n) numbers[2 + n] = group.numbers[n];
        if (auto r = write_line(stream, number_list(numbers, std::size(numbers)), section);
            !succeeded(r))
            return r;
        const std::string_view source_owner = group.source_kind == ENTRY_CALCULATED_FIELD
                                                  ? std::string_view(CALC_OWNER)
                                                  : std::string_view(context.base_name);
        if (auto r = write_line(stream, source_owner, section); !succeeded(r)) return r;
        if (auto r = write_line(stream, subgroup_source_name(context, group), section);
            !succeeded(r))
            return r;
    }
    return guarded_result::ok;
}

guarded_result write_report_parameters(const report_state& report, FILE* stream) {
    // Widened to int because number_list takes ints; all thirteen are written, including those the
    // old file does not have.
    int numbers[REPORT_PARAMETERS];
    std::copy(std::begin(report.parameters), std::end(report.parameters), numbers);
    return write_line(stream, number_list(numbers, REPORT_PARAMETERS), "report parameters");
}
