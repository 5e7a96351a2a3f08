/*
 * Keeps a current console for each thread, falling back to a batch console, and serves scripted
 * keys from two queues, typed_ahead before keys.
 */
#include "platform/console.h"

#include <cstdio>

namespace {
thread_local batch_console default_console;
thread_local console* active = nullptr;
} // namespace

console& current_console() {
    return active ? *active : default_console;
}

void set_console(console* replacement) {
    // Only the pointer is kept: the console must outlive its time as the current one.
    active = replacement;
}

int scripted_console::read_key() {
    if (!typed_ahead.empty()) {
        int key = typed_ahead.front();
        typed_ahead.pop_front();
        ++keys_read;
        return key;
    }
    if (keys.empty()) {
        ran_out = true;
        return EXHAUSTED_KEY;
    }
    int key = keys.front();
    keys.pop_front();
    ++keys_read;
    return key;
}

void console::write_report(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}
