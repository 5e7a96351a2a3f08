// The program as a whole: messages, their order, files and exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "letter_files.h"

namespace {
const std::string banner = "Keldra to Norvale form letter conversion\n"
                           "Keldra Conversion Utility, 1989 [Ver 1.1]\n\n";
const std::string usage = "Usage : PENWICK <input KD letter> <output NV letter>\n";
const std::string converted = "Converting...\nConversion complete\n";

struct run_result {
    int status = -1;
    std::string output;
};

std::string quoted(const std::string& argument) {
    std::string text = "'";
    for (char c : argument) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// `shell_before` runs in the same shell first (a ulimit, say). A program that hangs is ended
// after a while, so that the test fails instead of hanging.
run_result run_penwick(const std::vector<std::string>& arguments,
                       const std::string& shell_before = "") {
    std::string command = shell_before + "exec timeout 60 " + quoted(PENWICK_PATH);
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    run_result result;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char chunk[512];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe))
        result.output.append(chunk, got);
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(Penwick, UsageUnlessExactlyTwoArguments) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{}, {"OLD.LTR"}, {"--help"}, {"A", "B", "C"}}) {
        run_result run = run_penwick(arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, banner + usage);
    }
}

// The edge-case lines as one letter, converted by the program.
TEST(Penwick, ConvertsALetter) {
    const char* lines[][2] = {
        {"Dear <NAME>,", "Dear [NAME],"},
        {"<.IF AMOUNT > 100>", "[.IF AMOUNT > 100]"},
        {"<.if amount > 100>", "[.if amount > 100]"},
        {"<.ELSE>", "[.ELSE]"},
        {"<{A>B}>", "[{A>B}]"},
        {"<?X>", "[?X]"},
        {"a < b", "a < b"},
        {"<FIRST> <LAST>", "[FIRST] [LAST]"},
        {"<NAME> > 5", "[NAME] > 5"},
        {"<.IF X", "[.IF X"},
        {"Page !PAGE of 3", "Page !P of 3"},
        {"!time, !Page,", "!t, !P,"},
        {"!d12", "!d12"},
        {"!DATE!TIME", "!D!TIME"},
    };
    std::string old_letter, new_letter;
    for (const auto& line : lines) {
        old_letter += std::string(line[0]) + "\r\n";
        new_letter += std::string(line[1]) + "\r\n";
    }
    old_letter += "Yours, <SENDER>";
    new_letter += "Yours, [SENDER]";
    scratch_folder folder;
    write_file(folder.file("OLD.LTR"), old_letter);
    write_file(folder.file("NEW.LTR"), std::string(5000, 'q')); // emptied first
    run_result run = run_penwick({folder.file("OLD.LTR"), folder.file("NEW.LTR")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, banner + converted);
    EXPECT_EQ(read_file(folder.file("NEW.LTR")), new_letter);
    EXPECT_EQ(read_file(folder.file("OLD.LTR")), old_letter);
}

TEST(Penwick, EmptyLetter) {
    scratch_folder folder;
    write_file(folder.file("OLD.LTR"), "");
    run_result run = run_penwick({folder.file("OLD.LTR"), folder.file("NEW.LTR")});
    EXPECT_EQ(run.output, banner + converted);
    EXPECT_TRUE(std::filesystem::exists(folder.file("NEW.LTR")));
    EXPECT_EQ(read_file(folder.file("NEW.LTR")), "");
}

TEST(Penwick, OldLetterThatCannotBeOpened) {
    scratch_folder folder;
    std::filesystem::create_directory(folder.file("DIR.LTR"));
    for (const char* name : {"MISSING.LTR", "DIR.LTR"}) {
        run_result run = run_penwick({folder.file(name), folder.file("NEW.LTR")});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, banner + "Error opening Keldra form letter file\n") << name;
        EXPECT_FALSE(std::filesystem::exists(folder.file("NEW.LTR")));
    }
}

TEST(Penwick, NewLetterThatCannotBeCreated) {
    scratch_folder folder;
    write_file(folder.file("OLD.LTR"), "<A>\r\n");
    std::filesystem::create_directory(folder.file("NEW.LTR"));
    // A folder in the new letter's place, a missing folder, the old letter itself and a device:
    // the old letter is never emptied, and nothing is written through the device.
    for (const std::string& target :
         {folder.file("NEW.LTR"), folder.file("NONE/NEW.LTR"), folder.file("OLD.LTR"),
          folder.file(".") + "/OLD.LTR", std::string("/dev/full")}) {
        run_result run = run_penwick({folder.file("OLD.LTR"), target});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, banner + "Error opening Norvale form letter file\n") << target;
    }
    EXPECT_EQ(read_file(folder.file("OLD.LTR")), "<A>\r\n");
}

TEST(Penwick, WriteFailureIsNotReportedAsCompleteAndKeepsTheEarlierLetter) {
    // A write past the file size limit fails (it does not end the program); the new letter
    // written before stays whole.
    scratch_folder folder;
    std::string letter;
    for (int i = 0; i < 4000; ++i) letter += "Dear <NAME>, line " + std::to_string(i) + "\r\n";
    write_file(folder.file("OLD.LTR"), letter);
    write_file(folder.file("NEW.LTR"), "earlier letter");
    run_result run = run_penwick({folder.file("OLD.LTR"), folder.file("NEW.LTR")}, "ulimit -f 8; ");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, banner + "Converting...\nError writing Norvale form letter file\n");
    EXPECT_EQ(read_file(folder.file("NEW.LTR")), "earlier letter");
    EXPECT_EQ(read_file(folder.file("OLD.LTR")), letter);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file(".")), {}), 2);
}

TEST(Penwick, ReadFailureIsNotReportedAsComplete) {
    // The program's own memory at address 0 cannot be read.
    scratch_folder folder;
    run_result run = run_penwick({"/proc/self/mem", folder.file("NEW.LTR")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, banner + "Converting...\nError reading Keldra form letter file\n");
}
// Zero bytes are letter text like any other: they pass through where they stand.
TEST(Penwick, ZeroBytesPassThrough) {
    scratch_folder folder;
    write_file(folder.file("OLD.LTR"), std::string("<A\0B> !D\0x\r\n\0\r\nend\0", 17));
    run_result run = run_penwick({folder.file("OLD.LTR"), folder.file("NEW.LTR")});
    EXPECT_EQ(run.output, banner + converted);
    EXPECT_EQ(read_file(folder.file("NEW.LTR")), std::string("[A\0B] !D\0x\r\n\0\r\nend\0", 17));
}

// The new letter's name is never written through: a link there is replaced and its target
// keeps its bytes; a FIFO there is refused at once instead of waiting for a reader.
TEST(Penwick, WhatStandsUnderTheNewNameIsReplacedOrRefused) {
    scratch_folder folder;
    write_file(folder.file("OLD.LTR"), "<A>\r\n");
    write_file(folder.file("TARGET.TXT"), "the link's target");
    std::filesystem::create_symlink("TARGET.TXT", folder.file("LINKED.LTR"));
    run_result run = run_penwick({folder.file("OLD.LTR"), folder.file("LINKED.LTR")});
    EXPECT_EQ(run.output, banner + converted);
    EXPECT_FALSE(std::filesystem::is_symlink(folder.file("LINKED.LTR")));
    EXPECT_EQ(read_file(folder.file("LINKED.LTR")), "[A]\r\n");
    EXPECT_EQ(read_file(folder.file("TARGET.TXT")), "the link's target");

    ASSERT_EQ(::mkfifo(folder.file("PIPE.LTR").c_str(), 0600), 0);
    run = run_penwick({folder.file("OLD.LTR"), folder.file("PIPE.LTR")});
    EXPECT_EQ(run.output, banner + "Error opening Norvale form letter file\n");
    EXPECT_TRUE(std::filesystem::is_fifo(folder.file("PIPE.LTR")));
}
} // namespace
