#pragma once
// Screen forms: an old .IF? file is read into the shared layout state and the form state, and
// written again as a new .IN? file.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "convert/layout_state.h"

constexpr int MAX_FORM_PAGES = 10;
constexpr int MAX_FORM_TEXTS = 3;
constexpr int FORM_SETTINGS = 7;
constexpr int FORM_TEXT_SETTING = 1; // the second setting is the form-text count
constexpr int FORM_TEXT_MAX = 81;

// Results of read_form_file.
constexpr int16_t FORM_READ_OK = 0;
constexpr int16_t FORM_NO_OLD_FILE = 2;
constexpr int16_t FORM_CALC_FAILED = 6;
constexpr int16_t FORM_OUT_OF_MEMORY = 3; // an entry record, or a page without a buffer
constexpr int16_t FORM_TEXT_OUT_OF_MEMORY = -1;

struct form_state {
    int16_t page_count = 1;
    // Absent when memory ran out while preparing.
    std::array<std::unique_ptr<page_lines>, MAX_FORM_PAGES> pages;
    int16_t settings[FORM_SETTINGS] = {1, 0, 1, 0, 1, 1, 0};
    std::array<std::string, MAX_FORM_TEXTS> texts; // empty: absent
};

extern form_state form;

// Prepares the shared layout state and sets the form defaults, allocating the page buffers.
void init_form();
// old_name: the .IF? file; owner: the database's base name; fields: the field-list size.
int16_t read_form_file(std::string_view old_name, std::string_view owner, int16_t fields);
// 0 written; -2 not created and the abort key; -1 not created; otherwise the first failing
// write's result.
int16_t write_form_file(std::string_view new_name);
void release_form();
// The screen lines a field of length characters needs, line_length per line, from column.
int16_t field_line_count(int16_t length, int16_t line_length, int16_t column);
