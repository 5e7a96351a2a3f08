#pragma once
// The choose-and-convert loop of nvconv: the picker, the conversion run, the completion question.
#include <cstdint>
#include <string>

#include "driver/program.h"
#include "picker/database_picker.h"

constexpr const char* PROGRAM_TITLE = "K e l d r a  ->  N o r v a l e";

// chosen: database_path holds directory, backslash and base name, and database_directory the
// directory; any other result means the user wants to leave.
pick_result choose_database(std::string& database_path, std::string& database_directory);
// True when the user answers Yes to converting another database.
bool ask_convert_more();
// Picker, run and question until the user leaves; then the start directory is made current
// again. Returns the exit status (0).
int16_t run_main_loop(remembered_directories& directories);
