/*
 * Draws boxes, standard lines and text into the in-memory screen behind video(), then reads
 * characters and attributes back cell by cell. That screen is shared by all the tests, so each one
 * first fills it with a marker or resets it, and cells a routine should leave alone are checked
 * for the old content. Positions are 1-based rows and columns, as the drawing routines take them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/video.h"
#include "screen/draw.h"
#include "screen/lines.h"
#include "screen/screen_state.h"

namespace {
// The arguments are 1-based and the array is 0-based, hence the subtraction. There is no range
// check, so row or column 0 would index before the array.
uint8_t ch(int row, int column) {
    return video().cells[row - 1][column - 1].character;
}
uint8_t at(int row, int column) {
    return video().cells[row - 1][column - 1].attribute;
}

// Two bytes per cell, character then attribute, row by row, so equal strings mean that both match
// everywhere. The cursor is not part of it.
std::string snapshot() {
    std::string s;
    for (auto& row : video().cells)
        for (auto& cell : row) s += {char(cell.character), char(cell.attribute)};
    return s;
}

// The inside of a frame is left as it was: fill the screen with a marker first.
void fill_with_marker() {
    // No test here draws a full stop or uses attribute 0x01, so a cell that still holds them was
    // not written.
    for (auto& row : video().cells)
        for (auto& cell : row) cell = video_cell{'.', 0x01};
}

TEST(DrawBox, SingleFrameCornersSidesAndUntouchedInside) {
    fill_with_marker();
    draw_box(6, 8, 11, 73, BOX_STYLE_SINGLE, 0x07);
    EXPECT_EQ(ch(6, 8), 0xDA);
    EXPECT_EQ(ch(6, 73), 0xBF);
    EXPECT_EQ(ch(11, 8), 0xC0);
    EXPECT_EQ(ch(11, 73), 0xD9);
    // The corners take columns 8 and 73, so the horizontal run is 9 to 72, 64 cells.
    for (int c = 9; c <= 72; ++c) {
        EXPECT_EQ(ch(6, c), 0xC4) << c;
        EXPECT_EQ(ch(11, c), 0xC4) << c;
    }
    for (int r = 7; r <= 10; ++r) {
        EXPECT_EQ(ch(r, 8), 0xB3);
        EXPECT_EQ(ch(r, 73), 0xB3);
        for (int c = 9; c <= 72; ++c) EXPECT_EQ(ch(r, c), '.');
    }
    // One cell beyond the frame on each of its four sides.
    EXPECT_EQ(ch(6, 7), '.');
    EXPECT_EQ(ch(6, 74), '.');
    EXPECT_EQ(ch(5, 8), '.');
    EXPECT_EQ(ch(12, 8), '.');
    EXPECT_EQ(at(6, 8), 0x07);
    EXPECT_EQ(at(8, 73), 0x07);
}

TEST(DrawBox, CornersInEitherOrderDrawTheSameFrame) {
    fill_with_marker();
    draw_box(15, 5, 22, 76, BOX_STYLE_SINGLE, 0x07);
    std::string forward = snapshot();
    fill_with_marker();
    // Both pairs are swapped here. The next call swaps only the columns, so rows and columns have
    // to be put in order independently.
    draw_box(22, 76, 15, 5, BOX_STYLE_SINGLE, 0x07);
    EXPECT_EQ(snapshot(), forward);
    fill_with_marker();
    draw_box(15, 76, 22, 5, BOX_STYLE_SINGLE, 0x07);
    EXPECT_EQ(snapshot(), forward);
}

TEST(DrawBox, StylesGiveTheirCharacters) {
    struct {
        // In each row the style byte equals the expected top-left corner, tl.
        uint8_t style, horizontal, vertical, tl, tr, bl, br;
    } styles[] = {
        {0xC9, 0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC}, {0xD5, 0xCD, 0xB3, 0xD5, 0xB8, 0xD4, 0xBE},
        {0xD6, 0xC4, 0xBA, 0xD6, 0xB7, 0xD3, 0xBD}, {0xDA, 0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9},
        {0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0}, // any other: every border cell
    };
    for (const auto& s : styles) {
        fill_with_marker();
        draw_box(2, 2, 5, 10, s.style, 0x0F);
        EXPECT_EQ(ch(2, 2), s.tl);
        EXPECT_EQ(ch(2, 10), s.tr);
        EXPECT_EQ(ch(5, 2), s.bl);
        EXPECT_EQ(ch(5, 10), s.br);
        EXPECT_EQ(ch(2, 5), s.horizontal);
        EXPECT_EQ(ch(5, 9), s.horizontal);
        EXPECT_EQ(ch(3, 2), s.vertical);
        EXPECT_EQ(ch(4, 10), s.vertical);
        EXPECT_EQ(ch(3, 5), '.');
        EXPECT_EQ(at(2, 2), 0x0F);
    }
}

TEST(DrawBox, DegenerateFrames) {
    // One row: a horizontal line including both end cells, nothing else.
    fill_with_marker();
    draw_box(3, 10, 3, 14, BOX_STYLE_SINGLE, 0x07);
    for (int c = 10; c <= 14; ++c) EXPECT_EQ(ch(3, c), 0xC4);
    EXPECT_EQ(ch(3, 9), '.');
    EXPECT_EQ(ch(3, 15), '.');
    EXPECT_EQ(ch(2, 10), '.');
    // One column: the vertical character on every row.
    fill_with_marker();
    draw_box(3, 10, 6, 10, BOX_STYLE_DOUBLE, 0x07);
    for (int r = 3; r <= 6; ++r) EXPECT_EQ(ch(r, 10), 0xBA);
    EXPECT_EQ(ch(2, 10), '.');
    EXPECT_EQ(ch(7, 10), '.');
    // Two columns wide: corners and sides, no horizontal run.
    fill_with_marker();
    draw_box(3, 10, 6, 11, BOX_STYLE_SINGLE, 0x07);
    EXPECT_EQ(ch(3, 10), 0xDA);
    EXPECT_EQ(ch(3, 11), 0xBF);
    EXPECT_EQ(ch(6, 10), 0xC0);
    EXPECT_EQ(ch(6, 11), 0xD9);
    EXPECT_EQ(ch(4, 10), 0xB3);
    EXPECT_EQ(ch(5, 11), 0xB3);
    EXPECT_EQ(ch(3, 12), '.');
    EXPECT_EQ(ch(3, 9), '.');
    // A single cell counts as one row.
    fill_with_marker();
    draw_box(4, 4, 4, 4, BOX_STYLE_SINGLE, 0x07);
    // One row and one column at once: the row rule wins, giving the horizontal 0xC4 and not the
    // vertical 0xB3.
    EXPECT_EQ(ch(4, 4), 0xC4);
}

TEST(StandardLines, TitleMessageAndDivider) {
    screen = screen_state{}; // the roles as the program sets them
    fill_with_marker();
    show_title("");
    for (int c = 1; c <= 80; ++c) {
        EXPECT_EQ(ch(1, c), ' ');
        EXPECT_EQ(at(1, c), 0x70);
    }
    // An over-long title is cut at column 80.
    show_title(std::string(90, 't'));
    // Text can run on into the next row, so without the cut the last 10 of the 90 characters would
    // land in row 2.
    EXPECT_EQ(ch(1, 1), 't');
    EXPECT_EQ(ch(1, 80), 't');
    EXPECT_EQ(ch(2, 1), '.');

    EXPECT_EQ(show_message(""), 1);
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(ch(24, c), ' ');
    // The result is the column after the text: 1 + 7 = 8, and 1 for the empty message above.
    EXPECT_EQ(show_message("Working"), 8);
    EXPECT_EQ(at(24, 1), 0x07);

    draw_divider();
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(ch(23, c), 0xCD);
    EXPECT_EQ(ch(22, 1), '.');
    EXPECT_EQ(ch(24, 1), 'W');
}

TEST(StandardLines, KeyHintsChain) {
    reset_video();
    int next = show_key_hint(25, 1, "Enter", "Select database   ");
    next = show_key_hint(25, next, "F9", "Exit to DOS");
    // The first hint covers 5 + 18 columns, trailing blanks included, so the second starts at 1 +
    // 23 = 24. No blank is added between key and meaning.
    EXPECT_EQ(next, 24 + 2 + 11);
    EXPECT_EQ(ch(25, 24), 'F');
    EXPECT_EQ(at(25, 24), 0x70);
    EXPECT_EQ(at(25, 25), 0x70);
    EXPECT_EQ(ch(25, 26), 'E');
    EXPECT_EQ(at(25, 26), 0x0F);
    EXPECT_EQ(at(25, 23), 0x0F); // the meaning's own trailing blanks are bright too
}

TEST(Draw, PutTextN) {
    reset_video();
    EXPECT_EQ(put_text_n(3, 5, 0x07, "abc", 10), 8); // stops at the end of the text
    EXPECT_EQ(put_text_n(4, 5, 0x07, "abc", 0), 5);  // writes nothing
    EXPECT_EQ(ch(4, 5), ' ');
    // The explicit length 5 keeps the NUL and "cd" in the view; built from the bare literal, it
    // would already end after "ab". Two characters are written, so the result is 5 + 2 = 7.
    EXPECT_EQ(put_text_n(5, 5, 0x07, std::string_view("ab\0cd", 5), 10), 7); // NUL ends it
    EXPECT_EQ(ch(5, 7), ' ');
    EXPECT_EQ(put_text(6, 1, 0x07, ""), 1);
}

TEST(Draw, HotLetters) {
    reset_video();
    struct {
        const char* item;
        int bright_at; // 0: none
    } cases[] = {{"Continue", 1}, {"yes", 0}, {"No", 1}, {"eXit", 2}, {"to 9", 4}};
    // In these items the first capital or digit is bright, wherever it stands, and later ones
    // would not be; with neither, as in "yes", nothing is.
    for (const auto& c : cases) {
        int length = static_cast<int>(std::strlen(c.item));
        EXPECT_EQ(put_hot_text(10, 1, c.item), 1 + length);
        for (int i = 1; i <= length; ++i)
            EXPECT_EQ(at(10, i), i == c.bright_at ? 0x0F : 0x07) << c.item << " " << i;
    }
    // mark_hot_letter: the same rule on what is already there.
    put_text(11, 1, 0x70, "a Retry");
    // The text was put in 0x70, so finding 0x07 around the R shows that the other cells are
    // repainted too.
    mark_hot_letter(11, 1, 7);
    EXPECT_EQ(at(11, 1), 0x07);
    EXPECT_EQ(at(11, 3), 0x0F);
    EXPECT_EQ(at(11, 4), 0x07);
}

TEST(Draw, ScrollingZeroLinesChangesNothing) {
    fill_with_marker();
    put_text(5, 1, 0x07, "five");
    std::string before = snapshot();
    scroll_up(0, 2, 22);
    scroll_down(0, 2, 22);
    EXPECT_EQ(snapshot(), before);
    // Within rows 5 and 6, row 6 moves up over "five" and row 6 becomes blank; row 4 lies outside
    // the range and stays.
    scroll_up(1, 5, 6);
    EXPECT_EQ(ch(5, 1), '.');
    EXPECT_EQ(ch(6, 1), ' ');
    EXPECT_EQ(ch(4, 1), '.');
}

TEST(Draw, SaveAndRestoreCells) {
    reset_video();
    // Starting at column 79, "wr" fills row 8 and "ap" continues at row 9, column 1, so saving and
    // restoring must cross the row end as well.
    put_text(8, 79, 0x1E, "wrap");
    uint16_t saved[4];
    save_cells(8, 79, saved, 4);
    // A saved cell has the character in its low byte and the attribute in its high byte, here
    // 0x1E77.
    EXPECT_EQ(saved[0], 'w' | (0x1E << 8));
    clear_screen();
    restore_cells(8, 79, saved, 4);
    EXPECT_EQ(ch(9, 1), 'a');
    EXPECT_EQ(at(9, 2), 0x1E);
}
} // namespace
