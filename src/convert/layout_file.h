#pragma once
// What the form and label converters share: their field entries, creating the new file and
// writing one text line.
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "convert/layout_state.h"

constexpr int16_t CREATE_OK = 0;
constexpr int16_t CREATE_GIVEN_UP = -1; // Continue or Esc at the prompt
constexpr int16_t CREATE_ABORTED = -2;  // the abort key at the prompt

// Creates path for writing without line-end translation. When that fails the file error prompt
// shows "Opening" and description; Retry creates again.
int16_t create_layout_file(std::string_view path, std::string_view description, FILE*& stream);
// The text and CR LF in one guarded write naming description.
int16_t write_text_line(FILE* stream, std::string_view text, std::string_view description);
// Closes a new file; a close that fails turns a clean result into the close's result.
int16_t close_layout_file(FILE*& stream, std::string_view description, int16_t result);

// Fills a field entry from its numbers line; forms, labels and reports lay that line out
// differently.
using entry_numbers_reader = void (*)(const std::vector<int16_t>& tokens, field_entry& entry);

// How an old layout file lays out one field entry: a numbers line of at most numbers_line_max
// characters, the entry text line, for reports a line with the old summary letter, and the
// field name line (each of these at most 19 characters).
struct old_entry_format {
    int numbers_line_max;
    entry_numbers_reader fill;
    bool summary_letter_line;
};

// Reads `announced` entries into the shared entry table. A field number past the field list
// names a calculated field. Entries past the table are read past with the same reads as the
// kept ones (a long line splits differently with each size); the entry count is what the table
// kept, and a negative count stays as read. False when an entry record could not be allocated.
bool read_entry_table(FILE* stream, int16_t announced, const old_entry_format& format,
                      std::string_view owner, int16_t fields);
