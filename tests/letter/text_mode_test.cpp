#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "letter/letter_line.h"
#include "letter/text_mode.h"
#include "letter_files.h"

namespace {
struct text_case {
    std::string old_text;
    std::string new_text;
};

void PrintTo(const text_case& c, std::ostream* out) {
    *out << testing::PrintToString(c.old_text);
}

class TextMode : public testing::TestWithParam<text_case> {};

// Every block size gives the same letter: line ends, held CRs and pieces do not depend on
// where a read stops.
TEST_P(TextMode, SameForEveryBlockSize) {
    for (std::size_t block : {1, 2, 3, 5, 7, 64, 4096}) {
        letter_conversion done = convert_bytes(GetParam().old_text, block);
        EXPECT_EQ(done.result, LETTER_CONVERTED);
        EXPECT_EQ(done.output, GetParam().new_text) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, TextMode,
    testing::Values(text_case{"Dear <NAME>,\r\n!DATE\r\n", "Dear [NAME],\r\n!D\r\n"},
                    text_case{"A\nB\n", "A\r\nB\r\n"},               // bare line feeds
                    text_case{"a\rb\r\n", "a\rb\r\n"},               // a lone CR stays
                    text_case{"a\r\r\n<X>\r", "a\r\r\n[X]\r"},       // and at the end of file
                    text_case{"\r\n\r\n<A>\r\n", "\r\n\r\n[A]\r\n"}, // empty lines
                    text_case{"last <X>", "last [X]"},               // no line end after it
                    text_case{"", ""}));

INSTANTIATE_TEST_SUITE_P(
    CtrlZ, TextMode,
    testing::Values(text_case{"<A>\r\n<B>\x1a<C>\r\n", "[A]\r\n[B]"},
                    text_case{"x\r\x1a\r\n", "x\r"}, // the CR before Ctrl-Z is lone
                    text_case{"\x1a<A>\r\n", ""}, text_case{"<A>\r\n\x1a", "[A]\r\n"}));

std::string long_line() {
    std::string line(600, '.');    // not letters, so codes end where they should
    line.replace(252, 4, "<AB>");  // split after "<A": the pieces do not see one marker
    line.replace(300, 3, "<N>");   // wholly in the second piece
    line.replace(400, 5, "!Page"); // shortened within the second piece
    line.replace(508, 5, "!Date"); // split after "!D": "ate" begins the third piece
    line.replace(597, 3, "<Z>");
    return line;
}

TEST(TextModePieces, LineOfSixHundredCharacters) {
    std::string expected = long_line();
    expected.replace(597, 3, "[Z]");
    expected.replace(400, 5, "!P");
    expected.replace(300, 3, "[N]");
    expected += "\r\n";
    for (std::size_t block : {1, 100, 255, 256, 4096}) {
        letter_conversion done = convert_bytes(long_line() + "\r\n", block);
        EXPECT_EQ(done.output, expected) << "block " << block;
    }
}

TEST(TextModePieces, LineEndAfterAFullPieceFollowsIt) {
    std::string full(LETTER_PIECE_MAX, 'y');
    full.replace(250, 5, "!Time");
    std::string shortened = full.substr(0, 252);
    EXPECT_EQ(convert_bytes(full + "\r\n<A>\r\n", 4096).output, shortened + "\r\n[A]\r\n");
    EXPECT_EQ(convert_bytes(full + "z\r\n", 4096).output, shortened + "z\r\n");
}

TEST(TextModePieces, LargeLetterThroughSmallBuffers) {
    std::string letter, expected;
    for (int i = 0; i < 5000; ++i) {
        letter += "Dear <NAME>, on !DATE we owe <.IF AMOUNT > 100>much</.IF>\r\n";
        expected += "Dear [NAME], on !D we owe [.IF AMOUNT > 100>much</.IF]\r\n";
    }
    EXPECT_EQ(convert_bytes(letter, 4093, 1000).output, expected);
    EXPECT_EQ(convert_bytes(letter, 1 << 20, 1 << 20).output, expected);
}

TEST(TextModeFailures, WriteFailureIsReported) {
    std::vector<char> in_buffer(64 + TEXT_READER_KEEPS), out_buffer(2 * LETTER_LINE_BUFFER);
    scratch_folder folder;
    write_file(folder.file("OLD.LTR"), std::string(10000, 'a'));
    text_reader reader;
    reader.fd = ::open(folder.file("OLD.LTR").c_str(), O_RDONLY);
    reader.buffer = in_buffer.data();
    reader.block = 64;
    text_writer writer;
    writer.fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(writer.fd, 0);
    writer.buffer = out_buffer.data();
    writer.size = out_buffer.size();
    EXPECT_EQ(convert_pieces(reader, writer), LETTER_WRITE_FAILED);
    ::close(reader.fd);
    ::close(writer.fd);
}

TEST(TextModeFailures, ReadFailureIsReported) {
    std::vector<char> in_buffer(64 + TEXT_READER_KEEPS), out_buffer(2 * LETTER_LINE_BUFFER);
    scratch_folder folder;
    text_reader reader;
    reader.fd = ::open(folder.file("").c_str(), O_RDONLY | O_DIRECTORY); // reads fail
    ASSERT_GE(reader.fd, 0);
    reader.buffer = in_buffer.data();
    reader.block = 64;
    text_writer writer;
    writer.fd = ::open(folder.file("NEW.LTR").c_str(), O_WRONLY | O_CREAT, 0644);
    writer.buffer = out_buffer.data();
    writer.size = out_buffer.size();
    EXPECT_EQ(convert_pieces(reader, writer), LETTER_READ_FAILED);
    ::close(reader.fd);
    ::close(writer.fd);
}
} // namespace
