/*
 * Turns a video frame into the bytes that change the terminal from what it shows to that frame.
 * ansi_frame compares each cell with the frame last sent and skips the equal ones; for the others
 * it adds a cursor move or a colour change only where the state kept in the ansi_writer calls for
 * it. That state describes the terminal only if the returned bytes are written in full and in
 * order; otherwise ansi_invalidate must come before the next frame.
 */
#include "platform/ansi_writer.h"

#include <algorithm>

#include "platform/codepage.h"

namespace {
constexpr uint8_t ATTR_FOREGROUND = 0x0F;
constexpr uint8_t ATTR_BRIGHT = 0x08;
constexpr uint8_t ATTR_BLINK = 0x80;
constexpr int ATTR_BACKGROUND_SHIFT = 4;
constexpr int PC_LIGHT_GREY = 7;

const char* const CSI = "\x1b[";

// DECSCUSR shapes. The PC's hardware cursor blinks, in both its shapes, so the blinking forms
// are the faithful ones (2 and 4 would be the steady block and underline).
constexpr int DECSCUSR_BLINKING_BLOCK = 1;
constexpr int DECSCUSR_BLINKING_UNDERLINE = 3;

// PC colour (blue bit 0, green bit 1, red bit 2) to ANSI colour (red bit 0 ... blue bit 2).
int ansi_colour(int pc) {
    // Bit 1 (green) stays and bits 0 and 2 change places: PC 1 (blue) gives 4, PC 6 (red and
    // green) gives 2 | 1 = 3.
    return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2);
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

void move_to(std::string& out, int row, int column) {
    out += CSI;
    out += std::to_string(row);
    out += ';';
    out += std::to_string(column);
    out += 'H';
}

bool same_cell(const video_cell& a, const video_cell& b) {
    return a.character == b.character && a.attribute == b.attribute;
}

// Byte 0 counts because it is drawn as a blank; 0x7F does not, since its glyph is the house.
bool is_ascii_glyph(uint8_t byte) {
    return byte == 0 || (byte >= 0x20 && byte < 0x7F);
}
} // namespace

colour_depth colour_depth_for_term(std::string_view term) {
    if (term.empty() || term == "dumb") return COLOURS_NONE;
    // Prefixes, so that variants such as vt220-8bit match as well.
    for (std::string_view mono : {"vt52", "vt100", "vt102", "vt220", "vt320"})
        if (starts_with(term, mono)) return COLOURS_NONE;
    if (term == "linux" || starts_with(term, "linux-") || term == "cons25" || term == "ansi")
        return COLOURS_8;
    // The length test comes first: for a shorter name the unsigned subtraction would wrap and
    // substr would throw.
    if (term.size() >= 7 && term.substr(term.size() - 7) == "-8color") return COLOURS_8;
    return COLOURS_16;
}

std::string sgr_for_attribute(uint8_t attribute, colour_depth depth) {
    int foreground = attribute & ATTR_FOREGROUND;
    int background = (attribute >> ATTR_BACKGROUND_SHIFT) & 7;
    bool bright = (foreground & ATTR_BRIGHT) != 0;
    // Starting with the reset 0 makes the sequence complete in itself, whatever attribute was in
    // force before.
    std::string out = std::string(CSI) + "0";
    if (depth == COLOURS_NONE) {
        // Without colours only two things survive: a bright foreground as bold, a light grey
        // background as reverse video.
        if (bright) out += ";1";
        if (background == PC_LIGHT_GREY) out += ";7";
    } else {
        if (bright && depth == COLOURS_8) out += ";1";
        // Attribute 0x1F, bright white on blue, gives 0;97;44 with 16 colours and 0;1;37;44 with
        // 8, where bold stands in for the bright half.
        int base = (bright && depth == COLOURS_16) ? 90 : 30;
        out += ';' + std::to_string(base + ansi_colour(foreground & 7));
        out += ';' + std::to_string(40 + ansi_colour(background));
    }
    if (attribute & ATTR_BLINK) out += ";5";
    out += 'm';
    return out;
}

std::string small_terminal_notice(int columns, int rows) {
    std::string text = "Please enlarge the terminal to " + std::to_string(VIDEO_COLUMNS) + " x " +
                       std::to_string(VIDEO_ROWS) + " (now " + std::to_string(columns) + " x " +
                       std::to_string(rows) + ").";
    // The text is plain ASCII, so bytes equal columns and the cut keeps it on one line.
    if (columns > 0 && static_cast<int>(text.size()) > columns) text.resize(columns);
    return text;
}

std::string cursor_shape_sequence(int shape) {
    // Every shape but CURSOR_BLOCK gives the underline, so a hidden cursor has to be handled by
    // the caller.
    int n = shape == CURSOR_BLOCK ? DECSCUSR_BLINKING_BLOCK : DECSCUSR_BLINKING_UNDERLINE;
    return std::string(CSI) + std::to_string(n) + " q";
}

void ansi_invalidate(ansi_writer& writer) {
    // The cells in last stay, but are not compared while have_frame is false.
    writer.have_frame = false;
    writer.last_sgr = -1;
    writer.cursor_seen = -1;
    writer.shape_sent = -1;
    writer.notice_columns = writer.notice_rows = 0;
}

std::string ansi_frame(ansi_writer& w, const video_buffer& frame, int columns, int rows,
                       bool bell) {
    std::string out;
    if (columns < VIDEO_COLUMNS || rows < VIDEO_ROWS) {
        if (w.notice_columns != columns || w.notice_rows != rows) {
            out += std::string(CSI) + "0m" + CSI + "?25l" + CSI + "2J" + CSI + "H";
            out += small_terminal_notice(columns, rows);
            // Must precede the three assignments below, which it would otherwise reset; it also
            // makes the next large enough frame a full redraw.
            ansi_invalidate(w);
            w.notice_columns = columns;
            w.notice_rows = rows;
            w.cursor_seen = 0;
        }
        if (bell) out += '\a';
        return out;
    }

    bool full = !w.have_frame || w.notice_columns != 0;
    if (full) {
        // The notice (or whatever was there) goes, and nothing stale stays outside 80 x 25.
        out += std::string(CSI) + "0m" + CSI + "2J";
        // No attribute equals -1, so the first cell sends its SGR even when its attribute is 0.
        w.last_sgr = -1;
        w.notice_columns = w.notice_rows = 0;
    }

    int at_row = -1, at_column = -1; // where the terminal's cursor is now, -1 unknown
    for (int r = 0; r < VIDEO_ROWS; ++r) {
        for (int c = 0; c < VIDEO_COLUMNS; ++c) {
            const video_cell& cell = frame.cells[r][c];
            if (!full && same_cell(cell, w.last.cells[r][c])) continue;
            // Neighbouring changed cells in a row need no move, since printing one leaves the
            // cursor on the next.
            if (at_row != r + 1 || at_column != c + 1) move_to(out, r + 1, c + 1);
            if (w.last_sgr != cell.attribute) {
                out += sgr_for_attribute(cell.attribute, w.depth);
                w.last_sgr = cell.attribute;
            }
            out += cp437_to_utf8(cell.character);
            at_row = r + 1;
            // The cell at index c fills column c + 1, which leaves the cursor in column c + 2.
            at_column = c + 2;
            if (c + 1 == VIDEO_COLUMNS) {
                at_row = at_column = -1; // a pending wrap: position again before the next cell
            } else if (!is_ascii_glyph(cell.character)) {
                // Some terminals draw box and symbol glyphs two cells wide.
                out += CSI + std::to_string(c + 2) + 'G';
            }
        }
    }
    // Copied only after the loop, which still needs the old cells.
    w.last = frame;
    w.have_frame = true;

    bool visible = frame.cursor_shape != CURSOR_HIDDEN;
    if (visible) {
        int row = std::clamp(frame.cursor_row, 1, VIDEO_ROWS);
        int column = std::clamp(frame.cursor_column, 1, VIDEO_COLUMNS);
        // Sent even when no cell changed, because the cursor may have moved in the frame.
        move_to(out, row, column);
        // The shape goes before the cursor shows, and only when it changes: a hidden cursor
        // keeps the shape it had.
        if (w.shape_sent != frame.cursor_shape) {
            out += cursor_shape_sequence(frame.cursor_shape);
            w.shape_sent = frame.cursor_shape;
        }
        if (w.cursor_seen != 1) out += std::string(CSI) + "?25h";
    } else if (w.cursor_seen != 0) {
        out += std::string(CSI) + "?25l";
    }
    w.cursor_seen = visible ? 1 : 0;
    if (bell) out += '\a';
    return out;
}
