#include "batch/messages.h"

#include <gtest/gtest.h>

// Names are shown as they are, except for what a terminal would take as a control and the bytes
// that are no UTF-8 character.
TEST(Printable, ControlCharactersAndInvalidBytesAreShownAsHexadecimal) {
    struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"/data/CUSTOMER.DBF", "/data/CUSTOMER.DBF"},
        {"two\nlines", "two\\x0alines"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there\x7f", "tab\\x09here\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {std::string("\xc2\x9b") + "2J", "\\xc2\\x9b2J"}, // U+009B, the CSI of C1, in UTF-8
        {std::string("\x9b") + "2J", "\\x9b2J"},          // the same as a lone byte
        {"caf\xe9", "caf\\xe9"},                          // Latin-1: no UTF-8
        {"\xc3", "\\xc3"},                                // a sequence cut short
        {"\xe2\x82", "\\xe2\\x82"},                       // the same, with a C1 byte
        {"\xc3\x9b", "\xc3\x9b"},                         // U+00DB: its second byte is no control
        {"\xf8\x88\x80\x80", "\\xf8\\x88\\x80\\x80"},     // no lead byte
        {"\xc0\xaf", "\\xc0\\xaf"},                       // "/" in two bytes: overlong
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},              // the same in three
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},              // a UTF-16 surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},     // past U+10FFFF
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},         // U+10FFFF itself
        {"\xed\x9f\xbf", "\xed\x9f\xbf"},                 // U+D7FF, just below them
    };
    for (const auto& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.shown;
}
