#pragma once
// PC key codes: the character typed (1 to 255), or 256 plus the BIOS scan code of an extended
// key. The key decoder produces them, the consoles hand them on, the screen library reads them.
constexpr int KEY_EXTENDED = 256;

constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_TAB = 9;
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESC = 27;
constexpr int KEY_SPACE = 32;
constexpr int KEY_CTRL_BACKSPACE = 127;

constexpr int KEY_CTRL_SPACE = KEY_EXTENDED + 0x03;
constexpr int KEY_ALT_BACKSPACE = KEY_EXTENDED + 0x0E;
constexpr int KEY_SHIFT_TAB = KEY_EXTENDED + 0x0F;
constexpr int KEY_ALT_FIRST = KEY_EXTENDED + 0x10; // Alt-Q; Alt with a letter is 272 to 306
constexpr int KEY_ALT_ENTER = KEY_EXTENDED + 0x1C;
constexpr int KEY_ALT_LAST = KEY_EXTENDED + 0x32;
constexpr int KEY_F1 = KEY_EXTENDED + 0x3B; // F2 to F10 follow on
constexpr int KEY_F9 = KEY_F1 + 8;
constexpr int KEY_F10 = KEY_F1 + 9;
constexpr int KEY_HOME = KEY_EXTENDED + 0x47;
constexpr int KEY_UP = KEY_EXTENDED + 0x48;
constexpr int KEY_PGUP = KEY_EXTENDED + 0x49;
constexpr int KEY_LEFT = KEY_EXTENDED + 0x4B;
constexpr int KEY_RIGHT = KEY_EXTENDED + 0x4D;
constexpr int KEY_END = KEY_EXTENDED + 0x4F;
constexpr int KEY_DOWN = KEY_EXTENDED + 0x50;
constexpr int KEY_PGDN = KEY_EXTENDED + 0x51;
constexpr int KEY_INS = KEY_EXTENDED + 0x52;
constexpr int KEY_DEL = KEY_EXTENDED + 0x53;
constexpr int KEY_SHIFT_F1 = KEY_EXTENDED + 0x54; // Shift, Ctrl and Alt with F1 to F10 follow on
constexpr int KEY_CTRL_F1 = KEY_EXTENDED + 0x5E;
constexpr int KEY_ALT_F1 = KEY_EXTENDED + 0x68;
// Alt-F10: every menu, prompt, message box and input field ends on it and reports it apart
// from Esc.
constexpr int KEY_ABORT = KEY_ALT_F1 + 9;
constexpr int KEY_CTRL_LEFT = KEY_EXTENDED + 0x73;
constexpr int KEY_CTRL_RIGHT = KEY_EXTENDED + 0x74;
constexpr int KEY_CTRL_END = KEY_EXTENDED + 0x75;
constexpr int KEY_CTRL_PGDN = KEY_EXTENDED + 0x76;
constexpr int KEY_CTRL_HOME = KEY_EXTENDED + 0x77;
constexpr int KEY_CTRL_PGUP = KEY_EXTENDED + 0x84;
constexpr int KEY_F11 = KEY_EXTENDED + 0x85;
constexpr int KEY_F12 = KEY_EXTENDED + 0x86;
constexpr int KEY_SHIFT_F11 = KEY_EXTENDED + 0x87;
constexpr int KEY_SHIFT_F12 = KEY_EXTENDED + 0x88;
constexpr int KEY_CTRL_F11 = KEY_EXTENDED + 0x89;
constexpr int KEY_CTRL_F12 = KEY_EXTENDED + 0x8A;
constexpr int KEY_ALT_F11 = KEY_EXTENDED + 0x8B;
constexpr int KEY_ALT_F12 = KEY_EXTENDED + 0x8C;
constexpr int KEY_CTRL_UP = KEY_EXTENDED + 0x8D;
constexpr int KEY_CTRL_DOWN = KEY_EXTENDED + 0x91;
constexpr int KEY_CTRL_INS = KEY_EXTENDED + 0x92;
constexpr int KEY_CTRL_DEL = KEY_EXTENDED + 0x93;
constexpr int KEY_ALT_HOME = KEY_EXTENDED + 0x97;
constexpr int KEY_ALT_UP = KEY_EXTENDED + 0x98;
constexpr int KEY_ALT_PGUP = KEY_EXTENDED + 0x99;
constexpr int KEY_ALT_LEFT = KEY_EXTENDED + 0x9B;
constexpr int KEY_ALT_RIGHT = KEY_EXTENDED + 0x9D;
constexpr int KEY_ALT_END = KEY_EXTENDED + 0x9F;
constexpr int KEY_ALT_DOWN = KEY_EXTENDED + 0xA0;
constexpr int KEY_ALT_PGDN = KEY_EXTENDED + 0xA1;
constexpr int KEY_ALT_INS = KEY_EXTENDED + 0xA2;
constexpr int KEY_ALT_DEL = KEY_EXTENDED + 0xA3;

static_assert(KEY_SHIFT_TAB == 271 && KEY_ALT_FIRST == 272 && KEY_ALT_LAST == 306);
static_assert(KEY_F1 == 315 && KEY_F10 == 324 && KEY_ABORT == 369 && KEY_CTRL_PGUP == 388);
