#include "platform/key_decoder.h"

#include "platform/codepage.h"

namespace {
constexpr uint8_t ESC = 0x1B;
constexpr int EXTENDED = 256;
constexpr int NO_KEY = -1;
constexpr int RUNAWAY = -2; // a sequence too long to be a key: dropped up to its final byte

// PC key codes (256 plus scan code) the decoder produces.
enum : int {
    K_BACKSPACE = 8,
    K_TAB = 9,
    K_ENTER = 13,
    K_ESC = 27,
    K_CTRL_BACKSPACE = 127,
    K_CTRL_SPACE = EXTENDED + 0x03,
    K_ALT_BACKSPACE = EXTENDED + 0x0E,
    K_SHIFT_TAB = EXTENDED + 0x0F,
    K_ALT_ENTER = EXTENDED + 0x1C,
    K_F1 = EXTENDED + 0x3B, // F1-F10 follow on
    K_HOME = EXTENDED + 0x47,
    K_UP = EXTENDED + 0x48,
    K_PGUP = EXTENDED + 0x49,
    K_LEFT = EXTENDED + 0x4B,
    K_RIGHT = EXTENDED + 0x4D,
    K_END = EXTENDED + 0x4F,
    K_DOWN = EXTENDED + 0x50,
    K_PGDN = EXTENDED + 0x51,
    K_INS = EXTENDED + 0x52,
    K_DEL = EXTENDED + 0x53,
    K_SHIFT_F1 = EXTENDED + 0x54,
    K_CTRL_F1 = EXTENDED + 0x5E,
    K_ALT_F1 = EXTENDED + 0x68,
    K_CTRL_LEFT = EXTENDED + 0x73,
    K_CTRL_RIGHT = EXTENDED + 0x74,
    K_CTRL_END = EXTENDED + 0x75,
    K_CTRL_PGDN = EXTENDED + 0x76,
    K_CTRL_HOME = EXTENDED + 0x77,
    K_CTRL_PGUP = EXTENDED + 0x84,
    K_F11 = EXTENDED + 0x85,
    K_F12 = EXTENDED + 0x86,
    K_SHIFT_F11 = EXTENDED + 0x87,
    K_SHIFT_F12 = EXTENDED + 0x88,
    K_CTRL_F11 = EXTENDED + 0x89,
    K_CTRL_F12 = EXTENDED + 0x8A,
    K_ALT_F11 = EXTENDED + 0x8B,
    K_ALT_F12 = EXTENDED + 0x8C,
    K_CTRL_UP = EXTENDED + 0x8D,
    K_CTRL_DOWN = EXTENDED + 0x91,
    K_CTRL_INS = EXTENDED + 0x92,
    K_CTRL_DEL = EXTENDED + 0x93,
    K_ALT_HOME = EXTENDED + 0x97,
    K_ALT_UP = EXTENDED + 0x98,
    K_ALT_PGUP = EXTENDED + 0x99,
    K_ALT_LEFT = EXTENDED + 0x9B,
    K_ALT_RIGHT = EXTENDED + 0x9D,
    K_ALT_END = EXTENDED + 0x9F,
    K_ALT_DOWN = EXTENDED + 0xA0,
    K_ALT_PGDN = EXTENDED + 0xA1,
    K_ALT_INS = EXTENDED + 0xA2,
    K_ALT_DEL = EXTENDED + 0xA3,
};
constexpr int FUNCTION_KEYS = 10;

// Modifier bits of xterm's parameter m, as m - 1.
constexpr int MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4;

// A key with its modified forms as the PC keyboard reports them.
struct modified_key {
    int plain, shift, alt, ctrl;
};
constexpr modified_key modified_keys[] = {
    {K_HOME, K_HOME, K_ALT_HOME, K_CTRL_HOME},     {K_UP, K_UP, K_ALT_UP, K_CTRL_UP},
    {K_PGUP, K_PGUP, K_ALT_PGUP, K_CTRL_PGUP},     {K_LEFT, K_LEFT, K_ALT_LEFT, K_CTRL_LEFT},
    {K_RIGHT, K_RIGHT, K_ALT_RIGHT, K_CTRL_RIGHT}, {K_END, K_END, K_ALT_END, K_CTRL_END},
    {K_DOWN, K_DOWN, K_ALT_DOWN, K_CTRL_DOWN},     {K_PGDN, K_PGDN, K_ALT_PGDN, K_CTRL_PGDN},
    {K_INS, K_INS, K_ALT_INS, K_CTRL_INS},         {K_DEL, K_DEL, K_ALT_DEL, K_CTRL_DEL},
    {K_F11, K_SHIFT_F11, K_ALT_F11, K_CTRL_F11},   {K_F12, K_SHIFT_F12, K_ALT_F12, K_CTRL_F12},
};

int with_modifiers(int key, int mods) {
    if (mods == 0) return key;
    int shift = key, alt = key, ctrl = key;
    if (key >= K_F1 && key < K_F1 + FUNCTION_KEYS) {
        shift = K_SHIFT_F1 + (key - K_F1);
        alt = K_ALT_F1 + (key - K_F1);
        ctrl = K_CTRL_F1 + (key - K_F1);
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
        return K_HOME; // tmux, Linux console
    case 2:
        return K_INS;
    case 3:
        return K_DEL;
    case 4:
        return K_END; // tmux, Linux console
    case 5:
        return K_PGUP;
    case 6:
        return K_PGDN;
    case 7:
        return K_HOME; // rxvt
    case 8:
        return K_END; // rxvt
    case 11:
        return K_F1; // rxvt, PuTTY
    case 12:
        return K_F1 + 1;
    case 13:
        return K_F1 + 2;
    case 14:
        return K_F1 + 3;
    case 15:
        return K_F1 + 4;
    case 17:
        return K_F1 + 5;
    case 18:
        return K_F1 + 6;
    case 19:
        return K_F1 + 7;
    case 20:
        return K_F1 + 8;
    case 21:
        return K_F1 + 9;
    case 23:
        return K_F11;
    case 24:
        return K_F12;
    default:
        return NO_KEY;
    }
}

// The key of a cursor-style final byte (CSI 1;m X, SS3 X).
int letter_key(char final) {
    switch (final) {
    case 'A':
        return K_UP;
    case 'B':
        return K_DOWN;
    case 'C':
        return K_RIGHT;
    case 'D':
        return K_LEFT;
    case 'H':
        return K_HOME;
    case 'F':
        return K_END;
    case 'P':
        return K_F1;
    case 'Q':
        return K_F1 + 1;
    case 'R':
        return K_F1 + 2;
    case 'S':
        return K_F1 + 3;
    default:
        return NO_KEY;
    }
}

// Alt with a printable key: 256 plus the scan code of the key that types it.
int alt_key(char ch) {
    static constexpr char letters_by_scan[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
    constexpr int FIRST_LETTER_SCAN = 0x10;
    constexpr int ALT_DIGIT_SCAN = 0x78; // Alt-1; Alt-0 is 0x81
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch >= 'a' && ch <= 'z') {
        for (int i = 0; i < static_cast<int>(sizeof letters_by_scan) - 1; ++i)
            if (letters_by_scan[i] == ch) return EXTENDED + FIRST_LETTER_SCAN + i;
    }
    // Shifted symbols count as the key that carries them.
    static constexpr char shifted[] = "!@#$%^&*()_+{}:\"~|<>?";
    static constexpr char unshifted[] = "1234567890-=[];'`\\,./";
    for (int i = 0; shifted[i]; ++i)
        if (shifted[i] == ch) ch = unshifted[i];
    if (ch >= '1' && ch <= '9') return EXTENDED + ALT_DIGIT_SCAN + (ch - '1');
    switch (ch) {
    case '0':
        return EXTENDED + 0x81;
    case '-':
        return EXTENDED + 0x82;
    case '=':
        return EXTENDED + 0x83;
    case '[':
        return EXTENDED + 0x1A;
    case ']':
        return EXTENDED + 0x1B;
    case ';':
        return EXTENDED + 0x27;
    case '\'':
        return EXTENDED + 0x28;
    case '`':
        return EXTENDED + 0x29;
    case '\\':
        return EXTENDED + 0x2B;
    case ',':
        return EXTENDED + 0x33;
    case '.':
        return EXTENDED + 0x34;
    case '/':
        return EXTENDED + 0x35;
    case ' ':
        return ' '; // the PC gives Alt-Space as a plain blank
    default:
        return NO_KEY;
    }
}

// Alt with an extended key (PuTTY sends Alt as ESC before the key's sequence).
int alt_of(int key) {
    return key >= EXTENDED ? with_modifiers(key, MOD_ALT) : key;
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
        return K_SHIFT_TAB;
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
        return K_ENTER; // keypad Enter
    case 'a':
        return K_CTRL_UP; // rxvt
    case 'b':
        return K_CTRL_DOWN;
    case 'c':
        return K_CTRL_RIGHT;
    case 'd':
        return K_CTRL_LEFT;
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
        if (ch >= 'A' && ch <= 'E') return {4, K_F1 + (ch - 'A')};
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
    if (b.size() == 1) return at_end ? parse_result{1, K_ESC} : INCOMPLETE;
    uint8_t next = b[1];
    switch (next) {
    case '[':
        return parse_sequence(b, at_end, false);
    case 'O':
        return parse_sequence(b, at_end, true);
    case '\t':
        return {2, K_SHIFT_TAB}; // the Linux console's Shift-Tab
    case 0x7F:
    case 0x08:
        return {2, K_ALT_BACKSPACE};
    case '\r':
        return {2, K_ALT_ENTER};
    case ESC: {
        // ESC before a whole sequence is Alt with that key (PuTTY); otherwise Esc, then again.
        if (b.size() == 2) return at_end ? parse_result{1, K_ESC} : INCOMPLETE;
        if (b[2] != '[' && b[2] != 'O') return {1, K_ESC};
        parse_result inner = parse_sequence(b.substr(1), at_end, b[2] == 'O');
        if (inner.consumed == 0) return INCOMPLETE;
        if (inner.key >= EXTENDED) return {inner.consumed + 1, alt_of(inner.key)};
        return {1, K_ESC};
    }
    default:
        if (next >= 0x20 && next < 0x7F) return {2, alt_key(static_cast<char>(next))};
        return {1, K_ESC}; // Esc, then the control or UTF-8 byte on its own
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
    if (ch == 0x7F) return {1, erase == ERASE_DEL ? K_BACKSPACE : K_CTRL_BACKSPACE};
    if (ch == 0x08) return {1, erase == ERASE_DEL ? K_CTRL_BACKSPACE : K_BACKSPACE};
    if (ch == 0) return {1, K_CTRL_SPACE};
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
