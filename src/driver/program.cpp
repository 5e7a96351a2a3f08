#include "driver/program.h"

#include <cstdio>
#include <cstdlib>

#include "fileio/paths.h"
#include "platform/console.h"
#include "platform/dos_drives.h"
#include "screen/draw.h"
#include "screen/keys.h"
#include "screen/lines.h"
#include "screen/screen_state.h"

namespace {
constexpr int CURSOR_HIDE = 0;
constexpr int CURSOR_NORMAL = 1;

// Clears the screen, shows the underline cursor, puts that on the device and hands it back;
// the message, if any, then goes to standard output where it stays readable.
[[noreturn]] void end_program(int16_t status, const std::string& message) {
    clear_screen();
    set_cursor_shape(CURSOR_NORMAL);
    console& device = current_console();
    device.present();
    device.close();
    if (!message.empty()) std::fputs(message.c_str(), stdout);
    std::fflush(stdout);
    std::exit(status);
}

struct title_text {
    int row, column;
    bool bright;
    const char* text;
};
constexpr title_text title_texts[] = {
    {4, 36, false, "T h e"},
    {6, 28, true, "K e l d r a"},
    {8, 38, false, "t o"},
    {10, 29, true, "N o r v a l e"},
    {12, 21, false, "C o n v e r s i o n   P r o g r a m"},
    {17, 8, false, "This program converts Keldra rules, reports, forms and labels"},
    {18, 8, false, "to their new Norvale formats.  But don't worry, your original"},
    {19, 8, false, "Keldra rules, forms, reports and labels will not be changed."},
    {21, 27, false, "Press any key to continue"},
};
constexpr int TITLE_BOX_TOP = 15, TITLE_BOX_LEFT = 5, TITLE_BOX_BOTTOM = 22, TITLE_BOX_RIGHT = 76;
constexpr int VERSION_ROW = 24, VERSION_COLUMN = 20;
} // namespace

std::string prepare_start_up(remembered_directories& directories) {
    // A working directory that is gone or has no DOS path is not taken as the root.
    const bool working_directory_read = dos_start() == DOS_OK;
    set_cursor_shape(CURSOR_HIDE);
    std::string current;
    // The directory is kept whole however deep it is: its buffer size is only where DOS kept it.
    if (!working_directory_read || get_directory(0, current) != DOS_OK)
        return "Error reading drive and path";
    if (!replace_string(directories.start_directory, current) ||
        !replace_string(directories.database_directory, current))
        return "Out of memory";
    screen.attr_message = 0x07;
    screen.attr_frame = 0x07;
    screen.attr_title = 0x70;
    screen.attr_highlight = 0x70;
    screen.attr_normal = 0x07;
    screen.attr_choice = 0x07;
    screen.attr_alert = 0x07;
    return {};
}

void start_up(remembered_directories& directories) {
    std::string failure = prepare_start_up(directories);
    if (!failure.empty()) end_program(EXIT_FAILURE_STATUS, failure);
}

std::string version_line() {
    char buffer[VERSION_LINE_BUFFER];
    std::snprintf(buffer, sizeof buffer, "%s   (Ver %d%c%d)", MAKER_LINE, TITLE_VERSION_MAJOR,
                  VERSION_DOT, TITLE_VERSION_MINOR);
    return buffer;
}

void show_title_screen() {
    clear_screen();
    show_title("");
    draw_divider();
    for (const title_text& t : title_texts)
        put_text(t.row, t.column, t.bright ? bright(screen.attr_normal) : screen.attr_normal,
                 t.text);
    draw_box(TITLE_BOX_TOP, TITLE_BOX_LEFT, TITLE_BOX_BOTTOM, TITLE_BOX_RIGHT, BOX_STYLE_SINGLE,
             static_cast<uint8_t>(screen.attr_frame));
    put_text(VERSION_ROW, VERSION_COLUMN, bright(screen.attr_normal), version_line());
    if (get_key() == KEY_ESC) leave_program(EXIT_FAILURE_STATUS);
}

void leave_program(int16_t status) {
    end_program(status, {});
}
