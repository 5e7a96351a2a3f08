/*
 * These tests drive the rules converter from end to end: old rule text goes into CUST.RUL, the
 * reader turns it into records in a shared conversion context, and the writer turns those records
 * into CUST.RLN, which is checked as text. The fixture keeps one context for a whole test, so a
 * read replaces the rules of the read before it while the notices pile up. A write uses whatever
 * the last read left, so it has to follow a read. The two tests at the end need no files and check
 * the number parser and the number formatter that the rules depend on.
 */
#include "convert/rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "../support/file_size_limit.h"
#include "convert/conversion_context.h"
#include "convert_test_support.h"
#include "fileio/fault_log.h"
#include "fileio/guarded.h"
#include "platform/alloc_fault.h"
#include "screen/message_box.h"

namespace {
// One old rule group; the trailer line is given with its line end.
std::string group(const std::string& name, const std::string& numbers,
                  std::initializer_list<std::string> texts_1_to_3, const std::string& items,
                  const std::string& item_line, const std::string& text_4,
                  const std::string& text_5, const std::string& trailer = "0,0,0,,,,,,\r\n") {
    // Order of a group: name, numbers, texts 1 to 3, item count, item line, texts 4 and 5,
    // trailer. The trailer is appended as given, so that a test can end it with a bare line feed,
    // put a zero byte in it or cut the file off inside it.
    std::string out = lines({name, numbers});
    for (const auto& t : texts_1_to_3) out += lines({t});
    return out + lines({items, item_line, text_4, text_5}) + trailer;
}

// The four empty lines that close every block.
const std::string BLOCK_END = lines({"", "", "", ""});
const std::string HEADER = lines({"NV,8,1,0", "Norvale Field Rules"});

class Rules : public ::testing::Test {
  protected:
    temp_tree folder;
    conversion_context context{"C:\\CUSTOMER"};
    // These references show the state after the latest read without fetching it again. They bind
    // to members of context, so context has to stay declared above them.
    std::vector<field_rule>& records = context.rules.records;
    const int16_t& rule_count = context.rules.rule_count;
    const std::vector<int16_t>& rule_field_index = context.rules.rule_field_index;

    // The positions matter as well as the names: CITY at 1 and BORN at 2 come back in
    // rule_field_index and as the last number of lines such as "CUSTOMER, BORN, D, 0, 2". BORN is
    // the one date field.
    void SetUp() override {
        set_field(context.fields, 0, "NAME", 'C', 20);
        set_field(context.fields, 1, "CITY", 'C', 15);
        set_field(context.fields, 2, "BORN", 'D', 8);
        set_field(context.fields, 3, "AMOUNT", 'N', 9);
        context.fields.count = 4;
        // One record for each field to begin with; a file with more rules than fields needs the
        // array to grow.
        records.assign(static_cast<size_t>(context.fields.count), field_rule{});
    }
    void TearDown() override {
        // Turning the allocation fault off here keeps a test that leaves early from passing it on
        // to the next one.
        release_rules(context);
        fail_allocation_after(-1);
    }

    // Each call overwrites CUST.RUL and reads into the same context, so a table of cases can run
    // in one loop.
    file_result read(const std::string& old) {
        folder.write("CUST.RUL", old);
        return read_rules_file(context, temp_tree::dos("CUST.RUL"));
    }
    file_result write() { return write_rules_file(context, temp_tree::dos("CUST.RLN")); }
    // The notices of the last read that say the file ends early.
    size_t ends_early() const {
        // The comparison adds 0 or 1 for each notice. The fixture does not clear the notices
        // between reads, so the count runs on: the short file test sees 1, then 2, then still 2.
        size_t n = 0;
        for (const notice& k : context.notices) n += k.kind == notice_kind::ends_early;
        return n;
    }
};
} // namespace

// Three of the six groups survive, in file order. GHOST is no field, NAME holds nothing but its
// last two numbers, which do not make a rule, and AMOUNT is cut off. The second CITY is kept
// beside the first, hence field indexes 1, 2, 1.
TEST_F(Rules, FileWithTrailerDateFieldDuplicateUnknownAndEmptyRules) {
    const std::string old =
        "6\r\n" +
        group("CITY", "1,5,0,99.5,3,700,9", {"Text one", "Text two", "Text three"}, "3", "A,B,C",
              "Text four", "Text five", "1,0, 7,,,,,,\r\n") +
        group("BORN", "0 0 0 0 0 0 0", {"date one", "date two", ""}, "0", "", "12/31/1999", "") +
        group("GHOST", "1,1,1,1,1,1,1", {"x", "y", "z"}, "0", "", "", "") +
        group("NAME", "0,0,0,0,0,5,6", {"", "", ""}, "1", "only", "", "") +
        group("CITY", "0,1,1000000,0,0,0,0", {"", "", ""}, "4", "A,B,C", "", "") +
        group("AMOUNT", "0,1,1,1,1,1,1", {"a", "b", "c"}, "0", "", "", "", "1,0,5");
    // The last group has no final line feed: the file ends inside it.
    EXPECT_EQ(read(old), file_result::written);
    // AMOUNT lacks just the line feed of its trailer, and that is enough to make the whole group
    // incomplete.
    EXPECT_EQ(ends_early(), 1u);
    ASSERT_EQ(rule_count, 3);
    EXPECT_EQ(rule_field_index[0], 1);
    EXPECT_EQ(rule_field_index[1], 2);
    EXPECT_EQ(rule_field_index[2], 1);
    EXPECT_EQ(write(), file_result::written);
    EXPECT_EQ(folder.read_host("CUST.RUL"), old);
    // The first old number is not written: "1,5,0,99.5,3,700,9" starts its new line with 5. The
    // last number on that line is 1 just for the rule with a trailer, whose extra lines follow the
    // block end and close with the byte 1E. BORN loses texts 1 and 2 and two digits of its year,
    // and is kept for text 4 alone.
    EXPECT_EQ(
        folder.read_host("CUST.RLN"),
        HEADER +
            lines({"3", "CUSTOMER, CITY, C, 0, 1", "5,0,99.5,3,700,9,1,0,0,1", "", "Text one",
                   "Text two", "Text three", "Text four", "Text five"}) +
            BLOCK_END + lines({"0,0,3,10,0", "", "", "", "0", "0", "1,0, 7,,,,,,\x1E"}) +
            lines({"CUSTOMER, BORN, D, 0, 2", "0,0,0,0,0,0,1,0,0,0", "", "", "", "", "12/31/99",
                   ""}) +
            BLOCK_END +
            lines({"CUSTOMER, CITY, C, 0, 1", "1,1e+006,0,0,0,0,0,0,0,0", "", "", "", "", "", ""}) +
            BLOCK_END);
}

// Three rules for a single field, with room for one record at the start, so the reader must make
// room instead of dropping rules or writing past the end.
TEST_F(Rules, MoreRulesThanFieldsAreAllKept) {
    context.fields.count = 1;
    records.assign(1, field_rule{});
    std::string old = "3\r\n";
    for (const char* text : {"first", "second", "third"})
        old += group("NAME", "0", {text, "", ""}, "0", "", "", "");
    EXPECT_EQ(read(old), file_result::written);
    ASSERT_EQ(rule_count, 3);
    EXPECT_GE(records.size(), 3u);
    EXPECT_EQ(records[2].text_1, "third");
    EXPECT_EQ(write(), file_result::written);
    std::string block_of_name = "CUSTOMER, NAME, C, 0, 0\r\n";
    std::string out = folder.read_host("CUST.RLN");
    // The searches from the front and from the back meet at the same place if just one block was
    // written. Looking for "third" after the last block also shows that the file order was kept.
    size_t first = out.find(block_of_name);
    size_t third = out.rfind(block_of_name);
    EXPECT_NE(first, third);
    EXPECT_NE(out.find("\r\nthird\r\n", third), std::string::npos);
}

// Lower case and a trailing blank both prevent a match. Each rule carries its own name as text 1,
// which tells which of the three was kept.
TEST_F(Rules, NamesAreComparedExactly) {
    std::string old = "3\r\n";
    for (const char* name : {"city", "CITY ", "CITY"})
        old += group(name, "0", {name, "", ""}, "0", "", "", "");
    EXPECT_EQ(read(old), file_result::written);
    ASSERT_EQ(rule_count, 1);
    EXPECT_EQ(records[0].text_1, "CITY");
}

// The year is shortened for the ten characters of 01/02/1988, giving 01/02/88, but not for the
// eight of 1/2/1988 or the eleven of 01/02/19888. A date rule with nothing but text 1 is empty
// once that text is dropped, so it is not kept. CITY is no date field and keeps its text whole.
TEST_F(Rules, DateFieldsDropTheirFirstTextsAndShortenTheYear) {
    struct {
        const char* field;
        const char* text_1;
        const char* text_4;
        int kept;
        const char* kept_text_4;
    } cases[] = {
        {"BORN", "", "01/02/1988", 1, "01/02/88"},     {"BORN", "", "1/2/1988", 1, "1/2/1988"},
        {"BORN", "", "01/02/19888", 1, "01/02/19888"}, {"BORN", "only text 1", "", 0, ""},
        {"CITY", "", "01/02/1988", 1, "01/02/1988"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read("1\r\n" + group(c.field, "0", {c.text_1, "", ""}, "0", "", c.text_4, "")),
                  file_result::written);
        EXPECT_EQ(rule_count, c.kept) << c.field << " " << c.text_1 << c.text_4;
        // Without a kept rule, records[0] describes nothing, so it is looked at only when the
        // count is not zero.
        if (rule_count) {
            EXPECT_EQ(records[0].text_4, c.kept_text_4);
            EXPECT_EQ(records[0].text_4_present, 1);
        }
    }
}

// A trailer is present when its first and third numbers are both nonzero after being cut to size:
// 256 becomes 0 in 8 bits and 65536 becomes 0 in 16. A missing third number counts as zero. The
// text is kept either way.
TEST_F(Rules, TrailerNumbersDecideTheTrailer) {
    struct {
        std::string line;
        int present;
        std::string text;
    } cases[] = {
        {"1,0,5,,,,,,\r\n", 1, "1,0,5,,,,,,"},
        {"1,0,0,,,,,,\r\n", 0, "1,0,0,,,,,,"},
        {"0,0,5,,,,,,\r\n", 0, "0,0,5,,,,,,"},
        {"1,0, 7\r\n", 1, "1,0, 7"},
        {"256,0,5\r\n", 0, "256,0,5"},     // the first number keeps its low 8 bits
        {"1,0,65536\r\n", 0, "1,0,65536"}, // and the third its low 16 bits
        {"1,0\r\n", 0, "1,0"},
        {"1,0,5\n", 1, "1,0,5"}, // a bare line feed leaves the last character
        {"\r\n", 0, ""},
        // Far longer than any buffer of the stream, kept whole.
        {"1,0,5," + std::string(200000, 'x') + "\r\n", 1, "1,0,5," + std::string(200000, 'x')},
    };
    for (const auto& c : cases) {
        // Text "x" keeps the rule alive when the trailer is absent. The count of 1 stops the
        // reader before NEXT LINE, which would show up in the trailer text if the line read ran
        // on.
        EXPECT_EQ(read("1\r\n" + group("NAME", "0", {"x", "", ""}, "0", "", "", "", c.line) +
                       "NEXT LINE\r\n"),
                  file_result::written);
        ASSERT_EQ(rule_count, 1) << c.line;
        EXPECT_EQ(records[0].trailer_present, c.present) << c.line;
        EXPECT_EQ(records[0].trailer_text, c.text) << c.line;
        // The stored third number is 3 for any present trailer, whether the file says 5 or 7; it
        // is not copied from the line.
        EXPECT_EQ(records[0].trailer_numbers[2], c.present ? 3 : 0);
    }
}

TEST_F(Rules, TrailerWithZeroByteEndsThere) {
    // The carriage return goes first, when it ends the line; then the text ends at the zero.
    const std::pair<std::string, std::string> cases[] = {
        {std::string("1,0,5\0junk\r\n", 12), "1,0,5"},
        {std::string("1,0,5\r\0\r\n", 9), "1,0,5\r"},
        {std::string("1,0,5\0\r\n", 8), "1,0,5"},
    };
    // The lengths given with the literals keep the bytes after the zero, which a plain C string
    // would lose. In the second case the final carriage return goes, then the cut at the zero
    // leaves the earlier one in the text.
    for (const auto& [trailer, text] : cases) {
        EXPECT_EQ(read("1\r\n" + group("NAME", "0", {"x", "", ""}, "0", "", "", "", trailer)),
                  file_result::written);
        ASSERT_EQ(rule_count, 1);
        EXPECT_EQ(records[0].trailer_text, text);
        EXPECT_EQ(records[0].trailer_present, 1);
    }
}

TEST_F(Rules, ItemsAreSkippedUpToTheirLine) {
    // Two items of three are read one by one, then the rest of the line; with as many items
    // as the count less one, the line read takes only the line feed.
    const std::string long_item(100000, 'A');
    for (const auto& [count, item_line] : {std::pair<std::string, std::string>{"3", "AA,B,C"},
                                           {"4", "AA,B,C"},
                                           {"3", long_item + ",B,C"},
                                           {"3", std::string("A\0B,C", 5)}}) {
        // Texts 4 and 5 show where the skipping stopped: one line too few or too many would shift
        // both. The long item and the item with a zero byte must not end the skipping early.
        EXPECT_EQ(
            read("1\r\n" + group("NAME", "0", {"", "", ""}, count, item_line, "four", "five")),
            file_result::written);
        ASSERT_EQ(rule_count, 1) << count;
        EXPECT_EQ(records[0].text_4, "four");
        EXPECT_EQ(records[0].text_5, "five");
    }
}

// Only the second to fifth numbers can keep a rule that has no texts and no trailer; the 9, 700
// and 9 of the first case do not count. Missing numbers are zero, minus zero is zero, and 256
// counts as zero in the second and fifth places.
TEST_F(Rules, EmptyRulesAreDropped) {
    struct {
        const char* numbers;
        int kept;
    } cases[] = {
        {"9,0,0,0,0,700,9", 0}, {"0,1", 1},       {"0,0,0.5", 1},
        {"0,0,0,-0.5", 1},      {"0,0,0,0,1", 1}, {"0,256,-0,0,256", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read("1\r\n" + group("NAME", c.numbers, {"", "", ""}, "0", "", "", "")),
                  file_result::written);
        EXPECT_EQ(rule_count, c.kept) << c.numbers;
    }
}

// The second number, 1, keeps each full group from being dropped as empty, so the counts here
// depend on completeness alone.
TEST_F(Rules, ShortFileKeepsTheCompleteGroups) {
    const std::string full = group("NAME", "0,1", {"", "", ""}, "0", "", "", "");
    // The file ends inside a group: the groups before it are kept, and that is noted.
    EXPECT_EQ(read("3\r\n" + full + full + "NAME\r\n0,1\r\n"), file_result::written);
    EXPECT_EQ(rule_count, 2);
    ASSERT_EQ(ends_early(), 1u);
    EXPECT_EQ(context.notices.back().announced, 3);
    EXPECT_EQ(context.notices.back().kept, 2);
    // ends at the number line
    EXPECT_EQ(read("2\r\n" + full + "NAME\r\n"), file_result::written);
    EXPECT_EQ(rule_count, 1);
    EXPECT_EQ(ends_early(), 2u);
    // The rule count falls back to 0, so rules from an earlier read do not survive an empty file.
    EXPECT_EQ(read(""), file_result::written);
    EXPECT_EQ(rule_count, 0);
    EXPECT_EQ(ends_early(), 2u); // an empty file announces nothing
}

// Both a missing old file and a file whose one rule names no field leave nothing to write. The
// writer must find that out before it touches the target, or the old contents would be lost.
TEST_F(Rules, NoStoredRuleWritesNoFile) {
    folder.write("CUST.RLN", "old contents");
    EXPECT_EQ(read_rules_file(context, temp_tree::dos("CUST.RUL")), file_result::old_file_missing);
    EXPECT_EQ(rule_count, 0);
    EXPECT_EQ(write(), file_result::nothing_to_write);
    EXPECT_EQ(read("1\r\n" + group("GHOST", "0,1", {"", "", ""}, "0", "", "", "")),
              file_result::written);
    EXPECT_EQ(write(), file_result::nothing_to_write);
    EXPECT_EQ(folder.read_host("CUST.RLN"), "old contents");
}

// The fault counts the converter's text allocations and not the strings built here, since group
// and the file write run after it is set and the one allowed allocation still reaches text "x".
TEST_F(Rules, TrailerTextWithoutMemoryIsLeftOut) {
    // The first rule's one text is allocated, its trailer text is not: that is shown, noted as
    // a read of the rules file that failed for want of memory, and the reading goes on after
    // the trailer line.
    fail_allocation_after(1);
    testing::internal::CaptureStderr();
    file_fault_log faults;
    {
        // The log collects faults while it is in scope; the list is declared outside so that it
        // can be checked afterwards.
        scoped_fault_log log(faults);
        EXPECT_EQ(read("2\r\n" + group("NAME", "0", {"x", "", ""}, "0", "", "", "", "1,0,5\r\n") +
                       group("CITY", "0,1", {"", "", ""}, "0", "", "", "")),
                  file_result::written);
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error: Out of Memory!"),
              std::string::npos);
    fail_allocation_after(-1);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].operation, file_operation::reading);
    EXPECT_EQ(faults[0].error_number, ENOMEM);
    ASSERT_EQ(rule_count, 2);
    EXPECT_EQ(records[0].text_1, "x");
    EXPECT_EQ(records[0].trailer_present, 0);
    EXPECT_EQ(records[0].trailer_text, "");
    EXPECT_EQ(rule_field_index[1], 1);
}

TEST_F(Rules, RulesFileThatCannotBeCreatedIsReportedAndLeftAlone) {
    EXPECT_EQ(read("1\r\n" + group("NAME", "0,1", {"", "", ""}, "0", "", "", "")),
              file_result::written);
    // A directory under the target's name makes creation fail whatever rights the test runs with.
    std::filesystem::create_directory(folder.host("CUST.RLN"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(write(), file_result::given_up);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Creating rules file"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(folder.host("CUST.RLN")));
}

// A file that cannot be written at all is reported once, when it goes out at its close, and
// the earlier file stays.
TEST_F(Rules, AFileThatCannotBeWrittenIsReportedOnceAtItsClose) {
    EXPECT_EQ(read("1\r\n" + group("NAME", "0,1", {"", "", ""}, "0", "", "", "")),
              file_result::written);
    folder.write("CUST.RLN", "earlier rules");
    // The prompts go through a pipe: the limit would stop them on their way to a file.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int saved_stderr = dup(STDERR_FILENO);
    dup2(ends[1], STDERR_FILENO);
    {
        // The limit covers the write alone and is lifted before stderr is restored.
        file_size_limit limit(0);
        EXPECT_EQ(write(), file_result::write_failed);
    }
    // Buffered prompts must reach the pipe before stderr is put back, or they would go to the real
    // stderr.
    std::fflush(stderr);
    dup2(saved_stderr, STDERR_FILENO);
    close(saved_stderr);
    // This closes the last write end. While one stayed open, the loop below would wait for more
    // input instead of seeing the end. Nothing is read until here, so the prompts have to fit in
    // the pipe's buffer.
    close(ends[1]);
    std::string prompts;
    char buffer[4096];
    // The leading colons pick the system call, since the fixture's own read hides it.
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        prompts.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    EXPECT_EQ(folder.read_host("CUST.RLN"), "earlier rules");
    const std::string closing = ": Error: Error Closing C:CUST.RLN\n";
    EXPECT_NE(prompts.find(closing), std::string::npos) << prompts;
    // The closing message holds "Error: " once, because "Error Closing" has no colon after its
    // first word, so a count of 1 means one message.
    size_t shown = 0;
    for (size_t at = prompts.find("Error: "); at != std::string::npos;
         at = prompts.find("Error: ", at + 1))
        ++shown;
    EXPECT_EQ(shown, 1u) << prompts;
}

// TearDown releases once more after the two calls here, so releasing has to be repeatable.
TEST_F(Rules, ReleaseEmptiesTheRecords) {
    EXPECT_EQ(read("1\r\n" + group("NAME", "0,1", {"a", "b", "c"}, "0", "", "d", "e")),
              file_result::written);
    release_rules(context);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(rule_count, 0);
    release_rules(context); // an absent array is accepted
}

// The longest valid start of the text counts: "1E+2x" is 100, "1e" is 1 because an exponent
// without digits is ignored, and "0x10" stops at the x. Unlike strtod, the words inf and nan give
// 0, and so does a value too large for a double.
TEST(RulesReals, TokensFollowTheDecimalGrammar) {
    struct {
        const char* text;
        double value;
    } cases[] = {
        {"99.5", 99.5},   {"+2.5", 2.5},  {"  3", 3},  {".5", 0.5},  {"5.", 5},
        {"1e5", 1e5},     {"1E+2x", 100}, {"1e", 1},   {"1e+", 1},   {"2.5e-3", 0.0025},
        {"", 0},          {"-", 0},       {".", 0},    {"abc", 0},   {"inf", 0},
        {"-INF", 0},      {"nan", 0},     {"0x10", 0}, {"1e999", 0}, {"12a5", 12},
        {"1000000", 1e6},
    };
    for (const auto& c : cases) EXPECT_EQ(to_real(c.text), c.value) << c.text;
    // Minus zero compares equal to zero, so the sign needs its own check.
    EXPECT_TRUE(std::signbit(to_real("-0")));
    EXPECT_EQ(format_lg(to_real("-0")), "-0");
}

// Six significant digits as with %g, but with at least three exponent digits. Plain notation runs
// from 0.0001 up to below 1000000, and the choice is made after rounding: 999999.5 rounds up and
// becomes 1e+006, while 999999.4 stays 999999.
TEST(RulesReals, FormatLgAsTheOldFilesWroteIt) {
    struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {1, "1"},
        {-2.5, "-2.5"},
        {99.5, "99.5"},
        {123456, "123456"},
        {1234567, "1.23457e+006"},
        {1e-5, "1e-005"},
        {1e100, "1e+100"},
        {0.0001, "0.0001"},
        {-0.0, "-0"},
        {1000000, "1e+006"},
        {999999.5, "1e+006"},
        {999999.4, "999999"},
        {100000, "100000"},
        {123.456789, "123.457"},
        {0.000123456789, "0.000123457"},
        {-1.5e-7, "-1.5e-007"},
        {1e-300, "1e-300"},
        {1.7976931348623157e308, "1.79769e+308"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_lg(c.value), c.text) << c.text;
}
