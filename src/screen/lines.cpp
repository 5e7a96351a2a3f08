/*
 * Draws the fixed lines of the screen and framed boxes by turning each request into put_chars,
 * put_text or put_text_n calls. Row numbers and widths are read from the shared screen state at
 * each call, so nothing here has to be updated when its size fields change. Rows and columns count
 * from 1.
 */
#include "screen/lines.h"

#include <algorithm>
#include <utility>

#include "screen/draw.h"
#include "screen/screen_state.h"

namespace {
constexpr uint8_t DIVIDER_CHARACTER = 0xCD;

struct box_characters {
    uint8_t horizontal, vertical, top_left, top_right, bottom_left, bottom_right;
};

// Each named style has its own top-left corner as its value, so 0xDA gives the single-line set
// with corner 0xDA. Any other value is itself the character for all six parts: '*' draws a box of
// stars.
box_characters characters_for(uint8_t style) {
    switch (style) {
    case BOX_STYLE_DOUBLE:
        return {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};
    case BOX_STYLE_DOUBLE_HORIZONTAL:
        return {0xCD, 0xB3, 0xD5, 0xB8, 0xD4, 0xBE};
    case BOX_STYLE_DOUBLE_VERTICAL:
        return {0xC4, 0xBA, 0xD6, 0xB7, 0xD3, 0xBD};
    case BOX_STYLE_SINGLE:
        return {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9};
    default:
        return {style, style, style, style, style, style};
    }
}

int text_length(std::string_view text) {
    return static_cast<int>(std::find(text.begin(), text.end(), '\0') - text.begin());
}
} // namespace

int message_row() {
    return screen.screen_rows - 1;
}
int divider_row() {
    return screen.screen_rows - 2;
}
int key_hint_row() {
    return screen.screen_rows;
}

void clear_line(int row) {
    put_chars(row, 1, screen.attr_normal, ' ', screen.screen_columns);
}

void clear_bottom_lines() {
    clear_line(message_row());
    clear_line(key_hint_row());
}

void draw_divider() {
    put_chars(divider_row(), 1, screen.attr_frame, DIVIDER_CHARACTER, screen.screen_columns);
}

void show_title(std::string_view text) {
    put_chars(1, 1, screen.attr_title, ' ', screen.screen_columns);
    int length = std::min<int>(text_length(text), screen.screen_columns);
    // An odd space goes to the right: 11 characters on 80 columns give 69 / 2 + 1 = 35, leaving 34
    // columns before the title and 35 after.
    int column = (screen.screen_columns - length) / 2 + 1;
    put_text_n(1, column, screen.attr_title, text, length);
}

int show_message(std::string_view text) {
    // Without this the end of a longer earlier message would stay visible after a shorter one.
    clear_line(message_row());
    return put_text(message_row(), 1, screen.attr_message, text);
}

int show_key_hint(int row, int column, std::string_view key_name, std::string_view meaning) {
    int next = put_text(row, column, screen.attr_title, key_name);
    return put_text(row, next, bright(screen.attr_normal), meaning);
}

void draw_box(int top, int left, int bottom, int right, uint8_t style, uint8_t attribute) {
    if (top > bottom) std::swap(top, bottom);
    if (left > right) std::swap(left, right);
    box_characters ch = characters_for(style);
    // This test comes before the one for a single column, so a box of one cell gets the horizontal
    // character.
    if (top == bottom) {
        put_chars(top, left, attribute, ch.horizontal, right - left + 1);
        return;
    }
    if (left == right) {
        for (int row = top; row <= bottom; ++row) put_chars(row, left, attribute, ch.vertical, 1);
        return;
    }
    put_chars(top, left, attribute, ch.top_left, 1);
    put_chars(bottom, left, attribute, ch.bottom_left, 1);
    put_chars(top, right, attribute, ch.top_right, 1);
    put_chars(bottom, right, attribute, ch.bottom_right, 1);
    // The corners are already drawn, so only the columns between them remain; for neighbouring
    // columns the count is 0.
    put_chars(top, left + 1, attribute, ch.horizontal, right - left - 1);
    put_chars(bottom, left + 1, attribute, ch.horizontal, right - left - 1);
    for (int row = top + 1; row < bottom; ++row) {
        put_chars(row, left, attribute, ch.vertical, 1);
        put_chars(row, right, attribute, ch.vertical, 1);
    }
}
