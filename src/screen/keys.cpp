/*
 * Takes keys from whichever console is current at the call, get_key presenting it first.
 */
#include "screen/keys.h"

#include "platform/console.h"

int read_key() {
    return current_console().read_key();
}

int get_key() {
    current_console().present();
    return read_key();
}

void flush_keys() {
    console& c = current_console();
    while (c.key_waiting()) c.read_key();
}
