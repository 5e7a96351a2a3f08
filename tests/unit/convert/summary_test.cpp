/*
 * Checks how layout entries that stand for a total, count, average and the like become named
 * summary fields. Name making and the bounded list are tested on their own first, then the whole
 * pass. The fixture owns one conversion context. add() appends an entry to its layout, and
 * build_summary_fields() fills summary_fields and rewrites the matching entries in place, so the
 * tests compare both sides. Loops that push several cases through the one layout release and
 * initialise it again between cases. Allocation faults are set through a switch outside the
 * fixture, which therefore clears it before and after its tests.
 */
#include "convert/summary.h"

#include <gtest/gtest.h>

#include "convert/conversion_context.h"
#include "convert/layout_state.h"
#include "convert/report.h"
#include "platform/alloc_fault.h"

namespace {
summary_field named(const char* name) {
    summary_field s;
    s.name = name;
    return s;
}

class SummaryBuilding : public ::testing::Test {
  protected:
    conversion_context context;
    layout_state& layout = context.layout;

    void SetUp() override {
        fail_allocation_after(-1);
        init_layout_state(layout);
    }
    // Clears the fault before the release and also runs when an ASSERT ended the test early, so a
    // fault armed there does not reach the next fixture test.
    void TearDown() override {
        fail_allocation_after(-1);
        release_layout_state(layout);
    }
    // Writes into the slot at entry_count instead of growing the table, so the layout must have
    // been initialised first. The reference is to the heap object that the slot owns. Any kind
    // other than a calculated field, including the plain 0 passed further down, gets the owner
    // CUST.
    field_entry& add(const char* letter, const char* name, char type, uint8_t width,
                     uint8_t section, uint8_t kind = ENTRY_DATABASE_FIELD, uint8_t index = 2) {
        auto& slot = layout.entries[static_cast<size_t>(layout.entry_count++)];
        slot = std::make_unique<field_entry>();
        slot->entry_text_2 = letter;
        slot->field_name = name;
        slot->owner_name = kind == ENTRY_CALCULATED_FIELD ? "CALC" : "CUST";
        slot->type = static_cast<uint8_t>(type);
        slot->width = width;
        slot->section = section;
        slot->entry_kind = kind;
        slot->field_index = index;
        return *slot;
    }
};
} // namespace

// A name is the first seven characters of the field, a distinguisher, a type letter and a reset
// character. CUSTOMERNO with type 2 and reset 2 gives CUSTOME, _, C and P. Reset 1 gives G, and
// from 3 upwards the digit is the code less 2, so 11 ends in 9. Distinguishers are tried from _
// through 1, 2 and 3 until the whole name is free, which is why AMOUNT_T2 and AMOUNT_C1 do not
// stand in the way of AMOUNT_T1.
TEST(SummaryNames, StemDistinguisherTypeAndReset) {
    struct {
        const char* field;
        uint8_t type;
        uint8_t reset;
        std::vector<const char*> taken;
        const char* expected;
    } cases[] = {
        {"AMOUNT", 1, 3, {}, "AMOUNT_T1"},
        {"AMOUNT", 1, 3, {"AMOUNT_T1"}, "AMOUNT1T1"},
        {"AMOUNT", 1, 3, {"AMOUNT_T1", "AMOUNT1T1", "AMOUNT2T1"}, "AMOUNT3T1"},
        {"AMOUNT", 1, 3, {"AMOUNT_T2", "AMOUNT_C1"}, "AMOUNT_T1"},
        {"CUSTOMERNO", 2, 2, {}, "CUSTOME_CP"},
        {"QTY", 1, 1, {}, "QTY_TG"},
        {"PRICE", 3, 5, {}, "PRICE_A3"},
        {"PRICE", 6, 4, {}, "PRICE_B2"},
        {"PRICE", 7, 11, {}, "PRICE_S9"},
        {"", 4, 6, {}, "_F4"},
    };
    for (const auto& k : cases) {
        std::vector<summary_field> list;
        for (const char* t : k.taken) list.push_back(named(t));
        std::string name;
        EXPECT_EQ(make_summary_name(name, k.field, k.type, k.reset, list), 0) << k.expected;
        EXPECT_EQ(name, k.expected);
    }
}

// EXTENDED is cut to EXTENDE before the distinguisher is added, so the list has to hold names with
// the cut stem to block every candidate. When none is free the result is 1 and the name is still
// filled in, with the last candidate tried. A caller must look at the result, because the name
// alone is the same in both halves of this test.
TEST(SummaryNames, AllThirtySixCandidatesTaken) {
    std::vector<summary_field> list;
    for (char c : SUMMARY_DISTINGUISHERS)
        list.push_back(named((std::string("EXTENDE") + c + "TG").c_str()));
    ASSERT_EQ(list.size(), 36u);
    std::string name;
    EXPECT_EQ(make_summary_name(name, "EXTENDED", 1, 1, list), 1);
    EXPECT_EQ(name, "EXTENDEZTG");
    list.pop_back(); // Z free again
    EXPECT_EQ(make_summary_name(name, "EXTENDED", 1, 1, list), 0);
    EXPECT_EQ(name, "EXTENDEZTG");
}

// The count and the list must move together: a refused append returns null and changes neither.
TEST(SummaryList, AppendStopsAtTheLimitAndOnOutOfMemory) {
    std::vector<summary_field> list;
    int16_t count = 0;
    for (int i = 0; i < MAX_SUMMARY_FIELDS; ++i) {
        summary_field* s = append_summary_field(list, count);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->name.empty());
        EXPECT_EQ(s->created, 1);
        s->name = "S" + std::to_string(i);
    }
    EXPECT_EQ(count, MAX_SUMMARY_FIELDS);
    EXPECT_EQ(append_summary_field(list, count), nullptr);
    EXPECT_EQ(count, MAX_SUMMARY_FIELDS);
    EXPECT_EQ(list.size(), 128u);

    // A fresh list is used so that the limit cannot be what causes the null here.
    std::vector<summary_field> other;
    int16_t other_count = 0;
    fail_allocation_after(0);
    EXPECT_EQ(append_summary_field(other, other_count), nullptr);
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(other_count, 0);
}

TEST_F(SummaryBuilding, LettersTypesAndResets) {
    // Only the first character of the entry text counts, in either case, so TX is a total. A
    // summary of a numeric field gets width 8 whatever the entry's width, and a count is numeric
    // even over a character field. Other types keep type and width. Group footer n resets with
    // code n + 2, the page footer with 2, and the summary, detail and titles sections with 1.
    struct {
        const char* letter;
        char type;
        uint8_t width;
        uint8_t section;
        const char* name;
        char new_type;
        int16_t new_width;
        uint8_t summary_type;
        uint8_t reset;
    } cases[] = {
        {"T", 'N', 9, SECTION_GROUP_1_FOOTER, "AMOUNT_T1", 'N', 8, 1, 3},
        {"t", 'N', 9, SECTION_GROUP_2_FOOTER, "AMOUNT_T2", 'N', 8, 1, 4},
        {"C", 'C', 6, SECTION_PAGE_FOOTER, "AMOUNT_CP", 'N', 8, 2, 2},
        {"A", 'D', 8, SECTION_GROUP_3_FOOTER, "AMOUNT_A3", 'D', 8, 3, 5},
        {"a", 'C', 12, SECTION_SUMMARY, "AMOUNT_AG", 'C', 12, 3, 1},
        {"B", 'C', 12, SECTION_DETAIL, "AMOUNT_BG", 'C', 12, 6, 1},
        {"s", 'L', 1, SECTION_TITLES, "AMOUNT_SG", 'L', 1, 7, 1},
        {"TX", 'N', 9, SECTION_PAGE_FOOTER, "AMOUNT_TP", 'N', 8, 1, 2},
    };
    for (const auto& k : cases) {
        init_layout_state(layout);
        field_entry& e = add(k.letter, "AMOUNT", k.type, k.width, k.section);
        build_summary_fields(context);
        ASSERT_EQ(layout.summary_count, 1) << k.letter;
        ASSERT_EQ(layout.summary_fields.size(), 1u);
        const summary_field& s = layout.summary_fields[0];
        EXPECT_EQ(s.name, k.name);
        EXPECT_EQ(s.type, static_cast<uint8_t>(k.new_type)) << k.letter;
        EXPECT_EQ(s.width, k.new_width) << k.letter;
        EXPECT_EQ(s.summary_type, k.summary_type) << k.letter;
        EXPECT_EQ(s.reset_code, k.reset) << k.letter;
        EXPECT_EQ(s.source_kind, ENTRY_DATABASE_FIELD);
        EXPECT_EQ(s.source_index, 2);
        EXPECT_EQ(s.created, 1);
        // the entry now points at its summary field, keeping its type and width
        EXPECT_EQ(e.entry_kind, ENTRY_SUMMARY_FIELD);
        EXPECT_EQ(e.field_index, 0);
        EXPECT_EQ(e.owner_name, "SUMMARY");
        EXPECT_EQ(e.field_name, k.name);
        // V is one of the letters that the next test shows being left alone, so an entry converted
        // once is not taken for a summary again.
        EXPECT_EQ(e.entry_text_2[0], 'V');
        // For the count the entry's own type turns from C to N along with the summary's, while its
        // width stays 6 and does not become 8.
        EXPECT_EQ(e.type, static_cast<uint8_t>(k.new_type));
        EXPECT_EQ(e.width, k.width);
        release_layout_state(layout);
    }
}

TEST_F(SummaryBuilding, EntriesThatAreNoSummariesStayAsTheyWere) {
    // The text " T" stays as it was because leading blanks are not skipped.
    for (const char* letter : {"", "U", "V", "u", "v", "x", "1", " T"}) {
        init_layout_state(layout);
        field_entry& e = add(letter, "AMOUNT", 'N', 9, SECTION_GROUP_1_FOOTER);
        build_summary_fields(context);
        EXPECT_EQ(layout.summary_count, 0) << letter;
        EXPECT_EQ(e.entry_text_2, letter);
        EXPECT_EQ(e.entry_kind, ENTRY_DATABASE_FIELD);
        EXPECT_EQ(e.owner_name, "CUST");
        EXPECT_EQ(e.field_name, "AMOUNT");
        release_layout_state(layout);
    }
}

// Two equal entries get two separate summary fields: the second finds EXTENDE_TG taken and moves
// on to EXTENDE1TG. The plain entry in front gets no summary, so entry 2 points at summary 1, and
// the two numberings must not be mixed up.
TEST_F(SummaryBuilding, SummaryOverACalculatedField) {
    add("", "NAME", 'C', 20, SECTION_DETAIL);
    add("T", "EXTENDED", 'N', 12, SECTION_SUMMARY, ENTRY_CALCULATED_FIELD, 1);
    add("T", "EXTENDED", 'N', 12, SECTION_SUMMARY, ENTRY_CALCULATED_FIELD, 1);
    build_summary_fields(context);
    ASSERT_EQ(layout.summary_count, 2);
    EXPECT_EQ(layout.summary_fields[0].name, "EXTENDE_TG");
    EXPECT_EQ(layout.summary_fields[1].name, "EXTENDE1TG");
    EXPECT_EQ(layout.summary_fields[1].source_kind, ENTRY_CALCULATED_FIELD);
    EXPECT_EQ(layout.summary_fields[1].source_index, 1);
    EXPECT_EQ(layout.entries[2]->field_index, 1);
    EXPECT_EQ(layout.entries[0]->entry_kind, ENTRY_DATABASE_FIELD);
}

TEST_F(SummaryBuilding, NoRecordLeftForTheEntry) {
    // The 129th summary, and a record that cannot be allocated: the entry is marked converted
    // (a count also becomes numeric) and otherwise stays an ordinary entry.
    for (bool full : {true, false}) {
        init_layout_state(layout);
        if (full)
            for (int i = 0; i < MAX_SUMMARY_FIELDS; ++i)
                append_summary_field(layout.summary_fields, layout.summary_count)->name =
                    "S" + std::to_string(i);
        // Added before the fault is armed, so that only the conversion itself runs short of
        // memory.
        field_entry& e = add("C", "CUSTOMERNO", 'C', 6, SECTION_PAGE_FOOTER, 0, 4);
        if (!full) fail_allocation_after(0);
        build_summary_fields(context);
        EXPECT_EQ(layout.summary_count, full ? MAX_SUMMARY_FIELDS : 0);
        EXPECT_EQ(e.entry_text_2, "V");
        EXPECT_EQ(e.type, 'N');
        EXPECT_EQ(e.width, 6);
        EXPECT_EQ(e.entry_kind, ENTRY_DATABASE_FIELD);
        EXPECT_EQ(e.field_index, 4);
        EXPECT_EQ(e.owner_name, "CUST");
        EXPECT_EQ(e.field_name, "CUSTOMERNO");
        release_layout_state(layout);
    }
}
