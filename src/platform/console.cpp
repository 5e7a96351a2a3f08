#include "platform/console.h"

namespace {
batch_console default_console;
console* active = &default_console;
} // namespace

console& current_console() {
    return *active;
}

void set_console(console* replacement) {
    active = replacement ? replacement : &default_console;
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
