/*
 * Runs edit_field on scripted keys and checks what comes back (the ending key, the text and the
 * cursor) as well as what is left on the screen and which tones sounded. Keys are queued on the
 * console before each edit, which takes them in order until one ends it. Text cursors are 0-based
 * offsets, while screen rows and columns are 1-based. Insert mode lives in the shared screen state
 * and outlasts an edit, so the tests have to put it back.
 */
#include "screen/line_editor.h"

#include <gtest/gtest.h>

#include "screen/keys.h"
#include "screen/sound.h"
#include "screen_test_support.h"

using namespace test_support;

namespace {
constexpr int ROW = 24, COLUMN = 5, ATTR = 0x70;

class LineEditor : public ::testing::Test {
  protected:
    watching_console keys;
    // Must stay below keys: members are built in order and destroyed in reverse, so the console
    // exists for as long as it is in use.
    scoped_console use{keys};
    void SetUp() override {
        reset_video();
        distinct_roles();
    }
    // A test that presses Ins once leaves insert mode off, which would change how typing works in
    // the tests after it.
    void TearDown() override { screen.insert_mode = 1; }

    struct outcome {
        int key;
        std::string text;
        int cursor;
    };
    // n is the most characters the field holds and w the width of its window on the screen. The
    // cursor goes in as the starting offset and comes back as the final one.
    outcome edit(int n, int w, int cursor, std::string_view initial) {
        // Filled beforehand so that a result which ignored the initial text, or was never stored,
        // would show up.
        std::string text = "left over";
        int key = edit_field(ROW, COLUMN, ATTR, n, w, cursor, initial, text);
        return {key, text, cursor};
    }
};

TEST_F(LineEditor, TypingPastTheWindowScrollsIt) {
    keys.type_text("ABCDEFGHIJKLMNOPQRSTUVWXY");
    keys.type({KEY_ENTER});
    outcome r = edit(60, 20, 0, "");
    EXPECT_EQ(r.key, KEY_ENTER);
    EXPECT_EQ(r.text, "ABCDEFGHIJKLMNOPQRSTUVWXY");
    // 25 characters were typed, so the cursor stands after the Y at offset 25. To keep it in the
    // 20-column window, the window starts at 25 - 19 = 6, the G.
    EXPECT_EQ(r.cursor, 25);
    // Characters 7 to 25, then one underscore under the cursor in the window's 20th column.
    EXPECT_EQ(row_text(ROW, COLUMN, 20), "GHIJKLMNOPQRSTUVWXY_");
    EXPECT_EQ(video().cursor_row, ROW);
    EXPECT_EQ(video().cursor_column, COLUMN + 19);
    EXPECT_EQ(video().cursor_shape, CURSOR_HIDDEN);
    EXPECT_EQ(char_at(ROW, COLUMN + 20), ' '); // nothing drawn past the window
    for (int c = 0; c < 20; ++c) EXPECT_EQ(attr_at(ROW, COLUMN + c), ATTR);
    EXPECT_TRUE(keys.tones.empty());
}

TEST_F(LineEditor, EmptyFieldShowsUnderscoresAndBlockCursorInInsertMode) {
    keys.type({KEY_INS, KEY_ESC});
    outcome r = edit(10, 6, 0, "");
    EXPECT_EQ(r.key, KEY_ESC);
    // One screen is kept for each key read: the first from before Ins takes effect, the second
    // from before Esc.
    ASSERT_EQ(keys.screens.size(), 2u);
    EXPECT_EQ(keys.screens[0].cursor_shape, CURSOR_BLOCK);
    EXPECT_EQ(keys.screens[1].cursor_shape, CURSOR_UNDERLINE);
    // The underscores fill the window's 6 columns, not the field's 10 characters.
    EXPECT_EQ(row_text(ROW, COLUMN, 6), "______");
    // The mode is kept for the next field.
    EXPECT_EQ(screen.insert_mode, 0);
    keys.type({KEY_ENTER});
    edit(10, 6, 0, "");
    EXPECT_EQ(keys.screens.back().cursor_shape, CURSOR_UNDERLINE);
}

TEST_F(LineEditor, HomeBringsTheStartBackAndEndShowsTheLastColumn) {
    keys.type_text("ABCDEFGHIJKLMNOPQRSTUVWXY");
    keys.type({KEY_HOME, KEY_ENTER});
    outcome r = edit(60, 20, 0, "");
    EXPECT_EQ(r.cursor, 0);
    EXPECT_EQ(row_text(ROW, COLUMN, 20), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(video().cursor_column, COLUMN);

    // A full field: End stands on the last character, shown in the window's last column.
    keys.type({KEY_END, KEY_ENTER});
    // With all 8 places taken there is no offset after the text to stand on, so End stops at 7.
    // The window then starts at 7 - 4 = 3, the D.
    r = edit(8, 5, 2, "ABCDEFGH");
    EXPECT_EQ(r.cursor, 7);
    EXPECT_EQ(row_text(ROW, COLUMN, 5), "DEFGH");
    EXPECT_EQ(video().cursor_column, COLUMN + 4);
}

// One edit and its expected outcome. n also serves as the window width, so these cases never
// scroll; key is the key that ends the edit, and clicks counts the tones at CLICK_HZ.
struct edit_case {
    const char* name;
    int n, cursor;
    const char* initial;
    std::vector<int> keys;
    int key;
    const char* text;
    int end_cursor;
    int clicks;
};

TEST_F(LineEditor, KeyTable) {
    const int A = 'A', X = 'X', S = 'S', U = 'U', D = 'D', C = 'C';
    // Two rules run through the cases. With the cursor starting at 0, a printable key replaces the
    // whole initial text, unless an editing or cursor key came first; ignored keys do not count.
    // In a full field, inserting at 0 clicks once for the lost last character and overwriting at
    // N-1 clicks once, while inserting at N-1 clicks twice. So with n 3 and "AB", C gives "ABC"
    // quietly with the cursor held at 2, and D then gives "ABD" with two clicks.
    const edit_case cases[] = {
        {"typing at 1 keeps the text", 10, 1, "C", {U, KEY_ENTER}, KEY_ENTER, "CU", 2, 0},
        {"first printable key at 0 replaces",
         10,
         0,
         "CUSTOMER",
         {X, KEY_ENTER},
         KEY_ENTER,
         "X",
         1,
         0},
        {"End first, then S appends",
         10,
         0,
         "CUST",
         {KEY_END, S, KEY_ENTER},
         KEY_ENTER,
         "CUSTS",
         5,
         0},
        {"Ctrl-Backspace, Ins, A",
         10,
         3,
         "ABCDEF",
         {KEY_CTRL_BACKSPACE, KEY_INS, A, KEY_ENTER},
         KEY_ENTER,
         "A",
         1,
         0},
        {"Left at 0 returns", 10, 0, "ABC", {KEY_LEFT}, KEY_LEFT, "ABC", 0, 0},
        {"Right at the end returns", 10, 3, "ABC", {KEY_RIGHT}, KEY_RIGHT, "ABC", 3, 0},
        {"Right onto position N returns",
         3,
         1,
         "ABC",
         {KEY_RIGHT, KEY_RIGHT},
         KEY_RIGHT,
         "ABC",
         2,
         0},
        {"Left and Right move",
         10,
         2,
         "ABC",
         {KEY_LEFT, KEY_LEFT, KEY_RIGHT, KEY_ENTER},
         KEY_ENTER,
         "ABC",
         1,
         0},
        {"Backspace at 0 neither edits nor returns, and ends replacing",
         10,
         0,
         "ABC",
         {KEY_BACKSPACE, X, KEY_ENTER},
         KEY_ENTER,
         "XABC",
         1,
         0},
        {"Backspace deletes before the cursor",
         10,
         2,
         "ABC",
         {KEY_BACKSPACE, KEY_ENTER},
         KEY_ENTER,
         "AC",
         1,
         0},
        {"Del at the end changes nothing",
         10,
         3,
         "ABC",
         {KEY_DEL, KEY_ENTER},
         KEY_ENTER,
         "ABC",
         3,
         0},
        {"Del under the cursor", 10, 1, "ABC", {KEY_DEL, KEY_ENTER}, KEY_ENTER, "AC", 1, 0},
        {"abort key returns the text so far",
         10,
         3,
         "ABC",
         {D, KEY_ABORT},
         KEY_ABORT,
         "ABCD",
         4,
         0},
        {"insert in the middle", 10, 1, "ABC", {X, KEY_ENTER}, KEY_ENTER, "AXBC", 2, 0},
        {"full field: insert at 0 clicks and loses the last",
         5,
         1,
         "ABCDE",
         {KEY_HOME, X, KEY_ENTER},
         KEY_ENTER,
         "XABCD",
         1,
         1},
        {"the N-th character fills the field quietly",
         3,
         2,
         "AB",
         {C, KEY_ENTER},
         KEY_ENTER,
         "ABC",
         2,
         0},
        {"typing on at N-1 clicks twice in insert mode",
         3,
         2,
         "AB",
         {C, D, KEY_ENTER},
         KEY_ENTER,
         "ABD",
         2,
         2},
        {"overwrite at N-1 clicks once",
         3,
         2,
         "ABC",
         {KEY_INS, D, KEY_ENTER},
         KEY_ENTER,
         "ABD",
         2,
         1},
        {"overwrite replaces and extends",
         4,
         2,
         "ABC",
         {KEY_INS, X, X, KEY_ENTER},
         KEY_ENTER,
         "ABXX",
         3,
         0},
        {"an ignored key keeps the replace rule",
         10,
         0,
         "ABC",
         {1, 400, X, KEY_ENTER},
         KEY_ENTER,
         "X",
         1,
         0},
        {"Ins ends the replace rule",
         10,
         0,
         "ABC",
         {KEY_INS, KEY_INS, X, KEY_ENTER},
         KEY_ENTER,
         "XABC",
         1,
         0},
        {"initial text is cut to N", 3, 1, "ABCDEF", {KEY_ENTER}, KEY_ENTER, "ABC", 1, 0},
        {"cursor beyond the text is clamped", 10, 9, "AB", {X, KEY_ENTER}, KEY_ENTER, "ABX", 3, 0},
        {"trailing blanks stay", 10, 2, "AB", {' ', ' ', KEY_ENTER}, KEY_ENTER, "AB  ", 4, 0},
        {"character 255 is typed", 10, 0, "", {255, KEY_ENTER}, KEY_ENTER, "\xFF", 1, 0},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases with a single Ins leave the mode off, and each case expects to start in insert
        // mode.
        screen.insert_mode = 1;
        // Tones add up over edits, so without this a case would also count the clicks of those
        // before it.
        keys.tones.clear();
        keys.keys.assign(c.keys.begin(), c.keys.end());
        outcome r = edit(c.n, c.n, c.cursor, c.initial);
        EXPECT_EQ(r.key, c.key);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.cursor, c.end_cursor);
        EXPECT_EQ(keys.tones_of(CLICK_HZ), c.clicks);
        EXPECT_FALSE(keys.ran_out);
    }
}

TEST_F(LineEditor, KeysThatEndEditing) {
    // The cursor is inside the text, at 2 of 3, so each of these ends the edit wherever it stands.
    // Left and Right are missing because they end it only at the edges and otherwise move.
    const int enders[] = {KEY_ENTER,     KEY_ESC,      KEY_TAB,   KEY_SHIFT_TAB, KEY_ALT_FIRST,
                          KEY_ALT_LAST,  KEY_F1,       KEY_F10,   KEY_UP,        KEY_PGUP,
                          KEY_DOWN,      KEY_PGDN,     KEY_ABORT, KEY_CTRL_END,  KEY_CTRL_PGDN,
                          KEY_CTRL_HOME, KEY_CTRL_PGUP};
    for (int key : enders) {
        keys.type({key});
        outcome r = edit(10, 10, 2, "ABC");
        EXPECT_EQ(r.key, key);
        EXPECT_EQ(r.text, "ABC");
        EXPECT_EQ(r.cursor, 2);
    }
}

TEST_F(LineEditor, WordLeftAndRight) {
    // Ctrl-Left from inside a word skips that word's own start: from 5, the e, it goes to 0 and
    // not to 4. From a blank or the end of the text it goes to the start of the word before, 8 to
    // 4 and 12 to 9. Ctrl-Right goes to the next word's start, or to the end of the text when
    // there is none.
    struct word_case {
        int from, key, to;
    };
    // "abc def  ghi": a at 0, d at 4, g at 9, end at 12.
    const word_case cases[] = {
        {5, KEY_CTRL_LEFT, 0},  {4, KEY_CTRL_LEFT, 0},    {12, KEY_CTRL_LEFT, 9},
        {10, KEY_CTRL_LEFT, 4}, {8, KEY_CTRL_LEFT, 4},    {1, KEY_CTRL_LEFT, 0},
        {1, KEY_CTRL_RIGHT, 4}, {0, KEY_CTRL_RIGHT, 4},   {4, KEY_CTRL_RIGHT, 9},
        {3, KEY_CTRL_RIGHT, 9}, {10, KEY_CTRL_RIGHT, 12}, {12, KEY_CTRL_RIGHT, 12},
    };
    for (const word_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.key);
        keys.type({c.key, KEY_ENTER});
        outcome r = edit(20, 20, c.from, "abc def  ghi");
        EXPECT_EQ(r.cursor, c.to);
        EXPECT_EQ(r.text, "abc def  ghi");
    }
    // From a blank: past the following word to the one after it; here the end of the text.
    keys.type({KEY_CTRL_RIGHT, KEY_ENTER});
    // The word after the blank, at 4, is passed over, and as no other follows, the cursor lands at
    // the end, 7.
    EXPECT_EQ(edit(20, 20, 3, "abc def").cursor, 7);
}

TEST_F(LineEditor, DeletingBelowTheWindowStartPullsTheWindowBack) {
    keys.type_text("ABCDE"); // window start 2: "CDE_"
    // These two leave "ABC", still longer than the window start 2, so the window stays. The third
    // leaves "AB", whose length 2 is no longer past the start, and the window moves back to offset
    // 1.
    keys.type({KEY_BACKSPACE, KEY_BACKSPACE});
    keys.type({KEY_BACKSPACE, KEY_ENTER});
    outcome r = edit(10, 4, 0, "");
    EXPECT_EQ(r.text, "AB");
    // Text no longer than the old window start: the window starts at its last character.
    EXPECT_EQ(row_text(ROW, COLUMN, 4), "B___");
    // The cursor is at offset 2 and the window starts at 1, so it shows one column in.
    EXPECT_EQ(video().cursor_column, COLUMN + 1);

    keys.type_text("X");
    keys.type({KEY_BACKSPACE, KEY_ENTER});
    // Typing X moves the window to offset 1. After the Backspace there is no last character to
    // start at, so the start has to stop at 0 and not become -1.
    r = edit(3, 1, 0, ""); // a one-column window never starts before the text
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(row_text(ROW, COLUMN, 1), "_");
}
} // namespace
