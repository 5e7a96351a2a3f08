#pragma once
// Message boxes: a double-framed box with a title, one to five lines and a row of buttons,
// saving and restoring what it covers. On a non-interactive console the box writes one line to
// standard error ("nvbatch: Error: Error Creating C:CUST.DRN") and answers Continue, touching
// neither the screen state nor the video buffer. Boxes show on the current console of the
// calling thread.
#include <string>
#include <string_view>
#include <vector>

constexpr int BOX_WARNING = 0;
constexpr int BOX_ERROR = 1;
constexpr int BUTTON_CONTINUE = 1;
constexpr int BUTTON_RETRY = 4;
// A box answers with the flag of the button chosen, or with the key that closed it.
constexpr int ANSWER_CONTINUE = 1;
constexpr int ANSWER_RETRY = 4;
constexpr int ANSWER_ABORT = 16;
constexpr int ANSWER_ESCAPE = 32;

constexpr int MESSAGE_BOX_MAX_LINES = 5;
constexpr int FILE_ERROR_NAME_MAX = 64;

int message_box(int kind, int buttons, const std::vector<std::string>& lines);
// An Error box with the line "Error <operation word> <file name>" and the buttons Continue and
// Retry ("Error Reading CUSTOMER.RPT"); the caller words the operation.
int file_error_prompt(std::string_view operation_word, std::string_view file_name);
int out_of_memory_box();
// A one-line box when second is empty.
int warning_box(std::string_view first, std::string_view second = {});
int button_key_class(int key);
