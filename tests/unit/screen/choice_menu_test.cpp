#include "screen/choice_menu.h"

#include <gtest/gtest.h>

#include "screen/keys.h"
#include "screen/message_box.h"
#include "screen/sound.h"
#include "screen_test_support.h"

using namespace test_support;

namespace {
constexpr const char* PROMPT = "Convert more files to Norvale? : "; // 33 columns

class ChoiceMenu : public ::testing::Test {
  protected:
    watching_console keys;
    scoped_console use{keys};
    void SetUp() override {
        reset_video();
        distinct_roles();
    }
    int cell_attr(const video_buffer& v, int row, int column) {
        return v.cells[row - 1][column - 1].attribute;
    }
};

TEST_F(ChoiceMenu, YesNoGeometryAndBar) {
    keys.type({KEY_RIGHT, 'n'});
    EXPECT_EQ(ask_yes_no(13, 15, PROMPT), yes_no_answer::no);
    ASSERT_EQ(keys.screens.size(), 2u);
    const video_buffer& first = keys.screens[0];
    std::string row;
    for (int c = 48; c <= 54; ++c) row += char(first.cells[12][c - 1].character);
    EXPECT_EQ(row, "Yes  No");
    const int hl = screen.attr_highlight, normal = screen.attr_normal, hot = bright(normal);
    // Bar over Yes (48-50) only; its trailing blanks and No are plain, N bright.
    const int expected_first[] = {hl, hl, hl, normal, normal, hot, normal};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(cell_attr(first, 13, 48 + i), expected_first[i]) << i;
    const video_buffer& second = keys.screens[1];
    const int expected_second[] = {hot, normal, normal, normal, normal, hl, hl};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(cell_attr(second, 13, 48 + i), expected_second[i]) << i;
    // The prompt in attr_normal.
    EXPECT_EQ(row_text(13, 15, 33), PROMPT);
    EXPECT_EQ(attr_at(13, 15), normal);
    // Afterwards only the choice remains, in bright attr_choice.
    EXPECT_EQ(row_text(13, 48, 7), "No     ");
    EXPECT_EQ(attr_at(13, 48), bright(screen.attr_choice));
    EXPECT_EQ(attr_at(13, 49), bright(screen.attr_choice));
    for (int c = 50; c <= 54; ++c) EXPECT_EQ(attr_at(13, c), normal);
}

TEST_F(ChoiceMenu, YesNoAnswers) {
    struct yes_no_case {
        std::vector<int> keys;
        yes_no_answer result;
        int beeps;
    };
    const yes_no_case cases[] = {
        {{'n'}, yes_no_answer::no, 0},
        {{'N'}, yes_no_answer::no, 0},
        {{'y'}, yes_no_answer::yes, 0},
        {{'x', KEY_ENTER}, yes_no_answer::yes, 1},
        {{KEY_ENTER}, yes_no_answer::yes, 0},
        {{KEY_RIGHT, KEY_ENTER}, yes_no_answer::no, 0},
        {{KEY_SPACE, KEY_ENTER}, yes_no_answer::no, 0},
        {{KEY_RIGHT, KEY_RIGHT, KEY_ENTER}, yes_no_answer::yes, 0},
        {{KEY_LEFT, KEY_ENTER}, yes_no_answer::no, 0},
        {{KEY_END, KEY_ENTER}, yes_no_answer::no, 0},
        {{KEY_END, KEY_HOME, KEY_ENTER}, yes_no_answer::yes, 0},
        {{KEY_RIGHT, KEY_F10}, yes_no_answer::no, 0},
        {{KEY_RIGHT, KEY_ALT_FIRST}, yes_no_answer::no, 0},
        {{KEY_ALT_LAST}, yes_no_answer::yes, 0},
        {{KEY_TAB, KEY_RIGHT, KEY_ENTER}, yes_no_answer::no, 1},
        {{KEY_RIGHT, KEY_F1, KEY_ENTER},
         yes_no_answer::no,
         1}, // help beeps, the menu goes on from No
        {{KEY_F1, KEY_F1, KEY_RIGHT, KEY_ENTER}, yes_no_answer::no, 2},
        {{KEY_RIGHT, KEY_ESC}, yes_no_answer::escape, 0},
        {{KEY_ABORT}, yes_no_answer::abort, 0},
    };
    for (const yes_no_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        keys.tones.clear();
        keys.keys.assign(c.keys.begin(), c.keys.end());
        EXPECT_EQ(ask_yes_no(13, 11, PROMPT), c.result);
        EXPECT_EQ(keys.tones_of(ERROR_BEEP_HZ), c.beeps);
        EXPECT_TRUE(keys.keys.empty());
        EXPECT_FALSE(keys.ran_out);
    }
}

TEST_F(ChoiceMenu, AfterHelpTheHighlightStaysWhereItWas) {
    keys.type({KEY_RIGHT, KEY_F1, KEY_ENTER});
    EXPECT_EQ(ask_yes_no(13, 15, PROMPT), yes_no_answer::no);
    ASSERT_EQ(keys.screens.size(), 3u);
    EXPECT_EQ(keys.screens[2].cells[12][52].attribute, screen.attr_highlight); // No, column 53
    EXPECT_EQ(keys.screens[2].cells[12][47].character, 'Y');                   // redrawn
    // No help exists: F1 sounds the error beep, 100 Hz for 15 units, and nothing else.
    EXPECT_EQ(keys.tones, (std::vector<std::pair<int, int>>{{100, 15}}));
}

TEST_F(ChoiceMenu, ItemsStartAndMessageLine) {
    // Empty items do not count; a start item out of range starts on the first.
    put_text(24, 1, 0x07, "old message");
    int chosen = 7;
    keys.type({KEY_ENTER});
    EXPECT_EQ(choice_menu(5, 1, 5, chosen, std::nullopt, "AB", ";;Alpha ;;Beta;", nullptr),
              KEY_ENTER);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(row_text(24, 1, 11), "old message"); // absent message: row 24 untouched
    EXPECT_EQ(keys.screens[0].cells[4][0].attribute, screen.attr_highlight);
    EXPECT_EQ(keys.screens[0].cells[4][6].character, 'B'); // Beta drawn after "Alpha "

    keys.type({KEY_LEFT, KEY_ENTER});
    choice_menu(5, 1, 0, chosen, std::string_view(), "AB", "Alpha ;Beta", nullptr);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(row_text(24, 1, 11), "           "); // empty message blanks the line

    keys.type({KEY_ESC});
    choice_menu(5, 1, 1, chosen = 9, std::string_view("Pick one"), "AB", "Alpha ;Beta", nullptr);
    EXPECT_EQ(chosen, 9); // no choice: the caller's value stays
    EXPECT_EQ(row_text(24, 1, 8), "Pick one");
    EXPECT_EQ(attr_at(24, 1), screen.attr_message);
    // The echo still shows the highlighted item.
    EXPECT_EQ(row_text(5, 1, 11), "Beta       ");
}

TEST_F(ChoiceMenu, HotLetterAnswersEnter) {
    int chosen = -1;
    keys.type({'b'});
    EXPECT_EQ(choice_menu(5, 1, 0, chosen, std::nullopt, "AB", "Alpha ;Beta", nullptr), KEY_ENTER);
    EXPECT_EQ(chosen, 1);
    // A hot letter beyond the items is refused like any letter.
    keys.type({'c', KEY_ENTER});
    EXPECT_EQ(choice_menu(5, 1, 0, chosen, std::nullopt, "ABC", "Alpha ;Beta", nullptr), KEY_ENTER);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(keys.tones_of(ERROR_BEEP_HZ), 1);
}

TEST_F(ChoiceMenu, WithTheButtonClassifier) {
    struct classified_case {
        std::vector<int> keys;
        int result, chosen, beeps;
    };
    const classified_case cases[] = {
        {{KEY_ENTER}, KEY_ENTER, 0, 0},
        {{KEY_RIGHT, KEY_F1}, KEY_F1, 1, 0},
        {{KEY_RIGHT, KEY_F10}, KEY_F10, 1, 0},
        {{KEY_RIGHT, KEY_ESC}, KEY_ESC, -1, 0},
        {{KEY_ABORT}, KEY_ABORT, -1, 0},
        {{KEY_TAB, KEY_ENTER}, KEY_ENTER, 0, 1},
        {{KEY_ALT_FIRST, KEY_ENTER}, KEY_ENTER, 0, 1}, // Alt chooses only without a classifier
        {{'r'}, KEY_ENTER, 1, 0},
        {{KEY_SPACE, KEY_SPACE, KEY_ENTER}, KEY_ENTER, 0, 0},
    };
    for (const classified_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        keys.tones.clear();
        keys.keys.assign(c.keys.begin(), c.keys.end());
        int chosen = -1;
        EXPECT_EQ(choice_menu(10, 12, 0, chosen, std::string_view(), "CR", "Continue   ;Retry",
                              button_key_class),
                  c.result);
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(keys.tones_of(ERROR_BEEP_HZ), c.beeps);
    }
}

TEST_F(ChoiceMenu, LongAndCrowdedItemsAreCut) {
    // More than 15 items and more than 99 characters: only what the menu holds is drawn.
    std::string items;
    for (int i = 0; i < 20; ++i) items += "Item" + std::to_string(i % 10) + ";";
    int chosen = -1;
    keys.type({KEY_END, KEY_ENTER});
    choice_menu(3, 1, 0, chosen, std::nullopt, "", items, nullptr);
    EXPECT_EQ(chosen, 14);
    std::string long_items(150, 'x');
    keys.type({KEY_ENTER});
    choice_menu(3, 1, 0, chosen, std::nullopt, "", long_items, nullptr);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(row_text(4, 19, 2), "x "); // 99 characters: through column 19 of the next row
    keys.type({KEY_RIGHT, KEY_ENTER});   // no items at all: nothing to move to, Enter still ends
    EXPECT_EQ(choice_menu(3, 1, 0, chosen, std::nullopt, "", "", nullptr), KEY_ENTER);
}
} // namespace
