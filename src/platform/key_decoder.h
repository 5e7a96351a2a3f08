#pragma once
// Terminal bytes to PC key codes (the character typed, or 256 plus the BIOS scan code). A pure
// state machine: it is fed the bytes as they are read and told when the escape delay passed
// with nothing more, so tests can drive it with any sequence.
//
// Function and cursor keys arrive in their xterm, rxvt, tmux and Linux console forms (CSI and
// SS3), with xterm's modifier parameter (m - 1 holds Shift 1, Alt 2, Ctrl 4). ESC followed by a
// printable byte is Alt with that key; ESC Tab is Shift-Tab; a lone ESC is Esc. Typed UTF-8
// becomes code page 437.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How long a lone ESC waits for the rest of a sequence before it counts as the Esc key.
constexpr int ESCAPE_DELAY_MS = 40;
// A CSI or SS3 sequence longer than this is not a key: it is dropped.
constexpr int ESCAPE_SEQUENCE_MAX = 32;
// The terminal's erase character when it is DEL (the usual setting).
constexpr uint8_t ERASE_DEL = 0x7F;

class key_decoder {
  public:
    // erase_character: the terminal's VERASE. When it is 0x7F, 0x7F is Backspace (8) and 0x08
    // is Ctrl-Backspace (127); otherwise 0x08 is Backspace.
    explicit key_decoder(uint8_t erase_character = ERASE_DEL) : erase_(erase_character) {}

    // Takes the bytes as read and appends every key they complete.
    void feed(std::string_view bytes, std::vector<int>& keys);
    // The escape delay passed without another byte: settles what is pending (a lone ESC is Esc,
    // an unfinished sequence is dropped).
    void expire(std::vector<int>& keys);
    // True while bytes wait for the rest of their sequence.
    bool pending() const { return !buffer_.empty(); }

  private:
    void drain(bool at_end, std::vector<int>& keys);
    std::string buffer_;
    uint8_t erase_;
    bool skipping_ = false; // inside a runaway sequence, dropping bytes up to its final byte
};
