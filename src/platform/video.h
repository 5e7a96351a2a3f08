#pragma once
// The PC text-mode video buffer: 25 rows of 80 cells, each a character byte and an attribute
// byte, plus the hardware cursor. Only screen/ writes it; the console presents it.
#include <cstdint>

constexpr int VIDEO_ROWS = 25;
constexpr int VIDEO_COLUMNS = 80;

struct video_cell {
    uint8_t character = ' ';
    uint8_t attribute = 0x07;
};

enum cursor_shape_kind : int { CURSOR_HIDDEN = 0, CURSOR_UNDERLINE = 1, CURSOR_BLOCK = 2 };

struct video_buffer {
    video_cell cells[VIDEO_ROWS][VIDEO_COLUMNS];
    int cursor_row = 1;    // 1-based
    int cursor_column = 1; // 1-based
    int cursor_shape = CURSOR_UNDERLINE;
};

// The program-wide buffer.
video_buffer& video();

// Cell by linear index 0 .. VIDEO_ROWS * VIDEO_COLUMNS - 1, as the PC buffer is laid out.
inline video_cell& video_cell_at(int index) {
    return video().cells[index / VIDEO_COLUMNS][index % VIDEO_COLUMNS];
}

// Blank every cell in the given attribute and home the cursor (used by tests between cases).
void reset_video(uint8_t attribute = 0x07);
