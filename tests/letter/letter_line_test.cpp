#include <gtest/gtest.h>

#include <string>

#include "letter/letter_line.h"

namespace {
std::string convert(std::string line) {
    line.resize(convert_letter_line(line.data(), line.size()));
    return line;
}

struct line_case {
    const char* old_line;
    const char* new_line;
};

void PrintTo(const line_case& c, std::ostream* out) {
    *out << '"' << c.old_line << '"';
}

class LetterLine : public testing::TestWithParam<line_case> {};

TEST_P(LetterLine, IsRewritten) {
    EXPECT_EQ(convert(GetParam().old_line), GetParam().new_line) << GetParam().old_line;
}

INSTANTIATE_TEST_SUITE_P(Markers, LetterLine,
                         testing::Values(line_case{"Dear <NAME>,", "Dear [NAME],"},
                                         line_case{"<.IF AMOUNT > 100>", "[.IF AMOUNT > 100]"},
                                         line_case{"<.if amount > 100>", "[.if amount > 100]"},
                                         line_case{"<.ELSE>", "[.ELSE]"},
                                         line_case{"<{A>B}>", "[{A>B}]"}, line_case{"<?X>", "[?X]"},
                                         line_case{"a < b", "a < b"},
                                         line_case{"<FIRST> <LAST>", "[FIRST] [LAST]"},
                                         line_case{"<NAME> > 5", "[NAME] > 5"},
                                         line_case{"<.IF X", "[.IF X"}));

INSTANTIATE_TEST_SUITE_P(Codes, LetterLine,
                         testing::Values(line_case{"Page !PAGE of 3", "Page !P of 3"},
                                         line_case{"!time, !Page,", "!t, !P,"},
                                         line_case{"!d12", "!d12"},
                                         line_case{"!DATE!TIME", "!D!TIME"}));

// Openers, commands and braces beyond the table.
INSTANTIATE_TEST_SUITE_P(
    MoreMarkers, LetterLine,
    testing::Values(
        // an at sign, a dot or a brace opens a marker with no ">" in reach
        line_case{"<@FIELD", "[@FIELD"}, line_case{"<{A>B}", "[{A>B}"},
        line_case{"<.ENDIF>", "[.ENDIF]"}, // not IF or EL: the first ">" closes it
        line_case{"<.ELSEIF A>B>", "[.ELSEIF A>B]"},
        // the last ">" of the line closes an IF, even past a later marker
        line_case{"<.IF A > B> and <X>", "[.IF A > B> and <X]"},
        // the last ">" of the line closes it even when it stands before the command
        line_case{"x > y <.IF COND", "x ] y [.IF COND"},
        line_case{"<.IF A > 1>\n", "[.IF A > 1]\n"}, line_case{"<.I", "[.I"}, line_case{"<.", "[."},
        line_case{"<", "<"},
        // inside a marker a "<" is text; inside braces nothing opens or closes
        line_case{"<<A>", "[<A]"}, line_case{"<{<X>}>", "[{<X>}]"}, line_case{"} <A>", "} [A]"},
        line_case{"<NAME", "<NAME"},
        line_case{"<AAAAAAAAAAAAA> <AAAAAAAAAAAAAA>", "[AAAAAAAAAAAAA] <AAAAAAAAAAAAAA>"}));

// A code letter right after the ">" that an IF or EL command turns into "]" is text like any
// other, and the last ">" of the whole line closes the command.
INSTANTIATE_TEST_SUITE_P(CommandCloses, LetterLine,
                         testing::Values(line_case{"<.ELSE>Dear Sir", "[.ELSE]Dear Sir"},
                                         line_case{"<.IF X>Thank you", "[.IF X]Thank you"},
                                         line_case{"ab<.ELSE>pq!DATE", "ab[.ELSE]pq!D"},
                                         line_case{"x > y <.IF z", "x ] y [.IF z"},
                                         line_case{"<.ELSE>Dear Sir, on !Date <.IF X>to pay",
                                                   "[.ELSE>Dear Sir, on !D <.IF X]to pay"},
                                         line_case{"!Date > x <.EL", "!D ] x [.EL"},
                                         line_case{"!Date > !Time <.ELSE !Page",
                                                   "!D ] !T [.ELSE !P"}));

INSTANTIATE_TEST_SUITE_P(MoreCodes, LetterLine,
                         testing::Values(line_case{"!Date", "!D"}, line_case{"!D", "!D"},
                                         line_case{"!", "!"}, line_case{"x!", "x!"},
                                         line_case{"!!Date", "!!D"}, line_case{"!Date\n", "!D\n"},
                                         line_case{"!x !Q", "!x !Q"}, line_case{"!D!D", "!D!D"},
                                         line_case{"!DATE !PAGE", "!D !P"},
                                         line_case{"<!DATE>", "[!D]"},
                                         line_case{"!p\xE9t\xE9", "!p\xE9t\xE9"}));

TEST(LetterLine, ZeroBytePassesThrough) {
    std::string line("<A\0B> !D\0x", 10);
    EXPECT_EQ(convert(line), std::string("[A\0B] !D\0x", 10));
}

TEST(ClosesWithinReach, LooksAtFifteenCharacters) {
    std::string line = "<" + std::string(13, 'a') + ">";
    ASSERT_EQ(line.size(), MARKER_REACH);
    EXPECT_TRUE(closes_within_reach(line.data(), line.size(), 0));
    line = "<" + std::string(14, 'a') + ">";
    EXPECT_FALSE(closes_within_reach(line.data(), line.size(), 0));
    EXPECT_TRUE(closes_within_reach(line.data(), line.size(), 1));
}

TEST(ClosesWithinReach, StopsAtTheEndOfTheLine) {
    const char text[] = "ab<cd>";
    EXPECT_FALSE(closes_within_reach(text, 5, 2));
    EXPECT_TRUE(closes_within_reach(text, 6, 2));
    EXPECT_FALSE(closes_within_reach(text, 6, 6));
}
} // namespace
