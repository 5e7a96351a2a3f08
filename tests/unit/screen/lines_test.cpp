/*
 * Checks key hints, titles and wrapped text by drawing into the video buffer and reading its cells
 * back. Each test resets the buffer first, since all of them draw on the same screen.
 */
#include <gtest/gtest.h>

#include "platform/video.h"
#include "screen/draw.h"
#include "screen/lines.h"
#include "screen/screen_state.h"

namespace {
std::string row_text(int row, int from, int count) {
    std::string s;
    for (int c = from; c < from + count; ++c) s += char(video().cells[row - 1][c - 1].character);
    return s;
}

TEST(Lines, KeyHintReturnsColumnAfterMeaning) {
    reset_video();
    // The key takes columns 1 to 5 and the 18-character meaning columns 6 to 23.
    EXPECT_EQ(show_key_hint(25, 1, "Enter", "Select database   "), 24);
    EXPECT_EQ(video().cells[24][0].attribute, 0x70);
    EXPECT_EQ(video().cells[24][5].attribute, 0x0F);
}

TEST(Lines, TitleIsCentred) {
    reset_video();
    show_title(std::string(20, 'x'));
    EXPECT_EQ(row_text(1, 31, 20), std::string(20, 'x'));
    EXPECT_EQ(video().cells[0][29].character, ' ');
    // An odd gap goes to the right: 59 spare columns leave 29 on the left.
    show_title(std::string(21, 'y'));
    EXPECT_EQ(row_text(1, 30, 21), std::string(21, 'y'));
}

TEST(Draw, TextWrapsPastColumnEighty) {
    reset_video();
    EXPECT_EQ(put_text(1, 1, 0x07, std::string(100, 'a')), 21);
    EXPECT_EQ(row_text(2, 1, 20), std::string(20, 'a'));
    EXPECT_EQ(video().cells[1][20].character, ' ');
}

TEST(Draw, NothingIsWrittenPastTheLastCell) {
    reset_video();
    put_text(25, 75, 0x07, std::string(200, 'z'));
    EXPECT_EQ(row_text(25, 75, 6), "zzzzzz");
}
} // namespace
