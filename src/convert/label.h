#pragma once
// Label layouts: an old .LB? file is read into the shared layout state and the label state, and
// written again as a new .LN? file. The label lines live in the shared page buffer.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "convert/layout_state.h"

constexpr int LABEL_SETTINGS = 6;
constexpr int LABEL_HEIGHT_SETTING = 1; // the second setting is the number of label lines
constexpr int MAX_LABEL_LINES = PAGE_LINE_SLOTS;

// Results of read_label_file.
constexpr int16_t LABEL_READ_OK = 0;
constexpr int16_t LABEL_NO_OLD_FILE = 2;
constexpr int16_t LABEL_CALC_FAILED = 6;
constexpr int16_t LABEL_OUT_OF_MEMORY = 3; // an entry record, or no page buffer for the lines

struct label_state {
    // Width, height, settings 3 to 5, and a sixth that no label file sets.
    int16_t settings[LABEL_SETTINGS] = {32, 5, 1, 5, 1, 0};
    std::string text; // empty: absent
};

extern label_state label;

void init_label();
// old_name: the .LB? file; owner: the database's base name; fields: the field-list size.
// On 6 and 3 the states are released before returning.
int16_t read_label_file(std::string_view old_name, std::string_view owner, int16_t fields);
// 0 written; -2 not created and the abort key; -1 not created; otherwise the first failing
// write's result.
int16_t write_label_file(std::string_view new_name);
void release_label();
// Reads the label height's lines into the page buffer; returns 0.
int16_t read_label_lines(FILE* stream);
