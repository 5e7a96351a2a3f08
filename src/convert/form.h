#pragma once
// Screen forms: an old .IF? file is read into the shared layout state and the form state, and
// written again as a new .IN? file.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "convert/layout_state.h"
#include "fileio/file_result.h"

struct conversion_context;

constexpr int MAX_FORM_PAGES = 10;
constexpr int MAX_FORM_TEXTS = 3;
constexpr int FORM_SETTINGS = 7;
constexpr int FORM_TEXT_SETTING = 1; // the second setting is the form-text count
constexpr int FORM_TEXT_MAX = 81;

struct form_state {
    int16_t page_count = 1;
    // Absent when memory ran out while preparing.
    std::array<std::unique_ptr<page_lines>, MAX_FORM_PAGES> pages;
    // The second is the form-text count; the others are carried as read, not interpreted.
    int16_t settings[FORM_SETTINGS] = {1, 0, 1, 0, 1, 1, 0};
    std::array<std::string, MAX_FORM_TEXTS> texts; // empty: absent
};

// Prepares the context's layout state and sets the form defaults, allocating the page buffers.
// Always true: a buffer that could not be had stays absent, and the file is converted without it.
bool init_form(conversion_context& context);
// Reads the old .IF? file into the context (the database's base name is the owner of its
// database-field entries). old_file_missing leaves the defaults; out_of_memory when the
// calculated fields, an entry, a page's buffer or a form text had no memory (what was read
// stays). A negative calculated-field count ends the read there, with a notice.
file_result read_form_file(conversion_context& context, std::string_view old_name);
// Writes the new .IN? file from the context.
file_result write_form_file(conversion_context& context, std::string_view new_name);
void release_form(conversion_context& context);
// The screen lines a field of length characters needs, line_length per line, from column.
int16_t field_line_count(int16_t length, int16_t line_length, int16_t column);
