#pragma once
// The entry of nvconv: start-up, the title screen and the one way out of the program.
#include <cstdint>
#include <string>

constexpr int16_t EXIT_NORMAL = 0;
constexpr int16_t EXIT_FAILURE_STATUS = 1; // Esc on the title screen, a start-up failure

constexpr int VERSION_LINE_BUFFER = 84;
// The version on the title screen is part of the screen as designed: it does not follow the
// build's version (platform/version.h), which --version prints.
constexpr int TITLE_VERSION_MAJOR = 1;
constexpr int TITLE_VERSION_MINOR = 3;
constexpr char VERSION_DOT = '\xF9'; // the small centred dot of code page 437
constexpr const char* MAKER_LINE = "Keldra Conversion Utility, 1989";

// The two directories nvconv keeps from start-up to its end, both the current one at start.
struct remembered_directories {
    std::string start_directory;    // made current again when the program ends
    std::string database_directory; // where the picker opens: where the last database was chosen
};

// Hidden cursor, the two remembered directories and the colour roles. Returns
// the failure message, or an empty text when all went well.
std::string prepare_start_up(remembered_directories& directories);
// prepare_start_up; on failure the screen is cleared, the cursor restored, the message written
// to standard output and the program ends with status 1.
void start_up(remembered_directories& directories);
// The maker line and version, "... (Ver 1.3)" with the code page 437 dot.
std::string version_line();
// Draws the title screen and waits for a key; Esc ends the program with status 1.
void show_title_screen();
// Clears the screen, restores the underline cursor, hands the console back and ends.
[[noreturn]] void leave_program(int16_t status);
