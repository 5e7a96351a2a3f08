#pragma once
// The console of nvconv: the video buffer presented on the host terminal, keys read through
// the key decoder, tones as the terminal bell.
#include <deque>
#include <string>

#include "platform/ansi_writer.h"
#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/terminal.h"

// Ctrl-C typed while a key is awaited: the DOS break ends the program at once, without its own
// exit steps, but with the terminal handed back.
constexpr int BREAK_KEY = 3;
constexpr int BREAK_EXIT_STATUS = 130;

class terminal_console : public console {
  public:
    terminal_console() = default;
    ~terminal_console() override { close(); }
    terminal_console(const terminal_console&) = delete;
    terminal_console& operator=(const terminal_console&) = delete;

    // Takes over the terminal. False with a message when there is none.
    bool open(std::string& error);
    int read_key() override;
    bool key_waiting() override;
    void present() override;
    void tone(int frequency, int units) override;
    void close() override;

  private:
    // Reads what arrives within timeout_ms (negative: waits for something) into the queue.
    void fill(int timeout_ms);
    // Notes resizes and continues: the size read again, the next frame drawn whole.
    void take_events();
    [[noreturn]] void dos_break();
    bool too_small() const;

    key_decoder decoder_;
    ansi_writer writer_;
    std::deque<int> keys_;
    terminal_size size_{VIDEO_COLUMNS, VIDEO_ROWS};
    bool bell_ = false;
    bool open_ = false;
};
