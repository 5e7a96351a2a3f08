/*
 * Checks the file layer that turns a failed open, read, write, seek or close into a question to
 * the user. Each test makes a call fail, feeds the answers through a watching console, and
 * compares the result, the boxes shown and the file on disk. Continue, Esc and abort come back as
 * different results, while Retry repeats the operation. New files get special care: the old file
 * under the name has to survive until a close has put a complete new one in place. answer()
 * belongs before each guarded call under test, since it also wipes the screens and tones recorded
 * so far.
 */
#include "fileio/guarded.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "../screen/screen_test_support.h"
#include "../support/file_call_faults.h"
#include "../support/file_size_limit.h"
#include "../support/temp_tree.h"
#include "fileio/file_prompt.h"
#include "platform/dos_drives.h"
#include "platform/new_file.h"
#include "screen/keys.h"
#include "screen/message_box.h"
#include "screen/sound.h"

using namespace test_support;

namespace {
class Guarded : public ::testing::Test, public temp_tree {
  protected:
    // Declared before the scoped_console that refers to it, and therefore destroyed after it.
    watching_console keys;
    scoped_console use{keys};

    void SetUp() override {
        reset_video();
        distinct_roles();
    }
    // The text line of the box as each key was read.
    std::vector<std::string> prompts() {
        std::vector<std::string> lines;
        for (const video_buffer& v : keys.screens) {
            std::string s;
            // Row 8 of the screen, columns 12 to 68. The padding is cut off, and a line of nothing
            // but blanks becomes empty, because npos + 1 is 0.
            for (int c = 12; c <= 68; ++c) s += char(v.cells[7][c - 1].character);
            lines.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
        }
        return lines;
    }
    // `count` boxes were opened, each with the one line `line`.
    void expect_boxes(const std::string& line, size_t count) {
        // Boxes are counted by their alert beep and not by recorded screens, since one box can
        // read several keys. Right, Enter, Enter gives three screens but only two boxes.
        EXPECT_EQ(keys.tones_of(ALERT_BEEP_HZ), static_cast<int>(count));
        for (const std::string& shown : prompts()) EXPECT_EQ(shown, line);
    }
    // Replaces the keys still waiting and forgets what was recorded. A hook set in on_key stays in
    // place.
    void answer(const std::vector<int>& codes) {
        keys.keys.assign(codes.begin(), codes.end());
        keys.screens.clear();
        keys.tones.clear();
    }
};

struct answer_case {
    std::vector<int> keys;
    guarded_result result;
    size_t boxes;
};
// The first two rows choose Retry once, by letter and by moving the bar, so the operation fails
// again and a second box opens. In the second row the last Enter lands on Continue, which shows
// that a new box starts on its first button again.
const answer_case ANSWERS[] = {
    {{'r', 'c'}, guarded_result::continued, 2},
    {{KEY_RIGHT, KEY_ENTER, KEY_ENTER}, guarded_result::continued, 2},
    {{KEY_ESC}, guarded_result::escaped, 1},
    {{KEY_ABORT}, guarded_result::aborted, 1},
};

// A name with a path keeps its drive and last part, and any text is limited to 64 characters and
// ends at a zero byte. The directory goes before the limit is applied: with 70 letters D in the
// path, C:X.RLN is still shown whole.
TEST(DisplayedFileName, Rule) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\DATA\\CUST.INA", "C:CUST.INA"},
        {"C:\\DATA\\CUST", "C:CUST"},
        {"D:CUST.DRN", "D:CUST.DRN"},
        {"C:\\" + std::string(70, 'D') + "\\X.RLN", "C:X.RLN"},
        {"rule file", "rule file"},
        {".DRN directory file", ".DRN directory file"},
        {"", ""},
        {std::string(70, 'n'), std::string(64, 'n')},
        {std::string("AB\0CD", 5), "AB"},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(displayed_file_name(name), shown) << name;
}

// The prompt names each operation by its word.
TEST_F(Guarded, OperationWords) {
    const std::pair<file_operation, const char*> words[] = {
        {file_operation::opening, "Opening"}, {file_operation::reading, "Reading"},
        {file_operation::writing, "Writing"}, {file_operation::creating, "Creating"},
        {file_operation::seeking, "Seeking"}, {file_operation::closing, "Closing"},
    };
    for (const auto& [operation, word] : words) {
        answer({KEY_ENTER});
        EXPECT_EQ(report_file_error(operation, "rule file"), prompt_answer::continued);
        EXPECT_EQ(prompts(), std::vector<std::string>{"Error " + std::string(word) + " rule file"});
    }
}

// At most one Ctrl-Z, then one LF, then one CR comes off the end, in that order. This is why ABC
// LF CR loses only its CR, and a Ctrl-Z in front of the line end stays in the text.
TEST(StripLineEnd, Table) {
    const std::pair<std::string, std::string> cases[] = {
        {"ABC\r\n", "ABC"}, {"ABC\x1A", "ABC"},     {"\x1A", ""},     {"ABC\n\r", "ABC\n"},
        {"ABC\n", "ABC"},   {"ABC\r", "ABC"},       {"\r\n\x1A", ""}, {"ABC\x1A\r\n", "ABC\x1A"},
        {"", ""},           {"ABC\r\r\n", "ABC\r"},
    };
    for (auto [text, stripped] : cases) {
        std::string t = text;
        strip_line_end(t);
        EXPECT_EQ(t, stripped) << testing::PrintToString(text);
    }
}

TEST_F(Guarded, OpenOfAMissingFileIsQuiet) {
    // A pointer that is not null and is never used, so that the test can see the failed open set
    // it to null.
    FILE* f = reinterpret_cast<FILE*>(1);
    EXPECT_EQ(guarded_open("NOFILE.DAT", "rb", f), guarded_result::continued);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(guarded_open("C:\\NODIR\\X.DAT", "wb", f), guarded_result::continued);
    EXPECT_EQ(f, nullptr);
    EXPECT_TRUE(keys.tones.empty());
    EXPECT_TRUE(keys.screens.empty());
}

TEST_F(Guarded, OpenThatFailsOnAFileThatExists) {
    // A folder under the wanted name makes the open fail although the name exists, which is what
    // separates this from the quiet case of a missing file.
    std::filesystem::create_directory(host("CUST.DRN"));
    for (const answer_case& c : ANSWERS) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        answer(c.keys);
        FILE* f = nullptr;
        EXPECT_EQ(guarded_open("C:\\CUST.DRN", "wb", f), c.result);
        EXPECT_EQ(f, nullptr);
        expect_boxes("Error Opening C:CUST.DRN", c.boxes);
    }
    // The user clears the way and retries.
    answer({'r'});
    // Runs when the key is read, before the retry it asks for, so the second try finds the name
    // free.
    keys.on_key = [&](int) { std::filesystem::remove(host("CUST.DRN")); };
    FILE* f = nullptr;
    EXPECT_EQ(guarded_open("C:\\CUST.DRN", "wb", f), guarded_result::ok);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(guarded_write(f, "NV\r\n", "C:\\CUST.DRN"), guarded_result::ok);
    EXPECT_EQ(guarded_close(f, "C:\\CUST.DRN"), guarded_result::ok);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(read_host("CUST.DRN"), "NV\r\n");
}

TEST_F(Guarded, WriteThatFails) {
    for (const answer_case& c : ANSWERS) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        // This device can be opened but refuses all data as if the disk were full. Three bytes
        // would fit in the stream's buffer, so for the error to show here they must be pushed out
        // during the write.
        FILE* f = std::fopen("/dev/full", "wb");
        ASSERT_NE(f, nullptr);
        answer(c.keys);
        EXPECT_EQ(guarded_write(f, "ABC", "C:\\DATA\\CUST.DRN"), c.result);
        expect_boxes("Error Writing C:CUST.DRN", c.boxes);
        EXPECT_FALSE(std::ferror(f)); // indicators cleared for the caller
        std::fclose(f);
    }
}

// A block the size of a new file's buffer fills it: writing the buffer out fails with the
// block, and Retry writes the pending bytes again from where they belong.
std::string block_filling_the_buffer() {
    std::string block;
    // Running numbers make each part of the block different, so a piece written twice, left out or
    // shifted would show in the comparison.
    for (size_t i = 0; block.size() < NEW_FILE_BUFFER; ++i) block += std::to_string(i) + ",";
    block.resize(NEW_FILE_BUFFER);
    return block;
}

TEST_F(Guarded, RetryAfterAFailedWriteWritesThePendingBytesAgain) {
    const std::string block = block_filling_the_buffer();
    FILE* f = nullptr;
    ASSERT_EQ(guarded_open("CUST.DRN", "wb", f), guarded_result::ok);
    // Eight bytes that stay in the buffer for now. They first go out together with the block
    // below, under the limit.
    ASSERT_EQ(guarded_write(f, "HEADER\r\n", ""), guarded_result::ok);
    {
        // Room for four bytes: the first try leaves part of the header behind.
        file_size_limit limit(4);
        answer({'r'});
        // Lifts the limit as the answer is read, so the retry can write everything.
        keys.on_key = [&](int) { limit.lift(); };
        EXPECT_EQ(guarded_write(f, block, ".DRN directory file"), guarded_result::ok);
        expect_boxes("Error Writing .DRN directory file", 1);
    }
    ASSERT_EQ(guarded_close(f, ""), guarded_result::ok);
    // The header must appear once and whole, although four of its bytes had already reached the
    // file in the first try.
    EXPECT_EQ(read_host("CUST.DRN"), "HEADER\r\n" + block);
}

TEST_F(Guarded, ContinueAfterAFailedWriteLeavesTheStreamUsableAndTheOldFileInPlace) {
    write("CUST.DRN", "earlier good file");
    FILE* f = nullptr;
    ASSERT_EQ(guarded_open("CUST.DRN", "wb", f), guarded_result::ok);
    ASSERT_EQ(guarded_write(f, "HEADER\r\n", ""), guarded_result::ok);
    {
        // Lets the 8 bytes of the header and 4 more through, so the block fails part way.
        file_size_limit limit(12);
        answer({'c'});
        EXPECT_EQ(guarded_write(f, block_filling_the_buffer(), ""), guarded_result::continued);
        EXPECT_FALSE(std::ferror(f));
        // The file is lost already: what follows is not asked about again.
        answer({});
        EXPECT_EQ(guarded_write(f, block_filling_the_buffer(), ""), guarded_result::ok);
    }
    EXPECT_EQ(guarded_write(f, "XY", ""), guarded_result::ok);
    // The file missing a block is not put in place, and that is not success; nothing more
    // is asked.
    EXPECT_EQ(guarded_close(f, ""), guarded_result::continued);
    EXPECT_TRUE(keys.screens.empty());
    EXPECT_EQ(read_host("CUST.DRN"), "earlier good file");
    // One entry in the folder means that the unfinished new file was removed as well as not put in
    // place.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), {}), 1);
}

// A new file smaller than its buffer reaches the disk at its close: a disk that refuses it is
// reported there, Retry writes the whole file again, and any other answer discards it.
TEST_F(Guarded, ASmallNewFileThatCannotBeWrittenFailsAtItsClose) {
    const answer_case cases[] = {
        {{'c'}, guarded_result::continued, 1},
        {{KEY_ESC}, guarded_result::escaped, 1},
        {{KEY_ABORT}, guarded_result::aborted, 1},
        {{'r', 'c'}, guarded_result::continued, 2},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        // Written before the limit is set, as the limit would stop this file too. The limit of the
        // previous round ended with its scope.
        write("CUST.DRN", "earlier good file");
        FILE* f = nullptr;
        ASSERT_EQ(guarded_open("C:\\CUST.DRN", "wb", f), guarded_result::ok);
        file_size_limit limit(0);
        answer({});
        // Succeeds although the disk takes nothing, because the text only goes into the buffer.
        // The caller learns of the failure at the close.
        EXPECT_EQ(guarded_write(f, "NV,6,1,0\r\n", ".DRN directory file"), guarded_result::ok);
        EXPECT_TRUE(keys.screens.empty());
        answer(c.keys);
        EXPECT_EQ(guarded_close(f, "C:\\DATA\\CUST.DRN"), c.result);
        EXPECT_EQ(f, nullptr);
        expect_boxes("Error Closing C:CUST.DRN", c.boxes);
        EXPECT_EQ(read_host("CUST.DRN"), "earlier good file");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), {}), 1);
    }
    // The same failure, but the limit is lifted before the retry. Two writes are pending, and both
    // must be in the file afterwards.
    FILE* f = nullptr;
    ASSERT_EQ(guarded_open("C:\\CUST.DRN", "wb", f), guarded_result::ok);
    EXPECT_EQ(guarded_write(f, "NV,6,1,0\r\n", ""), guarded_result::ok);
    EXPECT_EQ(guarded_write(f, "TITLE\r\n", ""), guarded_result::ok);
    file_size_limit limit(0);
    answer({'r'});
    keys.on_key = [&](int) { limit.lift(); };
    EXPECT_EQ(guarded_close(f, "C:\\DATA\\CUST.DRN"), guarded_result::ok);
    expect_boxes("Error Closing C:CUST.DRN", 1);
    EXPECT_EQ(read_host("CUST.DRN"), "NV,6,1,0\r\nTITLE\r\n");
}

TEST_F(Guarded, ReadsThatFail) {
    using read_op = std::function<guarded_result(FILE*)>;
    // Each operation starts with a leftover value in its output and checks that a failed read
    // replaces it with zero or an empty string, so a caller that goes on does not work with old
    // data.
    const std::pair<const char*, read_op> ops[] = {
        {"read",
         [](FILE* f) {
             char buffer[8] = {};
             size_t n = 99;
             guarded_result r = guarded_read(f, buffer, sizeof buffer, "rule file", n);
             EXPECT_EQ(n, 0u);
             return r;
         }},
        {"read_line",
         [](FILE* f) {
             std::string line = "old";
             guarded_result r = guarded_read_line(f, line, 80, "rule file");
             EXPECT_EQ(line, "");
             return r;
         }},
        {"read_char",
         [](FILE* f) {
             int16_t value = 99;
             guarded_result r = guarded_read_char(f, value, "rule file");
             EXPECT_EQ(value, 0);
             return r;
         }},
    };
    for (const auto& [op_name, op] : ops) {
        for (const answer_case& c : ANSWERS) {
            SCOPED_TRACE(testing::Message() << op_name << testing::PrintToString(c.keys));
            // A directory can be opened for reading, but every read from it fails, and it does so
            // again after a retry.
            FILE* f = std::fopen(root.c_str(), "rb"); // a stream on a directory
            ASSERT_NE(f, nullptr);
            answer(c.keys);
            EXPECT_EQ(op(f), c.result);
            expect_boxes("Error Reading rule file", c.boxes);
            EXPECT_FALSE(std::ferror(f));
            // A failed read must not look like the end of the file, or a caller's loop would stop
            // as if it had read everything.
            EXPECT_FALSE(std::feof(f));
            std::fclose(f);
        }
    }
}

TEST_F(Guarded, RetryAfterAFailedReadReadsFromWhereItBegan) {
    write("CUST.RUL", "LINE1\r\nLINE2\r\n");
    FILE* f = nullptr;
    ASSERT_EQ(guarded_open("CUST.RUL", "rb", f), guarded_result::ok);
    // Has to come before the first read. Without a buffer each character is a read call of its
    // own, so the third call below is the third character of the line.
    std::setvbuf(f, nullptr, _IONBF, 0); // every character from the file itself
    std::string line;
    ASSERT_EQ(guarded_read_line(f, line, 80, ""), guarded_result::ok);
    ASSERT_EQ(line, "LINE1");
    // The third character of the next line cannot be read.
    file_calls_restored restored;
    fault<&file_calls::pread>::fail_at(3, EIO);
    answer({'r'});
    EXPECT_EQ(guarded_read_line(f, line, 80, "rule file"), guarded_result::ok);
    expect_boxes("Error Reading rule file", 1);
    // Two characters had been read when the error came. The full line shows that the retry went
    // back to its beginning, since reading on from there would have given NE2.
    EXPECT_EQ(line, "LINE2");
    EXPECT_EQ(guarded_read_line(f, line, 80, ""), guarded_result::end_of_file);
    EXPECT_EQ(guarded_close(f, ""), guarded_result::ok);
}

TEST_F(Guarded, TextLines) {
    struct text_case {
        const char* name;
        std::string bytes;
        int size;
        std::vector<std::string> lines; // each read with result 0, then the end of the file
    };
    // A size of 5 allows 4 characters, as in a buffer with room for a closing zero. A line end
    // straight after a full read is taken with it, so no empty line follows. A CR counts there
    // only with its LF or at the end of the file, and otherwise begins the next piece. A zero byte
    // ends the text but not the reading: A, zero, C, D and CR LF are all used up, and only A is
    // returned. Size 1 still gives one character, or reading would never end.
    const text_case cases[] = {
        {"Ctrl-Z after the last line end", "ABC\r\nDEF\r\n\x1A", 80, {"ABC", "DEF", ""}},
        {"last line without line end", "ABC\r\nDEF", 80, {"ABC", "DEF"}},
        {"empty lines", "\r\n\r\nX\n", 80, {"", "", "X"}},
        {"long line in pieces", "ABCDEFGHIJ\r\nK\r\n", 5, {"ABCD", "EFGH", "IJ", "K"}},
        {"N-1 characters and CR LF in one read", "ABC\r\nX\r\n", 5, {"ABC", "X"}},
        {"N characters and CR LF in one read", "ABCD\r\nX\r\n", 5, {"ABCD", "X"}},
        {"N characters and LF in one read", "ABCD\nX", 5, {"ABCD", "X"}},
        {"N characters at the end of the file", "ABCD", 5, {"ABCD"}},
        {"N characters, CR at the end of the file", "ABCD\r", 5, {"ABCD", ""}},
        {"N characters, CR without LF", "ABCD\rX\r\n", 5, {"ABCD", "\rX"}},
        {"N+1 characters", "ABCDE\r\nX", 5, {"ABCD", "E", "X"}},
        {"zero byte inside a line", std::string("AB\0CD\r\nEF\r\n", 11), 80, {"AB", "EF"}},
        {"zero byte in a full read", std::string("A\0CD\r\nEF", 8), 5, {"A", "EF"}},
        {"tiny buffer still moves on", "AB\n", 1, {"A", "B"}},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.name);
        write("CUST.RUL", c.bytes);
        FILE* f = nullptr;
        ASSERT_EQ(guarded_open("CUST.RUL", "rb", f), guarded_result::ok);
        std::string line;
        for (const std::string& expected : c.lines) {
            ASSERT_EQ(guarded_read_line(f, line, c.size, ""), guarded_result::ok);
            EXPECT_EQ(line, expected);
        }
        EXPECT_EQ(guarded_read_line(f, line, c.size, ""), guarded_result::end_of_file);
        EXPECT_EQ(line, "");
        // Asked twice, since the end has to stay the end for callers that read on.
        EXPECT_EQ(guarded_read_line(f, line, c.size, ""), guarded_result::end_of_file);
        EXPECT_EQ(guarded_close(f, ""), guarded_result::ok);
    }
    EXPECT_TRUE(keys.screens.empty());
}

TEST_F(Guarded, CharactersAndBlocks) {
    write("CUST.DRF", std::string("A\xFF\0Z", 4));
    FILE* f = nullptr;
    ASSERT_EQ(guarded_open("CUST.DRF", "rb", f), guarded_result::ok);
    int16_t value = 0;
    // Bytes come back as 0 to 255 without a sign. The byte FF is therefore 255 and cannot be
    // confused with the -1 that marks the end.
    for (int expected : {65, 255, 0, 90}) {
        ASSERT_EQ(guarded_read_char(f, value, ""), guarded_result::ok);
        EXPECT_EQ(value, expected);
    }
    EXPECT_EQ(guarded_read_char(f, value, ""), guarded_result::end_of_file);
    EXPECT_EQ(value, -1);

    // Also shows that the stream can be used again after its end was reached. From position 1
    // there are three bytes left: two for the full read and one for the short one.
    ASSERT_EQ(guarded_seek(f, 1, SEEK_SET, ""), guarded_result::ok);
    int32_t position = 0;
    ASSERT_EQ(guarded_tell(f, position, ""), guarded_result::ok);
    EXPECT_EQ(position, 1);
    char buffer[8] = {};
    size_t n = 0;
    EXPECT_EQ(guarded_read(f, buffer, 2, "", n), guarded_result::ok);
    EXPECT_EQ(n, 2u);
    // A short read at the end: the bytes before the end are counted, the indicator stays set.
    EXPECT_EQ(guarded_read(f, buffer, 8, "", n), guarded_result::end_of_file);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(buffer[0], 'Z');
    EXPECT_TRUE(std::feof(f));
    EXPECT_EQ(guarded_close(f, ""), guarded_result::ok);
}

TEST_F(Guarded, SeekAndTellThatFail) {
    write("CUST.DRF", "ABC");
    FILE* f = nullptr;
    ASSERT_EQ(guarded_open("CUST.DRF", "rb", f), guarded_result::ok);
    for (const answer_case& c : ANSWERS) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        answer(c.keys);
        // A position before the start of the file is always refused, so a retry fails too, and the
        // stream stays where it was.
        EXPECT_EQ(guarded_seek(f, -5, SEEK_SET, "C:\\CUST.DRF"), c.result);
        expect_boxes("Error Seeking C:CUST.DRF", c.boxes);
    }
    int16_t value = 0;
    EXPECT_EQ(guarded_read_char(f, value, ""),
              guarded_result::ok); // still usable, still at the start
    EXPECT_EQ(value, 'A');
    EXPECT_EQ(guarded_close(f, ""), guarded_result::ok);

    // A pipe has no position: telling fails, and so does a write, before it writes anything.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    FILE* p = fdopen(ends[1], "wb");
    answer({'c'});
    int32_t position = 5;
    EXPECT_EQ(guarded_tell(p, position, "pipe"), guarded_result::continued);
    EXPECT_EQ(position, -1);
    answer({KEY_ESC});
    // A write asks for the position first, because a retry has to know where to begin again. That
    // is why the box says Seeking although the call was a write.
    EXPECT_EQ(guarded_write(p, "DATA", "pipe"), guarded_result::escaped);
    expect_boxes("Error Seeking pipe", 1);
    // Closed before the read below. With the writing end gone an empty pipe gives 0, while with it
    // open the read would wait.
    std::fclose(p);
    char buffer[8];
    EXPECT_EQ(read(ends[0], buffer, sizeof buffer), 0);
    close(ends[0]);
}

TEST_F(Guarded, CloseThatFailsToFlush) {
    const answer_case cases[] = {
        {{'c'}, guarded_result::continued, 1},
        {{KEY_ESC}, guarded_result::escaped, 1},
        {{KEY_ABORT}, guarded_result::aborted, 1},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        FILE* f = std::fopen("/dev/full", "wb");
        ASSERT_NE(f, nullptr);
        // The text has to be pending when the close begins, because then the close is the first to
        // meet the full device.
        std::fputs("pending", f); // written past the guarded layer, still in the buffer
        answer(c.keys);
        EXPECT_EQ(guarded_close(f, "rule file"), c.result);
        EXPECT_EQ(f, nullptr); // closed exactly once, reported once
        expect_boxes("Error Closing rule file", c.boxes);
    }
    // A stream that is already null counts as closed, so calling it again after a close does no
    // harm.
    FILE* none = nullptr;
    EXPECT_EQ(guarded_close(none, ""), guarded_result::ok);
}

TEST(GuardedBatch, AFailureOnTheBatchConsoleContinuesWithAMessage) {
    // No scoped console is in use here, so the default one answers. It cannot ask, so the failure
    // counts as Continue and the text goes to the error output, which has to be captured before
    // the write.
    ASSERT_FALSE(current_console().interactive());
    FILE* f = std::fopen("/dev/full", "wb");
    ASSERT_NE(f, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(guarded_write(f, "ABC", "C:\\DATA\\CUST.RLN"), guarded_result::continued);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(": Error: Error Writing C:CUST.RLN\n"), std::string::npos) << err;
    std::fclose(f);
}
} // namespace
