// Provisional message boxes: every box answers Continue after writing its lines to standard
// error. Replaced by the full boxes.
#include <cstdio>

#include "platform/console.h"

#include "screen/message_box.h"

// The buttons are ignored, so even a box that offers Retry answers Continue and a caller's retry
// loop ends after one round. Every line is written, with no limit on their number, each up to its
// first zero byte.
int message_box(int kind, int, const std::vector<std::string>& lines) {
    std::fprintf(stderr, "%s:", kind == BOX_ERROR ? "Error" : "Warning");
    for (const auto& line : lines) std::fprintf(stderr, " %s", line.c_str());
    std::fprintf(stderr, "\n");
    current_console().prompt_reported();
    return ANSWER_CONTINUE;
}

int file_error_prompt(int operation, std::string_view file_name) {
    static const char* const words[] = {"", "Opening", "Reading", "Writing", "Creating", "Seeking",
                                        "Closing"};
    // The range test keeps the index inside the table: 2 gives "Error Reading" and the name, while
    // 0 or 7 gives an empty word and two spaces before the name.
    const char* word = (operation >= 1 && operation <= 6) ? words[operation] : "";
    return message_box(BOX_ERROR, BUTTON_CONTINUE | BUTTON_RETRY,
                       {std::string("Error ") + word + " " + std::string(file_name)});
}

int out_of_memory_box() { return message_box(BOX_ERROR, BUTTON_CONTINUE, {"Out of Memory!"}); }

int warning_box(std::string_view first, std::string_view second) {
    std::vector<std::string> lines{std::string(first)};
    if (!second.empty()) lines.emplace_back(second);
    return message_box(BOX_WARNING, BUTTON_CONTINUE, lines);
}

// Puts every key in class 0, since no menu runs here.
int button_key_class(int) { return 0; }
