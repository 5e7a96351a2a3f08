#pragma once
// The host terminal: raw mode, the alternate screen, its size, reading with a timeout, and
// handing it back exactly as it was found on every way out (normal end, exit(), fatal and
// termination signals). Only this file touches termios and signals.
#include <cstdint>
#include <string>
#include <string_view>

struct terminal_size {
    int columns;
    int rows;
};

// Events noted by the signal handlers since the last call.
constexpr int TERMINAL_RESIZED = 1;   // SIGWINCH: read the size again
constexpr int TERMINAL_CONTINUED = 2; // SIGCONT: raw mode is back, draw everything again

// terminal_read results besides the number of bytes read.
constexpr int TERMINAL_TIMEOUT = 0;
constexpr int TERMINAL_INTERRUPTED = -1; // a signal arrived: look at terminal_take_events
constexpr int TERMINAL_GONE = -2;        // end of input or hang-up

// Opens the terminal on standard input and output (or /dev/tty when they are not one), saves
// its modes, enters raw mode and the alternate screen, hides the cursor and installs the
// signal handlers. False with a message when there is no terminal.
bool terminal_open(std::string& error);
// Hands the terminal back: colours reset, cursor shown, the Alt key setting and the normal
// screen restored, the saved modes set again. Safe to call more than once.
void terminal_restore();

// The erase character (VERASE) the terminal had before raw mode.
uint8_t terminal_erase_character();
terminal_size terminal_get_size();
int terminal_take_events();

// Writes all the bytes (one write() unless the terminal takes them in parts).
void terminal_write(std::string_view bytes);
// Waits up to timeout_ms (negative: without limit) for input and reads what is there.
int terminal_read(char* buffer, int size, int timeout_ms);
