#pragma once
// Turns the video buffer into ANSI escape sequences: the difference from the last frame sent,
// code page 437 as UTF-8, PC attributes as SGR colours, the cursor as visible or hidden and its
// shape (block or underline). Pure: it returns the bytes, the terminal writes them.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/video.h"

enum colour_depth : int { COLOURS_NONE = 0, COLOURS_8 = 8, COLOURS_16 = 16 };

// How many colours a terminal type shows: 16 unless it is known for 8 (the Linux console) or
// for none at all.
colour_depth colour_depth_for_term(std::string_view term);

// The SGR sequence that selects a PC attribute: low nibble foreground, bits 4-6 background,
// bit 7 blink. PC colour numbers have blue in bit 0 and red in bit 2, ANSI ones the reverse.
std::string sgr_for_attribute(uint8_t attribute, colour_depth depth);

// The one-line notice shown instead of the screen while the terminal is too small.
std::string small_terminal_notice(int columns, int rows);

// The DECSCUSR sequence (CSI n SP q) that gives the terminal's cursor a PC cursor shape.
std::string cursor_shape_sequence(int shape);

struct ansi_writer {
    colour_depth depth = COLOURS_16;
    // What the terminal shows now. have_frame false means nothing is known: redraw it all.
    bool have_frame = false;
    video_buffer last{};
    int last_sgr = -1;    // attribute of the SGR in force, -1 unknown
    int cursor_seen = -1; // 1 visible, 0 hidden, -1 unknown
    int shape_sent = -1;  // cursor shape last sent (CURSOR_UNDERLINE, CURSOR_BLOCK), -1 unknown
    // Size at which the small-terminal notice was drawn, 0 while it is not shown.
    int notice_columns = 0;
    int notice_rows = 0;
};

// Forgets what the terminal shows, so the next frame is drawn whole and the cursor shape sent
// again (after SIGCONT, a resize).
void ansi_invalidate(ansi_writer& writer);

// The bytes that bring a terminal of the given size from the last frame to this one; with
// bell, one BEL at the end. A terminal smaller than the screen gets the notice instead (once
// per size), and the whole screen once it is large enough again.
std::string ansi_frame(ansi_writer& writer, const video_buffer& frame, int columns, int rows,
                       bool bell = false);
