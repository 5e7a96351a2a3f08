/*
 * Writes characters and attributes straight into the video cell array. Positions come in as
 * 1-based rows and columns and are turned into one linear index, which is why text runs on into
 * the next row, and each cell is checked against the array before it is touched. The colours that
 * callers do not pass come from the shared screen state. Scrolling and clearing work on whole rows
 * instead, and the cursor functions only record position and shape in the video state.
 */
#include "screen/draw.h"

#include "platform/video.h"
#include "screen/screen_state.h"

// The one shared instance: the menu also takes its highlight and choice colours from it, and the
// line editor keeps its insert mode there.
screen_state screen;

namespace {
constexpr int CELL_COUNT = VIDEO_ROWS * VIDEO_COLUMNS;

int cell_index(int row, int column) {
    // Row 1, column 1 is index 0; row 2, column 1 is index 80.
    return VIDEO_COLUMNS * (row - 1) + (column - 1);
}
bool on_screen(int index) {
    return index >= 0 && index < CELL_COUNT;
}

// The column that follows `count` cells written from (row, column), wrapping like the buffer.
int column_after(int column, int count) {
    if (count <= 0) return column;
    // Three cells from column 79 fill 79, 80 and 1, and (78 + 3) % 80 + 1 gives 2.
    return (column - 1 + count) % VIDEO_COLUMNS + 1;
}

// Rows are not checked here; the caller passes a range that lies on the screen.
void fill_rows(int top_row, int bottom_row) {
    for (int r = top_row; r <= bottom_row; ++r)
        for (int c = 1; c <= VIDEO_COLUMNS; ++c)
            video().cells[r - 1][c - 1] = video_cell{' ', static_cast<uint8_t>(screen.attr_normal)};
}

bool valid_band(int top_row, int bottom_row) {
    return top_row >= 1 && bottom_row <= VIDEO_ROWS && top_row <= bottom_row;
}
} // namespace

int put_text_n(int row, int column, int attribute, std::string_view text, int maximum) {
    int index = cell_index(row, column);
    int written = 0;
    for (char ch : text) {
        if (ch == '\0' || written >= maximum) break;
        if (on_screen(index + written))
            video_cell_at(index + written) =
                video_cell{static_cast<uint8_t>(ch), static_cast<uint8_t>(attribute)};
        // Cells off the screen are skipped but still counted, so the returned column is the same
        // as if they had been written.
        ++written;
    }
    return column_after(column, written);
}

int put_text(int row, int column, int attribute, std::string_view text) {
    return put_text_n(row, column, attribute, text, static_cast<int>(text.size()));
}

int put_attr(int row, int column, int attribute, int count) {
    int index = cell_index(row, column);
    for (int i = 0; i < count; ++i)
        if (on_screen(index + i))
            video_cell_at(index + i).attribute = static_cast<uint8_t>(attribute);
    return 0;
}

int put_chars(int row, int column, int attribute, uint8_t character, int count) {
    int index = cell_index(row, column);
    for (int i = 0; i < count; ++i)
        if (on_screen(index + i))
            video_cell_at(index + i) = video_cell{character, static_cast<uint8_t>(attribute)};
    return column_after(column, count);
}

namespace {
// With with_controls, characters below 0x20 count as hot too; put_hot_text asks for that,
// mark_hot_letter does not.
bool is_hot(unsigned char ch, bool with_controls) {
    return (with_controls && ch < 0x20) || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z');
}
} // namespace

int put_hot_text(int row, int column, std::string_view text) {
    int index = cell_index(row, column);
    bool hot_done = false;
    int written = 0;
    for (char ch : text) {
        if (ch == '\0') break;
        unsigned char uch = static_cast<unsigned char>(ch);
        uint8_t attribute = static_cast<uint8_t>(screen.attr_normal);
        // Only the first hot character is bright: in "Save As" the S is, the A stays normal.
        if (!hot_done && is_hot(uch, true)) {
            attribute = bright(screen.attr_normal);
            hot_done = true;
        }
        if (on_screen(index + written)) video_cell_at(index + written) = video_cell{uch, attribute};
        ++written;
    }
    return column_after(column, written);
}

int mark_hot_letter(int row, int column, int count) {
    int index = cell_index(row, column);
    bool hot_done = false;
    for (int i = 0; i < count; ++i) {
        if (!on_screen(index + i)) continue;
        video_cell& cell = video_cell_at(index + i);
        cell.attribute = static_cast<uint8_t>(screen.attr_normal);
        // The character is read back from the screen, so the text must be drawn before this is
        // called.
        if (!hot_done && is_hot(cell.character, false)) {
            cell.attribute = bright(screen.attr_normal);
            hot_done = true;
        }
    }
    return 0;
}

void save_cells(int row, int column, uint16_t* buffer, int count) {
    int index = cell_index(row, column);
    for (int i = 0; i < count; ++i) {
        // A cell off the screen is saved as a default cell, so the buffer always gets count words
        // and must have room for them.
        video_cell cell = on_screen(index + i) ? video_cell_at(index + i) : video_cell{};
        // 'A' (0x41) with attribute 0x07 is stored as 0x0741; restore_cells splits it the same
        // way.
        buffer[i] = static_cast<uint16_t>(cell.character | (cell.attribute << 8));
    }
}

void restore_cells(int row, int column, const uint16_t* buffer, int count) {
    int index = cell_index(row, column);
    for (int i = 0; i < count; ++i)
        if (on_screen(index + i))
            video_cell_at(index + i) = video_cell{static_cast<uint8_t>(buffer[i] & 0xFF),
                                                  static_cast<uint8_t>(buffer[i] >> 8)};
}

void clear_screen() {
    fill_rows(1, VIDEO_ROWS);
    set_cursor(1, 1);
}

void scroll_up(int lines, int top_row, int bottom_row) {
    if (lines <= 0 || !valid_band(top_row, bottom_row)) return;
    // Going from the top down, each row is read before it is overwritten. Scrolling rows 5 to 10
    // by 2 moves row 7 to 5 and row 10 to 8, then blanks 9 and 10. A count as large as the band
    // blanks all of it.
    for (int r = top_row; r <= bottom_row; ++r) {
        int source = r + lines;
        for (int c = 0; c < VIDEO_COLUMNS; ++c)
            video().cells[r - 1][c] =
                source <= bottom_row ? video().cells[source - 1][c]
                                     : video_cell{' ', static_cast<uint8_t>(screen.attr_normal)};
    }
}

void scroll_down(int lines, int top_row, int bottom_row) {
    if (lines <= 0 || !valid_band(top_row, bottom_row)) return;
    // The order is reversed because the sources now lie above: scrolling rows 5 to 10 by 2 fills
    // row 10 from 8 and row 7 from 5, then blanks 6 and 5.
    for (int r = bottom_row; r >= top_row; --r) {
        int source = r - lines;
        for (int c = 0; c < VIDEO_COLUMNS; ++c)
            video().cells[r - 1][c] =
                source >= top_row ? video().cells[source - 1][c]
                                  : video_cell{' ', static_cast<uint8_t>(screen.attr_normal)};
    }
}

void set_cursor(int row, int column) {
    video().cursor_row = row;
    video().cursor_column = column;
}

void set_cursor_shape(int shape) {
    // A shape other than underline or block hides the cursor.
    video().cursor_shape =
        (shape == CURSOR_UNDERLINE || shape == CURSOR_BLOCK) ? shape : CURSOR_HIDDEN;
}
