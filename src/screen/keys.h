#pragma once
// Key input. A key code is the character typed (1-255) or 256 plus the BIOS scan code.
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_TAB = 9;
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESC = 27;
constexpr int KEY_SPACE = 32;
constexpr int KEY_CTRL_BACKSPACE = 127;
constexpr int KEY_SHIFT_TAB = 271;
constexpr int KEY_ALT_FIRST = 272; // Alt-Q; Alt with a letter is 272 to 306
constexpr int KEY_ALT_LAST = 306;
constexpr int KEY_F1 = 315;
constexpr int KEY_F9 = 323;
constexpr int KEY_F10 = 324;
constexpr int KEY_HOME = 327;
constexpr int KEY_UP = 328;
constexpr int KEY_PGUP = 329;
constexpr int KEY_LEFT = 331;
constexpr int KEY_RIGHT = 333;
constexpr int KEY_END = 335;
constexpr int KEY_DOWN = 336;
constexpr int KEY_PGDN = 337;
constexpr int KEY_INS = 338;
constexpr int KEY_DEL = 339;
constexpr int KEY_ABORT = 369; // Alt-F10
constexpr int KEY_CTRL_LEFT = 371;
constexpr int KEY_CTRL_RIGHT = 372;
constexpr int KEY_CTRL_END = 373;
constexpr int KEY_CTRL_PGDN = 374;
constexpr int KEY_CTRL_HOME = 375;
constexpr int KEY_CTRL_PGUP = 388;

// Shows the screen, then waits for the next key.
int get_key();
// The level below get_key: the console's next key.
int read_key();
// Discards every key typed ahead.
void flush_keys();
