#include "letter/convert_letter.h"

#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "letter/letter_line.h"
#include "letter/text_mode.h"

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

// Opens the old letter; a directory cannot be read as a letter.
int open_old_letter(const char* path, struct stat& status) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return -1;
    }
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
    int output = -1;
    if (!is_same_file(argv[2], old_status))
        output = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (output < 0) {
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
    writer.fd = output;
    writer.buffer = output_buffer;
    writer.size = sizeof output_buffer;
    int result = convert_pieces(reader, writer);
    ::close(input);
    if (::close(output) != 0 && result == LETTER_CONVERTED) result = LETTER_WRITE_FAILED;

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
