/*
 * Asks the user a question over whatever is on the screen and turns the reply into an ANSWER_
 * value. The short prompts build their lines and pass them to message_box, which either reports on
 * standard error or saves the covered cells, draws the box, runs the button menu and puts the
 * cells back. The box has a fixed place and width, and only its height follows the number of
 * lines. Saving must come before any drawing, and restoring after the last key is read.
 */
#include "screen/message_box.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/console.h"
#include "platform/program_name.h"
#include "platform/video.h"
#include "screen/choice_menu.h"
#include "screen/draw.h"
#include "screen/keys.h"
#include "screen/lines.h"
#include "screen/screen_state.h"
#include "screen/sound.h"

namespace {
constexpr int BOX_TOP = 7;
constexpr int BOX_LEFT = 10;
constexpr int BOX_WIDTH = 60;
constexpr int BOX_RIGHT = BOX_LEFT + BOX_WIDTH - 1;
constexpr int BOX_INNER_WIDTH = BOX_WIDTH - 2;
constexpr int TEXT_COLUMN = BOX_LEFT + 2;
constexpr int TITLE_COLUMN = BOX_LEFT + 2;
constexpr int LINE_MAX = 60;
// Enough rows for the largest box, whatever its size this time, and wide enough for a line of
// full length, which runs two columns past the right border.
constexpr int SAVED_ROWS = MESSAGE_BOX_MAX_LINES + 4;
constexpr int SAVED_WIDTH = TEXT_COLUMN + LINE_MAX - BOX_LEFT;

struct button {
    int flag;
    const char* text;
    char hot_letter;
    int answer;
};
// Table order is the order on the screen, whatever order the caller combines the flags in. The
// semicolon ends each menu item, and the spaces before it keep the buttons apart.
constexpr button BUTTONS[] = {
    {BUTTON_CONTINUE, "Continue   ;", 'C', ANSWER_CONTINUE},
    {BUTTON_RETRY, "Retry   ;", 'R', ANSWER_RETRY},
};

// What a box covers: rows 7 to 15 under it and the two bottom rows, with the cursor.
struct saved_screen {
    uint16_t under_box[SAVED_ROWS][SAVED_WIDTH];
    uint16_t bottom[2][VIDEO_COLUMNS];
    int cursor_row, cursor_column, cursor_shape;
};

// The cursor is saved with the cells, so this has to run before the cursor is hidden; otherwise
// restore_screen would bring back a hidden one.
void save_screen(saved_screen& saved) {
    for (int r = 0; r < SAVED_ROWS; ++r)
        save_cells(BOX_TOP + r, BOX_LEFT, saved.under_box[r], SAVED_WIDTH);
    save_cells(message_row(), 1, saved.bottom[0], VIDEO_COLUMNS);
    save_cells(key_hint_row(), 1, saved.bottom[1], VIDEO_COLUMNS);
    saved.cursor_row = video().cursor_row;
    saved.cursor_column = video().cursor_column;
    saved.cursor_shape = video().cursor_shape;
}

void restore_screen(const saved_screen& saved) {
    for (int r = 0; r < SAVED_ROWS; ++r)
        restore_cells(BOX_TOP + r, BOX_LEFT, saved.under_box[r], SAVED_WIDTH);
    restore_cells(message_row(), 1, saved.bottom[0], VIDEO_COLUMNS);
    restore_cells(key_hint_row(), 1, saved.bottom[1], VIDEO_COLUMNS);
    set_cursor(saved.cursor_row, saved.cursor_column);
    set_cursor_shape(saved.cursor_shape);
}

// With no zero byte find gives npos, and the smaller value, the size, keeps the whole text.
std::string_view up_to_zero(std::string_view text) {
    return text.substr(0, std::min(text.find('\0'), text.size()));
}

// Where no one can answer, the box is one line on standard error and the answer is Continue.
int report_on_standard_error(const char* title, const std::vector<std::string>& lines, int n) {
    std::string report = std::string(program_name()) + ": " + title + ":";
    for (int i = 0; i < n; ++i) {
        report += ' ';
        report += up_to_zero(lines[i]).substr(0, LINE_MAX);
    }
    // Line breaks inside the title or lines become spaces so that one box stays one line of
    // output. The closing line feed is added afterwards, or it would be replaced too.
    std::replace(report.begin(), report.end(), '\n', ' ');
    std::replace(report.begin(), report.end(), '\r', ' ');
    report += '\n';
    current_console().write_report(report);
    current_console().prompt_reported();
    return ANSWER_CONTINUE;
}
} // namespace

int message_box(int kind, int buttons, const std::vector<std::string>& lines) {
    const int n = std::min<int>(static_cast<int>(lines.size()), MESSAGE_BOX_MAX_LINES);
    const char* title = kind == BOX_ERROR ? "Error" : "Warning";
    // Where no one can answer, neither the screen state nor the video buffer is touched: the
    // conversions of several threads report at once.
    if (!current_console().interactive()) return report_on_standard_error(title, lines, n);
    const uint8_t attribute = bright(screen.attr_alert);

    // A box always offers a way out.
    if (!(buttons & (BUTTON_CONTINUE | BUTTON_RETRY))) buttons = BUTTON_CONTINUE;
    // The three lists grow together, so position i in the menu, its hot letter and answers[i]
    // belong to the same button.
    std::string items, hot_letters;
    int answers[std::size(BUTTONS)] = {};
    int count = 0;
    for (const button& b : BUTTONS) {
        if (!(buttons & b.flag)) continue;
        items += b.text;
        hot_letters += b.hot_letter;
        answers[count++] = b.answer;
    }
    // Drops the last separator and the padding before it: both buttons give "Continue   ;Retry".
    // At least one button has been added by now, which pop_back on a string requires.
    items.pop_back();
    items.erase(items.find_last_not_of(' ') + 1);

    alert_beep();
    flush_keys();
    saved_screen saved;
    save_screen(saved);
    set_cursor_shape(CURSOR_HIDDEN);

    // The rows are the top border, n text rows, a blank row, the button row and the bottom border.
    // Two lines put text on rows 8 and 9, buttons on 11 and the border on 12; five lines reach row
    // 15, the last one saved.
    const int bottom = BOX_TOP + 3 + n;
    draw_box(BOX_TOP, BOX_LEFT, bottom, BOX_RIGHT, BOX_STYLE_DOUBLE, attribute);
    for (int r = BOX_TOP + 1; r < bottom; ++r)
        put_chars(r, BOX_LEFT + 1, attribute, ' ', BOX_INNER_WIDTH);
    put_text(BOX_TOP, TITLE_COLUMN, attribute, title);
    for (int i = 0; i < n; ++i)
        put_text_n(BOX_TOP + 1 + i, TEXT_COLUMN, screen.attr_normal, lines[i], LINE_MAX);
    clear_bottom_lines();

    int chosen = 0;
    int key = 0;
    // F1 runs the menu again only while help_request returns 0, and chosen keeps its value between
    // rounds. With any other result the loop ends and the current choice is the answer.
    do {
        key = choice_menu(bottom - 1, TEXT_COLUMN, chosen, chosen, std::string_view(), hot_letters,
                          items, button_key_class);
    } while (key == KEY_F1 && help_request() == 0);

    restore_screen(saved);
    flush_keys();
    // The closing keys are tested before the choice, since chosen still names a button when the
    // user leaves with one of them.
    if (key == KEY_ABORT) return ANSWER_ABORT;
    if (key == KEY_ESC) return ANSWER_ESCAPE;
    return answers[std::clamp(chosen, 0, count - 1)];
}

// Only asks: the caller must repeat the operation itself on ANSWER_RETRY. The box shows 60
// characters of the line, so "Error Reading " leaves 46 for the name.
int file_error_prompt(std::string_view operation_word, std::string_view file_name) {
    return message_box(
        BOX_ERROR, BUTTON_CONTINUE | BUTTON_RETRY,
        {"Error " + std::string(operation_word) + " " + std::string(up_to_zero(file_name))});
}

int out_of_memory_box() {
    return message_box(BOX_ERROR, BUTTON_CONTINUE, {"Out of Memory!"});
}

int warning_box(std::string_view first, std::string_view second) {
    std::vector<std::string> lines{std::string(first)};
    if (!second.empty()) lines.emplace_back(second);
    return message_box(BOX_WARNING, BUTTON_CONTINUE, lines);
}

// message_box hands this function to choice_menu. F1 has to be among the keys listed here for the
// help loop in message_box, which tests for it.
int button_key_class(int key) {
    switch (key) {
    case KEY_ESC:
    case KEY_ABORT:
        return 1;
    case KEY_ENTER:
    case KEY_F1:
    case KEY_F10:
        return 2;
    default:
        return 0;
    }
}
