#pragma once
// Line and number conventions shared by the old-file readers.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// C atoi: optional blanks and sign, then digits; the first other character ends the number;
// no digits gives 0. Accumulates modulo 2^32 without an overflow trap.
int32_t to_number(std::string_view text);
// Splits a numbers line at every run of commas and blanks and converts each token. No number
// of the old files is wider than 16 bits, so each is cut to 16 bits as it is read, before
// anything compares it or counts with it (65541 is 5); 8-bit values cut it further.
std::vector<int16_t> number_tokens(std::string_view line);
// Token i (0-based) of a split line; 0 when the line has fewer tokens.
int16_t token_at(const std::vector<int16_t>& tokens, size_t index);
// Reads a line of at most max_chars characters (a read with buffer size max_chars + 1), naming
// an empty text for the prompt; the result of the read is not looked at (a failed read or the
// end of the file gives an empty line).
std::string read_old_line(FILE* stream, int max_chars);
