// Provisional: the field ends at once with Esc until the line editor lands.
#include "screen/keys.h"
#include "screen/line_editor.h"

int edit_field(int, int, int, int, int, int&, std::string_view initial_text, std::string& text) {
    text = std::string(initial_text);
    return KEY_ESC;
}
