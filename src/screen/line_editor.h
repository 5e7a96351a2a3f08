#pragma once
// The line editor: one line of at most max_chars characters shown through a window of
// window_width columns. Returns the key that ended editing; text and cursor are handed back.
#include <string>
#include <string_view>

constexpr int EDIT_FIELD_MAX_CHARS = 1023;

int edit_field(int row, int column, int attribute, int max_chars, int window_width, int& cursor,
               std::string_view initial_text, std::string& text);
