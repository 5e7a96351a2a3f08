#include "letter/convert_letter.h"

#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "letter/letter_line.h"
#include "letter/text_mode.h"
#include "platform/new_file.h"

namespace {
constexpr int LETTER_ARGUMENTS = 2;
// Letters move through the program in blocks of this size.
constexpr std::size_t LETTER_BLOCK = std::size_t(1) << 20;

char input_buffer[LETTER_BLOCK + LETTER_LINE_BUFFER];
char output_buffer[LETTER_BLOCK];

void say(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
}

// Opens the old letter; a directory cannot be read as a letter. Opening a FIFO does not wait
// for a writer (one that has none reads as empty); reading it then waits for its data.
int open_old_letter(const char* path, struct stat& status) {
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Creating the new letter over the old one would empty the old letter before it is read.
bool is_same_file(const char* path, const struct stat& old_status) {
    struct stat status {};
    return ::stat(path, &status) == 0 && status.st_dev == old_status.st_dev &&
           status.st_ino == old_status.st_ino;
}
} // namespace

int convert_letter(int argc, const char* const argv[]) {
    say("Keldra to Norvale form letter conversion");
    say("Keldra Conversion Utility, 1989 [Ver 1.1]\n");
    if (argc != LETTER_ARGUMENTS + 1) {
        say("Usage : PENWICK <input KD letter> <output NV letter>");
        std::fflush(stdout);
        return 0;
    }
    struct stat old_status {};
    int input = open_old_letter(argv[1], old_status);
    if (input < 0) {
        say("Error opening Keldra form letter file");
        std::fflush(stdout);
        return 0;
    }
    // The new letter is written beside its name and put in place once complete; a letter that
    // fails leaves whatever had that name as it was.
    new_file output;
    if (is_same_file(argv[2], old_status) || new_file_begin_path(argv[2], output) != 0) {
        say("Error opening Norvale form letter file");
        ::close(input);
        std::fflush(stdout);
        return 0;
    }
    say("Converting...");
    std::fflush(stdout);

    text_reader reader;
    reader.fd = input;
    reader.buffer = input_buffer;
    reader.block = LETTER_BLOCK;
    text_writer writer;
    writer.fd = output.fd;
    writer.buffer = output_buffer;
    writer.size = sizeof output_buffer;
    int result = convert_pieces(reader, writer);
    ::close(input);
    if (result != LETTER_CONVERTED)
        new_file_discard(output);
    else if (new_file_finish(output) != 0)
        result = LETTER_WRITE_FAILED;

    // A letter cut short is never reported as complete.
    if (result == LETTER_READ_FAILED)
        say("Error reading Keldra form letter file");
    else if (result == LETTER_WRITE_FAILED)
        say("Error writing Norvale form letter file");
    else
        say("Conversion complete");
    std::fflush(stdout);
    return 0;
}
