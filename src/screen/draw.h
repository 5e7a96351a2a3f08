#pragma once
// Direct video output into the cell array. Rows 1-25, columns 1-80; text written past column 80
// continues at column 1 of the next row; nothing is written past the last cell. Each writer
// returns the next column (the column after the last character written, or the starting column
// when nothing was written). Texts end at their first zero byte.
#include <cstdint>
#include <string_view>

int put_text(int row, int column, int attribute, std::string_view text);
int put_text_n(int row, int column, int attribute, std::string_view text, int maximum);
int put_attr(int row, int column, int attribute, int count);
int put_chars(int row, int column, int attribute, uint8_t character, int count);
// A menu item in attr_normal; its first control character, digit or capital in bright.
int put_hot_text(int row, int column, std::string_view text);
// Recolours count cells: all attr_normal, the first digit or capital bright.
int mark_hot_letter(int row, int column, int count);
// A cell as a 16-bit word: character in the low byte, attribute in the high byte.
void save_cells(int row, int column, uint16_t* buffer, int count);
void restore_cells(int row, int column, const uint16_t* buffer, int count);
void clear_screen();
void scroll_up(int lines, int top_row, int bottom_row);
void scroll_down(int lines, int top_row, int bottom_row);
void set_cursor(int row, int column);
void set_cursor_shape(int shape);
