/*
 * Checks the bytes that the section writers put out for a layout state, and what setting up and
 * releasing that state leaves in it. The tests on the fixture fill a fresh layout_state and a list
 * of three fields, pass a writer to written(), and compare the text read back from the closed
 * file. The state has to be initialised before entries are added and released afterwards, which
 * the fixture does around its tests. The last two tests go without the fixture, because they need
 * a state of their own with a failing allocation, or a stream that refuses writes.
 */
#include "convert/layout_state.h"

#include <gtest/gtest.h>

#include <cstring>

#include "convert/field_list.h"
#include "convert_test_support.h"
#include "platform/alloc_fault.h"

namespace {
// The width is taken as 16 bits, so a test can ask for a width such as 300 that an entry's low 8
// bits cannot hold.
calculated_field calc(const char* name, int16_t width, char type, const char* expression) {
    calculated_field c;
    c.name = name;
    c.width = width;
    c.type = static_cast<uint8_t>(type);
    c.expression = expression;
    return c;
}

// Runs a writer on a new file in a mapped folder and gives back the file's bytes.
template <class Writer> std::string written(Writer&& writer, guarded_result* result = nullptr) {
    temp_tree folder;
    FILE* f = create_in(folder, "OUT.TXT");
    // EXPECT_NE lets the function run on, so the null case must return here before the writer is
    // handed the stream. The caller then sees an empty string.
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    const guarded_result r = writer(f);
    if (result) *result = r;
    // The stream has to be closed before the file is read back, or bytes still in its buffer would
    // be absent from the result.
    std::fclose(f);
    return folder.read_host("OUT.TXT");
}

// The field list gives the database entries something to refer to: index 0 is NAME, 1 is CITY, 2
// is AMOUNT, and 3 is the first index past the list.
class LayoutSections : public ::testing::Test {
  protected:
    layout_state layout;
    field_list fields;

    void SetUp() override {
        init_layout_state(layout);
        set_field(fields, 0, "NAME", 'C', 20);
        set_field(fields, 1, "CITY", 'C', 15);
        set_field(fields, 2, "AMOUNT", 'N', 9);
        fields.count = 3;
    }
    void TearDown() override { release_layout_state(layout); }
    // Fills the slot at the current entry_count and then raises the count, so the entries stay
    // without gaps from index 0. The record lives on the heap and is owned by its slot; the
    // reference handed back therefore stays valid while further entries are added, until the state
    // is released.
    field_entry& add_entry(uint8_t kind, uint8_t index) {
        auto& slot = layout.entries[static_cast<size_t>(layout.entry_count++)];
        slot = std::make_unique<field_entry>();
        slot->entry_kind = kind;
        slot->field_index = index;
        return *slot;
    }
};
} // namespace

// The first line starts with NV and the kind, followed by a number that depends on the kind: 1 for
// rules, directory, report and form, 3 for browse, 2 for kind 10 and 0 for kind 3. The title line
// is written even when the title is empty.
TEST_F(LayoutSections, HeaderKindsAndTitles) {
    std::string title80(80, 'T');
    struct {
        int kind;
        std::string title;
        std::string expected;
    } cases[] = {
        {KIND_RULES, "", "NV,8,1,0\r\n\r\n"},
        {KIND_DIRECTORY, "Converted from Keldra", "NV,6,1,0\r\nConverted from Keldra\r\n"},
        {KIND_REPORT, title80, "NV,2,1,0\r\n" + title80 + "\r\n"},
        {KIND_FORM, "", "NV,0,1,0\r\n\r\n"},
        {KIND_BROWSE, "B", "NV,4,3,0\r\nB\r\n"},
        {10, "", "NV,10,2,0\r\n\r\n"},
        {3, "", "NV,3,0,0\r\n\r\n"},
    };
    for (const auto& c : cases) {
        // Starts as aborted, so the check for ok below can hold only if the writer's own result
        // was passed on.
        guarded_result result = guarded_result::aborted;
        EXPECT_EQ(written([&](FILE* f) { return write_file_header(f, c.title, c.kind); }, &result),
                  c.expected)
            << c.kind;
        EXPECT_EQ(result, guarded_result::ok);
    }
}

// The test sets neither type nor width, yet 67 (the code of 'C') and 20 appear after the kind and
// index: they come from NAME at index 0 of the field list. The five lines after the numbers are
// three texts, the owner and the field name.
TEST_F(LayoutSections, ExampleDatabaseFieldEntry) {
    field_entry& e = add_entry(ENTRY_DATABASE_FIELD, 0);
    e.page = 1;
    e.row = 3;
    e.column = 10;
    e.length = 20;
    e.line_length = 20;
    e.lines = 1;
    e.number_12 = 1;
    e.number_13 = 1;
    e.entry_text_1 = "N";
    e.owner_name = "CUSTOMER";
    e.field_name = "NAME";
    EXPECT_EQ(written([&](FILE* f) {
                  return write_field_entries(f, layout.entry_count, layout.entries, fields,
                                             layout.calculated_fields);
              }),
              lines({"1", "1,0,3,10,0,0,67,20,20,20,1,1,1", "N", "", "", "CUSTOMER", "NAME"}));
}

// Database and calculated entries take type and width from the list they point into; system and
// summary entries keep their own. AMOUNT replaces 'X' and 99 by 78 (the code of 'N') and 9, and
// the calculated width 300 becomes 300 - 256 = 44. An index past its list gives type 0 and width
// 0.
TEST_F(LayoutSections, EntryTypeAndWidthAreCompletedByKind) {
    layout.calculated_fields.push_back(calc("WIDE", 300, 'N', "A+B"));
    layout.calculated_count = 1;
    field_entry& db = add_entry(ENTRY_DATABASE_FIELD, 2); // takes AMOUNT's type and width
    db.type = 'X';
    db.width = 99;
    add_entry(ENTRY_CALCULATED_FIELD, 0); // width 300 keeps its low 8 bits
    field_entry& system = add_entry(ENTRY_SYSTEM_FIELD, 7);
    system.type = 'D';
    system.width = 8;
    field_entry& summary = add_entry(ENTRY_SUMMARY_FIELD, 0);
    summary.type = 'N';
    summary.width = 12;
    add_entry(ENTRY_CALCULATED_FIELD, 1); // past the calculated-field list
    add_entry(ENTRY_DATABASE_FIELD, 3);   // past the field list of this database
    add_entry(ENTRY_DATABASE_FIELD, 255); // field number 0
    std::string out = written([&](FILE* f) {
        return write_field_entries(f, layout.entry_count, layout.entries, fields,
                                   layout.calculated_fields);
    });
    // None of these entries has texts or names, so each is its number line and five empty lines.
    auto entry = [](const char* numbers) { return lines({numbers, "", "", "", "", ""}); };
    EXPECT_EQ(out,
              "7\r\n" + entry("0,0,0,0,0,2,78,9,0,0,0,0,0") +
                  entry("0,0,0,0,255,0,78,44,0,0,0,0,0") + entry("0,0,0,0,250,7,68,8,0,0,0,0,0") +
                  entry("0,0,0,0,253,0,78,12,0,0,0,0,0") + entry("0,0,0,0,255,1,0,0,0,0,0,0,0") +
                  entry("0,0,0,0,0,3,0,0,0,0,0,0,0") + entry("0,0,0,0,0,255,0,0,0,0,0,0,0"));
    // The writer stores the completed width in the entry, so a caller that reads an entry after
    // writing sees 44 and not the width it had before.
    EXPECT_EQ(layout.entries[1]->width, 44); // the entries themselves are completed
}

// Column, length and line length are written as signed numbers wider than a byte: -32768 and 300
// come out whole. The writer does not shorten the texts either; the 8 and 7 characters are what
// the entry holds.
TEST_F(LayoutSections, NegativeNumbersAndTextsAsStored) {
    field_entry& e = add_entry(ENTRY_SYSTEM_FIELD, 1);
    e.column = -5;
    e.length = -32768;
    e.line_length = 300;
    e.entry_text_1 = "ABCDEFGH";
    e.entry_text_2 = "1234567";
    e.owner_name = "SYSTEM";
    e.field_name = "DATE";
    EXPECT_EQ(written([&](FILE* f) {
                  return write_field_entries(f, 1, layout.entries, fields,
                                             layout.calculated_fields);
              }),
              lines({"1", "0,0,0,-5,250,1,0,0,-32768,300,0,0,0", "ABCDEFGH", "1234567", "",
                     "SYSTEM", "DATE"}));
}

// The count passed in decides how many items are written, not the size of the list: the calculated
// field X is in the list, but with a count of 0 it does not appear.
TEST_F(LayoutSections, CountsOfZeroGiveTheCountLineAlone) {
    layout.calculated_fields.push_back(calc("X", 1, 'C', "Y"));
    EXPECT_EQ(written([&](FILE* f) { return write_calculated_fields(f, {}, 0); }), "0\r\n");
    EXPECT_EQ(
        written([&](FILE* f) { return write_calculated_fields(f, layout.calculated_fields, 0); }),
        "0\r\n");
    EXPECT_EQ(written([&](FILE* f) {
                  return write_field_entries(f, 0, layout.entries, fields,
                                             layout.calculated_fields);
              }),
              "0\r\n");
    EXPECT_EQ(written([&](FILE* f) {
                  return write_summary_fields("CUST", f, 0, {}, fields, layout.calculated_fields);
              }),
              "0\r\n");
    // A negative count is written as it stands, with no items.
    EXPECT_EQ(written([&](FILE* f) {
                  return write_field_entries(f, -3, layout.entries, fields,
                                             layout.calculated_fields);
              }),
              "-3\r\n");
}

// Two lines per field follow the count. Width and type are not part of this section, though both
// are set here.
TEST_F(LayoutSections, CalculatedFieldsNameThenExpression) {
    std::vector<calculated_field> list{calc("TOTAL", 10, 'N', "PRICE*QTY"),
                                       calc("FULL", 30, 'C', "FIRST+LAST")};
    EXPECT_EQ(written([&](FILE* f) { return write_calculated_fields(f, list, 2); }),
              lines({"2", "TOTAL", "PRICE*QTY", "FULL", "FIRST+LAST"}));
    // A count larger than the list writes what the list holds.
    EXPECT_EQ(written([&](FILE* f) { return write_calculated_fields(f, list, 3); }),
              lines({"3", "TOTAL", "PRICE*QTY", "FULL", "FIRST+LAST"}));
}

// A source kind of 0 looks the source up in the field list and names the database as owner, so
// index 2 gives CUST and AMOUNT. A source kind of 255 looks it up in the calculated fields and
// gives CALC and NET. An index past either list keeps the owner line and leaves the name line
// empty, so the number of lines stays the same.
TEST_F(LayoutSections, SummaryOverDatabaseAndCalculatedFields) {
    layout.calculated_fields.push_back(calc("NET", 12, 'N', "A-B"));
    std::vector<summary_field> list(4);
    list[0].name = "SUM1";
    list[0].width = 12;
    list[0].type = 'N';
    list[0].source_kind = 0;
    list[0].source_index = 2;
    list[0].summary_type = 1;
    list[0].reset_code = 11;
    list[1].name = "SUM2";
    list[1].width = 12;
    list[1].type = 'N';
    list[1].source_kind = 255;
    list[1].source_index = 0;
    list[1].summary_type = 3;
    list[1].reset_code = 1;
    list[2].name = "SUM3";
    list[2].source_kind = 255;
    list[2].source_index = 4; // past the calculated-field list
    list[3].name = "SUM4";
    list[3].type = 'N';
    list[3].source_index = 3; // past the field list of this database
    std::string out = written([&](FILE* f) {
        return write_summary_fields("CUST", f, 4, list, fields, layout.calculated_fields);
    });
    // The type is written as a character, so SUM3's unset type puts a zero byte between the
    // commas. The byte is added on its own because a string built from a plain literal would end
    // at it.
    std::string zero_type_line = std::string("0,") + '\0' + ",0,255,4,0,0,0,0\r\n";
    EXPECT_EQ(out, lines({"4", "SUM1", "12,N,0,0,2,1,11,0,0", "CUST", "AMOUNT", "SUM2",
                          "12,N,0,255,0,3,1,0,0", "CALC", "NET", "SUM3"}) +
                       zero_type_line +
                       lines({"CALC", "", "SUM4", "0,N,0,0,3,0,0,0,0", "CUST", ""}));
}

// The range section is nine numbers and a text line, which stays as an empty line when the text is
// cleared. The margin section is one line of six numbers.
TEST_F(LayoutSections, RangeAndMarginSettings) {
    range_settings range{{1, 49, 1, 0, 1, 49, 0, 0, 1}, "RANGE"};
    margin_settings margin{{0, 0, 0, 0, 1, 66}};
    EXPECT_EQ(written([&](FILE* f) { return write_range_settings(f, range); }),
              lines({"1,49,1,0,1,49,0,0,1", "RANGE"}));
    range.numbers[0] = -1;
    range.text.clear();
    EXPECT_EQ(written([&](FILE* f) { return write_range_settings(f, range); }),
              lines({"-1,49,1,0,1,49,0,0,1", ""}));
    EXPECT_EQ(written([&](FILE* f) { return write_margin_settings(f, margin); }),
              lines({"0,0,0,0,1,66"}));
}

// Positions count from 0, so in a list of two 1 is the last valid one. Both 2 and -1 give a null
// pointer, as does any lookup in an empty list.
TEST_F(LayoutSections, FindCalculatedFieldByPosition) {
    std::vector<calculated_field> list{calc("A", 1, 'C', ""), calc("B", 2, 'C', "")};
    EXPECT_EQ(find_calculated_field(list, 1)->name, "B");
    EXPECT_EQ(find_calculated_field(list, 2), nullptr);
    EXPECT_EQ(find_calculated_field(list, -1), nullptr);
    EXPECT_EQ(find_calculated_field({}, 0), nullptr);
}

// Init empties the title and creates the page buffer but leaves the range numbers alone. Release
// drops entries, calculated fields, summary fields, their counts and the page buffer, while title,
// range and margin survive it. Code that reuses a state must therefore reset range and margin
// itself.
TEST(LayoutState, InitAndReleaseKeepRangeMarginAndTitleAsDescribed) {
    layout_state layout;
    layout.range.numbers[0] = 7;
    layout.margin.numbers[5] = 66;
    layout.title = "OLD";
    init_layout_state(layout);
    EXPECT_TRUE(layout.title.empty());
    EXPECT_TRUE(layout.page_buffer.has_value());
    EXPECT_EQ(layout.range.numbers[0], 7);
    layout.title = "T";
    layout.entries[0] = std::make_unique<field_entry>();
    layout.entry_count = 1;
    layout.calculated_fields.push_back({});
    layout.calculated_count = 1;
    layout.summary_fields.push_back({});
    layout.summary_count = 1;
    release_layout_state(layout);
    EXPECT_EQ(layout.title, "T");
    EXPECT_EQ(layout.entry_count, 0);
    EXPECT_EQ(layout.entries[0], nullptr);
    EXPECT_TRUE(layout.calculated_fields.empty());
    EXPECT_EQ(layout.calculated_count, 0);
    EXPECT_TRUE(layout.summary_fields.empty());
    EXPECT_EQ(layout.summary_count, 0);
    EXPECT_FALSE(layout.page_buffer.has_value());
    EXPECT_EQ(layout.range.numbers[0], 7);
    EXPECT_EQ(layout.margin.numbers[5], 66);

    // With 0 the very next allocation fails. Init must come back normally without a page buffer,
    // and release must accept a state in that condition. The -1 turns the failures off again
    // before anything else allocates.
    fail_allocation_after(0);
    init_layout_state(layout);
    fail_allocation_after(-1);
    EXPECT_FALSE(layout.page_buffer.has_value());
    release_layout_state(layout);
    layout.range = {};
    layout.margin = {};
}

TEST(LayoutState, FailedWriteStopsTheSection) {
    // A stream opened for reading only makes every write fail; the prompt answers Continue.
    temp_tree folder;
    // The file has to exist already, because opening with "rb" does not create it.
    folder.write("IN.TXT", "");
    int error = 0;
    FILE* f = dos_fopen(temp_tree::dos("IN.TXT"), "rb", error);
    ASSERT_NE(f, nullptr);
    // The writer passes the answer on as continued and not as ok, so a caller can tell that the
    // section is not complete.
    EXPECT_EQ(write_file_header(f, "T", KIND_FORM), guarded_result::continued);
    margin_settings margin;
    EXPECT_EQ(write_margin_settings(f, margin), guarded_result::continued);
    std::fclose(f);
}
