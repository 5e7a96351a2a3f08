/*
 * Edits one line of text in a window that may be narrower than the field. Each pass of the loop
 * clamps the cursor, slides the window to keep it visible, redraws, reads a key, and either leaves
 * or applies the key to a zero-padded buffer. The helpers change only that buffer and the cursor,
 * and the next pass puts the screen right. The caller gets back the text, the cursor and the key
 * that ended editing, whichever key it was. Insert mode lives in the shared screen state, so it
 * carries over from field to field.
 */
#include "screen/line_editor.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/video.h"
#include "screen/draw.h"
#include "screen/keys.h"
#include "screen/screen_state.h"
#include "screen/sound.h"

namespace {
constexpr char BLANK = ' ';
constexpr char WINDOW_FILLER = '_';
constexpr int FIRST_PRINTABLE = 32;
constexpr int LAST_PRINTABLE = 255;

// The field's text: max_chars characters and a closing zero, every byte after the text zero
// so that appending never uncovers older characters.
struct field {
    std::vector<char> bytes;
    int max_chars = 0;

    int length() const { return static_cast<int>(std::strlen(bytes.data())); }
    // Positions past the end count as blank, so word moves can start from the end of the text.
    bool blank_at(int p) const { return p >= length() || bytes[p] == BLANK; }
    void clear() { std::fill(bytes.begin(), bytes.end(), '\0'); }
    void erase_at(int p) {
        int len = length();
        if (p >= len) return;
        std::memmove(&bytes[p], &bytes[p + 1], len - p - 1);
        // Clearing the freed last byte keeps everything after the text zero.
        bytes[len - 1] = '\0';
    }
};

bool ends_editing(int key) {
    switch (key) {
    case KEY_ENTER:
    case KEY_ESC:
    case KEY_TAB:
    case KEY_SHIFT_TAB:
    case KEY_UP:
    case KEY_PGUP:
    case KEY_DOWN:
    case KEY_PGDN:
    case KEY_ABORT:
    case KEY_CTRL_END:
    case KEY_CTRL_PGDN:
    case KEY_CTRL_HOME:
    case KEY_CTRL_PGUP:
        return true;
    default:
        return (key >= KEY_ALT_FIRST && key <= KEY_ALT_LAST) || (key >= KEY_F1 && key <= KEY_F10);
    }
}

bool printable(int key) {
    return key >= FIRST_PRINTABLE && key <= LAST_PRINTABLE && key != KEY_CTRL_BACKSPACE;
}

// The first letter of the word before the one under the cursor.
int word_left(const field& f, int p) {
    if (p == 0) return p;
    // In "ONE TWO", from the W the cursor first backs up to the T, then crosses the blank and
    // stops at the O of ONE. From the end of the text it stops at the T.
    if (!f.blank_at(p)) {
        while (p > 0 && !f.blank_at(p - 1)) --p;
        if (p == 0) return p;
    }
    while (p > 0 && f.blank_at(p - 1)) --p;
    while (p > 0 && !f.blank_at(p - 1)) --p;
    return p;
}

// The first letter of the next word, or the end of the text.
int word_right(const field& f, int p) {
    int len = f.length();
    if (p >= len) return p;
    // In "ONE TWO", from the N this passes the E and the blank and stops at the T.
    ++p;
    while (p < len && !f.blank_at(p)) ++p;
    while (p < len && f.blank_at(p)) ++p;
    return p;
}

// Precondition: the cursor is at most max_chars - 1 and not past the text, so the closing zero is
// never overwritten.
void type_character(field& f, int& cursor, char ch) {
    const int n = f.max_chars;
    int len = f.length();
    if (screen.insert_mode) {
        if (len >= n) {
            click();
            // A full field loses its last character, which the click announces: with 5 places, X
            // typed on the B of "ABCDE" gives "AXBCD".
            for (int i = n - 1; i > cursor; --i) f.bytes[i] = f.bytes[i - 1];
        } else {
            for (int i = len; i > cursor; --i) f.bytes[i] = f.bytes[i - 1];
            // The opened place counts as blank, so filling the last free place does not click
            // below.
            f.bytes[cursor] = BLANK;
        }
    }
    bool replaced_blank = f.blank_at(cursor);
    f.bytes[cursor] = ch;
    // At the last place the cursor stays put, and a click tells that a character there was
    // overwritten.
    if (cursor != n - 1)
        ++cursor;
    else if (cursor != 0 && !replaced_blank)
        click();
}
} // namespace

int edit_field(int row, int column, int attribute, int max_chars, int window_width, int& cursor,
               std::string_view initial_text, std::string& text) {
    const int n = std::clamp(max_chars, 1, EDIT_FIELD_MAX_CHARS);
    const int w = std::clamp(window_width, 1, n);
    field f;
    f.max_chars = n;
    f.bytes.assign(n + 1, '\0');
    // The initial text ends at its first zero byte and is cut to the field's size.
    size_t initial = std::min<size_t>(initial_text.find('\0'), initial_text.size());
    std::memcpy(f.bytes.data(), initial_text.data(), std::min<size_t>(initial, n));

    // Entering at position 0 arms replacement: a character typed first replaces the whole text,
    // while any other editing key keeps it.
    bool replace_on_first_key = cursor == 0;
    int window_start = 0;
    int p = std::max(cursor, 0);
    int key = 0;
    for (;;) {
        // Key handling may leave p at the full length, as End does in a full field; this brings it
        // back to the last place.
        p = std::min({p, f.length(), n - 1});
        if (window_start > p)
            window_start = p;
        else if (p >= n - 1)
            window_start = n - w;
        else if (p - window_start >= w)
            window_start = p - w + 1;

        int shown = std::clamp(f.length() - window_start, 0, w);
        put_text_n(row, column, attribute, std::string_view(&f.bytes[window_start], shown), shown);
        put_chars(row, column + shown, attribute, WINDOW_FILLER, w - shown);
        set_cursor(row, column + p - window_start);
        set_cursor_shape(screen.insert_mode ? CURSOR_BLOCK : CURSOR_UNDERLINE);
        key = get_key();
        set_cursor_shape(CURSOR_HIDDEN);

        if (ends_editing(key)) break;
        // Left at the start and Right at the end leave the field, and the caller gets the key.
        if (key == KEY_LEFT && p == 0) break;
        if (key == KEY_RIGHT && (p >= f.length() || p + 1 == n)) break;

        bool handled = true;
        switch (key) {
        case KEY_LEFT:
            --p;
            break;
        case KEY_RIGHT:
            ++p;
            break;
        case KEY_HOME:
            p = 0;
            break;
        case KEY_END:
            p = f.length();
            break;
        case KEY_CTRL_LEFT:
            p = word_left(f, p);
            break;
        case KEY_CTRL_RIGHT:
            p = word_right(f, p);
            break;
        case KEY_INS:
            screen.insert_mode = screen.insert_mode ? 0 : 1;
            break;
        case KEY_DEL:
            f.erase_at(p);
            break;
        case KEY_BACKSPACE:
            if (p > 0) f.erase_at(--p);
            break;
        case KEY_CTRL_BACKSPACE:
            f.clear();
            p = 0;
            break;
        default:
            if (printable(key)) {
                if (replace_on_first_key) {
                    f.clear();
                    p = 0;
                }
                type_character(f, p, static_cast<char>(key));
            } else {
                handled = false;
            }
        }
        if (handled) replace_on_first_key = false;
        // After a deletion the window could start at or beyond the end of the text and show only
        // filler. With start 3 and 3 characters left, it moves back to 2, so the last character
        // shows.
        if ((key == KEY_DEL || key == KEY_BACKSPACE) && window_start != 0 &&
            f.length() <= window_start)
            window_start = std::max(f.length() - 1, 0);
    }
    // Esc is no exception: the edited text is handed back then too, and the caller decides by the
    // key whether to use it.
    cursor = p;
    text.assign(f.bytes.data());
    return key;
}
