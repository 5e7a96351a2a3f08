#pragma once
// The scrolling pick list: a highlight bar over lines the caller has already written, one per
// item. It returns on a key the caller must handle; moving off the page ends it too.
#include <cstdint>

struct pick_list_state {
    int16_t pick_count = 0;
    int16_t pick_index = 0;
    int16_t pick_first_row = 6;
    int16_t pick_column = 1;
    int16_t pick_row_step = 1;
    int16_t pick_bar_width = 65;
    int16_t pick_key = 0;
};

constexpr int PICK_TAB_STEP = 5;

// Moves the bar until a key ends the list; that key is left in pick_key.
void run_pick_list(pick_list_state& pick_list);
