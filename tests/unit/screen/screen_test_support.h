#pragma once
// Helpers for tests that drive the screen through a scripted console.
#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/video.h"
#include "screen/draw.h"
#include "screen/screen_state.h"

namespace test_support {

inline std::string row_text(int row, int from, int count) {
    std::string s;
    for (int c = from; c < from + count; ++c) s += char(video().cells[row - 1][c - 1].character);
    return s;
}

inline int attr_at(int row, int column) {
    return video().cells[row - 1][column - 1].attribute;
}
inline int char_at(int row, int column) {
    return video().cells[row - 1][column - 1].character;
}

// A scripted console that can look at the screen (or change the world) as each key is read.
class watching_console : public scripted_console {
  public:
    std::function<void(int key)> on_key;
    std::vector<video_buffer> screens; // the screen as it was when each key was read

    int read_key() override {
        screens.push_back(video());
        int key = scripted_console::read_key();
        if (on_key) on_key(key);
        return key;
    }
    int tones_of(int frequency) const {
        int n = 0;
        for (auto& t : tones) n += t.first == frequency;
        return n;
    }
};

// Distinct colour roles so that every attribute on screen tells which role drew it.
inline void distinct_roles() {
    screen = screen_state{};
    screen.attr_message = 0x1E;
    screen.attr_frame = 0x03;
    screen.attr_title = 0x70;
    screen.attr_highlight = 0x30;
    screen.attr_normal = 0x07;
    screen.attr_choice = 0x02;
    screen.attr_alert = 0x04;
}

} // namespace test_support
