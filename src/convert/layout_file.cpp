#include "convert/layout_file.h"

#include <string>

#include "fileio/guarded.h"
#include "platform/dos.h"
#include "screen/message_box.h"

int16_t create_layout_file(std::string_view path, std::string_view description, FILE*& stream) {
    for (;;) {
        int dos_error = DOS_OK;
        stream = dos_fopen(path, "wb", dos_error);
        if (stream) return CREATE_OK;
        int answer = report_file_error(FILE_OP_OPENING, description);
        if (answer == ANSWER_RETRY) continue;
        return answer == ANSWER_ABORT ? CREATE_ABORTED : CREATE_GIVEN_UP;
    }
}

int16_t write_text_line(FILE* stream, std::string_view text, std::string_view description) {
    std::string line(text);
    line += "\r\n";
    return guarded_write(stream, line, description);
}

int16_t close_layout_file(FILE*& stream, std::string_view description, int16_t result) {
    // The data may still sit in the stream's buffer: a failing close means it was lost.
    int16_t closed = guarded_close(stream, description);
    return result != GUARDED_OK ? result : closed;
}
