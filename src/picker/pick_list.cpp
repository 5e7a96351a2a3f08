/*
 * Moves a highlight bar over rows already on the screen until a key comes that the caller has to
 * act on. The caller sets the geometry and count, and reads pick_key and pick_index afterwards. Up
 * and Down past an end return with the index just outside the page, at -1 or pick_count, and the
 * caller brings it back in range before the next run.
 */
#include "picker/pick_list.h"

#include <cstdint>

#include "platform/ascii.h"
#include "screen/draw.h"
#include "screen/keys.h"
#include "screen/screen_state.h"
#include "screen/sound.h"

namespace {
int bar_row(const pick_list_state& pick_list) {
    return pick_list.pick_first_row + pick_list.pick_index * pick_list.pick_row_step;
}

// True when the key ends the list; moves the bar otherwise.
bool act_on_key(pick_list_state& p, int key) {
    // -1 on an empty page, where Up and Down still end the list.
    int last = p.pick_count - 1;
    if ((key >= KEY_F1 && key <= KEY_F10) || key == KEY_PGUP || key == KEY_PGDN) return true;
    if (is_ascii_letter(key) || key == '*' || key == '?' || key == '\\') return true;
    switch (key) {
    case KEY_ENTER:
        // On an empty page no index passes, so Enter beeps.
        if (p.pick_index + 1 >= 1 && p.pick_index + 1 <= p.pick_count) return true;
        error_beep();
        return false;
    case KEY_UP:
        --p.pick_index;
        return p.pick_index < 0;
    case KEY_DOWN:
    case KEY_SPACE:
        ++p.pick_index;
        return p.pick_index > last;
    case KEY_TAB:
        if (last < 0) return false; // an empty page has no bar to move
        // Tab stops at the last entry before it wraps to the first; Shift-Tab does the reverse.
        if (p.pick_index == last)
            p.pick_index = 0;
        else
            p.pick_index = static_cast<int16_t>(
                p.pick_index + PICK_TAB_STEP > last ? last : p.pick_index + PICK_TAB_STEP);
        return false;
    case KEY_SHIFT_TAB:
        if (last < 0) return false;
        if (p.pick_index == 0)
            p.pick_index = static_cast<int16_t>(last);
        else
            p.pick_index = static_cast<int16_t>(
                p.pick_index - PICK_TAB_STEP < 0 ? 0 : p.pick_index - PICK_TAB_STEP);
        return false;
    case KEY_CTRL_HOME:
        p.pick_index = 0;
        return false;
    case KEY_CTRL_END:
        if (last >= 0) p.pick_index = static_cast<int16_t>(last);
        return false;
    case KEY_ESC:
    case KEY_ABORT:
        return true;
    default:
        return false;
    }
}
} // namespace

void run_pick_list(pick_list_state& pick_list) {
    for (;;) {
        uint16_t noted = 0;
        const bool has_bar = pick_list.pick_count >= 1;
        // Taken before the key moves the index, so that the bar is removed from the row it was
        // drawn on.
        const int row = bar_row(pick_list);
        if (has_bar) {
            save_cells(row, pick_list.pick_column, &noted, 1);
            put_attr(row, pick_list.pick_column, screen.attr_highlight, pick_list.pick_bar_width);
        }
        int key = get_key();
        // The high byte of a screen cell is its attribute. The first cell's is put back over the
        // whole width, so a row must have one attribute throughout.
        if (has_bar) put_attr(row, pick_list.pick_column, noted >> 8, pick_list.pick_bar_width);
        if (act_on_key(pick_list, key)) {
            pick_list.pick_key = static_cast<int16_t>(key);
            return;
        }
    }
}
