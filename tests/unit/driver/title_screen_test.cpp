/*
 * Checks the start of the program and its fixed screens by reading the video buffer cell by cell.
 * Scripted consoles feed the keys, and a scoped_console puts one in use for the length of a block.
 * prepare_start_up() has to run before the screens are drawn, and it reports failure through the
 * text it returns, where empty means success. Paths that end the process run in a death test's
 * child, so what they leave behind is passed back through a file. Tests that change the working
 * directory or arm an allocation fault in this process undo it themselves.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "../screen/screen_test_support.h"
#include "driver/main_loop.h"
#include "driver/program.h"
#include "fileio/paths.h"
#include "platform/alloc_fault.h"
#include "platform/console.h"
#include "platform/dos_drives.h"
#include "platform/video.h"
#include "screen/draw.h"
#include "screen/keys.h"
#include "screen/lines.h"
#include "screen/message_box.h"
#include "screen/screen_state.h"

namespace {
// Rows and columns count from 1 as on the screen, while the buffer counts from 0. Nothing is
// checked against the edges, so column + count - 1 must not pass 80.
std::string text_at(int row, int column, int count) {
    std::string s;
    for (int c = column; c < column + count; ++c)
        s += char(video().cells[row - 1][c - 1].character);
    return s;
}
uint8_t attribute_at(int row, int column) {
    return video().cells[row - 1][column - 1].attribute;
}

// A text at its place, every character in the given attribute, blanks either side.
void expect_text(int row, int column, const std::string& text, uint8_t attribute) {
    EXPECT_EQ(text_at(row, column, static_cast<int>(text.size())), text) << "row " << row;
    for (size_t i = 0; i < text.size(); ++i)
        EXPECT_EQ(attribute_at(row, column + static_cast<int>(i)), attribute)
            << "row " << row << " column " << column + i;
}

class TitleScreen : public testing::Test {
  protected:
    void SetUp() override {
        reset_video();
        ASSERT_EQ(prepare_start_up(directories), "");
    }
    remembered_directories directories;
    scripted_console keys;
};

TEST_F(TitleScreen, TextsAtTheirRowsColumnsAndAttributes) {
    scoped_console guard(keys);
    keys.type({'x'});
    show_title_screen();
    // Exactly one key may be taken, or a key meant for the next screen would be lost.
    EXPECT_EQ(keys.keys_read, 1);
    EXPECT_GE(keys.presents, 1);

    for (int c = 1; c <= 80; ++c) {
        EXPECT_EQ(text_at(1, c, 1), " ");
        EXPECT_EQ(attribute_at(1, c), 0x70);
        EXPECT_EQ(text_at(23, c, 1), "\xCD");
        EXPECT_EQ(attribute_at(23, c), 0x07);
    }
    expect_text(4, 36, "T h e", 0x07);
    expect_text(6, 28, "K e l d r a", 0x0F);
    expect_text(8, 38, "t o", 0x07);
    expect_text(10, 29, "N o r v a l e", 0x0F);
    expect_text(12, 21, "C o n v e r s i o n   P r o g r a m", 0x07);
    expect_text(17, 8, "This program converts Keldra rules, reports, forms and labels", 0x07);
    expect_text(18, 8, "to their new Norvale formats.  But don't worry, your original", 0x07);
    expect_text(19, 8, "Keldra rules, forms, reports and labels will not be changed.", 0x07);
    expect_text(21, 27, "Press any key to continue", 0x07);

    // The single-line frame from (15, 5) to (22, 76).
    EXPECT_EQ(text_at(15, 5, 1), "\xDA");
    EXPECT_EQ(text_at(15, 76, 1), "\xBF");
    EXPECT_EQ(text_at(22, 5, 1), "\xC0");
    EXPECT_EQ(text_at(22, 76, 1), "\xD9");
    // The corners stand in columns 5 and 76, which leaves columns 6 to 75, or 70 characters, for
    // the line between them.
    EXPECT_EQ(text_at(15, 6, 70), std::string(70, '\xC4'));
    EXPECT_EQ(text_at(16, 5, 1), "\xB3");
    EXPECT_EQ(text_at(20, 76, 1), "\xB3");
    for (auto [row, column] : {std::pair{15, 5}, {15, 40}, {22, 76}, {18, 5}, {18, 76}})
        EXPECT_EQ(attribute_at(row, column), 0x07) << "frame at " << row << ", " << column;

    // The version line, bright, with the code page 437 dot between 1 and 3.
    std::string version = version_line();
    // The literal is split after \xF9 because a hexadecimal escape takes in every hex digit that
    // follows, and the 3 would become part of it.
    EXPECT_EQ(version, std::string(MAKER_LINE) + "   (Ver 1\xF9"
                                                 "3)");
    expect_text(24, 20, version, 0x0F);
    // "Keldra Conversion Utility, 1989" is 31 characters: "(" at column 54, the dot at 60.
    EXPECT_EQ(text_at(24, 54, 9), "(Ver 1\xF9"
                                  "3)");
    // The same dot again by buffer index: row 24 is index 23 and column 60 is index 59.
    EXPECT_EQ(video().cells[23][59].character, 0xF9);
    EXPECT_EQ(text_at(24, 19, 1), " ");
    EXPECT_EQ(text_at(25, 1, 80), std::string(80, ' '));
    EXPECT_EQ(video().cursor_shape, CURSOR_HIDDEN);
}

// KEY_ABORT is in the list on purpose: on this screen it goes on like an ordinary key. One key is
// typed for each showing, so a screen that asked for a second one would set ran_out.
TEST_F(TitleScreen, AnyKeyButEscGoesOn) {
    scoped_console guard(keys);
    for (int key : {KEY_ENTER, KEY_F1, KEY_ABORT, int(' ')}) {
        keys.type({key});
        show_title_screen();
        EXPECT_FALSE(keys.ran_out);
    }
}

// The program ends as the console is handed back, so this one writes down at that moment what
// the screen shows: frames presented, cursor shape and position, blank cells.
class recording_console : public scripted_console {
  public:
    explicit recording_console(std::string path) : path_(std::move(path)) {}
    void close() override {
        const video_buffer& v = video();
        int blanks = 0;
        // Each comparison adds 0 or 1, so a fully cleared screen of 25 rows and 80 columns counts
        // 2000. A blank in another attribute is not counted.
        for (auto& row : v.cells)
            for (auto& cell : row) blanks += cell.character == ' ' && cell.attribute == 0x07;
        std::ofstream(path_) << presents << ' ' << v.cursor_shape << ' ' << v.cursor_row << ' '
                             << v.cursor_column << ' ' << blanks;
    }

  private:
    std::string path_;
};

// Removes the file once it is read, so a record from an earlier run cannot pass for the result of
// a later one.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return text;
}

// The statement runs in a child process, whose video buffer and console are gone when it ends. The
// record file is the only way for this process to see the final screen.
TEST_F(TitleScreen, EscEndsWithStatusOneAClearedScreenAndTheCursor) {
    std::string record = testing::TempDir() + "title_escape_record";
    EXPECT_EXIT(
        {
            recording_console device(record);
            scoped_console guard(device);
            device.type({KEY_ESC});
            show_title_screen();
        },
        testing::ExitedWithCode(1), "");
    // Presented once waiting for the key, once cleared; underline cursor at the top left.
    EXPECT_EQ(read_all(record), "2 1 1 1 2000");
}

// The screen starts in attribute 0x1E with the cursor hidden at 10, 10, so none of the expected
// values is there beforehand. 2000 blank cells in 0x07 can only come from the program clearing the
// screen. No key is waited for, which leaves a single present.
TEST(LeaveProgram, EndsWithTheGivenStatus) {
    std::string record = testing::TempDir() + "leave_program_record";
    EXPECT_EXIT(
        {
            recording_console device(record);
            scoped_console guard(device);
            reset_video(0x1E);
            set_cursor(10, 10);
            set_cursor_shape(CURSOR_HIDDEN);
            leave_program(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_all(record), "1 1 1 1 2000");
}

TEST(StartUp, RemembersTheCurrentDirectoryTwice) {
    reset_video();
    remembered_directories directories;
    ASSERT_EQ(prepare_start_up(directories), "");
    std::string current;
    // The expected directory is asked for separately, so the test holds wherever it is started.
    ASSERT_EQ(get_directory(0, current), DOS_OK);
    EXPECT_EQ(directories.start_directory, current);
    EXPECT_EQ(directories.database_directory, current);
    EXPECT_EQ(current.substr(0, 3), "C:\\");
    EXPECT_EQ(video().cursor_shape, CURSOR_HIDDEN);
    EXPECT_EQ(screen.colour_display, 1);
}

// After start-up every screen is light grey on black (0x07), bright white where it stands out
// (0x0F), and black on light grey (0x70) for the title bar and the highlight.
TEST(StartUp, LaterScreensShowTheirColours) {
    reset_video();
    remembered_directories directories;
    ASSERT_EQ(prepare_start_up(directories), "");
    test_support::watching_console keys;
    scoped_console guard(keys);

    // The completion screen: the question waits on Yes; n answers No.
    keys.type({'n'});
    EXPECT_FALSE(ask_convert_more());
    // The watching console keeps a copy of the screen for each key read. The question is checked
    // on that copy, because by now the live buffer already shows the answer.
    ASSERT_EQ(keys.screens.size(), 1u);
    const video_buffer& question = keys.screens[0];
    auto cell = [&](int row, int column) { return question.cells[row - 1][column - 1]; };
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(cell(1, c).attribute, 0x70) << "title bar " << c;
    EXPECT_EQ(cell(1, 26).character, 'K');
    EXPECT_EQ(cell(23, 1).attribute, 0x07); // divider
    EXPECT_EQ(cell(6, 8).attribute, 0x07);  // frame
    EXPECT_EQ(cell(11, 73).attribute, 0x07);
    EXPECT_EQ(cell(8, 11).attribute, 0x07);  // "The rules, ..."
    EXPECT_EQ(cell(13, 11).attribute, 0x07); // the question
    // "Yes  No" from column 44: the bar over Yes, the hot letters bright.
    EXPECT_EQ(cell(13, 44).character, 'Y');
    // The bar covers all three letters of Yes, its hot letter included, so brightness can only be
    // seen on the N of No.
    for (int c = 44; c <= 46; ++c) EXPECT_EQ(cell(13, c).attribute, 0x70) << c;
    EXPECT_EQ(cell(13, 47).attribute, 0x07);
    EXPECT_EQ(cell(13, 49).character, 'N');
    EXPECT_EQ(cell(13, 49).attribute, 0x0F);
    EXPECT_EQ(cell(13, 50).attribute, 0x07);
    // The answer stays, bright.
    EXPECT_EQ(text_at(13, 44, 4), "No  ");
    EXPECT_EQ(attribute_at(13, 44), 0x0F);
    EXPECT_EQ(attribute_at(13, 45), 0x0F);
    EXPECT_EQ(attribute_at(13, 46), 0x07);

    // A message box: a bright frame and title, grey text, the bar on its first button.
    keys.screens.clear();
    keys.type({KEY_ENTER});
    file_error_prompt("Reading", "CUSTOMER.RPT");
    ASSERT_EQ(keys.screens.size(), 1u);
    const video_buffer& box = keys.screens[0];
    auto box_cell = [&](int row, int column) { return box.cells[row - 1][column - 1]; };
    EXPECT_EQ(box_cell(7, 10).attribute, 0x0F);
    EXPECT_EQ(box_cell(11, 69).attribute, 0x0F);
    EXPECT_EQ(box_cell(7, 12).character, 'E');
    EXPECT_EQ(box_cell(7, 12).attribute, 0x0F);
    EXPECT_EQ(box_cell(8, 12).character, 'E');
    EXPECT_EQ(box_cell(8, 12).attribute, 0x07);
    for (int c = 12; c <= 19; ++c) EXPECT_EQ(box_cell(10, c).attribute, 0x70) << c; // Continue
    EXPECT_EQ(box_cell(10, 23).character, 'R');
    EXPECT_EQ(box_cell(10, 23).attribute, 0x0F);
    EXPECT_EQ(box_cell(10, 24).attribute, 0x07);

    // The message line.
    show_message("Working");
    EXPECT_EQ(text_at(24, 1, 7), "Working");
    EXPECT_EQ(attribute_at(24, 1), 0x07);
}

// The two rounds let the first and then the second counted allocation fail, and both must give the
// same text.
TEST(StartUp, OutOfMemoryIsReportedOnStandardOutputWithStatusOne) {
    remembered_directories directories;
    for (int successes : {0, 1}) {
        fail_allocation_after(successes);
        EXPECT_EQ(prepare_start_up(directories), "Out of memory");
        // Cleared at once, since the checks and strings that follow need memory of their own.
        fail_allocation_after(-1);
    }
    std::string out = testing::TempDir() + "start_up_stdout";
    EXPECT_EXIT(
        {
            std::freopen(out.c_str(), "wb", stdout);
            fail_allocation_after(0);
            start_up(directories);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_all(out), "Out of memory"); // no line end
}

// The working directory is deleted for the length of the test, then the old one is current again.
class WorkingDirectoryGone : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters in place, so it needs a string it
        // may change, and pattern holds the real path afterwards.
        std::string pattern = testing::TempDir() + "gone-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        ASSERT_EQ(chdir(pattern.c_str()), 0);
        ASSERT_EQ(rmdir(pattern.c_str()), 0);
    }
    // Goes back first and calls dos_start() second, so that the drives are set up again from a
    // directory that exists.
    void TearDown() override {
        ASSERT_EQ(chdir(before.c_str()), 0);
        dos_start();
    }
    // Set while the fixture is constructed, before SetUp() deletes the directory. Asking for the
    // current path after that would throw.
    std::string before = std::filesystem::current_path().string();
};

TEST_F(WorkingDirectoryGone, IsReportedOnStandardOutputWithStatusOne) {
    reset_video();
    remembered_directories directories;
    EXPECT_EQ(prepare_start_up(directories), "Error reading drive and path");
    std::string out = testing::TempDir() + "start_up_gone_stdout";
    EXPECT_EXIT(
        {
            std::freopen(out.c_str(), "wb", stdout);
            start_up(directories);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_all(out), "Error reading drive and path");
}
// A working directory deeper than DOS kept in its 300-character buffer starts all the same.
TEST(StartUp, DeepWorkingDirectoryIsKeptWhole) {
    const std::string before = std::filesystem::current_path().string();
    std::string pattern = testing::TempDir() + "deep-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::filesystem::path deep = pattern;
    // Ten names of 6 characters and thirty of 7, each with a separator, make 70 + 240 = 310
    // characters. That is over 300 even without the path in front.
    for (int i = 0; i < 40; ++i) deep /= "LEVEL" + std::to_string(i);
    std::filesystem::create_directories(deep);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    remembered_directories directories;
    EXPECT_EQ(prepare_start_up(directories), "");
    EXPECT_GT(directories.start_directory.size(), 300u);
    // The last level must be there in full, which shows that the path was not cut at its end.
    EXPECT_TRUE(directories.start_directory.ends_with("\\LEVEL39")) << directories.start_directory;
    EXPECT_EQ(directories.database_directory, directories.start_directory);
    // Leaves the tree before it is deleted, so the process does not stay in a directory that is
    // gone.
    ASSERT_EQ(chdir(before.c_str()), 0);
    std::filesystem::remove_all(pattern);
    dos_start();
}
} // namespace
