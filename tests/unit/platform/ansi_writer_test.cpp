#include <gtest/gtest.h>

#include <string>

#include "platform/ansi_writer.h"

namespace {
const std::string CLEAR = "\x1b[0m\x1b[2J";

video_buffer blank_frame() {
    video_buffer f{};
    f.cursor_shape = CURSOR_HIDDEN;
    return f;
}

// A writer that has already sent the given frame.
ansi_writer sent(const video_buffer& frame) {
    ansi_writer w;
    ansi_frame(w, frame, 80, 25);
    return w;
}

size_t count(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

TEST(AnsiWriter, FirstFrameIsDrawnWhole) {
    video_buffer f = blank_frame();
    f.cells[0][0] = {'N', 0x70};
    ansi_writer w;
    std::string out = ansi_frame(w, f, 80, 25);
    EXPECT_EQ(out.rfind(CLEAR, 0), 0u);
    EXPECT_NE(out.find("\x1b[1;1H\x1b[0;30;47mN\x1b[0;37;40m "), std::string::npos);
    EXPECT_EQ(count(out, " "), 80u * 25u - 1u);
    EXPECT_EQ(count(out, "\x1b[?25l"), 1u);
}

TEST(AnsiWriter, OnlyChangedCellsAreSent) {
    video_buffer f = blank_frame();
    ansi_writer w = sent(f);
    EXPECT_EQ(ansi_frame(w, f, 80, 25), ""); // nothing changed, cursor still hidden

    f.cells[4][9] = {'X', 0x07};
    EXPECT_EQ(ansi_frame(w, f, 80, 25), "\x1b[5;10HX");

    // A neighbouring run needs one position; a new attribute its SGR; the old one again after.
    f.cells[4][10] = {'Y', 0x0F};
    f.cells[4][11] = {'Z', 0x07};
    f.cells[6][0] = {'W', 0x07};
    EXPECT_EQ(ansi_frame(w, f, 80, 25), "\x1b[5;11H\x1b[0;97;40mY\x1b[0;37;40mZ\x1b[7;1HW");
}

TEST(AnsiWriter, CursorIsPlacedAgainAfterNonAsciiGlyphs) {
    video_buffer f = blank_frame();
    ansi_writer w = sent(f);
    f.cells[2][3] = {0xDA, 0x07};
    f.cells[2][4] = {0xC4, 0x07};
    f.cells[2][5] = {'a', 0x07};
    EXPECT_EQ(ansi_frame(w, f, 80, 25), "\x1b[3;4H\xe2\x94\x8c\x1b[5G\xe2\x94\x80\x1b[6Ga");
    // After the last column the position is unknown (pending wrap): the next cell is placed.
    f.cells[2][79] = {'e', 0x07};
    f.cells[3][0] = {'f', 0x07};
    EXPECT_EQ(ansi_frame(w, f, 80, 25), "\x1b[3;80He\x1b[4;1Hf");
}

TEST(AnsiWriter, AttributesBecomeAnsiColours) {
    struct {
        uint8_t attribute;
        colour_depth depth;
        const char* sgr;
    } cases[] = {
        {0x07, COLOURS_16, "\x1b[0;37;40m"},
        {0x0F, COLOURS_16, "\x1b[0;97;40m"},
        {0x70, COLOURS_16, "\x1b[0;30;47m"},
        {0x14, COLOURS_16, "\x1b[0;31;44m"},   // PC red on blue: red and blue swap places
        {0x41, COLOURS_16, "\x1b[0;34;41m"},   // PC blue on red
        {0x1E, COLOURS_16, "\x1b[0;93;44m"},   // yellow on blue
        {0x36, COLOURS_16, "\x1b[0;33;46m"},   // brown on cyan
        {0x8F, COLOURS_16, "\x1b[0;97;40;5m"}, // bit 7 blinks
        {0x0F, COLOURS_8, "\x1b[0;1;37;40m"},  // bright as bold where only 8 colours
        {0x1C, COLOURS_8, "\x1b[0;1;31;44m"},
        {0x07, COLOURS_8, "\x1b[0;37;40m"},
        {0x07, COLOURS_NONE, "\x1b[0m"},
        {0x0F, COLOURS_NONE, "\x1b[0;1m"},
        {0x70, COLOURS_NONE, "\x1b[0;7m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sgr_for_attribute(c.attribute, c.depth), c.sgr)
            << int(c.attribute) << " at " << int(c.depth);
}

TEST(AnsiWriter, ColourDepthFromTerminalType) {
    EXPECT_EQ(colour_depth_for_term("xterm"), COLOURS_16);
    EXPECT_EQ(colour_depth_for_term("xterm-256color"), COLOURS_16);
    EXPECT_EQ(colour_depth_for_term("tmux-256color"), COLOURS_16);
    EXPECT_EQ(colour_depth_for_term("screen"), COLOURS_16);
    EXPECT_EQ(colour_depth_for_term("linux"), COLOURS_8);
    EXPECT_EQ(colour_depth_for_term("xterm-8color"), COLOURS_8);
    EXPECT_EQ(colour_depth_for_term("vt100"), COLOURS_NONE);
    EXPECT_EQ(colour_depth_for_term("dumb"), COLOURS_NONE);
    EXPECT_EQ(colour_depth_for_term(""), COLOURS_NONE);
}

const std::string BLINKING_BLOCK = "\x1b[1 q";
const std::string BLINKING_UNDERLINE = "\x1b[3 q";

TEST(AnsiWriter, CursorFollowsShapeAndPosition) {
    video_buffer f = blank_frame();
    ansi_writer w = sent(f);
    f.cursor_shape = CURSOR_UNDERLINE;
    f.cursor_row = 24;
    f.cursor_column = 11;
    EXPECT_EQ(ansi_frame(w, f, 80, 25), "\x1b[24;11H" + BLINKING_UNDERLINE + "\x1b[?25h");
    f.cursor_column = 12;
    EXPECT_EQ(ansi_frame(w, f, 80, 25), "\x1b[24;12H");
    f.cursor_shape = CURSOR_BLOCK; // insert mode in the line editor
    EXPECT_EQ(ansi_frame(w, f, 80, 25), "\x1b[24;12H" + BLINKING_BLOCK);
    f.cursor_shape = CURSOR_HIDDEN;
    EXPECT_EQ(ansi_frame(w, f, 80, 25), "\x1b[?25l");
    EXPECT_EQ(ansi_frame(w, f, 80, 25), "");
    // Shown again in the shape it had: the terminal still has that shape.
    f.cursor_shape = CURSOR_BLOCK;
    EXPECT_EQ(ansi_frame(w, f, 80, 25), "\x1b[24;12H\x1b[?25h");
    f.cursor_shape = CURSOR_UNDERLINE;
    EXPECT_EQ(ansi_frame(w, f, 80, 25), "\x1b[24;12H" + BLINKING_UNDERLINE);
}

TEST(AnsiWriter, CursorShapeIsSentAgainAfterRedrawAndNotice) {
    video_buffer f = blank_frame();
    f.cursor_shape = CURSOR_BLOCK;
    ansi_writer w;
    EXPECT_EQ(count(ansi_frame(w, f, 80, 25), BLINKING_BLOCK), 1u);
    ansi_invalidate(w); // after a continue, the shell may have left another shape
    std::string redraw = ansi_frame(w, f, 80, 25);
    EXPECT_EQ(count(redraw, BLINKING_BLOCK), 1u);
    EXPECT_LT(redraw.find(BLINKING_BLOCK), redraw.find("\x1b[?25h")); // shaped, then shown

    ansi_frame(w, f, 60, 20); // the notice hides the cursor
    std::string back = ansi_frame(w, f, 80, 25);
    EXPECT_EQ(count(back, BLINKING_BLOCK), 1u);
    EXPECT_EQ(count(back, "\x1b[?25h"), 1u);
    EXPECT_EQ(ansi_frame(w, f, 80, 25).find(" q"), std::string::npos);
}

TEST(AnsiWriter, BellRingsOncePerFrame) {
    video_buffer f = blank_frame();
    ansi_writer w = sent(f);
    EXPECT_EQ(ansi_frame(w, f, 80, 25, true), "\a");
    f.cells[0][0] = {'b', 0x07};
    std::string out = ansi_frame(w, f, 80, 25, true);
    EXPECT_EQ(count(out, "\a"), 1u);
    EXPECT_EQ(out.back(), '\a');
}

TEST(AnsiWriter, SmallTerminalShowsNoticeUntilEnlarged) {
    video_buffer f = blank_frame();
    f.cells[0][0] = {'Q', 0x07};
    ansi_writer w = sent(f);

    std::string notice = ansi_frame(w, f, 60, 20);
    EXPECT_NE(notice.find(small_terminal_notice(60, 20)), std::string::npos);
    EXPECT_EQ(notice.find('Q'), std::string::npos); // no cell of the screen
    EXPECT_LE(small_terminal_notice(60, 20).size(), 60u);
    EXPECT_EQ(ansi_frame(w, f, 60, 20), ""); // shown once per size
    EXPECT_NE(ansi_frame(w, f, 70, 20).find("(now 70 x 20)"), std::string::npos);

    // Large enough again: the whole screen, not a difference from what the notice replaced.
    std::string redraw = ansi_frame(w, f, 100, 30);
    EXPECT_EQ(redraw.rfind(CLEAR, 0), 0u);
    EXPECT_NE(redraw.find('Q'), std::string::npos);
    EXPECT_EQ(count(redraw, " "), 80u * 25u - 1u);
    EXPECT_EQ(ansi_frame(w, f, 100, 30), "");

    EXPECT_NE(small_terminal_notice(200, 10).find("80 x 25"), std::string::npos);
    EXPECT_EQ(small_terminal_notice(10, 30).size(), 10u);
}

TEST(AnsiWriter, InvalidateRedrawsEverything) {
    video_buffer f = blank_frame();
    ansi_writer w = sent(f);
    ansi_invalidate(w);
    std::string out = ansi_frame(w, f, 80, 25);
    EXPECT_EQ(out.rfind(CLEAR, 0), 0u);
    EXPECT_EQ(count(out, " "), 80u * 25u);
    EXPECT_EQ(count(out, "\x1b[?25l"), 1u);
}
} // namespace
