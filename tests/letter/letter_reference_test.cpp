// The one-pass conversion against the conversion as it was first written, a rewrite at a time
// with a search per character of interest, on generated letters and lines: the same bytes out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "letter/letter_line.h"
#include "letter/text_mode.h"
#include "letter_files.h"

namespace {
namespace reference {
char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool takes_last_close(const char* command, std::size_t length) {
    if (length < 2) return false;
    char first = ascii_upper(command[0]);
    char second = ascii_upper(command[1]);
    return (first == 'I' && second == 'F') || (first == 'E' && second == 'L');
}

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

bool closes_within_reach(const char* line, std::size_t length, std::size_t position) {
    if (position >= length) return false;
    std::size_t reach = length - position < MARKER_REACH ? length - position : MARKER_REACH;
    return std::memchr(line + position, '>', reach) != nullptr;
}

void convert_markers(char* line, std::size_t length) {
    bool in_marker = false;
    bool in_braces = false;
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
        if (read + 1 < length && is_code_letter(line[read + 1])) {
            line[write++] = '!';
            line[write++] = line[read + 1];
            read += 2;
            while (read < length && is_letter(line[read])) ++read;
            if (read == length) break;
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

// Text mode spelt out: the text up to Ctrl-Z, CR LF read as LF, pieces of at most 255
// characters through a line feed, each converted alone, LF written as CR LF.
std::string convert_letter(const std::string& old_letter) {
    std::string text = old_letter.substr(0, old_letter.find('\x1a'));
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) decoded += text[i];
    std::string out;
    for (std::size_t start = 0; start < decoded.size();) {
        std::size_t length = std::min(LETTER_PIECE_MAX, decoded.size() - start);
        std::size_t line_feed = decoded.find('\n', start);
        if (line_feed != std::string::npos && line_feed - start < length)
            length = line_feed - start + 1;
        std::string piece = decoded.substr(start, length);
        start += length;
        convert_markers(piece.data(), piece.size());
        piece.resize(shorten_codes(piece.data(), piece.size()));
        if (!piece.empty() && piece.back() == '\n') piece.insert(piece.size() - 1, "\r");
        out += piece;
    }
    return out;
}
} // namespace reference

// Text rich in what the conversion looks at: brackets, braces, commands, codes, line ends.
class letter_maker {
  public:
    explicit letter_maker(unsigned seed) : random_(seed) {}

    std::string line(std::size_t length) {
        static const std::string fragments[] = {
            "<",    ">",  "<.",  "<.IF", "<.if ", "<.EL",  "<.ELSEIF", "<{", "}",
            "<?",   "<@", "{",   "!",    "!D",    "!date", "!Time",    "!p", "!PAGE",
            "!!",   "!x", "A>B", " ",    "NAME",  "12",    "\r",       "\t", std::string(1, '\0'),
            "\xE9", "..", "x",   "ab",   "<A>",   "<<",    ">>",       "IF", "el",
        };
        std::string text;
        while (text.size() < length) text += fragments[pick(std::size(fragments))];
        text.resize(length);
        return text;
    }

    std::string letter(std::size_t lines) {
        static const char* const ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\r\r\n", ""};
        std::string text;
        for (std::size_t i = 0; i < lines; ++i) {
            text += line(line_length());
            text += ends[pick(std::size(ends))];
            if (pick(200) == 0) text += '\x1a';
        }
        return text;
    }

  private:
    std::size_t pick(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
    }
    // Short lines, lines about one piece long, long lines.
    std::size_t line_length() {
        switch (pick(4)) {
        case 0:
            return pick(20);
        case 1:
            return LETTER_PIECE_MAX - 4 + pick(8);
        case 2:
            return pick(600);
        default:
            return pick(80);
        }
    }
    std::mt19937 random_;
};

std::string convert_through_files(const std::string& old_letter, std::size_t block) {
    const letter_conversion done = convert_bytes(old_letter, block, 2 * LETTER_LINE_BUFFER + 3);
    EXPECT_EQ(done.result, LETTER_CONVERTED);
    return done.output;
}

TEST(LetterReference, LinesComeOutAsBefore) {
    letter_maker maker(20);
    for (int n = 0; n < 20000; ++n) {
        const std::string old_line = maker.line(std::size_t(n % 300));
        std::string expected = old_line;
        reference::convert_markers(expected.data(), expected.size());
        std::string markers = old_line;
        convert_markers(markers.data(), markers.size());
        ASSERT_EQ(markers, expected) << testing::PrintToString(old_line);

        expected.resize(reference::shorten_codes(expected.data(), expected.size()));
        std::string both = old_line;
        both.resize(convert_letter_line(both.data(), both.size()));
        ASSERT_EQ(both, expected) << testing::PrintToString(old_line);

        std::string codes = old_line;
        codes.resize(shorten_codes(codes.data(), codes.size()));
        std::string expected_codes = old_line;
        expected_codes.resize(
            reference::shorten_codes(expected_codes.data(), expected_codes.size()));
        ASSERT_EQ(codes, expected_codes) << testing::PrintToString(old_line);
    }
}

TEST(LetterReference, LettersComeOutAsBeforeForEveryBlockSize) {
    letter_maker maker(7);
    for (int n = 0; n < 150; ++n) {
        const std::string old_letter = maker.letter(std::size_t(1 + n % 30));
        const std::string expected = reference::convert_letter(old_letter);
        for (std::size_t block : {1, 15, 256, 1000, 1 << 16}) {
            if (block == 1 && n % 10 != 0) continue; // a byte at a time is slow: a few only
            ASSERT_EQ(convert_through_files(old_letter, block), expected)
                << "block " << block << " letter " << testing::PrintToString(old_letter);
        }
    }
}
} // namespace
