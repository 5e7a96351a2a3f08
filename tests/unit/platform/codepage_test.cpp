#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace {
TEST(Codepage, EveryByteComesBackFromItsGlyph) {
    for (int byte = 1; byte < 256; ++byte) {
        char32_t cp = cp437_to_unicode(static_cast<uint8_t>(byte));
        EXPECT_EQ(unicode_to_cp437(cp), byte) << "byte " << byte;
    }
    // Every glyph is one printable character: no control codes reach the terminal.
    for (int byte = 0; byte < 256; ++byte) {
        char32_t cp = cp437_to_unicode(static_cast<uint8_t>(byte));
        EXPECT_TRUE(cp >= 0x20 && cp != 0x7F) << "byte " << byte;
    }
}

TEST(Codepage, GlyphsOfTheSpecialBytes) {
    EXPECT_EQ(cp437_to_utf8(0x00), " ");      // NUL shows as a blank
    EXPECT_EQ(cp437_to_utf8(0x01), "\u263A"); // ☺
    EXPECT_EQ(cp437_to_utf8(0x1F), "\u25BC"); // ▼
    EXPECT_EQ(cp437_to_utf8(0x7F), "\u2302"); // ⌂
    EXPECT_EQ(cp437_to_utf8('A'), "A");
    EXPECT_EQ(cp437_to_utf8(0xDA), "\xe2\x94\x8c"); // ┌
    EXPECT_EQ(cp437_to_utf8(0xCD), "\u2550");       // ═
    EXPECT_EQ(cp437_to_utf8(0xF9), "\u2219");       // ∙ of the version line
    EXPECT_EQ(cp437_to_utf8(0x82), "\u00E9");       // é
    EXPECT_EQ(cp437_to_utf8(0xFF), "\u00A0");
}

TEST(Codepage, ReverseTableTakesLookAlikesAndRefusesTheRest) {
    EXPECT_EQ(unicode_to_cp437(U'\u03B2'), 0xE1); // β typed gives the ß byte the PC shows for it
    EXPECT_EQ(unicode_to_cp437(U'\u03BC'), 0xE6); // μ
    EXPECT_EQ(unicode_to_cp437(U'\u20AC'), -1);   // €
    EXPECT_EQ(unicode_to_cp437(U'\U0001F600'), -1);
    EXPECT_EQ(unicode_to_cp437(U'\r'), '\r');
}

TEST(Codepage, Utf8Encoding) {
    std::string s;
    append_utf8(s, U'A');
    append_utf8(s, U'\u00E9');
    append_utf8(s, U'\u2502');
    append_utf8(s, U'\U0001F600');
    EXPECT_EQ(s, "A\xc3\xa9\xe2\x94\x82\xf0\x9f\x98\x80");
}
} // namespace
