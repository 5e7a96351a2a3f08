// penwick's line conversion: the first byte chooses the block size the letter moves in, so
// lines and CR LF pairs fall across block ends; the rest is the old letter. The first line is also
// converted on its own in a buffer of exactly its size, and so is the first piece of the letter.
// The new letter and the line are held against the rules written out plainly (the letter tests'
// letter_rules.h): a byte that differs is a finding.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../tests/letter/letter_rules.h"
#include "fuzz_support.h"
#include "letter/letter_line.h"
#include "letter/text_mode.h"

namespace {
constexpr size_t BLOCK_MASK = 0x3F;

void convert_alone(std::string_view piece) {
    // The program hands over pieces of 1 to LETTER_PIECE_MAX characters.
    if (piece.empty() || piece.size() > LETTER_PIECE_MAX) return;
    std::vector<char> line(piece.begin(), piece.end());
    size_t length = convert_letter_line(line.data(), line.size());
    // The codes only ever shorten a line.
    if (length > piece.size()) std::abort();
    if (std::string(line.data(), length) != letter_rules::convert_line(std::string(piece))) {
        std::fprintf(stderr, "finding: the line differs from the rules\n");
        std::abort();
    }
}

// The start of the text as the next piece, in a buffer of exactly what is available: nothing
// is read past it, something is taken, and the piece only ever shortens.
void convert_first_piece(std::string_view text) {
    if (text.empty()) return;
    text = text.substr(0, LETTER_PIECE_WINDOW);
    std::vector<char> bytes(text.begin(), text.end());
    const letter_piece piece = convert_letter_piece(bytes.data(), bytes.size());
    if (piece.consumed == 0 || piece.consumed > bytes.size() || piece.length > piece.consumed)
        std::abort();
}

std::string convert_file(const std::string& root, size_t block) {
    int in = ::open((root + "/OLD.LTR").c_str(), O_RDONLY);
    int out = ::open((root + "/NEW.LTR").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) std::abort();
    std::vector<char> in_buffer(block + TEXT_READER_KEEPS);
    std::vector<char> out_buffer(2 * LETTER_LINE_BUFFER);
    text_reader reader;
    reader.fd = in;
    reader.buffer = in_buffer.data();
    reader.block = block;
    text_writer writer;
    writer.fd = out;
    writer.buffer = out_buffer.data();
    writer.size = out_buffer.size();
    int result = convert_pieces(reader, writer);
    ::close(in);
    ::close(out);
    if (result != LETTER_CONVERTED) std::abort();
    return host_file("NEW.LTR");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input input{data, size};
    const std::string& root = fresh_drive();
    size_t block = (input.take() & BLOCK_MASK) + 1;
    std::string before(input.rest());
    put_host_file("OLD.LTR", before);
    convert_alone(before.substr(0, LETTER_PIECE_MAX));
    convert_first_piece(before);

    // Converted in blocks of the chosen size and in one block, the new letters are the same.
    std::string small = convert_file(root, block);
    std::string whole = convert_file(root, before.size() + 1);
    if (small != whole) {
        std::fprintf(stderr, "finding: blocks of %zu change the new letter\n", block);
        std::abort();
    }
    if (whole != letter_rules::convert_letter(before)) {
        std::fprintf(stderr, "finding: the new letter differs from the rules\n");
        std::abort();
    }
    same_old_file("OLD.LTR", before);
    return 0;
}
