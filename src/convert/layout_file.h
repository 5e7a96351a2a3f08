#pragma once
// What the form and label writers share: creating the new file and writing one text line.
#include <cstdint>
#include <cstdio>
#include <string_view>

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
