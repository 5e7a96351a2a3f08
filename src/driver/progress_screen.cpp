#include "driver/progress_screen.h"

#include "platform/console.h"
#include "screen/draw.h"
#include "screen/lines.h"
#include "screen/screen_state.h"

namespace {
constexpr const char* RUN_TITLE = "K e l d r a  ->  N o r v a l e";
constexpr int CONVERTING_ROW = 6;
constexpr int FIRST_STEP_ROW = 7;
constexpr int DONE_BLANKS = 65; // columns 14 to 78
constexpr const char* ROW_LABELS[] = {"Directory  : ", "Forms      : ", "Labels     : ",
                                      "Reports    : ", "Browse     : ", "Rules      : "};

// The progress screen is put on the terminal as each row changes, not only when a key is read.
void show_progress() {
    current_console().present();
}
} // namespace

int progress_row(run_step step) {
    return FIRST_STEP_ROW + static_cast<int>(step);
}

void show_file_letters(int row, std::string_view letters, int count, int current) {
    for (int i = 0; i < count && i < static_cast<int>(letters.size()); ++i) {
        int attribute = i == current ? screen.attr_highlight : bright(screen.attr_normal);
        put_chars(row, PROGRESS_TEXT_COLUMN + 2 * i, attribute, static_cast<uint8_t>(letters[i]),
                  1);
    }
    show_progress();
}

void mark_done(int row) {
    put_chars(row, PROGRESS_TEXT_COLUMN, bright(screen.attr_normal), ' ', DONE_BLANKS);
    put_text(row, PROGRESS_TEXT_COLUMN, bright(screen.attr_normal), "Done");
    show_progress();
}

void progress_screen::run_started(const conversion_context&) {
    clear_screen();
    show_title(RUN_TITLE);
    draw_divider();
    put_text(CONVERTING_ROW, 1, bright(screen.attr_normal), "Converting...");
}

void progress_screen::table_read(const conversion_context&) {
    int row = FIRST_STEP_ROW;
    for (const char* label : ROW_LABELS) put_text(row++, 1, screen.attr_normal, label);
    show_progress();
}

void progress_screen::step_started(run_step step) {
    put_text(progress_row(step), PROGRESS_TEXT_COLUMN, screen.attr_highlight, "Working");
    show_progress();
}

void progress_screen::file_started(run_step step, std::string_view letters, int index) {
    show_file_letters(progress_row(step), letters, static_cast<int>(letters.size()), index);
}

void progress_screen::step_done(run_step step) {
    mark_done(progress_row(step));
}
