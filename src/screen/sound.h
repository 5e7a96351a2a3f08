#pragma once
// The three tones of the library. They ring the console's bell and never block.
constexpr int ERROR_BEEP_HZ = 100, ERROR_BEEP_UNITS = 15;
constexpr int CLICK_HZ = 4000, CLICK_UNITS = 5;
constexpr int ALERT_BEEP_HZ = 1000, ALERT_BEEP_UNITS = 30;

void tone(int frequency, int units);
void error_beep(); // a refused key; F1 where no help exists
void click();      // the line editor's field is full
void alert_beep(); // every message box as it opens
