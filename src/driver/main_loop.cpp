/*
 * Runs the interactive cycle: pick a database, convert it, ask whether to go on. The chosen
 * directory lives in the caller's remembered_directories, so each new picker opens where the last
 * choice was made. Leaving the picker or not answering Yes ends the loop, and both ways restore
 * the start directory.
 */
#include "driver/main_loop.h"

#include "driver/progress_screen.h"
#include "fileio/paths.h"
#include "platform/console.h"
#include "platform/dos_drives.h"
#include "screen/choice_menu.h"
#include "screen/draw.h"
#include "screen/lines.h"
#include "screen/screen_state.h"

namespace {
constexpr const char* DATABASE_PATTERNS = "*.DBF";
constexpr const char* PICKER_PROMPT = "Select database to convert: ";
constexpr int BOX_TOP = 6, BOX_LEFT = 8, BOX_BOTTOM = 11, BOX_RIGHT = 73;
constexpr int TEXT_COLUMN = 11;
constexpr int QUESTION_ROW = 13;
} // namespace

pick_result choose_database(std::string& database_path, std::string& database_directory) {
    clear_screen();
    std::string directory = database_directory;
    std::string name, extension;
    const pick_result result = pick_database(DATABASE_PATTERNS, PROGRAM_TITLE, PICKER_PROMPT, name,
                                             extension, directory, database_directory);
    // database_path is assigned only after a choice, so callers must test the result before using
    // it.
    if (result == pick_result::chosen)
        join_path(database_path, directory.c_str(), name.c_str(), "");
    return result;
}

bool ask_convert_more() {
    clear_screen();
    show_title(PROGRAM_TITLE);
    draw_divider();
    draw_box(BOX_TOP, BOX_LEFT, BOX_BOTTOM, BOX_RIGHT, BOX_STYLE_SINGLE,
             static_cast<uint8_t>(screen.attr_frame));
    put_text(8, TEXT_COLUMN, screen.attr_normal,
             "The rules, reports, forms and labels have been converted ");
    put_text(9, TEXT_COLUMN, screen.attr_normal, "to their new formats!");
    // Every answer other than yes, not just No, counts as a wish to stop.
    return ask_yes_no(QUESTION_ROW, TEXT_COLUMN, "Convert more files to Norvale? : ") ==
           yes_no_answer::yes;
}

int16_t run_main_loop(remembered_directories& directories) {
    std::string database_path;
    for (;;) {
        if (choose_database(database_path, directories.database_directory) != pick_result::chosen)
            break;
        // Context and progress screen are built anew on each turn, so neither carries state from
        // one database to the next.
        conversion_context context(database_path, &current_console());
        progress_screen progress;
        convert_database(context, progress);
        if (!ask_convert_more()) break;
    }
    change_directory(directories.start_directory);
    return 0;
}
