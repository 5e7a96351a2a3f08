#pragma once
// penwick: converts one Keldra form letter into a Norvale form letter.

// Exit statuses.
constexpr int LETTER_EXIT_CONVERTED = 0; // the letter was converted (also after --help, --version)
constexpr int LETTER_EXIT_FAILED = 1;    // the old letter could not be read or the new one written
constexpr int LETTER_EXIT_USAGE = 2;     // not exactly two arguments

// Takes the argument count and arguments as main receives them (the program name first, then
// the old and the new letter) and returns the exit status. Messages go to standard output.
int convert_letter(int argc, const char* const argv[]);
