#pragma once
// The screen state and its colour roles, set at start-up and read by every drawing operation.
#include <cstdint>

constexpr uint8_t ATTR_INTENSITY = 0x08;

struct screen_state {
    int16_t colour_display = 1; // the host terminal always stands in for a colour adapter
    int16_t screen_columns = 80;
    int16_t screen_rows = 25;
    int16_t attr_message = 0x07;
    int16_t attr_frame = 0x07;
    int16_t attr_title = 0x70;
    int16_t attr_highlight = 0x70;
    int16_t attr_normal = 0x07;
    int16_t attr_choice = 0x07;
    int16_t attr_alert = 0x07;
    int16_t insert_mode = 1; // line editor: 1 insert, 0 overwrite; kept between fields
};

extern screen_state screen;

// The bright form of a role: its attribute with the intensity bit added.
inline uint8_t bright(int attribute) {
    return static_cast<uint8_t>(attribute | ATTR_INTENSITY);
}
