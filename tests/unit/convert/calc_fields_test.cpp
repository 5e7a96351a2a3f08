/*
 * Runs the two calculated-field readers on small streams, then checks the helpers that pack, pad
 * and normalise layout lines. A form record is name, numbers, expression and two unused lines; a
 * report record starts with the expression, followed by name, numbers and two unused lines. Both
 * readers start at the count line and leave the stream just behind the last record, so many tests
 * also compare what is left to read. That remainder shows when overlong lines have shifted the
 * reading.
 */
#include "convert/calc_fields.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/alloc_fault.h"

namespace {
// A stream holding the given lines, each ended with CR LF.
FILE* stream_of(std::initializer_list<std::string> lines) {
    FILE* f = std::tmpfile();
    for (const auto& line : lines) {
        std::string l = line + "\r\n";
        std::fwrite(l.data(), 1, l.size(), f);
    }
    // Going back to the start lets the reader begin at the first line, and C requires a
    // repositioning between writing to a stream and reading from it.
    std::rewind(f);
    return f;
}

// Reads to the end of the stream, so it can be used once per stream and only after the reader
// under test.
std::string rest_of(FILE* f) {
    std::string rest;
    for (int c; (c = std::fgetc(f)) != EOF;) rest += static_cast<char>(c);
    return rest;
}
} // namespace

TEST(CalculatedFields, FormBlockGivesWidthThenType) {
    // The second record separates its numbers with a blank instead of a comma and has only two of
    // them; both forms must be accepted.
    FILE* f = stream_of({"2", "ABCDEFGHIJKLMN", "12,78,2", "PRICE*QTY", "0", "unused", "SHORT",
                         "5 67", "NAME", "0", "unused", "NEXT"});
    std::vector<calculated_field> list(1); // the list is emptied first
    EXPECT_EQ(read_calculated_fields(f, list).count, 2);
    ASSERT_EQ(list.size(), 2u);
    // Names are cut to ten characters, but the whole line is consumed, so the numbers after it are
    // still read from their own line.
    EXPECT_EQ(list[0].name, "ABCDEFGHIJ");
    EXPECT_EQ(list[0].width, 12);
    EXPECT_EQ(list[0].type, 78);
    EXPECT_EQ(list[0].third, 2);
    EXPECT_EQ(list[0].expression, "PRICE*QTY");
    EXPECT_EQ(list[1].name, "SHORT");
    EXPECT_EQ(list[1].width, 5);
    EXPECT_EQ(list[1].type, 67);
    EXPECT_EQ(list[1].third, 0); // missing token
    EXPECT_EQ(rest_of(f), "NEXT\r\n");
    std::fclose(f);
}

TEST(CalculatedFields, ReportBlockGivesExpressionFirstAndTypeBeforeWidth) {
    FILE* f = stream_of({"1", "PRICE*QTY", "ABCDEFGHIJKLMN", "12,78,2", "0", "unused", "NEXT"});
    std::vector<calculated_field> list;
    EXPECT_EQ(read_report_calculated_fields(f, list).count, 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "ABCDEFGHIJ");
    // The same line "12,78,2" gave width 12 and type 78 in the form test. Only the order of the
    // first two numbers differs between the readers, so swapping them here would mix up every
    // report field.
    EXPECT_EQ(list[0].type, 12);
    EXPECT_EQ(list[0].width, 78);
    EXPECT_EQ(list[0].third, 2);
    EXPECT_EQ(list[0].expression, "PRICE*QTY");
    EXPECT_EQ(rest_of(f), "NEXT\r\n");
    std::fclose(f);
}

TEST(CalculatedFields, NumbersKeepTheirLowBits) {
    FILE* f = stream_of({"1", "N", "65537,323,-1", "E", "", ""});
    std::vector<calculated_field> list;
    EXPECT_EQ(read_calculated_fields(f, list).count, 1);
    ASSERT_EQ(list.size(), 1u);
    // 65537 is 65536 + 1 and leaves 1, 323 is 256 + 67 and leaves 67, and -1 leaves 255 because
    // the third number is held without a sign.
    EXPECT_EQ(list[0].width, 1);
    EXPECT_EQ(list[0].type, 67);
    EXPECT_EQ(list[0].third, 255);
    std::fclose(f);
}

TEST(CalculatedFields, LongExpressionPutsTheFormReaderOutOfStep) {
    std::string x300(300, 'X');
    // One read takes at most 255 characters of the expression, so 45 of the 300 stay in the stream
    // and are taken by the reads that follow.
    FILE* f = stream_of({"2", "CALC1", "10,67,0", x300, "7", "trailer1", "CALC2", "5,78,1", "EXPR2",
                         "8", "trailer2"});
    std::vector<calculated_field> list;
    EXPECT_EQ(read_calculated_fields(f, list).count, 2);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].expression, std::string(255, 'X'));
    // The 45 characters left over fill the two unused reads; the next record starts at "7".
    EXPECT_EQ(list[1].name, "7");
    // The second record is one shifted read after another: "7" is the name, "trailer1" has no
    // leading number and gives zeros, and "CALC2" is the expression. The unused reads then take
    // "5,78,1" and "EXPR2", which leaves "8" and "trailer2".
    EXPECT_EQ(list[1].width, 0);
    EXPECT_EQ(list[1].type, 0);
    EXPECT_EQ(list[1].expression, "CALC2");
    EXPECT_EQ(rest_of(f), "8\r\ntrailer2\r\n");
    std::fclose(f);
}

TEST(CalculatedFields, LongExpressionPutsTheReportReaderOneLineOutOfStep) {
    std::string x300(300, 'X');
    FILE* f = stream_of(
        {"2", x300, "CALC1", "67,10,0", "7", "trailer", "EXPR2", "CALC2", "78,5,1", "8", "t2"});
    std::vector<calculated_field> list;
    EXPECT_EQ(read_report_calculated_fields(f, list).count, 2);
    ASSERT_EQ(list.size(), 2u);
    // In a report the name is read right after the expression, so the leftover X characters become
    // the name and use up the rest of that line. From then on each read is one line late: "CALC1"
    // is taken for the numbers, and "67,10,0" and "7" for the unused lines.
    EXPECT_EQ(list[0].expression, std::string(255, 'X'));
    EXPECT_EQ(list[0].name, "XXXXXXXXXX"); // from the 45 characters left over
    EXPECT_EQ(list[0].type, 0);            // the numbers read took the name line
    EXPECT_EQ(list[1].expression, "trailer");
    EXPECT_EQ(list[1].name, "EXPR2");
    EXPECT_EQ(rest_of(f), "t2\r\n");
    std::fclose(f);
}

TEST(CalculatedFields, CountsOfZeroOrLessReadNothingMore) {
    // -1 is a count like any other, not a failure.
    for (const char* count : {"0", "-3", "-1", "-32768", "", "x"}) {
        FILE* f = stream_of({count, "NAME", "1,2,3"});
        std::vector<calculated_field> list;
        const calculated_block block = read_calculated_fields(f, list);
        // The count comes back as read, even when it is negative, so a caller must not use it as
        // the length of the list. The empty text and "x" have no leading number and count as 0.
        EXPECT_EQ(block.count, static_cast<int16_t>(std::atoi(count))) << count;
        EXPECT_FALSE(block.out_of_memory) << count;
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(rest_of(f), "NAME\r\n1,2,3\r\n");
        std::fclose(f);
    }
}

TEST(CalculatedFields, CountPastTheEndOfTheFileBuildsEmptyRecords) {
    FILE* f = stream_of({"3", "ONLY", "4,67,0", "E"});
    std::vector<calculated_field> list;
    // The count decides how many records are built, not the length of the file: reads past the end
    // give empty texts and zeros.
    EXPECT_EQ(read_calculated_fields(f, list).count, 3);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "ONLY");
    EXPECT_EQ(list[2].name, "");
    EXPECT_EQ(list[2].expression, "");
    std::fclose(f);
}

TEST(CalculatedFields, OutOfMemoryKeepsWhatWasBuilt) {
    const std::vector<std::string> form = {"2", "A",      "1,67,0", "EA", "", "",
                                           "B", "2,67,0", "EB",     "",   ""};
    const std::vector<std::string> report = {"2",  "EA", "A",      "67,1,0", "", "",
                                             "EB", "B",  "67,2,0", "",       ""};
    // Each record uses two counted allocations, first the record and then its expression, so
    // allowing 0 to 3 successes stops the reader at each of the four points in turn.
    struct {
        int successes;
        size_t records;
        const char* last_expression;
    } cases[] = {
        {0, 0, nullptr}, // the first record
        {1, 1, ""},      // the first expression: the record stays, without it
        {2, 1, "EA"},    // the second record
        {3, 2, ""},      // the second expression
    };
    for (const auto& c : cases) {
        // One set of cases serves both readers: a report has the expression first in the file, yet
        // its record is still allocated before the expression.
        for (bool is_report : {false, true}) {
            FILE* f = std::tmpfile();
            for (const auto& l : is_report ? report : form) std::fprintf(f, "%s\r\n", l.c_str());
            std::rewind(f);
            std::vector<calculated_field> list;
            fail_allocation_after(c.successes);
            const calculated_block block = is_report ? read_report_calculated_fields(f, list)
                                                     : read_calculated_fields(f, list);
            // Turned off before the checks, so that an ASSERT that ends the test cannot leave the
            // fault armed.
            fail_allocation_after(-1);
            EXPECT_TRUE(block.out_of_memory) << c.successes;
            // The count stays at the 2 that the file announces; only the list's size tells how
            // many records exist.
            EXPECT_EQ(block.count, 2) << c.successes;
            ASSERT_EQ(list.size(), c.records) << c.successes;
            if (c.last_expression) {
                EXPECT_EQ(list.back().expression, c.last_expression);
            }
            std::fclose(f);
        }
    }
}

TEST(LayoutLines, UnpackingLeadingBlanks) {
    // The first character holds the number of leading blanks as its code minus that of "!", 33:
    // "#" is 35 and gives 2. The code must be taken as unsigned, or "\x80" would be negative and
    // give no blanks instead of 95. The result, blanks included, is cut to 81 characters, so "$"
    // leaves room for 78 letters after its 3 blanks.
    struct {
        std::string packed;
        std::string unpacked;
    } cases[] = {
        {"#AB", "  AB"},
        {"!", ""},
        {"", ""},
        {"!  x ", "  x "},
        {" X", "X"}, // below "!": no blanks
        {"\x01Y", "Y"},
        {"\x80Z", std::string(81, ' ')}, // 95 blanks, cut to 81
        {"\xFF", std::string(81, ' ')},
        {"!" + std::string(100, 'a'), std::string(81, 'a')},
        {"$" + std::string(80, 'b'), "   " + std::string(78, 'b')},
    };
    for (const auto& c : cases) {
        std::string dest = "junk";
        EXPECT_EQ(expand_leading_blanks(dest, c.packed), static_cast<int>(c.unpacked.size()));
        EXPECT_EQ(dest, c.unpacked) << '"' << c.packed << '"';
    }
}

TEST(LayoutLines, PackingLeadingBlanks) {
    // Only leading blanks are packed: trailing blanks stay and a tab counts as text. A line of 80
    // blanks becomes the single character with code 33 + 80 = 113, which is "q".
    struct {
        std::string line;
        std::string packed;
    } cases[] = {
        {"  AB  ", "#AB  "}, {"", "!"},       {"   ", "$"},
        {"A", "!A"},         {"\tA", "!\tA"}, {std::string(80, ' '), "q"},
    };
    for (const auto& c : cases) {
        std::string dest;
        // The result counts the characters after the packed first one, so an empty line gives 0
        // although its packed form is "!".
        EXPECT_EQ(compress_leading_blanks(dest, c.line), static_cast<int>(c.packed.size()) - 1);
        EXPECT_EQ(dest, c.packed) << '"' << c.line << '"';
        std::string back;
        expand_leading_blanks(back, dest);
        EXPECT_EQ(back, c.line);
    }
}

TEST(LayoutLines, PadText) {
    std::string text = "AB";
    EXPECT_EQ(pad_text(text, 5, '.'), 5);
    EXPECT_EQ(text, "AB...");
    // Padding never shortens: a text already longer than the width stays as it is, and its real
    // length is returned.
    EXPECT_EQ(pad_text(text, 3, '-'), 5);
    EXPECT_EQ(text, "AB...");
    std::string empty;
    EXPECT_EQ(pad_text(empty, 0, ' '), 0);
    EXPECT_EQ(pad_text(empty, -2, ' '), 0);
}

TEST(LayoutLines, NormaliseMarkers) {
    // A marker is "!" and a letter. Further letters of the word are dropped, a digit right after
    // the word moves up next to the first letter, and blanks fill the gap, so the line keeps its
    // length and later columns do not move. "!Time2 xx" becomes "!T2", four blanks and "xx". Only
    // one digit moves: in "!pages12" the 2 stays in its place.
    struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"!Date", "!D   "},
        {"!Time2 xx", "!T2    xx"},
        {"!PAGE3", "!P3   "},
        {"!d", "!d"},
        {"Total !!Page", "Total !!P   "},
        {"at end !D", "at end !D"},
        {"!", "!"},
        {"!x!", "!x!"},
        {"!D5", "!D5"},
        {"!pages12", "!p1    2"},
        {"!Date!Time", "!D   !T   "},
        {"!Dé", "!Dé"}, // letters are ASCII letters only
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.before;
        normalise_markers(text);
        EXPECT_EQ(text, c.after) << '"' << c.before << '"';
    }
}
