/*
 * Turns the text of old-file lines into numbers, and reads such lines. A line is split at commas
 * and blanks, each piece goes through to_number and is cut to 16 bits, and token_at then picks
 * values by position. Bad or absent input ends as 0 or an empty line instead of an error.
 */
#include "convert/tokens.h"

#include "fileio/guarded.h"

namespace {
bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_separator(char c) {
    return c == ',' || c == ' ';
}
} // namespace

int32_t to_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Unsigned arithmetic wraps where a 32-bit int would overflow.
    uint32_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        value = value * 10u + static_cast<uint32_t>(text[i++] - '0');
    // Negating in unsigned arithmetic stays defined for every value, 2147483648 included.
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

std::vector<int16_t> number_tokens(std::string_view line) {
    std::vector<int16_t> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_separator(line[i])) ++i;
        // Without this stop, separators at the line's end would add a token of 0.
        if (i == line.size()) break;
        size_t start = i;
        while (i < line.size() && !is_separator(line[i])) ++i;
        // Empty places leave no token: "3,,7" gives 3 and 7, with 7 at index 1.
        tokens.push_back(static_cast<int16_t>(to_number(line.substr(start, i - start))));
    }
    return tokens;
}

int16_t token_at(const std::vector<int16_t>& tokens, size_t index) {
    return index < tokens.size() ? tokens[index] : 0;
}

std::string read_old_line(FILE* stream, int max_chars) {
    std::string line;
    // A failed read or the end of the file leaves the line empty; reading simply goes on.
    if (guarded_read_line(stream, line, max_chars + 1, "") != guarded_result::ok) line.clear();
    return line;
}
