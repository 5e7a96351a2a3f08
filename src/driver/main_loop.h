#pragma once
// The choose-and-convert loop of nvconv: the picker, the conversion run, the completion question.
#include <cstdint>
#include <string>

constexpr const char* PROGRAM_TITLE = "K e l d r a  ->  N o r v a l e";

// 0 when a database was chosen (database_path then holds directory, backslash and base name);
// any other value means the user wants to leave.
int16_t choose_database(std::string& database_path);
// True when the user answers Yes to converting another database.
bool ask_convert_more();
// Picker, run and question until the user leaves; then the start directory is made current
// again. Returns the exit status (0).
int16_t run_main_loop();
