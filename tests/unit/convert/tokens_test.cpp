/*
 * Checks the parsing of old text files: single numbers, lists of numbers separated by commas or
 * blanks, and lines read with a length limit.
 */
#include "convert/tokens.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Reading stops at the first character that does not fit, and no digits gives 0. Values wrap at 32
// bits instead of stopping at the limit: 4294967297 is 2^32 + 1 and gives 1.
TEST(Tokens, ToNumberFollowsAtoi) {
    struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0},
        {"12", 12},
        {"  -7", -7},
        {"+5", 5},
        {"\t42x", 42},
        {"x42", 0},
        {"-", 0},
        {"3.9", 3},
        {"12 34", 12},
        {"- 5", 0},
        {"007", 7},
        {"4294967297", 1},
        {"2147483648", INT32_MIN},
        {"-2147483649", INT32_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(to_number(c.text), c.value) << '"' << c.text << '"';
}

// A token without digits still takes its place as 0, so the later positions do not shift.
TEST(Tokens, SplitsAtRunsOfCommasAndBlanks) {
    EXPECT_EQ(number_tokens("1,0,3,10"), (std::vector<int16_t>{1, 0, 3, 10}));
    EXPECT_EQ(number_tokens(" 12 ,, 78  2,"), (std::vector<int16_t>{12, 78, 2}));
    EXPECT_EQ(number_tokens("a,-4,5b"), (std::vector<int16_t>{0, -4, 5}));
    EXPECT_TRUE(number_tokens("").empty());
    EXPECT_TRUE(number_tokens(" , ,").empty());
}

// 65541 is 65536 + 5 and gives 5, and 32768 turns negative.
TEST(Tokens, EveryTokenIsCutToSixteenBitsAsItIsRead) {
    EXPECT_EQ(number_tokens("65541,65548,-65528,65535,32768,264,4294967297"),
              (std::vector<int16_t>{5, 12, 8, -1, -32768, 264, 1}));
}

TEST(Tokens, MissingTokenIsZero) {
    std::vector<int16_t> tokens{5, 6};
    EXPECT_EQ(token_at(tokens, 1), 6);
    EXPECT_EQ(token_at(tokens, 2), 0);
    EXPECT_EQ(token_at({}, 0), 0);
}

// The twelve digits come back as nine and then three.
TEST(Tokens, ReadOldLineSplitsLongLinesAndGivesEmptyAtEnd) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::string text = "123456789012\r\nabc\r\n";
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    EXPECT_EQ(read_old_line(f, 9), "123456789");
    EXPECT_EQ(read_old_line(f, 9), "012");
    EXPECT_EQ(read_old_line(f, 3), "abc"); // the line end that did not fit belongs to it
    EXPECT_EQ(read_old_line(f, 80), "");
    EXPECT_EQ(read_old_line(f, 80), "");
    std::fclose(f);
}
