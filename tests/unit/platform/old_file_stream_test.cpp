#include "platform/old_file_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "../support/temp_tree.h"
#include "platform/stream_pool.h"

namespace {
struct OldFileStream : ::testing::Test, temp_tree {};

// What one step of reading gave: the bytes or number it returned and the stream's indicators.
std::string step(FILE* stream, int kind, long argument) {
    char buffer[300] = {};
    std::string result;
    switch (kind) {
    case 0: {
        const char* line = std::fgets(buffer, static_cast<int>(argument % 299) + 2, stream);
        result = line ? "line " + std::string(line) : "no line";
        break;
    }
    case 1: {
        const size_t got = std::fread(buffer, 1, static_cast<size_t>(argument % 300), stream);
        result = "read " + std::string(buffer, got);
        break;
    }
    case 2:
        result = "char " + std::to_string(std::fgetc(stream));
        break;
    case 3:
        result = "seek " + std::to_string(std::fseek(stream, argument, SEEK_SET));
        break;
    case 4:
        result = "back " + std::to_string(std::fseek(stream, -(argument % 50), SEEK_CUR));
        break;
    case 5:
        result = "end " + std::to_string(std::fseek(stream, -(argument % 20), SEEK_END));
        break;
    default:
        std::clearerr(stream);
        result = "cleared";
    }
    return result + " at " + std::to_string(std::ftell(stream)) +
           (std::feof(stream) ? " eof" : "") + (std::ferror(stream) ? " error" : "");
}

// The stream gives, step for step, what the C library's own stream over the same file gives,
// over generated files and generated sequences of reads, seeks and position queries.
TEST_F(OldFileStream, ReadsAsTheLibrarysOwnStreamDoes) {
    std::mt19937 random(31);
    for (int file = 0; file < 40; ++file) {
        std::string bytes(random() % 20000, '\0');
        for (char& c : bytes) c = "ab\r\n\x1a\0z"[random() % 7];
        write("OLD.IFA", bytes);
        FILE* plain = std::fopen(host("OLD.IFA").c_str(), "rb");
        ASSERT_NE(plain, nullptr);
        FILE* own = old_file_stream(open(host("OLD.IFA").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_NE(own, nullptr);
        for (int i = 0; i < 400; ++i) {
            const int kind = static_cast<int>(random() % 7);
            const long argument = static_cast<long>(random() % (bytes.size() + 40));
            ASSERT_EQ(step(own, kind, argument), step(plain, kind, argument))
                << "file " << file << ", step " << i;
        }
        std::fclose(plain);
        EXPECT_EQ(close_stream(own), 0); // the next file is read through the same stream
    }
}

// Files read only in part, one after the other, each give their own bytes: nothing read ahead
// from one file is handed out for the next.
TEST_F(OldFileStream, EachFileGivesItsOwnBytes) {
    for (int round = 0; round < 4; ++round) {
        for (const char* bytes : {"first file\r\nmore", "second\r\n", "third file\r\n"}) {
            write("OLD.IFA", bytes);
            FILE* stream = old_file_stream(open(host("OLD.IFA").c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_NE(stream, nullptr);
            char line[8] = {};
            ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
            EXPECT_EQ(std::string(line), std::string(bytes).substr(0, 7)) << round;
            EXPECT_EQ(close_stream(stream), 0);
        }
    }
}

TEST_F(OldFileStream, ReportsAFailedReadAsAnError) {
    write("d", "");
    FILE* stream = old_file_stream(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::fgetc(stream), EOF);
    EXPECT_TRUE(std::ferror(stream));
    std::fclose(stream);
}
} // namespace
