#include "platform/terminal_console.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr int READ_CHUNK = 256;

std::string term_type() {
    const char* term = std::getenv("TERM");
    return term ? term : "";
}
} // namespace

bool terminal_console::open(std::string& error) {
    if (open_) return true;
    if (!terminal_open(error)) return false;
    decoder_ = key_decoder(terminal_erase_character());
    writer_ = ansi_writer{};
    writer_.depth = colour_depth_for_term(term_type());
    size_ = terminal_get_size();
    open_ = true;
    return true;
}

void terminal_console::close() {
    if (!open_) return;
    open_ = false;
    terminal_restore();
}

bool terminal_console::too_small() const {
    return size_.columns < VIDEO_COLUMNS || size_.rows < VIDEO_ROWS;
}

void terminal_console::present() {
    if (!open_) return;
    // Resizes and continues are taken here, not only while a key is awaited: the conversion
    // puts its progress rows on the terminal without reading keys.
    take_events();
    std::string bytes = ansi_frame(writer_, video(), size_.columns, size_.rows, bell_);
    bell_ = false;
    terminal_write(bytes);
}

void terminal_console::tone(int, int) {
    // The bell rings with the next frame; a tone never waits.
    bell_ = true;
    present();
}

void terminal_console::take_events() {
    int events = terminal_take_events();
    if (!(events & (TERMINAL_RESIZED | TERMINAL_CONTINUED))) return;
    // After a continue the screen is whatever the shell left, and the size may have changed
    // meanwhile; after a resize the terminal may have cut or moved rows (even one that stays at
    // least 80 x 25): draw it all again.
    size_ = terminal_get_size();
    ansi_invalidate(writer_);
}

void terminal_console::fill(int timeout_ms) {
    char bytes[READ_CHUNK];
    std::vector<int> keys;
    int n = terminal_read(bytes, sizeof bytes, decoder_.pending() ? ESCAPE_DELAY_MS : timeout_ms);
    if (n > 0) {
        decoder_.feed(std::string_view(bytes, static_cast<size_t>(n)), keys);
    } else if (n == TERMINAL_TIMEOUT) {
        if (decoder_.pending()) decoder_.expire(keys);
    } else if (n == TERMINAL_INTERRUPTED) {
        present();
    } else {
        // The terminal went away: end as a hang-up does (even where hang-ups are ignored).
        close();
        raise(SIGHUP);
        std::_Exit(128 + SIGHUP);
    }
    bool hidden = too_small();
    for (int key : keys) {
        if (key == BREAK_KEY) dos_break();
        // While only the notice shows, keys would act on a screen no one sees.
        if (!hidden) keys_.push_back(key);
    }
}

void terminal_console::dos_break() {
    // The screen is left as it is; the terminal's modes, cursor and normal screen come back.
    close();
    std::exit(BREAK_EXIT_STATUS);
}

int terminal_console::read_key() {
    if (!open_) return KEY_ESC;
    while (keys_.empty()) fill(-1);
    int key = keys_.front();
    keys_.pop_front();
    return key;
}

bool terminal_console::key_waiting() {
    if (!open_) return false;
    if (keys_.empty()) fill(0);
    // A sequence under way is settled within the escape delay, so this never waits longer.
    while (keys_.empty() && decoder_.pending()) fill(0);
    return !keys_.empty();
}
