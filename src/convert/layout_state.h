#pragma once
// The converted-file header, the shared layout state (one layout file in memory) and the
// sections that the new form, label, report and browse files share.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/guarded_result.h"

struct field_list;

constexpr int MAX_FIELD_ENTRIES = 128;
constexpr int MAX_SUMMARY_FIELDS = 128;
constexpr int PAGE_LINE_SLOTS = 22; // the text screen of 25 rows less 3
constexpr int PAGE_LINE_MAX = 81;   // 80 columns plus one; a slot holds 82 bytes
constexpr int TITLE_MAX = 80;
constexpr int EXPRESSION_MAX = 255;
constexpr int ENTRY_TEXT_1_MAX = 8;
constexpr int OWNER_NAME_MAX = 10;

// File kinds of the converted-file header.
constexpr int KIND_FORM = 0;
constexpr int KIND_LABEL = 1;
constexpr int KIND_REPORT = 2;
constexpr int KIND_BROWSE = 4;
constexpr int KIND_DIRECTORY = 6;
constexpr int KIND_RULES = 8;

// Entry kinds.
constexpr uint8_t ENTRY_DATABASE_FIELD = 0;
constexpr uint8_t ENTRY_SYSTEM_FIELD = 250;
constexpr uint8_t ENTRY_SUMMARY_FIELD = 253;
constexpr uint8_t ENTRY_CALCULATED_FIELD = 255;

struct calculated_field {
    std::string name; // at most 10 characters
    int16_t width = 0;
    uint8_t type = 0;       // character code of a type letter
    uint8_t third = 0;      // the third number of its line: read and kept, never written, not known
    std::string expression; // at most 255 characters
};

// One field placed in a layout. Numbers 12 and 13 are named by their place in the new file's
// number line: they are carried from the old file and not interpreted.
struct field_entry {
    std::string owner_name; // at most 10 characters
    std::string field_name; // at most 10 characters
    uint8_t page = 0;
    uint8_t section = 0;
    uint8_t row = 0;
    int16_t column = 0;
    uint8_t entry_kind = 0;
    uint8_t field_index = 0;
    uint8_t type = 0;
    uint8_t width = 0;
    int16_t length = 0;
    int16_t line_length = 0;
    uint8_t lines = 0;
    uint8_t number_12 = 0;
    uint8_t number_13 = 0;
    std::string entry_text_1; // at most 8 characters
    std::string entry_text_2; // empty, except a report entry's old summary letter
};

struct summary_field {
    std::string name; // at most 10 characters
    int16_t width = 0;
    uint8_t type = 0;
    uint8_t zero_after_type = 0; // the new file has a zero byte here, and two after reset_code
    uint8_t source_kind = 0;     // 0 database field, 255 calculated field
    uint8_t source_index = 0;    // 0-based into the field list or the calculated-field list
    uint8_t summary_type = 0;    // 1 to 7
    uint8_t reset_code = 0;      // 1 to 11
    uint8_t zeros_after_reset[2] = {};
    uint8_t created = 1; // set when the record is made; never written
};

// The range and margin records of the new layout files; what their numbers mean is not known
// here: every conversion writes the defaults below, or the one margin number a label sets.
constexpr int RANGE_NUMBERS = 9;
constexpr int MARGIN_NUMBERS = 6;
constexpr int16_t DEFAULT_RANGE_NUMBERS[RANGE_NUMBERS] = {1, 49, 1, 0, 1, 49, 0, 0, 1};
constexpr int16_t DEFAULT_MARGIN_NUMBERS[MARGIN_NUMBERS] = {0, 0, 0, 0, 1, 66};

struct range_settings {
    int16_t numbers[RANGE_NUMBERS] = {};
    std::string text;
};

struct margin_settings {
    int16_t numbers[MARGIN_NUMBERS] = {};
};

using page_lines = std::array<std::string, PAGE_LINE_SLOTS>; // each at most 81 characters

struct layout_state {
    std::string title; // empty: absent
    std::vector<calculated_field> calculated_fields;
    int16_t calculated_count = 0;
    std::array<std::unique_ptr<field_entry>, MAX_FIELD_ENTRIES> entries;
    int16_t entry_count = 0;
    std::vector<summary_field> summary_fields;
    int16_t summary_count = 0;
    std::optional<page_lines> page_buffer; // label conversion; absent when not allocated
    range_settings range;
    margin_settings margin;
};

// The range and margin defaults of every layout file and browse table: range 1,49,1,0,1,49,
// 0,0,1 with an empty text, margins 0,0,0,0,1,66.
range_settings default_range();
margin_settings default_margins();
void use_default_range_and_margins(layout_state& layout);

guarded_result write_file_header(FILE* stream, std::string_view title, int kind);
guarded_result write_calculated_fields(FILE* stream, const std::vector<calculated_field>& list,
                                       int16_t count);
// Completes each entry's type and width first (from the field list or its calculated field in
// `calculated`). A reference past its list (a database field past the field list, a calculated
// field past `calculated`) gives type and width 0; the same holds for the names that the
// summary fields take from their sources, which are then empty.
guarded_result
write_field_entries(FILE* stream, int16_t count,
                    std::array<std::unique_ptr<field_entry>, MAX_FIELD_ENTRIES>& table,
                    const field_list& fields, const std::vector<calculated_field>& calculated);
guarded_result write_summary_fields(std::string_view owner, FILE* stream, int16_t count,
                                    const std::vector<summary_field>& list,
                                    const field_list& fields,
                                    const std::vector<calculated_field>& calculated);
guarded_result write_range_settings(FILE* stream, const range_settings& record);
guarded_result write_margin_settings(FILE* stream, const margin_settings& record);
// The n-th record (0-based), or null when the list has fewer.
const calculated_field* find_calculated_field(const std::vector<calculated_field>& list, int n);
// Allocates the page buffer (one allocation_fails() question); on failure it stays absent.
// The range and margin records are left as they are; the title is made absent.
void init_layout_state(layout_state& layout);
// Releases what the state owns; the title, range and margins stay.
void release_layout_state(layout_state& layout);
// A text as a line of a new file: it ends at its first zero byte, then CR LF.
guarded_result write_text(FILE* stream, std::string_view text, std::string_view name);
