#pragma once
// penwick: converts one Keldra form letter into a Norvale form letter.

// Takes the argument count and arguments as main receives them (the program name first, then
// the old and the new letter) and returns the exit status, which is 0 on every path. Messages
// go to standard output.
int convert_letter(int argc, const char* const argv[]);
