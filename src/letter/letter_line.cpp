#include "letter/letter_line.h"

#include <cstring>

#include "platform/ascii.h"

namespace {
// The text after "<." is a command; IF and any command beginning with EL (ELSE, ELSEIF) keep
// comparisons such as A > B inside their marker, which then ends at the line's last ">".
bool takes_last_close(const char* command, std::size_t length) {
    if (length < 2) return false;
    char first = ascii_upper(command[0]);
    char second = ascii_upper(command[1]);
    return (first == 'I' && second == 'F') || (first == 'E' && second == 'L');
}

// Only a ">" after the marker's "<" can close it: one earlier in the line is plain text.
void close_at_last(char* line, std::size_t length, std::size_t open) {
    for (std::size_t i = length; i > open + 1; --i) {
        if (line[i - 1] == '>') {
            line[i - 1] = ']';
            return;
        }
    }
}

bool is_code_letter(char c) {
    return c == 'D' || c == 'd' || c == 'T' || c == 't' || c == 'P' || c == 'p';
}
} // namespace

bool closes_within_reach(const char* line, std::size_t length, std::size_t position) {
    if (position >= length) return false;
    std::size_t reach = length - position < MARKER_REACH ? length - position : MARKER_REACH;
    return std::memchr(line + position, '>', reach) != nullptr;
}

// Outside a marker only a "<" can change anything, inside one only its ">", and inside braces
// only the "}" that ends them; so the scan jumps from one such character to the next.
void convert_markers(char* line, std::size_t length) {
    bool in_marker = false;
    bool in_braces = false; // only ever set inside a marker
    std::size_t i = 0;
    while (i < length) {
        char wanted = in_braces ? '}' : in_marker ? '>' : '<';
        char* found = static_cast<char*>(std::memchr(line + i, wanted, length - i));
        if (found == nullptr) return;
        i = std::size_t(found - line);
        if (in_braces) {
            in_braces = false;
        } else if (in_marker) {
            line[i] = ']';
            in_marker = false;
        } else {
            char next = i + 1 < length ? line[i + 1] : '\0';
            if (next == '.' || next == '{' || next == '?' || next == '@' ||
                closes_within_reach(line, length, i)) {
                line[i] = '[';
                in_marker = true;
            }
            if (next == '{') in_braces = true;
            if (next == '.' && takes_last_close(line + i + 2, length - (i + 2))) {
                close_at_last(line, length, i);
                return;
            }
        }
        ++i;
    }
}

std::size_t shorten_codes(char* line, std::size_t length) {
    char* found = static_cast<char*>(std::memchr(line, '!', length));
    if (found == nullptr) return length;
    std::size_t read = std::size_t(found - line);
    std::size_t write = read;
    while (read < length) {
        // line[read] is an exclamation mark
        if (read + 1 < length && is_code_letter(line[read + 1])) {
            line[write++] = '!';
            line[write++] = line[read + 1];
            read += 2;
            while (read < length && is_ascii_letter(line[read])) ++read;
            if (read == length) break;
            // The character that ends the code is never the start of another one.
            line[write++] = line[read++];
        } else {
            line[write++] = line[read++];
        }
        found = static_cast<char*>(std::memchr(line + read, '!', length - read));
        std::size_t next = found == nullptr ? length : std::size_t(found - line);
        if (write != read) std::memmove(line + write, line + read, next - read);
        write += next - read;
        read = next;
    }
    return write;
}

std::size_t convert_letter_line(char* line, std::size_t length) {
    convert_markers(line, length);
    return shorten_codes(line, length);
}
