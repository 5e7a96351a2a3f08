/*
 * Converts between code page 437 bytes and Unicode from one table, glyphs, indexed by the byte.
 * Output takes the glyph directly, or as UTF-8 from a second table built on first use; input
 * searches glyphs backwards and then the aliases. The two directions are not exact inverses: byte
 * 0 is shown as a space, and a space comes back as 0x20.
 */
#include "platform/codepage.h"

#include <array>

namespace {
constexpr int CODE_PAGE_SIZE = 256;

// The glyph of each byte as the PC's character generator draws it.
constexpr std::array<char16_t, CODE_PAGE_SIZE> glyphs = {
    // 0x00: blank, then the PC symbols
    u' ',
    u'☺',
    u'☻',
    u'♥',
    u'♦',
    u'♣',
    u'♠',
    u'•',
    u'◘',
    u'○',
    u'◙',
    u'♂',
    u'♀',
    u'♪',
    u'♫',
    u'☼',
    u'►',
    u'◄',
    u'↕',
    u'‼',
    u'¶',
    u'§',
    u'▬',
    u'↨',
    u'↑',
    u'↓',
    u'→',
    u'←',
    u'∟',
    u'↔',
    u'▲',
    u'▼',
    // 0x20-0x7E: ASCII
    u' ',
    u'!',
    u'"',
    u'#',
    u'$',
    u'%',
    u'&',
    u'\'',
    u'(',
    u')',
    u'*',
    u'+',
    u',',
    u'-',
    u'.',
    u'/',
    u'0',
    u'1',
    u'2',
    u'3',
    u'4',
    u'5',
    u'6',
    u'7',
    u'8',
    u'9',
    u':',
    u';',
    u'<',
    u'=',
    u'>',
    u'?',
    u'@',
    u'A',
    u'B',
    u'C',
    u'D',
    u'E',
    u'F',
    u'G',
    u'H',
    u'I',
    u'J',
    u'K',
    u'L',
    u'M',
    u'N',
    u'O',
    u'P',
    u'Q',
    u'R',
    u'S',
    u'T',
    u'U',
    u'V',
    u'W',
    u'X',
    u'Y',
    u'Z',
    u'[',
    u'\\',
    u']',
    u'^',
    u'_',
    u'`',
    u'a',
    u'b',
    u'c',
    u'd',
    u'e',
    u'f',
    u'g',
    u'h',
    u'i',
    u'j',
    u'k',
    u'l',
    u'm',
    u'n',
    u'o',
    u'p',
    u'q',
    u'r',
    u's',
    u't',
    u'u',
    u'v',
    u'w',
    u'x',
    u'y',
    u'z',
    u'{',
    u'|',
    u'}',
    u'~',
    u'⌂',
    // 0x80
    u'Ç',
    u'ü',
    u'é',
    u'â',
    u'ä',
    u'à',
    u'å',
    u'ç',
    u'ê',
    u'ë',
    u'è',
    u'ï',
    u'î',
    u'ì',
    u'Ä',
    u'Å',
    u'É',
    u'æ',
    u'Æ',
    u'ô',
    u'ö',
    u'ò',
    u'û',
    u'ù',
    u'ÿ',
    u'Ö',
    u'Ü',
    u'¢',
    u'£',
    u'¥',
    u'₧',
    u'ƒ',
    u'á',
    u'í',
    u'ó',
    u'ú',
    u'ñ',
    u'Ñ',
    u'ª',
    u'º',
    u'¿',
    u'⌐',
    u'¬',
    u'½',
    u'¼',
    u'¡',
    u'«',
    u'»',
    // 0xB0: shades and box drawing
    u'░',
    u'▒',
    u'▓',
    u'│',
    u'┤',
    u'╡',
    u'╢',
    u'╖',
    u'╕',
    u'╣',
    u'║',
    u'╗',
    u'╝',
    u'╜',
    u'╛',
    u'┐',
    u'└',
    u'┴',
    u'┬',
    u'├',
    u'─',
    u'┼',
    u'╞',
    u'╟',
    u'╚',
    u'╔',
    u'╩',
    u'╦',
    u'╠',
    u'═',
    u'╬',
    u'╧',
    u'╨',
    u'╤',
    u'╥',
    u'╙',
    u'╘',
    u'╒',
    u'╓',
    u'╫',
    u'╪',
    u'┘',
    u'┌',
    u'█',
    u'▄',
    u'▌',
    u'▐',
    u'▀',
    // 0xE0: Greek and mathematics
    u'α',
    u'ß',
    u'Γ',
    u'π',
    u'Σ',
    u'σ',
    u'µ',
    u'τ',
    u'Φ',
    u'Θ',
    u'Ω',
    u'δ',
    u'∞',
    u'φ',
    u'ε',
    u'∩',
    u'≡',
    u'±',
    u'≥',
    u'≤',
    u'⌠',
    u'⌡',
    u'÷',
    u'≈',
    u'°',
    u'∙',
    u'·',
    u'√',
    u'ⁿ',
    u'²',
    u'■',
    u'\u00A0',
};

// Characters typed on the host that the PC shows with a glyph meant for another one.
struct alias {
    char16_t code_point;
    uint8_t byte;
};
// Used for input only, and only after glyphs has no match: a typed β becomes 0xE1, which is then
// shown as ß.
constexpr alias aliases[] = {
    {u'β', 0xE1}, {u'μ', 0xE6}, {u'Ω', 0xEA}, {u'∑', 0xE4}, {u'∈', 0xEE}, {u'ø', 0xED},
};

std::array<std::string, CODE_PAGE_SIZE> build_utf8() {
    std::array<std::string, CODE_PAGE_SIZE> table;
    // Each glyph is a single char16_t, so no entry needs the four-byte form.
    for (int i = 0; i < CODE_PAGE_SIZE; ++i) append_utf8(table[i], glyphs[i]);
    return table;
}
} // namespace

// The first byte tells the length and each following byte carries six bits: é (U+00E9) becomes C3
// A9, ░ (U+2591) becomes E2 96 91. Precondition: a code point up to 0x10FFFF that is not a
// surrogate, as the value is encoded unchecked.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t cp437_to_unicode(uint8_t byte) {
    return glyphs[byte];
}

// The table is a local static, so it is built once, even when several threads make the first call
// together. The reference points into it and stays valid between calls; no copy is needed.
const std::string& cp437_to_utf8(uint8_t byte) {
    static const std::array<std::string, CODE_PAGE_SIZE> table = build_utf8();
    return table[byte];
}

int unicode_to_cp437(char32_t cp) {
    // Control codes leave before the search, so Enter or Escape stays a key and never turns into a
    // symbol.
    if (cp < 0x20 || cp == 0x7F) return static_cast<int>(cp);
    // ASCII is its own byte, which lets the search below skip 0x20 to 0x7E. A space ends here too,
    // so the blank glyph of byte 0 needs no entry in the search.
    if (cp < 0x7F) return static_cast<int>(cp);
    // The PC glyphs of the control bytes and 0x7F are typed as those bytes too.
    for (int i = 1; i < CODE_PAGE_SIZE; ++i)
        if ((i < 0x20 || i >= 0x7F) && glyphs[i] == cp) return i;
    // Reached only when no glyph is the character itself. A glyph match has returned by now: é
    // gives 0x82, ♥ gives 0x03 and ⌂ gives 0x7F.
    for (const alias& a : aliases)
        if (a.code_point == cp) return a.byte;
    // Negative, so it cannot be confused with a byte; callers must test for it before narrowing
    // the result to uint8_t.
    return -1;
}
