#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "screen/keys.h"

namespace {
// Decodes bytes arriving in one read, then lets the escape delay pass.
std::vector<int> decode(const std::string& bytes, uint8_t erase = ERASE_DEL) {
    key_decoder d(erase);
    std::vector<int> keys;
    d.feed(bytes, keys);
    d.expire(keys);
    return keys;
}

// The same bytes arriving one read at a time, with no delay between them.
std::vector<int> decode_bytewise(const std::string& bytes, uint8_t erase = ERASE_DEL) {
    key_decoder d(erase);
    std::vector<int> keys;
    for (char ch : bytes) d.feed(std::string(1, ch), keys);
    d.expire(keys);
    return keys;
}

struct key_form {
    const char* bytes;
    int key;
    const char* where;
};

// Every form in which the terminals send the keys the program uses.
const key_form key_forms[] = {
    {"\x1bOP", KEY_F1, "xterm F1"},
    {"\x1bOQ", KEY_F1 + 1, "xterm F2"},
    {"\x1bOR", KEY_F1 + 2, "xterm F3"},
    {"\x1bOS", KEY_F1 + 3, "xterm F4"},
    {"\x1b[11~", KEY_F1, "rxvt/PuTTY F1"},
    {"\x1b[12~", KEY_F1 + 1, "rxvt/PuTTY F2"},
    {"\x1b[13~", KEY_F1 + 2, "rxvt/PuTTY F3"},
    {"\x1b[14~", KEY_F1 + 3, "rxvt/PuTTY F4"},
    {"\x1b[[A", KEY_F1, "Linux console F1"},
    {"\x1b[[B", KEY_F1 + 1, "Linux console F2"},
    {"\x1b[[C", KEY_F1 + 2, "Linux console F3"},
    {"\x1b[[D", KEY_F1 + 3, "Linux console F4"},
    {"\x1b[15~", KEY_F1 + 4, "F5"},
    {"\x1b[[E", KEY_F1 + 4, "Linux console F5"},
    {"\x1b[17~", KEY_F1 + 5, "F6"},
    {"\x1b[18~", KEY_F1 + 6, "F7"},
    {"\x1b[19~", KEY_F1 + 7, "F8"},
    {"\x1b[20~", KEY_F9, "F9"},
    {"\x1b[21~", KEY_F10, "F10"},
    {"\x1b[H", KEY_HOME, "xterm Home"},
    {"\x1bOH", KEY_HOME, "xterm application Home"},
    {"\x1b[7~", KEY_HOME, "rxvt Home"},
    {"\x1b[1~", KEY_HOME, "tmux/Linux Home"},
    {"\x1b[F", KEY_END, "xterm End"},
    {"\x1bOF", KEY_END, "xterm application End"},
    {"\x1b[8~", KEY_END, "rxvt End"},
    {"\x1b[4~", KEY_END, "tmux/Linux End"},
    {"\x1b[A", KEY_UP, "Up"},
    {"\x1b[B", KEY_DOWN, "Down"},
    {"\x1b[C", KEY_RIGHT, "Right"},
    {"\x1b[D", KEY_LEFT, "Left"},
    {"\x1bOA", KEY_UP, "application Up"},
    {"\x1bOB", KEY_DOWN, "application Down"},
    {"\x1bOC", KEY_RIGHT, "application Right"},
    {"\x1bOD", KEY_LEFT, "application Left"},
    {"\x1b[5~", KEY_PGUP, "PgUp"},
    {"\x1b[6~", KEY_PGDN, "PgDn"},
    {"\x1b[2~", KEY_INS, "Ins"},
    {"\x1b[3~", KEY_DEL, "Del"},
    {"\x1b[Z", KEY_SHIFT_TAB, "Shift-Tab"},
    {"\x1b\t", KEY_SHIFT_TAB, "Linux console: ESC Tab for Shift-Tab"},
    {"\x1b[21;3~", KEY_ABORT, "xterm Alt-F10"},
    {"\x1b\x1b[21~", KEY_ABORT, "PuTTY Alt-F10"},
    {"\x1b[1;5D", KEY_CTRL_LEFT, "xterm Ctrl-Left"},
    {"\x1b[1;5C", KEY_CTRL_RIGHT, "xterm Ctrl-Right"},
    {"\x1bOd", KEY_CTRL_LEFT, "rxvt Ctrl-Left"},
    {"\x1bOc", KEY_CTRL_RIGHT, "rxvt Ctrl-Right"},
    {"\x1b[1;5F", KEY_CTRL_END, "xterm Ctrl-End"},
    {"\x1b[1;5H", KEY_CTRL_HOME, "xterm Ctrl-Home"},
    {"\x1b[8^", KEY_CTRL_END, "rxvt Ctrl-End"},
    {"\x1b[7^", KEY_CTRL_HOME, "rxvt Ctrl-Home"},
    {"\x1b[6;5~", KEY_CTRL_PGDN, "xterm Ctrl-PgDn"},
    {"\x1b[5;5~", KEY_CTRL_PGUP, "xterm Ctrl-PgUp"},
    {"\x1b[6^", KEY_CTRL_PGDN, "rxvt Ctrl-PgDn"},
    {"\x1b[5^", KEY_CTRL_PGUP, "rxvt Ctrl-PgUp"},
    {"\x7f", KEY_BACKSPACE, "Backspace where VERASE is DEL"},
    {"\x08", KEY_CTRL_BACKSPACE, "Ctrl-Backspace where VERASE is DEL"},
    {"\t", KEY_TAB, "Tab"},
    {"\r", KEY_ENTER, "Enter"},
    {"\x1bOM", KEY_ENTER, "keypad Enter"},
    {"\x1b", KEY_ESC, "Esc"},
};

TEST(KeyDecoder, EveryTerminalFormGivesItsKey) {
    for (const key_form& f : key_forms) {
        EXPECT_EQ(decode(f.bytes), std::vector<int>{f.key}) << f.where;
        EXPECT_EQ(decode_bytewise(f.bytes), std::vector<int>{f.key}) << f.where << " (bytewise)";
        // Followed at once by another key, the sequence ends where it should (a lone ESC
        // would make that key an Alt key, as it must).
        if (f.key != KEY_ESC) {
            EXPECT_EQ(decode(std::string(f.bytes) + "a"), (std::vector<int>{f.key, 'a'}))
                << f.where;
        }
    }
}

TEST(KeyDecoder, ShiftTabIsNeverPlainTab) {
    // Tab and Shift-Tab in each of its forms, typed in turn: every key comes out as itself.
    const std::string typed = "\t\x1b[Z\t\x1b[1;2Z\t\x1b\t\t";
    const std::vector<int> keys{KEY_TAB, KEY_SHIFT_TAB, KEY_TAB, KEY_SHIFT_TAB,
                                KEY_TAB, KEY_SHIFT_TAB, KEY_TAB};
    EXPECT_EQ(decode(typed), keys);
    EXPECT_EQ(decode_bytewise(typed), keys);

    // Esc, the delay, then Tab: two keys, not the console's ESC Tab for Shift-Tab.
    key_decoder d;
    std::vector<int> got;
    d.feed("\x1b", got);
    d.expire(got);
    d.feed("\t", got);
    d.expire(got);
    EXPECT_EQ(got, (std::vector<int>{KEY_ESC, KEY_TAB}));
}

TEST(KeyDecoder, LoneEscWaitsForTheDelayAltLetterDoesNot) {
    key_decoder d;
    std::vector<int> keys;
    d.feed("\x1b", keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(d.pending());
    d.expire(keys);
    EXPECT_EQ(keys, std::vector<int>{KEY_ESC});
    EXPECT_FALSE(d.pending());

    // Esc, the delay, then a letter: two keys.
    d.feed("x", keys);
    EXPECT_EQ(keys, (std::vector<int>{KEY_ESC, 'x'}));

    // ESC and the letter together: Alt with it, 256 plus the letter's scan code.
    EXPECT_EQ(decode("\x1bq"), std::vector<int>{KEY_ALT_FIRST}); // Alt-Q
    EXPECT_EQ(decode("\x1bQ"), std::vector<int>{KEY_ALT_FIRST});
    EXPECT_EQ(decode("\x1bm"), std::vector<int>{KEY_ALT_LAST}); // Alt-M
    EXPECT_EQ(decode("\x1b"
                     "a"),
              std::vector<int>{256 + 0x1E});
    EXPECT_EQ(decode("\x1bx"), std::vector<int>{256 + 0x2D});
    EXPECT_EQ(decode("\x1b"
                     "1"),
              std::vector<int>{256 + 0x78});
    EXPECT_EQ(decode("\x1b"
                     "0"),
              std::vector<int>{256 + 0x81});
    // ESC [ and ESC O alone are Alt-[ and Alt-O once the delay passes.
    EXPECT_EQ(decode("\x1bO"), std::vector<int>{256 + 0x18});
    EXPECT_EQ(decode("\x1b["), std::vector<int>{256 + 0x1A});
    // Two Escs typed quickly.
    EXPECT_EQ(decode("\x1b\x1b"), (std::vector<int>{KEY_ESC, KEY_ESC}));
}

TEST(KeyDecoder, EraseCharacterDecidesBackspace) {
    // VERASE DEL: DEL is Backspace, ^H is Ctrl-Backspace.
    EXPECT_EQ(decode("\x7f", 0x7F), std::vector<int>{KEY_BACKSPACE});
    EXPECT_EQ(decode("\x08", 0x7F), std::vector<int>{KEY_CTRL_BACKSPACE});
    // VERASE ^H: ^H is Backspace; DEL keeps its character code.
    EXPECT_EQ(decode("\x08", 0x08), std::vector<int>{KEY_BACKSPACE});
    EXPECT_EQ(decode("\x7f", 0x08), std::vector<int>{KEY_CTRL_BACKSPACE});
}

TEST(KeyDecoder, ModifierParameterHoldsShiftAltCtrl) {
    struct {
        const char* bytes;
        int key;
    } cases[] = {
        {"\x1b[1;2D", KEY_LEFT},       // Shift-Left is Left on the PC
        {"\x1b[1;3D", 256 + 0x9B},     // Alt-Left
        {"\x1b[1;7D", 256 + 0x9B},     // Ctrl-Alt-Left: Alt wins
        {"\x1b[1;6C", KEY_CTRL_RIGHT}, // Ctrl-Shift-Right
        {"\x1b[1;5P", 256 + 0x5E},     // Ctrl-F1
        {"\x1b[1;2P", 256 + 0x54},     // Shift-F1
        {"\x1b[1;3S", 256 + 0x6B},     // Alt-F4
        {"\x1b[20;5~", 256 + 0x66},    // Ctrl-F9
        {"\x1b[3;5~", 256 + 0x93},     // Ctrl-Del
        {"\x1bO5D", KEY_CTRL_LEFT},    // older xterm SS3 with the modifier alone
        {"\x1b\x1b[D", 256 + 0x9B},    // PuTTY Alt-Left
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.bytes), std::vector<int>{c.key}) << testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, UnknownAndBrokenSequencesAreDropped) {
    // Unknown sequences vanish whole, including what a terminal may answer unasked.
    EXPECT_EQ(decode("\x1b[99~a"), std::vector<int>{'a'});
    EXPECT_EQ(decode("\x1b[?1;2cb"), std::vector<int>{'b'});
    EXPECT_EQ(decode("\x1b[200~c"), std::vector<int>{'c'});
    EXPECT_EQ(decode("\x1b[I\x1b[O"), std::vector<int>{});
    // A sequence cut short by another: the second one counts.
    EXPECT_EQ(decode("\x1b[1;\x1b[A"), std::vector<int>{KEY_UP});
    // An unfinished sequence when the delay passes is dropped; later keys still come.
    key_decoder d;
    std::vector<int> keys;
    d.feed("\x1b[1;5", keys);
    d.expire(keys);
    EXPECT_TRUE(keys.empty());
    d.feed("z", keys);
    EXPECT_EQ(keys, std::vector<int>{'z'});
    // A runaway sequence does not grow without end.
    // A runaway sequence is dropped to its final byte and does not grow without end.
    EXPECT_EQ(decode("\x1b[" + std::string(ESCAPE_SEQUENCE_MAX * 4, '1') + "~e"),
              std::vector<int>{'e'});
    key_decoder runaway;
    keys.clear();
    for (int i = 0; i < ESCAPE_SEQUENCE_MAX * 4; ++i) runaway.feed(i ? ";" : "\x1b[", keys);
    EXPECT_TRUE(keys.empty());
    runaway.feed("~f", keys);
    EXPECT_EQ(keys, std::vector<int>{'f'});
}

TEST(KeyDecoder, TypedUtf8BecomesCodePage437) {
    EXPECT_EQ(decode("\xc3\xa9"), std::vector<int>{0x82});     // é
    EXPECT_EQ(decode("\xc3\x9c"), std::vector<int>{0x9A});     // Ü
    EXPECT_EQ(decode("\xe2\x94\x8c"), std::vector<int>{0xDA}); // ┌
    EXPECT_EQ(decode("\xc2\xa3"
                     "5"),
              (std::vector<int>{0x9C, '5'}));                       // £5
    EXPECT_EQ(decode_bytewise("\xc3\xa4"), std::vector<int>{0x84}); // ä in two reads
    // Characters the code page lacks, and bytes that are not UTF-8, are dropped.
    EXPECT_EQ(decode("\xe2\x82\xac"
                     "a"),
              std::vector<int>{'a'}); // €
    EXPECT_EQ(decode("\xff"
                     "b"),
              std::vector<int>{'b'});
    EXPECT_EQ(decode("\xc0\x80"
                     "c"),
              std::vector<int>{'c'}); // overlong NUL
    EXPECT_EQ(decode("\xc3"
                     "d"),
              std::vector<int>{'d'});                          // lead byte without its tail
    EXPECT_EQ(decode("\xf0\x9f\x98\x80"), std::vector<int>{}); // emoji
}

TEST(KeyDecoder, ControlCharactersAreTheirCodes) {
    EXPECT_EQ(decode("\x03"), std::vector<int>{3}); // Ctrl-C: the console treats it as break
    EXPECT_EQ(decode("\x01\x1a"), (std::vector<int>{1, 26}));
    EXPECT_EQ(decode("hello"), (std::vector<int>{'h', 'e', 'l', 'l', 'o'}));
    // Esc before a control byte is Esc, then that byte.
    EXPECT_EQ(decode("\x1b\x03"), (std::vector<int>{KEY_ESC, 3}));
}
} // namespace
