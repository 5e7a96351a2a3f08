/*
 * Draws the progress of a run as the conversion reports its events. run_started lays out the
 * heading, table_read adds one labelled row per kind, and the step and file events then change the
 * text from column 14 on. Rows follow the order of companion_kinds(), so labels and later updates
 * agree without stored positions.
 */
#include "driver/progress_screen.h"

#include <string>

#include "platform/ascii.h"
#include "platform/console.h"
#include "run/file_kinds.h"
#include "screen/draw.h"
#include "screen/lines.h"
#include "screen/screen_state.h"

namespace {
constexpr const char* RUN_TITLE = "K e l d r a  ->  N o r v a l e";
constexpr int CONVERTING_ROW = 6;
constexpr int FIRST_STEP_ROW = 7;
constexpr int DONE_BLANKS = 65; // columns 14 to 78
constexpr const char* LABEL_END = ": ";

// "Forms      : ": the kind's name, capitalised, filling the columns before the progress text.
std::string row_label(const file_kind_row& row) {
    // The name is padded or cut to 14 - 1 - 2 = 11 characters; with ": " the label is 13 long and
    // fills columns 1 to 13.
    std::string label = row.step_name;
    // The test keeps an empty name from being indexed.
    if (!label.empty()) label[0] = ascii_upper(label[0]);
    label.resize(PROGRESS_TEXT_COLUMN - 1 - std::string_view(LABEL_END).size(), ' ');
    return label + LABEL_END;
}

// The progress screen is put on the terminal as each row changes, not only when a key is read.
void show_progress() {
    current_console().present();
}
} // namespace

// Counts table entries before the kind: the third entry gets row 7 + 2 = 9. A kind absent from the
// table gets the row below the last one.
int progress_row(file_kind kind) {
    int row = FIRST_STEP_ROW;
    for (const file_kind_row& step : companion_kinds()) {
        if (step.kind == kind) break;
        ++row;
    }
    return row;
}

void show_file_letters(int row, std::string_view letters, int count, int current) {
    for (int i = 0; i < count && i < static_cast<int>(letters.size()); ++i) {
        int attribute = i == current ? screen.attr_highlight : bright(screen.attr_normal);
        // The cast keeps character codes above 127 from turning negative where char is signed.
        put_chars(row, PROGRESS_TEXT_COLUMN + 2 * i, attribute, static_cast<uint8_t>(letters[i]),
                  1);
    }
    show_progress();
}

void mark_done(int row) {
    // Clears "Working" or the letters, which reach further right than "Done" does.
    put_chars(row, PROGRESS_TEXT_COLUMN, bright(screen.attr_normal), ' ', DONE_BLANKS);
    put_text(row, PROGRESS_TEXT_COLUMN, bright(screen.attr_normal), "Done");
    show_progress();
}

void progress_screen::run_started(const conversion_context&) {
    clear_screen();
    show_title(RUN_TITLE);
    draw_divider();
    // Not presented here; the heading reaches the terminal with the next show_progress, normally
    // the one in table_read.
    put_text(CONVERTING_ROW, 1, bright(screen.attr_normal), "Converting...");
}

void progress_screen::table_read(const conversion_context&) {
    int row = FIRST_STEP_ROW;
    for (const file_kind_row& step : companion_kinds())
        put_text(row++, 1, screen.attr_normal, row_label(step));
    show_progress();
}

void progress_screen::step_started(file_kind kind) {
    put_text(progress_row(kind), PROGRESS_TEXT_COLUMN, screen.attr_highlight, "Working");
    show_progress();
}

void progress_screen::file_started(file_kind kind, std::string_view letters, int index) {
    // The first letter overwrites the start of "Working" if step_started came before.
    show_file_letters(progress_row(kind), letters, static_cast<int>(letters.size()), index);
}

void progress_screen::step_done(file_kind kind) {
    mark_done(progress_row(kind));
}
