#pragma once
// The standard screen frame (title bar, divider, message line, key hints) and framed boxes.
#include <cstdint>
#include <string_view>

constexpr uint8_t BOX_STYLE_DOUBLE = 0xC9;
constexpr uint8_t BOX_STYLE_DOUBLE_HORIZONTAL = 0xD5;
constexpr uint8_t BOX_STYLE_DOUBLE_VERTICAL = 0xD6;
constexpr uint8_t BOX_STYLE_SINGLE = 0xDA;

int message_row();  // 24
int divider_row();  // 23
int key_hint_row(); // 25

void clear_line(int row);
void clear_bottom_lines();
void draw_divider();
void show_title(std::string_view text);
int show_message(std::string_view text);
int show_key_hint(int row, int column, std::string_view key_name, std::string_view meaning);
void draw_box(int top_row, int left_column, int bottom_row, int right_column, uint8_t style,
              uint8_t attribute);
