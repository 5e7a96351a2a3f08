/*
 * Drives the message boxes with queued keys and checks their answers, tones and drawing. The
 * fixture's console saves a copy of the screen just before each key is read, so shown(), text(),
 * attr() and ch() see the box while it is open, whereas row_text() and video() see what is left
 * after it has closed. Keys therefore have to be queued before the box is called, and the checks
 * on its looks come after it returns. The last test works without the fixture and covers a console
 * that is not interactive.
 */
#include "screen/message_box.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "screen/keys.h"
#include "screen/sound.h"
#include "screen_test_support.h"

using namespace test_support;

namespace {
// Code page 437 codes of the double-line frame, compared with the raw character bytes in the
// buffer.
constexpr uint8_t DOUBLE_TOP_LEFT = 0xC9, DOUBLE_TOP_RIGHT = 0xBB, DOUBLE_BOTTOM_LEFT = 0xC8,
                  DOUBLE_BOTTOM_RIGHT = 0xBC, DOUBLE_HORIZONTAL = 0xCD, DOUBLE_VERTICAL = 0xBA;

class MessageBox : public ::testing::Test {
  protected:
    // Declared before the scope object that takes a reference to it: members go in reverse order,
    // so the console outlives its use.
    watching_console keys;
    scoped_console use{keys};
    void SetUp() override {
        reset_video();
        distinct_roles();
    }
    // The screen while the box waited for its first answer.
    const video_buffer& shown() { return keys.screens.at(0); }
    // Rows and columns count from 1. It reads the first saved screen only, and at(0) throws if no
    // key was ever read.
    std::string text(int row, int column, int count) {
        std::string s;
        for (int c = column; c < column + count; ++c)
            s += char(shown().cells[row - 1][c - 1].character);
        return s;
    }
    int attr(int row, int column) { return shown().cells[row - 1][column - 1].attribute; }
    int ch(int row, int column) { return shown().cells[row - 1][column - 1].character; }
};

TEST_F(MessageBox, OneLineErrorBoxGeometry) {
    // Fills the two bottom rows first; on an empty screen the checks that they are blanked would
    // prove nothing.
    put_text(24, 1, 0x1E, "message line");
    put_text(25, 1, 0x70, "key hints");
    keys.type({KEY_ENTER});
    EXPECT_EQ(file_error_prompt("Reading", "CUSTOMER.RPT"), ANSWER_CONTINUE);
    const int box = bright(screen.attr_alert);
    // Frame rows 7 to 11, columns 10 to 69.
    EXPECT_EQ(ch(7, 10), DOUBLE_TOP_LEFT);
    EXPECT_EQ(ch(7, 11), DOUBLE_HORIZONTAL);
    EXPECT_EQ(ch(7, 69), DOUBLE_TOP_RIGHT);
    EXPECT_EQ(ch(11, 10), DOUBLE_BOTTOM_LEFT);
    EXPECT_EQ(ch(11, 69), DOUBLE_BOTTOM_RIGHT);
    for (int row = 8; row <= 10; ++row) {
        EXPECT_EQ(ch(row, 10), DOUBLE_VERTICAL);
        EXPECT_EQ(ch(row, 69), DOUBLE_VERTICAL);
        EXPECT_EQ(attr(row, 69), box);
    }
    EXPECT_EQ(ch(12, 10), ' ');
    EXPECT_EQ(ch(7, 70), ' ');
    // Title on the top border, text on row 8, row 9 blank, buttons on row 10.
    EXPECT_EQ(text(7, 12, 5), "Error");
    EXPECT_EQ(attr(7, 12), box);
    EXPECT_EQ(text(8, 11, 29), " Error Reading CUSTOMER.RPT  ");
    // Column 11 is the gap between border and text and keeps the box's colour; the normal colour
    // starts with the text in column 12.
    EXPECT_EQ(attr(8, 11), box);
    EXPECT_EQ(attr(8, 12), screen.attr_normal);
    EXPECT_EQ(text(9, 11, 58), std::string(58, ' '));
    EXPECT_EQ(attr(9, 40), box);
    EXPECT_EQ(text(10, 11, 20), " Continue   Retry   ");
    // The bar starts on Continue and covers just its eight letters. Retry begins at column 23,
    // after three blanks.
    for (int c = 12; c <= 19; ++c) EXPECT_EQ(attr(10, c), screen.attr_highlight) << c;
    EXPECT_EQ(attr(10, 23), bright(screen.attr_normal)); // R
    EXPECT_EQ(attr(10, 24), screen.attr_normal);
    // The bottom rows are blanked while the box is open, and back afterwards.
    EXPECT_EQ(text(24, 1, 12), std::string(12, ' '));
    EXPECT_EQ(text(25, 1, 9), std::string(9, ' '));
    EXPECT_EQ(row_text(24, 1, 12), "message line");
    EXPECT_EQ(row_text(25, 1, 9), "key hints");
    EXPECT_EQ(shown().cursor_shape, CURSOR_HIDDEN);
    // The alert sounds as the box opens.
    ASSERT_FALSE(keys.tones.empty());
    EXPECT_EQ(keys.tones[0], std::make_pair(ALERT_BEEP_HZ, ALERT_BEEP_UNITS));
}

TEST_F(MessageBox, FileErrorAnswers) {
    struct answer_case {
        std::vector<int> keys;
        // beeps counts error tones only; the alert that opens the box is checked apart.
        int answer, beeps;
    };
    // The bar starts on Continue and wraps round, so Left reaches Retry and Right twice comes
    // back. F10 takes the highlighted button as Enter does, Esc and abort have answers of their
    // own wherever the bar is, and F1 adds one error beep here without moving the bar.
    const answer_case cases[] = {
        {{'r'}, ANSWER_RETRY, 0},
        {{'R'}, ANSWER_RETRY, 0},
        {{'c'}, ANSWER_CONTINUE, 0},
        {{KEY_RIGHT, 'C'}, ANSWER_CONTINUE, 0}, // a hot letter, wherever the bar is
        {{'x', KEY_ENTER}, ANSWER_CONTINUE, 1},
        {{KEY_TAB, KEY_ENTER}, ANSWER_CONTINUE, 1},
        {{KEY_F9, KEY_ENTER}, ANSWER_CONTINUE, 1}, // only F1 and F10 of the function keys answer
        {{KEY_RIGHT, KEY_ENTER}, ANSWER_RETRY, 0},
        {{KEY_SPACE, KEY_ENTER}, ANSWER_RETRY, 0},
        {{KEY_LEFT, KEY_ENTER}, ANSWER_RETRY, 0},
        {{KEY_RIGHT, KEY_RIGHT, KEY_ENTER}, ANSWER_CONTINUE, 0},
        {{KEY_END, KEY_HOME, KEY_ENTER}, ANSWER_CONTINUE, 0},
        {{KEY_ENTER}, ANSWER_CONTINUE, 0},
        {{KEY_F10}, ANSWER_CONTINUE, 0},
        {{KEY_RIGHT, KEY_F10}, ANSWER_RETRY, 0},
        {{KEY_F1, KEY_RIGHT, KEY_ENTER}, ANSWER_RETRY, 1},
        {{KEY_RIGHT, KEY_F1, KEY_F1, KEY_ENTER}, ANSWER_RETRY, 2},
        {{KEY_RIGHT, KEY_ESC}, ANSWER_ESCAPE, 0},
        {{KEY_RIGHT, KEY_ABORT}, ANSWER_ABORT, 0},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        // One console serves all the cases, so the tones of the case before must go or they would
        // be counted again.
        keys.tones.clear();
        keys.keys.assign(c.keys.begin(), c.keys.end());
        EXPECT_EQ(file_error_prompt("Writing", "C:CUST.DRN"), c.answer);
        EXPECT_EQ(keys.tones_of(ERROR_BEEP_HZ), c.beeps);
        EXPECT_EQ(keys.tones_of(ALERT_BEEP_HZ), 1);
        // A box that answered too early would leave keys behind, for example Enter after a refused
        // 'x'.
        EXPECT_TRUE(keys.keys.empty());
        EXPECT_FALSE(keys.ran_out);
    }
}

TEST_F(MessageBox, HelpShowsTheButtonsAgainWithTheSameHighlight) {
    keys.type({KEY_RIGHT, KEY_F1, KEY_ENTER});
    EXPECT_EQ(file_error_prompt("Opening", "X"), ANSWER_RETRY);
    ASSERT_EQ(keys.screens.size(), 3u);
    // Screens 0, 1 and 2 were saved before Right, F1 and Enter, so this is the box after the bar
    // had moved and F1 had been handled.
    const video_buffer& again = keys.screens[2];
    EXPECT_EQ(again.cells[9][22].attribute, screen.attr_highlight); // Retry, column 23
    // Indexes count from 0, so this is row 10, column 12: the first letter of Continue, now
    // without the bar.
    EXPECT_EQ(again.cells[9][11].character, 'C');
    EXPECT_EQ(again.cells[9][11].attribute, bright(screen.attr_normal));
}

TEST_F(MessageBox, KeysTypedAheadNeverAnswer) {
    // Had the box read these, 'r' would have answered Retry at once; Continue can only come from
    // the Enter queued next.
    keys.type_ahead({'r', KEY_RIGHT, KEY_ENTER});
    keys.type({KEY_ENTER});
    EXPECT_EQ(file_error_prompt("Writing", "X"), ANSWER_CONTINUE);
    EXPECT_TRUE(keys.typed_ahead.empty());
    // Keys typed while the box is open, after its answer, are thrown away when it closes.
    keys.on_key = [this](int key) {
        // Runs after 'r' is taken but before the box receives it, so the 'c' is already waiting
        // when the box closes.
        if (key == 'r') keys.typed_ahead.push_back('c');
    };
    keys.type({'r'});
    EXPECT_EQ(file_error_prompt("Writing", "X"), ANSWER_RETRY);
    EXPECT_TRUE(keys.typed_ahead.empty());
}

TEST_F(MessageBox, EveryCellIsPutBack) {
    // Both bytes of a cell come from its index, cut to 8 bits, so neighbouring cells differ and
    // one put back in the wrong place shows up.
    for (int i = 0; i < VIDEO_ROWS * VIDEO_COLUMNS; ++i)
        video_cell_at(i) = video_cell{static_cast<uint8_t>(i * 7 + 1), static_cast<uint8_t>(i)};
    set_cursor(3, 44);
    set_cursor_shape(CURSOR_HIDDEN);
    const video_buffer before = video();
    // Five lines, one of them longer than the box is wide.
    keys.type({KEY_RIGHT, KEY_F1, KEY_ESC});
    EXPECT_EQ(message_box(BOX_ERROR, BUTTON_CONTINUE | BUTTON_RETRY,
                          {"one", "two", std::string(75, 'w'), "four", "five", "six"}),
              ANSWER_ESCAPE);
    for (int i = 0; i < VIDEO_ROWS * VIDEO_COLUMNS; ++i) {
        EXPECT_EQ(video_cell_at(i).character, before.cells[i / 80][i % 80].character) << i;
        EXPECT_EQ(video_cell_at(i).attribute, before.cells[i / 80][i % 80].attribute) << i;
    }
    EXPECT_EQ(video().cursor_row, 3);
    EXPECT_EQ(video().cursor_column, 44);
    // While open: five lines (the sixth dropped), the long one cut at 60 characters.
    EXPECT_EQ(ch(15, 10), DOUBLE_BOTTOM_LEFT);
    // Text starts on row 8, which puts the fifth line on row 12, then a blank row, the buttons on
    // row 14 and the border on row 15.
    EXPECT_EQ(text(12, 12, 5), "five ");
    EXPECT_EQ(text(10, 12, 60), std::string(60, 'w')); // runs over the right border
    // The 60 characters kept fill columns 12 to 71; this is the first column past the cut.
    EXPECT_NE(ch(10, 72), 'w');
    EXPECT_EQ(text(14, 12, 5), "Conti");
}

TEST_F(MessageBox, WarningAndOutOfMemoryBoxes) {
    keys.type({KEY_ENTER});
    EXPECT_EQ(warning_box("File not found!"), ANSWER_CONTINUE);
    EXPECT_EQ(text(7, 12, 7), "Warning");
    EXPECT_EQ(text(8, 12, 15), "File not found!");
    EXPECT_EQ(text(10, 12, 8), "Continue");
    EXPECT_EQ(ch(11, 10), DOUBLE_BOTTOM_LEFT);
    // Retry would have stood in columns 23 to 27.
    EXPECT_EQ(text(10, 20, 10), std::string(10, ' ')); // only the one button

    // shown() returns the oldest saved screen, so without this the checks below would look at the
    // previous box.
    keys.screens.clear();
    keys.type({KEY_ENTER});
    warning_box("first", "second");
    // A second line moves the buttons and the bottom border down one row each.
    EXPECT_EQ(text(9, 12, 6), "second");
    EXPECT_EQ(ch(12, 10), DOUBLE_BOTTOM_LEFT);
    EXPECT_EQ(text(11, 12, 8), "Continue");

    keys.screens.clear();
    keys.tones.clear();
    keys.type({'r', 'C'});
    EXPECT_EQ(out_of_memory_box(), ANSWER_CONTINUE);
    EXPECT_EQ(text(7, 12, 5), "Error");
    EXPECT_EQ(text(8, 12, 14), "Out of Memory!");
    EXPECT_EQ(keys.tones_of(ERROR_BEEP_HZ), 1); // R is no button here
}

TEST(MessageBoxBatch, WritesOneLineToStandardErrorAndContinues) {
    reset_video();
    const video_buffer before = video();
    ASSERT_FALSE(current_console().interactive());
    testing::internal::CaptureStderr();
    EXPECT_EQ(file_error_prompt("Creating", "C:CUST.DRN"), ANSWER_CONTINUE);
    // The two lines are joined by a space in the output.
    EXPECT_EQ(warning_box("first", "second"), ANSWER_CONTINUE);
    // Continue is the answer even where Retry is the only button, and the line break inside the
    // text becomes a space, which keeps each box to one line.
    EXPECT_EQ(message_box(BOX_ERROR, BUTTON_RETRY, {"a\nb"}), ANSWER_CONTINUE);
    std::string err = testing::internal::GetCapturedStderr();
    // glibc sets this to the program's name without its folders, so the expected text does not
    // depend on where the test is started from.
    const std::string program = program_invocation_short_name;
    EXPECT_EQ(err, program + ": Error: Error Creating C:CUST.DRN\n" + program +
                       ": Warning: first second\n" + program + ": Error: a b\n");
    // Covers the cursor's position and shape as well as the cells: nothing may be drawn here.
    EXPECT_EQ(std::memcmp(&before, &video(), sizeof before), 0);
}
} // namespace
