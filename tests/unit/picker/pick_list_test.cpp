/*
 * Scripted keys drive run_pick_list, and the tests check the key that ended it, the index it left,
 * the tones and the cell attributes. The fixture's run resets the shared state before each call,
 * so one test can make several runs.
 */
#include <gtest/gtest.h>

#include "picker/pick_list.h"
#include "platform/console.h"
#include "platform/video.h"
#include "screen/keys.h"

namespace {
struct PickList : ::testing::Test {
    scripted_console keys;
    scoped_console guard{keys};
    void SetUp() override { reset_video(); }
    pick_list_state pick_list;
    int run(std::initializer_list<int> typed, int count, int index) {
        // Drops keys an earlier run left unread, which would otherwise be taken first.
        keys.keys.clear();
        keys.type(typed);
        pick_list.pick_count = static_cast<int16_t>(count);
        pick_list.pick_index = static_cast<int16_t>(index);
        pick_list.pick_key = 0;
        run_pick_list(pick_list);
        return pick_list.pick_key;
    }
};

TEST_F(PickList, MovingOffThePageEndsTheList) {
    EXPECT_EQ(run({KEY_UP}, 4, 0), KEY_UP);
    EXPECT_EQ(pick_list.pick_index, -1);
    EXPECT_EQ(run({KEY_DOWN}, 4, 3), KEY_DOWN);
    EXPECT_EQ(pick_list.pick_index, 4);
    // Space moves down like the down arrow: 0 to 1, then to 2, which equals the count and ends the
    // list.
    EXPECT_EQ(run({KEY_SPACE, KEY_SPACE}, 2, 0), KEY_SPACE);
    EXPECT_EQ(pick_list.pick_index, 2);
}

TEST_F(PickList, TabAndShiftTabWrapAtTheEnds) {
    run({KEY_TAB, KEY_ESC}, 4, 2);
    EXPECT_EQ(pick_list.pick_index, 3);
    run({KEY_TAB, KEY_ESC}, 4, 3);
    EXPECT_EQ(pick_list.pick_index, 0);
    // Shift+Tab goes from 3 straight to the first item, not to 2; from the first it wraps to the
    // last.
    run({KEY_SHIFT_TAB, KEY_ESC}, 4, 3);
    EXPECT_EQ(pick_list.pick_index, 0);
    run({KEY_SHIFT_TAB, KEY_ESC}, 4, 0);
    EXPECT_EQ(pick_list.pick_index, 3);
    run({KEY_CTRL_END, KEY_ESC}, 9, 0);
    EXPECT_EQ(pick_list.pick_index, 8);
    run({KEY_CTRL_HOME, KEY_ESC}, 9, 5);
    EXPECT_EQ(pick_list.pick_index, 0);
}

TEST_F(PickList, EndingKeysAndIgnoredKeys) {
    struct {
        int key;
        bool ends;
    } cases[] = {{'a', true},      {'Z', true},       {'*', true},       {'?', true},
                 {'\\', true},     {KEY_F1, true},    {KEY_F10, true},   {KEY_PGUP, true},
                 {KEY_PGDN, true}, {KEY_ESC, true},   {KEY_ABORT, true}, {'5', false},
                 {'.', false},     {KEY_LEFT, false}, {KEY_HOME, false}, {KEY_END, false}};
    for (auto c : cases) {
        // An ignored key leaves the list running, so the Esc behind it ends the run and is
        // returned instead.
        int ended_by = run({c.key, KEY_ESC}, 3, 1);
        EXPECT_EQ(ended_by, c.ends ? c.key : KEY_ESC) << c.key;
        EXPECT_EQ(pick_list.pick_index, 1);
    }
}

TEST_F(PickList, EnterBelowTheLastItemBeeps) {
    // Index 3 of 3 items is just past the end: Enter sounds a tone and the list goes on, Up
    // reaches item 2, and the second Enter is accepted.
    run({KEY_ENTER, KEY_UP, KEY_ENTER}, 3, 3);
    EXPECT_EQ(pick_list.pick_key, KEY_ENTER);
    EXPECT_EQ(pick_list.pick_index, 2);
    ASSERT_EQ(keys.tones.size(), 1u);
    EXPECT_EQ(keys.tones[0].first, 100);
}

TEST_F(PickList, EmptyPageDrawsNoBarAndRefusesEnter) {
    run({KEY_ENTER, KEY_TAB, KEY_DOWN}, 0, 0);
    EXPECT_EQ(pick_list.pick_key, KEY_DOWN);
    EXPECT_EQ(keys.tones.size(), 1u);
    // Cell row 5 is where item 0 would be; Tab neither ends the empty list nor sounds a tone.
    for (int c = 0; c < 80; ++c) EXPECT_EQ(video().cells[5][c].attribute, 0x07);
}

TEST_F(PickList, BarTakesTheFirstCellsAttributeAway) {
    // Item 1 is on cell row 6. A first cell unlike the usual 0x07 shows that the attribute is
    // copied across columns 0 to 64 and no further.
    video().cells[6][0].attribute = 0x0F;
    keys.type({KEY_ESC});
    pick_list.pick_count = 3;
    pick_list.pick_index = 1;
    // The bar is shown while the key is awaited, then every cell gets the first cell's attribute.
    run_pick_list(pick_list);
    for (int c = 0; c < 65; ++c) EXPECT_EQ(video().cells[6][c].attribute, 0x0F) << c;
    EXPECT_EQ(video().cells[6][65].attribute, 0x07);
}
} // namespace
