// nvconv: the interactive converter.
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/main_loop.h"
#include "driver/program.h"
#include "platform/new_file.h"
#include "platform/terminal_console.h"
#include "platform/version_text.h"

namespace {
void print_help() {
    std::printf("Usage: nvconv\n"
                "Converts the companion files of Keldra databases (forms, labels, reports,\n"
                "browse tables, rules, directory files) to the Norvale formats, writing each\n"
                "new file beside the old one. Old files are never changed.\n"
                "\n"
                "Start it in a terminal of at least 80 x 25 from the directory that holds the\n"
                "databases; it takes no arguments.\n"
                "\n"
                "  --help     show this help and exit\n"
                "  --version  show the version and exit\n"
                "\n"
                "Exit status: 0 after a normal end, 1 after Esc on the title screen or a\n"
                "start-up failure, 130 after Ctrl-C.\n");
}
} // namespace

// Arguments are dealt with before the terminal is opened, so help, version and argument errors
// appear as ordinary text.
int main(int argc, char** argv) {
    // Both are set up ahead of every path that could create a file.
    ignore_file_size_signal();
    remove_new_file_temporaries_on_exit();
    if (argc > 1) {
        // The option must stand alone: "--help" followed by another argument falls through to the
        // error message and status 1.
        if (std::strcmp(argv[1], "--help") == 0 && argc == 2) {
            print_help();
            return EXIT_NORMAL;
        }
        if (std::strcmp(argv[1], "--version") == 0 && argc == 2) {
            std::fputs(version_text("nvconv").c_str(), stdout);
            return EXIT_NORMAL;
        }
        std::fprintf(stderr, "nvconv: unexpected argument '%s'\nTry 'nvconv --help'.\n", argv[1]);
        return EXIT_FAILURE_STATUS;
    }

    terminal_console terminal;
    std::string error;
    // On failure no console has been set yet, so the message can go straight to standard error.
    if (!terminal.open(error)) {
        std::fprintf(stderr, "nvconv: %s\n", error.c_str());
        return EXIT_FAILURE_STATUS;
    }
    set_console(&terminal);

    remembered_directories directories;
    // Does not return if start-up fails, so the title screen can rely on the directories and
    // colours being set.
    start_up(directories);
    show_title_screen();
    // Ends through std::exit, which does not destroy main's local objects; leave_program therefore
    // closes the console itself.
    leave_program(run_main_loop(directories));
}
