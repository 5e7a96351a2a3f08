#pragma once
// The form-letter rules written out plainly, to hold the program's one-pass conversion against:
// DOS text mode, lines read 255 characters at most, the marker rules a character at a time, then
// the codes. It shares nothing with the program's own conversion, not even its constants, so that
// a misreading of the rules there is not repeated here.
#include <cstddef>
#include <string>

namespace letter_rules {
// A line is read into a buffer of 256 characters with its terminator: 255 at most at a time.
constexpr std::size_t LINE_READ = 255;
// A "<" opens a marker when a ">" stands among the "<" and the 14 characters after it.
constexpr std::size_t REACH = 15;
// The characters after "<." that are examined as the command.
constexpr std::size_t COMMAND_LENGTH = 10;

inline bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

inline bool closes_within_reach(const std::string& line, std::size_t position) {
    for (std::size_t k = 0; k < REACH && position + k < line.size(); ++k)
        if (line[position + k] == '>') return true;
    return false;
}

// IF, and anything beginning with EL (ELSE, ELSEIF), compared on two characters.
inline bool takes_last_close(const std::string& line, std::size_t dot) {
    std::string command;
    for (std::size_t k = dot + 1; k < line.size() && command.size() < COMMAND_LENGTH; ++k)
        command += upper(line[k]);
    return command.compare(0, 2, "IF") == 0 || command.compare(0, 2, "EL") == 0;
}

inline void convert_markers(std::string& line) {
    bool in_marker = false;
    bool in_braces = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '<' && !in_braces && !in_marker) {
            const char next = i + 1 < line.size() ? line[i + 1] : '\0';
            if (next == '.' || next == '{' || next == '?' || next == '@' ||
                closes_within_reach(line, i)) {
                line[i] = '[';
                in_marker = true;
            }
            if (next == '{') in_braces = true;
            if (next == '.' && takes_last_close(line, i + 1)) {
                // The last ">" of the whole line, wherever it stands.
                const std::size_t last = line.rfind('>');
                if (last != std::string::npos) line[last] = ']';
                return;
            }
        } else if (line[i] == '>' && !in_braces && in_marker) {
            line[i] = ']';
            in_marker = false;
        }
        if (line[i] == '}') in_braces = false;
    }
}

inline bool is_code_letter(char c) {
    return c == 'D' || c == 'd' || c == 'T' || c == 't' || c == 'P' || c == 'p';
}

inline void shorten_codes(std::string& line) {
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == '!' && i + 1 < line.size() && is_code_letter(line[i + 1])) {
            out += line[i];
            out += line[i + 1];
            i += 2;
            while (i < line.size() && is_letter(line[i])) ++i;
            if (i == line.size()) break;
            out += line[i++]; // copied without being looked at
        } else {
            out += line[i++];
        }
    }
    line = out;
}

inline std::string convert_line(std::string line) {
    convert_markers(line);
    shorten_codes(line);
    return line;
}

// The whole letter: read in DOS text mode (Ctrl-Z ends it, CR LF is one line feed, a lone CR is
// a character), line by line of at most 255 characters through the line feed, each line
// converted alone and written with its line feed as CR LF.
inline std::string convert_letter(const std::string& old_letter) {
    std::string text;
    for (std::size_t i = 0; i < old_letter.size() && old_letter[i] != '\x1a'; ++i) {
        const bool cr_lf =
            old_letter[i] == '\r' && i + 1 < old_letter.size() && old_letter[i + 1] == '\n';
        if (!cr_lf) text += old_letter[i];
    }
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::string line;
        while (start < text.size() && line.size() < LINE_READ) {
            line += text[start++];
            if (line.back() == '\n') break;
        }
        line = convert_line(line);
        for (char c : line) {
            if (c == '\n') out += '\r';
            out += c;
        }
    }
    return out;
}
} // namespace letter_rules
