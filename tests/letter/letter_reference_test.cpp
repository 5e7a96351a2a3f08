// The one-pass conversion against the rules written out plainly (letter_rules.h), on generated
// lines and letters that put every marker, command and code next to every other, at every place
// in a 16-byte block, across line pieces and with every kind of line end: the same bytes out.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "letter/letter_line.h"
#include "letter/text_mode.h"
#include "letter_files.h"
#include "letter_rules.h"

namespace {
// What the conversion looks at, and what stands next to it: brackets already converted, braces,
// commands whole and cut short, codes and the letters a code may run into, zero bytes, CRs.
const std::vector<std::string> fragments = {
    "<",         ">",
    "[",         "]",
    "{",         "}",
    "<.",        "<.IF",
    "<.if ",     "<.If",
    "<.I",       "<.EL",
    "<.ELSE>",   "<.else",
    "<.ELSEIF ", "<.E",
    "<.ENDIF>",  "<{",
    "<?",        "<@",
    "<A>",       "<<",
    ">>",        "A>B",
    "!",         "!!",
    "!D",        "!d",
    "!T",        "!t",
    "!P",        "!p",
    "!DATE",     "!Time",
    "!page",     "!x",
    "!D12",      "D",
    "T",         "p",
    "ate",       " ",
    "\t",        "NAME",
    "12",        std::string(1, '\0'),
    "\r",        "\xE9",
    "..",        "x",
};

// Filler that is none of the characters the conversion looks at, nor a letter.
std::string filler(std::size_t length) {
    return std::string(length, '.');
}

// The three rewrites of one line, each against the rules.
void expect_as_the_rules_give(const std::string& old_line) {
    std::string expected = old_line;
    letter_rules::convert_markers(expected);
    std::string markers = old_line;
    convert_markers(markers.data(), markers.size());
    ASSERT_EQ(markers, expected) << testing::PrintToString(old_line);

    std::string expected_codes = old_line;
    letter_rules::shorten_codes(expected_codes);
    std::string codes = old_line;
    codes.resize(shorten_codes(codes.data(), codes.size()));
    ASSERT_EQ(codes, expected_codes) << testing::PrintToString(old_line);

    std::string both = old_line;
    both.resize(convert_letter_line(both.data(), both.size()));
    ASSERT_EQ(both, letter_rules::convert_line(old_line)) << testing::PrintToString(old_line);
}

// Every fragment right after every other, starting at each place of a 16-byte block and with
// the pair across the block's end; before the pair a ">" or nothing, after it letters, a ">", a
// ">" before letters, or a code after a ">", so that a ">" comes before a command and after it
// and a code letter after each kind of bracket.
TEST(LetterReference, EveryPairOfFragmentsAtEveryPlaceInABlock) {
    constexpr std::size_t block = 16;
    const char* const before[] = {"", "> "};
    const char* const after[] = {"", "ab", " >", ">Dear", "x>!Date"};
    for (const std::string& first : fragments)
        for (const std::string& second : fragments)
            for (std::size_t lead = 0; lead <= block + 1; ++lead)
                for (const char* head : before)
                    for (const char* tail : after) {
                        expect_as_the_rules_give(head + filler(lead) + first + second + tail);
                        if (testing::Test::HasFatalFailure()) return;
                    }
}

TEST(LetterReference, EveryTripleOfFragments) {
    for (const std::string& first : fragments)
        for (const std::string& second : fragments)
            for (const std::string& third : fragments) {
                expect_as_the_rules_give(first + second + third);
                expect_as_the_rules_give(filler(13) + first + second + third + ">");
                if (testing::Test::HasFatalFailure()) return;
            }
}

// Letters of fragments: short lines, lines about one piece long (254 to 258 characters) and
// lines up to 600, ended by CR LF, a bare line feed, a lone CR, CR CR LF or nothing, now and
// then a Ctrl-Z.
class letter_maker {
  public:
    explicit letter_maker(unsigned seed) : random_(seed) {}

    std::string line(std::size_t length) {
        std::string text;
        while (text.size() < length) text += fragments[pick(fragments.size())];
        text.resize(length);
        return text;
    }

    std::string letter(std::size_t lines) {
        static const char* const ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\r\r\n", ""};
        std::string text;
        for (std::size_t i = 0; i < lines; ++i) {
            text += line(line_length());
            text += ends[pick(std::size(ends))];
            if (pick(300) == 0) text += '\x1a';
        }
        return text;
    }

  private:
    std::size_t pick(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
    }
    std::size_t line_length() {
        switch (pick(4)) {
        case 0:
            return pick(20);
        case 1:
            return 254 + pick(5);
        case 2:
            return 254 + pick(347);
        default:
            return pick(80);
        }
    }
    std::mt19937 random_;
};

TEST(LetterReference, GeneratedLines) {
    letter_maker maker(20);
    for (int n = 0; n < 20000; ++n) {
        expect_as_the_rules_give(maker.line(std::size_t(n % 300)));
        if (HasFatalFailure()) return;
    }
}

// Letters through real files, read in blocks of several sizes (so that pieces, CR LF pairs and
// the 16-byte scan blocks fall across the ends of reads) and written through an output buffer
// that holds a line or two, or the whole letter (so that many lines go in one pass): the rules'
// bytes for every letter.
TEST(LetterReference, GeneratedLettersForEveryBlockSize) {
    letter_maker maker(7);
    for (int n = 0; n < 3000; ++n) {
        const std::string old_letter = maker.letter(std::size_t(1 + n % 12));
        const std::string expected = letter_rules::convert_letter(old_letter);
        const std::size_t blocks[] = {1 << 16, 1000, 15, 256, 1};
        const std::size_t output = n % 3 == 0 ? std::size_t(1) << 16 : 2 * LETTER_LINE_BUFFER + 3;
        // The small blocks on a share of the letters: most of the time goes to the files.
        for (std::size_t b = 0; b < (n % 20 == 0 ? 5u : n % 4 == 0 ? 2u : 1u); ++b) {
            const letter_conversion done = convert_bytes(old_letter, blocks[b], output);
            ASSERT_EQ(done.result, LETTER_CONVERTED);
            ASSERT_EQ(done.output, expected) << "block " << blocks[b] << " output " << output
                                             << " letter " << testing::PrintToString(old_letter);
        }
    }
}
} // namespace
