#include "platform/key_decoder.h"

#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/key_codes.h"

namespace {
constexpr uint8_t ESC = 0x1B;
constexpr int NO_KEY = -1;
constexpr int RUNAWAY = -2; // a sequence too long to be a key: dropped up to its final byte

constexpr int FUNCTION_KEYS = 10;

// Modifier bits of xterm's parameter m, as m - 1.
constexpr int MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4;

// A key with its modified forms as the PC keyboard reports them.
struct modified_key {
    int plain, shift, alt, ctrl;
};
constexpr modified_key modified_keys[] = {
    {KEY_HOME, KEY_HOME, KEY_ALT_HOME, KEY_CTRL_HOME},
    {KEY_UP, KEY_UP, KEY_ALT_UP, KEY_CTRL_UP},
    {KEY_PGUP, KEY_PGUP, KEY_ALT_PGUP, KEY_CTRL_PGUP},
    {KEY_LEFT, KEY_LEFT, KEY_ALT_LEFT, KEY_CTRL_LEFT},
    {KEY_RIGHT, KEY_RIGHT, KEY_ALT_RIGHT, KEY_CTRL_RIGHT},
    {KEY_END, KEY_END, KEY_ALT_END, KEY_CTRL_END},
    {KEY_DOWN, KEY_DOWN, KEY_ALT_DOWN, KEY_CTRL_DOWN},
    {KEY_PGDN, KEY_PGDN, KEY_ALT_PGDN, KEY_CTRL_PGDN},
    {KEY_INS, KEY_INS, KEY_ALT_INS, KEY_CTRL_INS},
    {KEY_DEL, KEY_DEL, KEY_ALT_DEL, KEY_CTRL_DEL},
    {KEY_F11, KEY_SHIFT_F11, KEY_ALT_F11, KEY_CTRL_F11},
    {KEY_F12, KEY_SHIFT_F12, KEY_ALT_F12, KEY_CTRL_F12},
};

int with_modifiers(int key, int mods) {
    if (mods == 0) return key;
    int shift = key, alt = key, ctrl = key;
    if (key >= KEY_F1 && key < KEY_F1 + FUNCTION_KEYS) {
        shift = KEY_SHIFT_F1 + (key - KEY_F1);
        alt = KEY_ALT_F1 + (key - KEY_F1);
        ctrl = KEY_CTRL_F1 + (key - KEY_F1);
    } else {
        for (const modified_key& m : modified_keys)
            if (m.plain == key) shift = m.shift, alt = m.alt, ctrl = m.ctrl;
    }
    // The PC reports one modifier: Alt wins over Ctrl, Ctrl over Shift.
    if (mods & MOD_ALT) return alt;
    if (mods & MOD_CTRL) return ctrl;
    if (mods & MOD_SHIFT) return shift;
    return key;
}

// The key named by the number of a CSI n ~ sequence (xterm, rxvt, tmux, Linux console).
int tilde_key(int n) {
    switch (n) {
    case 1:
        return KEY_HOME; // tmux, Linux console
    case 2:
        return KEY_INS;
    case 3:
        return KEY_DEL;
    case 4:
        return KEY_END; // tmux, Linux console
    case 5:
        return KEY_PGUP;
    case 6:
        return KEY_PGDN;
    case 7:
        return KEY_HOME; // rxvt
    case 8:
        return KEY_END; // rxvt
    case 11:
        return KEY_F1; // rxvt, PuTTY
    case 12:
        return KEY_F1 + 1;
    case 13:
        return KEY_F1 + 2;
    case 14:
        return KEY_F1 + 3;
    case 15:
        return KEY_F1 + 4;
    case 17:
        return KEY_F1 + 5;
    case 18:
        return KEY_F1 + 6;
    case 19:
        return KEY_F1 + 7;
    case 20:
        return KEY_F1 + 8;
    case 21:
        return KEY_F1 + 9;
    case 23:
        return KEY_F11;
    case 24:
        return KEY_F12;
    default:
        return NO_KEY;
    }
}

// The key of a cursor-style final byte (CSI 1;m X, SS3 X).
int letter_key(char final) {
    switch (final) {
    case 'A':
        return KEY_UP;
    case 'B':
        return KEY_DOWN;
    case 'C':
        return KEY_RIGHT;
    case 'D':
        return KEY_LEFT;
    case 'H':
        return KEY_HOME;
    case 'F':
        return KEY_END;
    case 'P':
        return KEY_F1;
    case 'Q':
        return KEY_F1 + 1;
    case 'R':
        return KEY_F1 + 2;
    case 'S':
        return KEY_F1 + 3;
    default:
        return NO_KEY;
    }
}

// Alt with a printable key: 256 plus the scan code of the key that types it.
int alt_key(char ch) {
    static constexpr char letters_by_scan[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
    constexpr int FIRST_LETTER_SCAN = 0x10;
    constexpr int ALT_DIGIT_SCAN = 0x78; // Alt-1; Alt-0 is 0x81
    ch = ascii_lower(ch);
    if (ch >= 'a' && ch <= 'z') {
        for (int i = 0; i < static_cast<int>(sizeof letters_by_scan) - 1; ++i)
            if (letters_by_scan[i] == ch) return KEY_EXTENDED + FIRST_LETTER_SCAN + i;
    }
    // Shifted symbols count as the key that carries them.
    static constexpr char shifted[] = "!@#$%^&*()_+{}:\"~|<>?";
    static constexpr char unshifted[] = "1234567890-=[];'`\\,./";
    for (int i = 0; shifted[i]; ++i)
        if (shifted[i] == ch) ch = unshifted[i];
    if (ch >= '1' && ch <= '9') return KEY_EXTENDED + ALT_DIGIT_SCAN + (ch - '1');
    switch (ch) {
    case '0':
        return KEY_EXTENDED + 0x81;
    case '-':
        return KEY_EXTENDED + 0x82;
    case '=':
        return KEY_EXTENDED + 0x83;
    case '[':
        return KEY_EXTENDED + 0x1A;
    case ']':
        return KEY_EXTENDED + 0x1B;
    case ';':
        return KEY_EXTENDED + 0x27;
    case '\'':
        return KEY_EXTENDED + 0x28;
    case '`':
        return KEY_EXTENDED + 0x29;
    case '\\':
        return KEY_EXTENDED + 0x2B;
    case ',':
        return KEY_EXTENDED + 0x33;
    case '.':
        return KEY_EXTENDED + 0x34;
    case '/':
        return KEY_EXTENDED + 0x35;
    case ' ':
        return ' '; // the PC gives Alt-Space as a plain blank
    default:
        return NO_KEY;
    }
}

// Alt with an extended key (PuTTY sends Alt as ESC before the key's sequence).
int alt_of(int key) {
    return key >= KEY_EXTENDED ? with_modifiers(key, MOD_ALT) : key;
}

// Numeric parameters of a CSI or SS3 sequence; an empty one is 0. Sub-parameters after ':'
// are ignored.
std::vector<int> parameters(std::string_view text) {
    constexpr int PARAMETER_MAX = 9999;
    std::vector<int> values(1, 0);
    bool in_sub = false;
    for (char ch : text) {
        if (ch == ';') {
            values.push_back(0);
            in_sub = false;
        } else if (ch == ':') {
            in_sub = true;
        } else if (ch >= '0' && ch <= '9' && !in_sub) {
            int& v = values.back();
            if (v <= PARAMETER_MAX) v = v * 10 + (ch - '0');
        }
    }
    return values;
}

int modifier_bits(int m) {
    return m >= 2 ? m - 1 : 0;
}

// A complete CSI sequence: parameter text and final byte.
int csi_key(std::string_view params, char final) {
    if (!params.empty() && params[0] >= '<' && params[0] <= '?') return NO_KEY; // private
    std::vector<int> p = parameters(params);
    int mods = modifier_bits(p.size() > 1 ? p[1] : 0);
    switch (final) {
    case 'Z':
        return KEY_SHIFT_TAB;
    case '~':
        return tilde_key(p[0]) == NO_KEY ? NO_KEY : with_modifiers(tilde_key(p[0]), mods);
    case '^': // rxvt: Ctrl with the key
        return tilde_key(p[0]) == NO_KEY ? NO_KEY : with_modifiers(tilde_key(p[0]), MOD_CTRL);
    case '$': // rxvt: Shift with the key
        return tilde_key(p[0]) == NO_KEY ? NO_KEY : with_modifiers(tilde_key(p[0]), MOD_SHIFT);
    case '@': // rxvt: Ctrl and Shift with the key
        return tilde_key(p[0]) == NO_KEY ? NO_KEY : with_modifiers(tilde_key(p[0]), MOD_CTRL);
    default: {
        int key = letter_key(final);
        return key == NO_KEY ? NO_KEY : with_modifiers(key, mods);
    }
    }
}

// A complete SS3 sequence.
int ss3_key(std::string_view params, char final) {
    std::vector<int> p = parameters(params);
    // Older xterms put the modifier alone (ESC O 5 C), newer ones after "1;".
    int mods = modifier_bits(p.size() > 1 ? p[1] : p[0]);
    switch (final) {
    case 'M':
        return KEY_ENTER; // keypad Enter
    case 'a':
        return KEY_CTRL_UP; // rxvt
    case 'b':
        return KEY_CTRL_DOWN;
    case 'c':
        return KEY_CTRL_RIGHT;
    case 'd':
        return KEY_CTRL_LEFT;
    case 'j':
        return '*'; // keypad in application mode
    case 'k':
        return '+';
    case 'l':
        return ',';
    case 'm':
        return '-';
    case 'n':
        return '.';
    case 'o':
        return '/';
    case 'X':
        return '=';
    default:
        if (final >= 'p' && final <= 'y') return '0' + (final - 'p');
        int key = letter_key(final);
        return key == NO_KEY ? NO_KEY : with_modifiers(key, mods);
    }
}

struct parse_result {
    size_t consumed; // 0: the sequence is not complete yet
    int key;         // NO_KEY: the bytes are dropped
};
constexpr parse_result INCOMPLETE{0, NO_KEY};

bool is_final(uint8_t ch) {
    return ch >= 0x40 && ch <= 0x7E;
}
bool is_parameter_or_intermediate(uint8_t ch) {
    return ch >= 0x20 && ch <= 0x3F;
}

// ESC [ or ESC O followed by parameters and a final byte, starting at b[0] == ESC.
parse_result parse_sequence(std::string_view b, bool at_end, bool ss3) {
    if (b.size() == 2) return at_end ? parse_result{2, alt_key(b[1])} : INCOMPLETE;
    if (!ss3 && b[2] == '[') { // Linux console F1-F5: ESC [ [ A .. E
        if (b.size() == 3) return at_end ? parse_result{3, NO_KEY} : INCOMPLETE;
        uint8_t ch = b[3];
        if (ch >= 'A' && ch <= 'E') return {4, KEY_F1 + (ch - 'A')};
        return {is_final(ch) ? 4u : 3u, NO_KEY};
    }
    for (size_t i = 2; i < b.size(); ++i) {
        uint8_t ch = b[i];
        // rxvt ends its shifted keys with '$', which is otherwise an intermediate byte.
        if (is_final(ch) || (!ss3 && ch == '$')) {
            std::string_view params = b.substr(2, i - 2);
            return {i + 1, ss3 ? ss3_key(params, ch) : csi_key(params, ch)};
        }
        // A byte that cannot be inside a sequence ends it unfinished; it is read again.
        if (!is_parameter_or_intermediate(ch)) return {i, NO_KEY};
        if (i + 1 >= ESCAPE_SEQUENCE_MAX) return {i + 1, RUNAWAY};
    }
    return at_end ? parse_result{b.size(), NO_KEY} : INCOMPLETE;
}

parse_result parse_escape(std::string_view b, bool at_end) {
    if (b.size() == 1) return at_end ? parse_result{1, KEY_ESC} : INCOMPLETE;
    uint8_t next = b[1];
    switch (next) {
    case '[':
        return parse_sequence(b, at_end, false);
    case 'O':
        return parse_sequence(b, at_end, true);
    case '\t':
        return {2, KEY_SHIFT_TAB}; // the Linux console's Shift-Tab
    case 0x7F:
    case 0x08:
        return {2, KEY_ALT_BACKSPACE};
    case '\r':
        return {2, KEY_ALT_ENTER};
    case ESC: {
        // ESC before a whole sequence is Alt with that key (PuTTY); otherwise Esc, then again.
        if (b.size() == 2) return at_end ? parse_result{1, KEY_ESC} : INCOMPLETE;
        if (b[2] != '[' && b[2] != 'O') return {1, KEY_ESC};
        parse_result inner = parse_sequence(b.substr(1), at_end, b[2] == 'O');
        if (inner.consumed == 0) return INCOMPLETE;
        if (inner.key >= KEY_EXTENDED) return {inner.consumed + 1, alt_of(inner.key)};
        return {1, KEY_ESC};
    }
    default:
        if (next >= 0x20 && next < 0x7F) return {2, alt_key(static_cast<char>(next))};
        return {1, KEY_ESC}; // Esc, then the control or UTF-8 byte on its own
    }
}

// One UTF-8 character, starting at a byte of 0x80 or above.
parse_result parse_utf8(std::string_view b, bool at_end) {
    uint8_t lead = b[0];
    size_t length;
    char32_t cp;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07;
    } else {
        return {1, NO_KEY};
    }
    for (size_t i = 1; i < length; ++i) {
        if (i >= b.size()) return at_end ? parse_result{b.size(), NO_KEY} : INCOMPLETE;
        uint8_t ch = b[i];
        if ((ch & 0xC0) != 0x80) return {i, NO_KEY};
        cp = (cp << 6) | (ch & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[length] || cp > 0x10FFFF) return {length, NO_KEY};
    int byte = unicode_to_cp437(cp);
    return {length, byte > 0 ? byte : NO_KEY};
}

parse_result parse_one(std::string_view b, bool at_end, uint8_t erase) {
    uint8_t ch = b[0];
    if (ch == ESC) return parse_escape(b, at_end);
    if (ch >= 0x80) return parse_utf8(b, at_end);
    if (ch == 0x7F) return {1, erase == ERASE_DEL ? KEY_BACKSPACE : KEY_CTRL_BACKSPACE};
    if (ch == 0x08) return {1, erase == ERASE_DEL ? KEY_CTRL_BACKSPACE : KEY_BACKSPACE};
    if (ch == 0) return {1, KEY_CTRL_SPACE};
    return {1, ch};
}
} // namespace

void key_decoder::drain(bool at_end, std::vector<int>& keys) {
    size_t start = 0;
    while (start < buffer_.size()) {
        if (skipping_) {
            uint8_t ch = buffer_[start];
            if (is_parameter_or_intermediate(ch)) {
                ++start;
                continue;
            }
            skipping_ = false;
            if (is_final(ch)) ++start;
            continue;
        }
        parse_result r = parse_one(std::string_view(buffer_).substr(start), at_end, erase_);
        if (r.consumed == 0) break;
        if (r.key == RUNAWAY)
            skipping_ = true;
        else if (r.key != NO_KEY)
            keys.push_back(r.key);
        start += r.consumed;
    }
    buffer_.erase(0, start);
}

void key_decoder::feed(std::string_view bytes, std::vector<int>& keys) {
    buffer_.append(bytes);
    drain(false, keys);
}

void key_decoder::expire(std::vector<int>& keys) {
    drain(true, keys);
    skipping_ = false;
}
