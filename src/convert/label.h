#pragma once
// Label layouts: an old .LB? file is read into the context's layout state and label state, and
// written again as a new .LN? file. The label lines live in the layout state's page buffer.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "convert/layout_state.h"
#include "fileio/file_result.h"

struct conversion_context;

constexpr int LABEL_SETTINGS = 6;
constexpr int LABEL_HEIGHT_SETTING = 1; // the second setting is the number of label lines
constexpr int MAX_LABEL_LINES = PAGE_LINE_SLOTS;

struct label_state {
    // Width, height, settings 3 to 5 (carried as read, not interpreted), and a sixth that no
    // label file sets.
    int16_t settings[LABEL_SETTINGS] = {32, 5, 1, 5, 1, 0};
    std::string text; // empty: absent
};

// Prepares the context's layout state and sets the label defaults.
// Always true: a buffer that could not be had stays absent, and the file is converted without it.
bool init_label(conversion_context& context);
// Reads the old .LB? file into the context. out_of_memory when the calculated fields or an
// entry had no memory, or there was no page buffer for the lines: the states are then
// released before returning. So are they after a negative calculated-field count, which ends
// the read with a notice.
file_result read_label_file(conversion_context& context, std::string_view old_name);
file_result write_label_file(conversion_context& context, std::string_view new_name);
void release_label(conversion_context& context);
// Reads the label height's lines into the page buffer.
void read_label_lines(conversion_context& context, FILE* stream);
