#pragma once
// Report layouts: an old .RP? file (12 sections) read into the shared layout state and the
// report state, written again as a .RN? file with 24 sections and nine group levels.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fileio/file_result.h"

struct conversion_context;

constexpr int REPORT_SECTIONS = 24;
constexpr int OLD_REPORT_SECTIONS = 12;
constexpr int REPORT_TEXT_SLOTS = 128;
constexpr int REPORT_TEXT_MAX = 257;
constexpr int REPORT_PARAMETERS = 13;
constexpr int OLD_REPORT_PARAMETERS = 4;
constexpr int REPORT_SUBGROUPS = 9;
constexpr int REPORT_SUBGROUP_NUMBERS = 6;
constexpr int OLD_SUBGROUP_NUMBERS = 3;

// Section indexes that other code looks at.
constexpr uint8_t SECTION_PAGE_HEADER = 1;
constexpr uint8_t SECTION_TITLES = 2;
constexpr uint8_t SECTION_DETAIL = 12;
constexpr uint8_t SECTION_GROUP_3_FOOTER = 19;
constexpr uint8_t SECTION_GROUP_2_FOOTER = 20;
constexpr uint8_t SECTION_GROUP_1_FOOTER = 21;
constexpr uint8_t SECTION_PAGE_FOOTER = 22;
constexpr uint8_t SECTION_SUMMARY = 23;

// A section's lines and two more numbers that are carried as read, not interpreted (a second
// number that is not 0 takes one line off the lines as stored).
struct report_section {
    uint8_t lines = 0;
    int16_t second = 0;
    uint8_t third = 0;
};

struct report_subgroup {
    int16_t source_kind = -1; // 0 database field, 255 calculated field
    int16_t source_index = -1;
    uint8_t numbers[REPORT_SUBGROUP_NUMBERS] = {}; // carried as read, not interpreted
};

struct report_state {
    std::array<report_section, REPORT_SECTIONS> sections;
    std::array<std::string, REPORT_TEXT_SLOTS> text; // empty: absent
    int16_t text_count = 0;                          // slots in use
    // The first is the report width; the others are carried as read, not interpreted.
    int16_t parameters[REPORT_PARAMETERS] = {};
    std::array<report_subgroup, REPORT_SUBGROUPS> subgroups;
    int16_t subgroup_count = 0;
};

constexpr int REPORT_WIDTH_PARAMETER = 0;

extern const char* const report_section_names[REPORT_SECTIONS];
// New section index of each old section, old section 1 first.
extern const uint8_t old_section_index[OLD_REPORT_SECTIONS];

// New section index of an old section number (1 to 12); any other number means "Detail".
uint8_t map_old_section(int16_t old_section);

// Prepares the context's layout state and sets the report defaults; always true.
bool init_report(conversion_context& context);
// Reads the old .RP? file into the context; the database's base name owns its database-field
// entries. out_of_memory when the calculated fields or an entry had no memory: the states are
// then released before returning. So are they after a negative calculated-field count, which
// ends the read with a notice.
file_result read_report_file(conversion_context& context, std::string_view old_name);
// Writes the new .RN? file; the base name is the owner of the summary fields and sub-groups.
file_result write_report_file(conversion_context& context, std::string_view new_name);
void release_report(conversion_context& context);

// Inner steps; each returns 0 or the first failing guarded write's result.
void read_report_text(conversion_context& context, FILE* stream);
guarded_result write_report_sections(const report_state& report, FILE* stream);
guarded_result write_report_text(const report_state& report, FILE* stream);
guarded_result write_report_subgroups(const conversion_context& context, FILE* stream);
guarded_result write_report_parameters(const report_state& report, FILE* stream);
