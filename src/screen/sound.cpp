/*
 * Sends each named sound through tone to the current console, with its fixed pitch and length.
 */
#include "screen/sound.h"

#include "platform/console.h"

void tone(int frequency, int units) {
    current_console().tone(frequency, units);
}
void error_beep() {
    tone(ERROR_BEEP_HZ, ERROR_BEEP_UNITS);
}
void click() {
    tone(CLICK_HZ, CLICK_UNITS);
}
void alert_beep() {
    tone(ALERT_BEEP_HZ, ALERT_BEEP_UNITS);
}
