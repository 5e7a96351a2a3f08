/*
 * Gives each conversion its own folder on disk, so tests cannot meet each other's files.
 * convert_bytes writes the input there, runs convert_pieces between two file descriptors and reads
 * the result back before the folder goes.
 */
#pragma once
// Scratch folders, whole-file reads and writes, and conversions through real files for the letter
// tests.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "letter/letter_line.h"
#include "letter/text_mode.h"

class scratch_folder {
  public:
    scratch_folder() {
        // mkdtemp replaces the six X characters in this string, which is why it must be writable
        // and why path_ is taken from it only afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "letterXXXXXX").string();
        // Without a folder of its own the test fails rather than write where it stands.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch folder: " + pattern);
        path_ = pattern;
    }
    ~scratch_folder() {
        std::error_code ignored;
        // The form with an error code reports failure without throwing, as a throw from a
        // destructor would end the test program.
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the folder while the other object still used it.
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline void write_file(const std::string& path, const std::string& bytes) {
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // anyone opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct letter_conversion {
    int result = -1;
    std::string output;
};

// Converts the bytes through real files, reading blocks of the given size.
inline letter_conversion convert_bytes(const std::string& input, std::size_t block,
                                       std::size_t output_size = 2 * LETTER_LINE_BUFFER) {
    scratch_folder folder;
    write_file(folder.file("OLD.LTR"), input);
    // The reader needs TEXT_READER_KEEPS bytes beyond the block, so even a block of 1 gets a
    // larger buffer.
    std::vector<char> in_buffer(block + TEXT_READER_KEEPS);
    std::vector<char> out_buffer(output_size);
    text_reader reader;
    reader.fd = ::open(folder.file("OLD.LTR").c_str(), O_RDONLY);
    reader.buffer = in_buffer.data();
    reader.block = block;
    text_writer writer;
    writer.fd = ::open(folder.file("NEW.LTR").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    writer.buffer = out_buffer.data();
    writer.size = out_buffer.size();
    letter_conversion done;
    done.result = convert_pieces(reader, writer);
    ::close(reader.fd);
    ::close(writer.fd);
    done.output = read_file(folder.file("NEW.LTR"));
    return done;
}
