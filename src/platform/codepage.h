#pragma once
// Code page 437, the PC's character set, and its Unicode forms. Cell bytes are shown as their
// PC glyphs (0x00 as a blank, 0x01-0x1F as the PC symbols, 0x7F as a house); characters typed
// on the host come back through the reverse table.
#include <cstdint>
#include <string>

// The Unicode code point the PC shows for a cell byte.
char32_t cp437_to_unicode(uint8_t byte);
// The byte's glyph in UTF-8 (one to three bytes).
const std::string& cp437_to_utf8(uint8_t byte);
// The code page 437 byte of a code point, or -1 when the code page has no such character.
// Control characters (below 0x20, and 0x7F) map to themselves.
int unicode_to_cp437(char32_t code_point);
// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);
