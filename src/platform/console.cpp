#include "platform/console.h"

namespace {
thread_local batch_console default_console;
thread_local console* active = nullptr;
} // namespace

console& current_console() {
    return active ? *active : default_console;
}

void set_console(console* replacement) {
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
