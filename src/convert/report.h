#pragma once
// Report layouts: an old .RP? file (12 sections) read into the shared layout state and the
// report state, written again as a .RN? file with 24 sections and nine group levels.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

constexpr int REPORT_SECTIONS = 24;
constexpr int OLD_REPORT_SECTIONS = 12;
constexpr int REPORT_TEXT_SLOTS = 128;
constexpr int REPORT_TEXT_MAX = 257;
constexpr int REPORT_PARAMETERS = 13;
constexpr int OLD_REPORT_PARAMETERS = 4;
constexpr int REPORT_SUBGROUPS = 9;
constexpr int REPORT_SUBGROUP_NUMBERS = 6;
constexpr int OLD_SUBGROUP_NUMBERS = 3;
constexpr int REPORT_LINE_BUFFER = 800; // storage only: longer lines are written whole

// Section indexes that other code looks at.
constexpr uint8_t SECTION_PAGE_HEADER = 1;
constexpr uint8_t SECTION_TITLES = 2;
constexpr uint8_t SECTION_DETAIL = 12;
constexpr uint8_t SECTION_GROUP_3_FOOTER = 19;
constexpr uint8_t SECTION_GROUP_2_FOOTER = 20;
constexpr uint8_t SECTION_GROUP_1_FOOTER = 21;
constexpr uint8_t SECTION_PAGE_FOOTER = 22;
constexpr uint8_t SECTION_SUMMARY = 23;

// Results of read_report_file.
constexpr int16_t REPORT_READ_OK = 0;
constexpr int16_t REPORT_NOT_OPENED = 2;
constexpr int16_t REPORT_CALCULATED_FIELDS_FAILED = 4;
constexpr int16_t REPORT_ENTRY_NOT_ALLOCATED = 5;
// Results of write_report_file besides the guarded results.
constexpr int16_t REPORT_NOT_CREATED = -1;
constexpr int16_t REPORT_CREATE_ABORTED = -2;

struct report_section {
    uint8_t lines = 0;
    int16_t second = 0;
    uint8_t third = 0;
};

struct report_subgroup {
    int16_t source_kind = -1; // 0 database field, 255 calculated field
    int16_t source_index = -1;
    uint8_t numbers[REPORT_SUBGROUP_NUMBERS] = {};
};

struct report_state {
    std::array<report_section, REPORT_SECTIONS> sections;
    std::array<std::string, REPORT_TEXT_SLOTS> text; // empty: absent
    int16_t text_count = 0;                          // slots in use
    int16_t parameters[REPORT_PARAMETERS] = {};      // the first is the report width
    std::array<report_subgroup, REPORT_SUBGROUPS> subgroups;
    int16_t subgroup_count = 0;
};

extern report_state report;
extern const char* const report_section_names[REPORT_SECTIONS];
// New section index of each old section, old section 1 first.
extern const uint8_t old_section_index[OLD_REPORT_SECTIONS];

// New section index of an old section number (1 to 12); any other number means "Detail".
uint8_t map_old_section(int16_t old_section);

void init_report();
// owner: the database's base name; field_count: the number of fields in the field list.
int16_t read_report_file(std::string_view old_name, std::string_view owner, int16_t field_count);
int16_t write_report_file(std::string_view new_name, std::string_view owner);
void release_report();

int16_t read_report_text(FILE* stream);
int16_t write_report_sections(FILE* stream);
int16_t write_report_text(FILE* stream, std::string& line);
int16_t write_report_subgroups(FILE* stream, std::string& line, std::string_view owner);
int16_t write_report_parameters(FILE* stream);
