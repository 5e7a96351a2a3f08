/*
 * Keeps the one screen buffer all callers share and blanks it in place.
 */
#include "platform/video.h"

video_buffer& video() {
    // Built on the first call, so references stay valid until exit.
    static video_buffer buffer;
    return buffer;
}

void reset_video(uint8_t attribute) {
    video_buffer& v = video();
    for (auto& row : v.cells)
        for (auto& cell : row) cell = video_cell{' ', attribute};
    v.cursor_row = 1;
    v.cursor_column = 1;
    v.cursor_shape = CURSOR_UNDERLINE;
}
