#include "letter/convert_letter.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "letter/letter_line.h"
#include "letter/text_mode.h"
#include "platform/block_files.h"
#include "platform/host_files.h"
#include "platform/new_file.h"
#include "platform/output_stream.h"
#include "platform/version_text.h"

namespace {
constexpr int LETTER_ARGUMENTS = 2;
constexpr const char* USAGE_LINE = "Usage : PENWICK <input KD letter> <output NV letter>";
// Letters move through the program in blocks of this size.
constexpr std::size_t LETTER_BLOCK = std::size_t(1) << 20;

char input_buffer[LETTER_BLOCK + TEXT_READER_KEEPS];
char output_buffer[LETTER_BLOCK];

void say(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
}

// Standard output is where --help and --version do their work: failing to write it fails them.
int printed() {
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? LETTER_EXIT_CONVERTED
                                                            : LETTER_EXIT_FAILED;
}

// --help and --version stand alone on the command line.
bool is_sole_option(int argc, const char* const argv[], const char* option) {
    return argc == 2 && std::strcmp(argv[1], option) == 0;
}

void print_help() {
    say(USAGE_LINE);
    std::fputs(
        "Converts a Keldra form letter into a Norvale form letter, line by line: a marker\n"
        "<NAME> becomes [NAME], a command <.IF AMOUNT > 100> becomes [.IF AMOUNT > 100], and\n"
        "a code !DATE, !TIME or !PAGE (a ! and a word beginning with D, T or P) becomes !D,\n"
        "!T or !P; everything else is copied unchanged. Both letters are DOS text (CR LF\n"
        "lines; Ctrl-Z ends the old letter). The old letter is never changed. The new letter\n"
        "replaces the file of its name once it is complete; a name that is a terminal or\n"
        "other device, a named pipe, a socket or /dev/stdout is written straight into.\n"
        "\n"
        "  --help     show this help and exit\n"
        "  --version  show the version and exit\n"
        "\n"
        "Exit status: 0 after a conversion; 1 when the old letter cannot be read or the new\n"
        "letter cannot be written; 2 for a wrong number of arguments.\n",
        stdout);
}

void print_version() {
    std::fputs(version_text("penwick").c_str(), stdout);
}

// Where the new letter goes: a stream named as the output is written straight into; anything
// else is a new file, written beside its name and put in place once complete, so that a letter
// that fails leaves whatever had that name as it was.
struct new_letter {
    int fd = -1;
    bool is_stream = false;
    new_file file;
};

// Writing into the old letter would change it before it is read (a file emptied or grown, a
// FIFO fed with its own letter); only a terminal or other device may be read and written both.
bool open_new_letter(const char* path, const host_file_identity& old_letter, new_letter& letter) {
    const output_stream stream = open_output_stream(path);
    host_file_identity named;
    if (stream.is_stream) {
        if (stream.fd < 0) return false;
        bool device = false;
        if (identify_descriptor(stream.fd, named, device) && !device && named == old_letter) {
            close_descriptor(stream.fd);
            return false;
        }
        letter.fd = stream.fd;
        letter.is_stream = true;
        return true;
    }
    if (identify_host_file(path, named) == 0 && named == old_letter) return false;
    if (new_file_begin_path(path, letter.file) != 0) return false;
    letter.fd = letter.file.fd;
    return true;
}

// A file is put in place only when the letter is whole; a stream keeps what it was given.
int finish_new_letter(new_letter& letter, int result) {
    if (letter.is_stream) {
        if (!close_descriptor(letter.fd) && result == LETTER_CONVERTED)
            result = LETTER_WRITE_FAILED;
    } else if (result != LETTER_CONVERTED) {
        new_file_discard(letter.file);
    } else if (new_file_finish(letter.file) != 0) {
        result = LETTER_WRITE_FAILED;
    }
    letter.fd = -1;
    return result;
}
} // namespace

int convert_letter(int argc, const char* const argv[]) {
    if (is_sole_option(argc, argv, "--help")) {
        print_help();
        return printed();
    }
    if (is_sole_option(argc, argv, "--version")) {
        print_version();
        return printed();
    }
    say("Keldra to Norvale form letter conversion");
    say("Keldra Conversion Utility, 1989 [Ver 1.1]\n");
    if (argc != LETTER_ARGUMENTS + 1) {
        say(USAGE_LINE);
        std::fflush(stdout);
        return LETTER_EXIT_USAGE;
    }
    // A folder cannot be read as a letter; a FIFO is read once it has a writer.
    host_file_identity old_letter;
    const int input = open_file_to_read(argv[1], old_letter);
    if (input < 0) {
        say("Error opening Keldra form letter file");
        std::fflush(stdout);
        return LETTER_EXIT_FAILED;
    }
    new_letter output;
    if (!open_new_letter(argv[2], old_letter, output)) {
        say("Error opening Norvale form letter file");
        close_descriptor(input);
        std::fflush(stdout);
        return LETTER_EXIT_FAILED;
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
    close_descriptor(input);
    result = finish_new_letter(output, result);

    // A letter cut short is never reported as complete.
    if (result == LETTER_READ_FAILED)
        say("Error reading Keldra form letter file");
    else if (result == LETTER_WRITE_FAILED)
        say("Error writing Norvale form letter file");
    else
        say("Conversion complete");
    std::fflush(stdout);
    return result == LETTER_CONVERTED ? LETTER_EXIT_CONVERTED : LETTER_EXIT_FAILED;
}
