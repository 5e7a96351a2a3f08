#pragma once
// Key input: the next key of the current console (key codes: platform/key_codes.h).
#include "platform/key_codes.h"

// Shows the screen, then waits for the next key.
int get_key();
// The level below get_key: the console's next key.
int read_key();
// Discards every key typed ahead.
void flush_keys();
