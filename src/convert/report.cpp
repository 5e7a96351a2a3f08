#include "convert/report.h"

#include <algorithm>

#include "convert/calc_fields.h"
#include "convert/field_list.h"
#include "convert/layout_file.h"
#include "convert/layout_state.h"
#include "convert/summary.h"
#include "convert/tokens.h"
#include "fileio/guarded.h"
#include "fileio/paths.h"
#include "platform/dos.h"
#include "screen/message_box.h"

report_state report;

const char* const report_section_names[REPORT_SECTIONS] = {
    "Report Header",  "Page Header",    "Titles",         "Group 1 Header", "Group 2 Header",
    "Group 3 Header", "Group 4 Header", "Group 5 Header", "Group 6 Header", "Group 7 Header",
    "Group 8 Header", "Group 9 Header", "Detail",         "Group 9 Footer", "Group 8 Footer",
    "Group 7 Footer", "Group 6 Footer", "Group 5 Footer", "Group 4 Footer", "Group 3 Footer",
    "Group 2 Footer", "Group 1 Footer", "Page Footer",    "Summary Section"};

const uint8_t old_section_index[OLD_REPORT_SECTIONS] = {0, 1, 2, 3, 4, 5, 12, 19, 20, 21, 22, 23};

namespace {
constexpr int TITLE_LINE_MAX = TITLE_MAX;
constexpr int SECTION_LINE_MAX = 255;
constexpr int COUNT_LINE_MAX = 255;
constexpr int ENTRY_LINE_MAX = 255;
constexpr int SUBGROUP_LINE_MAX = 80;
constexpr int PARAMETERS_LINE_MAX = 255;

constexpr int16_t DEFAULT_PARAMETERS[REPORT_PARAMETERS] = {80, 0, 1, 0};
constexpr int16_t DEFAULT_RANGE[9] = {1, 49, 1, 0, 1, 49, 0, 0, 1};
constexpr int16_t DEFAULT_MARGIN[6] = {0, 0, 0, 0, 1, 66};
// Sections that a new report shows even when the old file says nothing of them.
constexpr uint8_t SHOWN_SECTIONS[] = {SECTION_PAGE_HEADER, SECTION_TITLES, SECTION_DETAIL,
                                      SECTION_PAGE_FOOTER, SECTION_SUMMARY};
constexpr int16_t SHOWN_SECTION_SECOND = 2;
constexpr uint8_t SHOWN_SECTION_THIRD = 3;

constexpr char CLOSING_CHARACTER = static_cast<char>(223);
constexpr const char* CALC_OWNER = "CALC";
constexpr const char* CRLF = "\r\n";

std::string number_list(const int* numbers, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i) text += ',';
        text += std::to_string(numbers[i]);
    }
    return text;
}

int16_t write_line(FILE* stream, std::string& line, std::string_view text,
                   std::string_view section) {
    line.assign(text);
    line += CRLF;
    return guarded_write(stream, line, section);
}

int16_t count_line(std::string_view line) {
    return static_cast<int16_t>(to_number(line));
}

bool in_field_list(int index, int16_t fields) {
    return index >= 0 && index < fields && index < MAX_FIELDS;
}

void read_sections(FILE* stream) {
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
    entry.field_index = static_cast<uint8_t>(token_at(tokens, 0) - 1);
    entry.row = static_cast<uint8_t>(token_at(tokens, 1) - 1);
    entry.column = token_at(tokens, 2);
    entry.line_length = token_at(tokens, 3);
    entry.length = token_at(tokens, 4);
    entry.number_12 = static_cast<uint8_t>(token_at(tokens, 5));
    entry.number_13 = static_cast<uint8_t>(token_at(tokens, 6));
    entry.section = map_old_section(token_at(tokens, 7));

    if (entry.length == entry.line_length || entry.line_length == 0) {
        entry.lines = 1;
    } else {
        const int16_t span = static_cast<int16_t>(entry.length + entry.line_length - 1);
        entry.lines = static_cast<uint8_t>(span / entry.line_length);
    }
}

constexpr old_entry_format REPORT_ENTRY = {ENTRY_LINE_MAX, fill_report_entry, true};

// The summary fields are built from the entries before the writer completes them, so an entry
// takes the type and width of its field or calculated field as it is read.
void take_source_type_and_width(field_entry& entry, int16_t fields) {
    if (entry.entry_kind == ENTRY_CALCULATED_FIELD) {
        const calculated_field* calc =
            find_calculated_field(layout.calculated_fields, entry.field_index);
        entry.type = calc ? calc->type : 0;
        entry.width = calc ? static_cast<uint8_t>(calc->width) : 0;
    } else {
        const bool known = in_field_list(entry.field_index, fields);
        entry.type = known ? field_types[entry.field_index] : 0;
        entry.width = known ? field_widths[entry.field_index] : 0;
    }
}

int16_t read_entries(FILE* stream, std::string_view owner, int16_t fields) {
    const int16_t announced = count_line(read_old_line(stream, COUNT_LINE_MAX));
    if (!read_entry_table(stream, announced, REPORT_ENTRY, owner, fields))
        return REPORT_ENTRY_NOT_ALLOCATED;
    for (int i = 0; i < layout.entry_count; ++i)
        take_source_type_and_width(*layout.entries[static_cast<size_t>(i)], fields);
    return REPORT_READ_OK;
}

void read_subgroups(FILE* stream, int16_t fields) {
    const int16_t announced = count_line(read_old_line(stream, COUNT_LINE_MAX));
    const int16_t kept = std::min<int16_t>(announced, REPORT_SUBGROUPS);
    report.subgroup_count = kept;
    for (int i = 0; i < announced; ++i) {
        const auto tokens = number_tokens(read_old_line(stream, SUBGROUP_LINE_MAX));
        if (i >= kept) continue;
        report_subgroup& group = report.subgroups[static_cast<size_t>(i)];
        const int16_t field_number = token_at(tokens, 0);
        if (field_number > fields) {
            group.source_kind = ENTRY_CALCULATED_FIELD;
            group.source_index = static_cast<int16_t>(field_number - fields - 1);
        } else {
            group.source_kind = ENTRY_DATABASE_FIELD;
            group.source_index = static_cast<int16_t>(field_number - 1);
        }
        std::fill(std::begin(group.numbers), std::end(group.numbers), 0);
        for (int n = 0; n < OLD_SUBGROUP_NUMBERS; ++n)
            group.numbers[n] = static_cast<uint8_t>(token_at(tokens, static_cast<size_t>(n) + 1));
    }
}

void read_parameters(FILE* stream) {
    const auto tokens = number_tokens(read_old_line(stream, PARAMETERS_LINE_MAX));
    for (int i = 0; i < OLD_REPORT_PARAMETERS; ++i)
        report.parameters[i] = static_cast<int16_t>(token_at(tokens, static_cast<size_t>(i)));
}

// Everything after the opening of the file; the caller closes it.
int16_t read_report_body(FILE* stream, std::string_view owner, int16_t fields) {
    replace_string(layout.title, read_old_line(stream, TITLE_LINE_MAX));
    read_sections(stream);
    read_report_text(stream);

    const int16_t calculated = read_report_calculated_fields(stream, layout.calculated_fields);
    if (calculated < 0) return REPORT_CALCULATED_FIELDS_FAILED;
    layout.calculated_count = calculated;

    if (int16_t r = read_entries(stream, owner, fields)) return r;
    build_summary_fields();
    read_subgroups(stream, fields);
    read_parameters(stream);
    return REPORT_READ_OK;
}

// The name of a sub-group's source, empty when it lies past its list.
std::string subgroup_source_name(const report_subgroup& group) {
    if (group.source_kind == ENTRY_CALCULATED_FIELD) {
        const calculated_field* calc =
            find_calculated_field(layout.calculated_fields, group.source_index);
        return calc ? calc->name : std::string();
    }
    return in_field_list(group.source_index, field_count) ? field_names[group.source_index]
                                                          : std::string();
}

FILE* create_report_file(std::string_view new_name, int16_t& result) {
    for (;;) {
        int dos_error = DOS_OK;
        if (FILE* stream = dos_fopen(new_name, "wb", dos_error)) return stream;
        int answer = file_error_prompt(FILE_OP_OPENING, "report file");
        if (answer == ANSWER_RETRY) continue;
        result = answer == ANSWER_ABORT ? REPORT_CREATE_ABORTED : REPORT_NOT_CREATED;
        return nullptr;
    }
}

int16_t write_report_body(FILE* stream, std::string_view owner) {
    std::string line;
    line.reserve(REPORT_LINE_BUFFER);
    if (int16_t r = write_file_header(stream, layout.title, KIND_REPORT)) return r;
    if (int16_t r = write_report_sections(stream)) return r;
    if (int16_t r = write_report_text(stream, line)) return r;
    if (int16_t r =
            write_calculated_fields(stream, layout.calculated_fields, layout.calculated_count))
        return r;
    if (int16_t r =
            write_summary_fields(owner, stream, layout.summary_count, layout.summary_fields))
        return r;
    if (int16_t r = write_field_entries(stream, layout.entry_count, layout.entries)) return r;
    if (int16_t r = write_report_subgroups(stream, line, owner)) return r;
    if (int16_t r = write_report_parameters(stream)) return r;
    if (int16_t r = write_range_settings(stream, layout.range)) return r;
    return write_margin_settings(stream, layout.margin);
}
} // namespace

uint8_t map_old_section(int16_t old_section) {
    if (old_section < 1 || old_section > OLD_REPORT_SECTIONS) return SECTION_DETAIL;
    return old_section_index[old_section - 1];
}

void init_report() {
    init_layout_state();
    layout.page_buffer.reset(); // reports have no page lines

    for (report_section& section : report.sections) section = report_section{};
    for (uint8_t index : SHOWN_SECTIONS) {
        report.sections[index].second = SHOWN_SECTION_SECOND;
        report.sections[index].third = SHOWN_SECTION_THIRD;
    }
    for (std::string& slot : report.text) slot.clear();
    report.text_count = 1;
    std::copy(std::begin(DEFAULT_PARAMETERS), std::end(DEFAULT_PARAMETERS), report.parameters);
    for (report_subgroup& group : report.subgroups) group = report_subgroup{};
    report.subgroup_count = 0;

    std::copy(std::begin(DEFAULT_RANGE), std::end(DEFAULT_RANGE), layout.range.numbers);
    layout.range.text.clear();
    std::copy(std::begin(DEFAULT_MARGIN), std::end(DEFAULT_MARGIN), layout.margin.numbers);
}

int16_t read_report_file(std::string_view old_name, std::string_view owner, int16_t fields) {
    FILE* stream = nullptr;
    if (guarded_open(old_name, "rb", stream) != GUARDED_OK) return REPORT_NOT_OPENED;
    const int16_t result = read_report_body(stream, owner, fields);
    guarded_close(stream, old_name);
    if (result != REPORT_READ_OK) release_report();
    return result;
}

int16_t read_report_text(FILE* stream) {
    const int16_t announced = count_line(read_old_line(stream, COUNT_LINE_MAX));
    // The last line the count includes is read and dropped; a count of 0 or less has none.
    if (announced <= 0) {
        report.text_count = 0;
        return GUARDED_OK;
    }
    const int stored = announced - 1;
    report.text_count = static_cast<int16_t>(std::min(stored, REPORT_TEXT_SLOTS));
    for (int i = 0; i < stored; ++i) {
        std::string line = read_old_line(stream, REPORT_TEXT_MAX);
        if (i >= REPORT_TEXT_SLOTS) continue;
        normalise_markers(line);
        // A copy that cannot be made leaves the slot absent, an empty line in the new file.
        replace_string(report.text[static_cast<size_t>(i)], line);
    }
    read_old_line(stream, REPORT_TEXT_MAX);
    return GUARDED_OK;
}

int16_t write_report_file(std::string_view new_name, std::string_view owner) {
    int16_t result = GUARDED_OK;
    FILE* stream = create_report_file(new_name, result);
    if (!stream) return result;
    result = write_report_body(stream, owner);
    const int16_t closed = guarded_close(stream, new_name);
    return result != GUARDED_OK ? result : closed;
}

void release_report() {
    release_layout_state();
    for (std::string& slot : report.text) slot.clear();
}

int16_t write_report_sections(FILE* stream) {
    std::string line;
    for (const report_section& section : report.sections) {
        // 8-bit, as stored: a section of 0 lines with a second number comes back as 0.
        const uint8_t lines = static_cast<uint8_t>(section.lines + (section.second != 0 ? 1 : 0));
        const int numbers[] = {lines, section.second, section.third};
        if (int16_t r = write_line(stream, line, number_list(numbers, 3), "report sections"))
            return r;
    }
    return GUARDED_OK;
}

int16_t write_report_text(FILE* stream, std::string& line) {
    constexpr std::string_view section = "report text";
    const int16_t kept = std::clamp<int16_t>(report.text_count, 0, REPORT_TEXT_SLOTS);
    if (int16_t r = write_line(stream, line, std::to_string(kept + 1), section)) return r;
    for (int i = 0; i < kept; ++i)
        if (int16_t r = write_line(stream, line, report.text[static_cast<size_t>(i)], section))
            return r;
    // The text ends with a line of 223s as wide as the report, however wide that is.
    std::string closing;
    pad_text(closing, report.parameters[0], CLOSING_CHARACTER);
    return write_line(stream, line, closing, section);
}

int16_t write_report_subgroups(FILE* stream, std::string& line, std::string_view owner) {
    constexpr std::string_view section = "report sub-groups";
    if (int16_t r = write_line(stream, line, std::to_string(report.subgroup_count), section))
        return r;
    for (int i = 0; i < report.subgroup_count && i < REPORT_SUBGROUPS; ++i) {
        const report_subgroup& group = report.subgroups[static_cast<size_t>(i)];
        int numbers[2 + REPORT_SUBGROUP_NUMBERS] = {group.source_kind, group.source_index};
        for (int n = 0; n < REPORT_SUBGROUP_NUMBERS; ++n) numbers[2 + n] = group.numbers[n];
        if (int16_t r = write_line(stream, line, number_list(numbers, std::size(numbers)), section))
            return r;
        const std::string_view source_owner =
            group.source_kind == ENTRY_CALCULATED_FIELD ? std::string_view(CALC_OWNER) : owner;
        if (int16_t r = write_line(stream, line, source_owner, section)) return r;
        if (int16_t r = write_line(stream, line, subgroup_source_name(group), section)) return r;
    }
    return GUARDED_OK;
}

int16_t write_report_parameters(FILE* stream) {
    int numbers[REPORT_PARAMETERS];
    std::copy(std::begin(report.parameters), std::end(report.parameters), numbers);
    std::string line;
    return write_line(stream, line, number_list(numbers, REPORT_PARAMETERS), "report parameters");
}
