// The program as a whole: messages, their order, files, streams and exit status.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "letter_files.h"
#include "letter_rules.h"
#include "platform/version.h"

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

// A program that hangs is ended after a while, so that the test fails instead of hanging.
std::string penwick_command(const std::vector<std::string>& arguments) {
    std::string command = "timeout 60 " + quoted(PENWICK_PATH);
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    return command;
}

// Runs a shell command line; its standard output is the run's output.
run_result run_shell(const std::string& command) {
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

// `shell_before` runs in the same shell first (a ulimit, say); `redirections` follow the
// arguments.
run_result run_penwick(const std::vector<std::string>& arguments,
                       const std::string& shell_before = "", const std::string& redirections = "") {
    return run_shell(shell_before + "exec " + penwick_command(arguments) + " " + redirections);
}

TEST(Penwick, UsageUnlessExactlyTwoArguments) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {}, {"OLD.LTR"}, {"A", "B", "C"}, {"--help", "A", "B"}}) {
        run_result run = run_penwick(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.output, banner + usage);
    }
}

TEST(Penwick, HelpAndVersion) {
    run_result run = run_penwick({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.substr(0, usage.size()), usage);
    EXPECT_NE(run.output.find("Converts a Keldra form letter"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Exit status: 0"), std::string::npos) << run.output;

    run = run_penwick({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')),
              std::string("penwick (nvconv) ") + PROGRAM_VERSION);

    // Help that cannot be shown is no success.
    for (const char* option : {"--help", "--version"})
        EXPECT_EQ(run_penwick({option}, "", ">/dev/full").status, 1) << option;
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
        // a code letter right after the "]" of a command stays, and the command closes at the
        // last ">" of the line, before it too
        {"<.ELSE>Dear Sir", "[.ELSE]Dear Sir"},
        {"<.IF X>Thank you", "[.IF X]Thank you"},
        {"ab<.ELSE>pq!DATE", "ab[.ELSE]pq!D"},
        {"x > y <.IF z", "x ] y [.IF z"},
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
    EXPECT_EQ(new_letter, letter_rules::convert_letter(old_letter));
    EXPECT_EQ(read_file(folder.file("OLD.LTR")), old_letter);
}

TEST(Penwick, EmptyLetter) {
    scratch_folder folder;
    write_file(folder.file("OLD.LTR"), "");
    run_result run = run_penwick({folder.file("OLD.LTR"), folder.file("NEW.LTR")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, banner + converted);
    EXPECT_TRUE(std::filesystem::exists(folder.file("NEW.LTR")));
    EXPECT_EQ(read_file(folder.file("NEW.LTR")), "");
}

TEST(Penwick, OldLetterThatCannotBeOpened) {
    scratch_folder folder;
    std::filesystem::create_directory(folder.file("DIR.LTR"));
    for (const char* name : {"MISSING.LTR", "DIR.LTR"}) {
        run_result run = run_penwick({folder.file(name), folder.file("NEW.LTR")});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, banner + "Error opening Keldra form letter file\n") << name;
        EXPECT_FALSE(std::filesystem::exists(folder.file("NEW.LTR")));
    }
}

TEST(Penwick, NewLetterThatCannotBeCreated) {
    scratch_folder folder;
    write_file(folder.file("OLD.LTR"), "<A>\r\n");
    std::filesystem::create_directory(folder.file("NEW.LTR"));
    std::filesystem::create_symlink("OLD.LTR", folder.file("LINK.LTR"));
    std::filesystem::create_symlink("/proc/self/fd/7", folder.file("FD.LINK"));
    // A folder in the new letter's place, a missing folder, the old letter itself under its name,
    // through a link and as a descriptor open on it, a descriptor that is not open: the old
    // letter is never written, and nothing is put in place of a link to a descriptor.
    const struct {
        std::string target;
        std::string redirections;
    } cases[] = {
        {folder.file("NEW.LTR"), ""},
        {folder.file("NONE/NEW.LTR"), ""},
        {folder.file("OLD.LTR"), ""},
        {folder.file(".") + "/OLD.LTR", ""},
        {folder.file("LINK.LTR"), ""},
        {"/dev/fd/3", "3>>" + quoted(folder.file("OLD.LTR"))},
        {"/dev/fd/3", "3<" + quoted(folder.file("OLD.LTR"))}, // open for reading only
        {"/dev/fd/9", ""},                                    // not open
        {folder.file("FD.LINK"), "7>&-"}, // a link to a closed descriptor is no file to replace
    };
    for (const auto& c : cases) {
        run_result run = run_penwick({folder.file("OLD.LTR"), c.target}, "", c.redirections);
        EXPECT_EQ(run.status, 1) << c.target << " " << c.redirections;
        EXPECT_EQ(run.output, banner + "Error opening Norvale form letter file\n")
            << c.target << " " << c.redirections;
    }
    EXPECT_EQ(read_file(folder.file("OLD.LTR")), "<A>\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("FD.LINK")));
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
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, banner + "Converting...\nError writing Norvale form letter file\n");
    EXPECT_EQ(read_file(folder.file("NEW.LTR")), "earlier letter");
    EXPECT_EQ(read_file(folder.file("OLD.LTR")), letter);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file(".")), {}), 2);
}

TEST(Penwick, ReadFailureIsNotReportedAsComplete) {
    // The program's own memory at address 0 cannot be read.
    scratch_folder folder;
    run_result run = run_penwick({"/proc/self/mem", folder.file("NEW.LTR")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, banner + "Converting...\nError reading Keldra form letter file\n");
}
// Zero bytes are letter text like any other: they pass through where they stand.
TEST(Penwick, ZeroBytesPassThrough) {
    scratch_folder folder;
    write_file(folder.file("OLD.LTR"), std::string("<A\0B> !D\0x\r\n\0\r\nend\0", 17));
    run_result run = run_penwick({folder.file("OLD.LTR"), folder.file("NEW.LTR")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, banner + converted);
    EXPECT_EQ(read_file(folder.file("NEW.LTR")), std::string("[A\0B] !D\0x\r\n\0\r\nend\0", 17));
}

// A link under the new name is replaced, never written through: its target keeps its bytes.
TEST(Penwick, LinkToAFileIsReplaced) {
    scratch_folder folder;
    write_file(folder.file("OLD.LTR"), "<A>\r\n");
    write_file(folder.file("TARGET.TXT"), "the link's target");
    std::filesystem::create_symlink("TARGET.TXT", folder.file("LINKED.LTR"));
    run_result run = run_penwick({folder.file("OLD.LTR"), folder.file("LINKED.LTR")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, banner + converted);
    EXPECT_FALSE(std::filesystem::is_symlink(folder.file("LINKED.LTR")));
    EXPECT_EQ(read_file(folder.file("LINKED.LTR")), "[A]\r\n");
    EXPECT_EQ(read_file(folder.file("TARGET.TXT")), "the link's target");
}

// A name that is, or links to, a device, a FIFO or a socket, or names one of the program's own
// descriptors, is written straight into and stays what it was.
class PenwickStreams : public testing::Test {
  protected:
    PenwickStreams() { write_file(folder.file("OLD.LTR"), old_letter); }
    std::string old_name() const { return folder.file("OLD.LTR"); }

    scratch_folder folder;
    const std::string old_letter = "<.ELSE>Dear Sir\r\nx > y <.IF z\r\n!DATE\r\n";
    const std::string new_letter = "[.ELSE]Dear Sir\r\nx ] y [.IF z\r\n!D\r\n";
};

TEST_F(PenwickStreams, StandardErrorRedirectedIntoAFile) {
    const std::string out = folder.file("OUT.TXT");
    for (const char* name : {"/dev/stderr", "/dev/fd/2", "/proc/self/fd/2"}) {
        run_result run = run_penwick({old_name(), name}, "", "2>" + quoted(out));
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.output, banner + converted) << name;
        EXPECT_EQ(read_file(out), new_letter) << name;
    }
    // Appended to, as the shell opened it.
    write_file(out, "before\n");
    run_result run = run_penwick({old_name(), "/dev/stderr"}, "", "2>>" + quoted(out));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(out), "before\n" + new_letter);
    EXPECT_EQ(read_file(old_name()), old_letter);
}

TEST_F(PenwickStreams, StandardOutputBetweenTheMessages) {
    run_result run = run_penwick({old_name(), "/dev/stdout"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, banner + "Converting...\n" + new_letter + "Conversion complete\n");
}

TEST_F(PenwickStreams, DevicesAndLinksToThem) {
    std::filesystem::create_symlink("/dev/null", folder.file("NULL.LTR"));
    for (const std::string& name : {std::string("/dev/null"), folder.file("NULL.LTR")}) {
        run_result run = run_penwick({old_name(), name});
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.output, banner + converted) << name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("NULL.LTR")));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

    // A device that refuses the letter fails the run.
    run_result run = run_penwick({old_name(), "/dev/full"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, banner + "Converting...\nError writing Norvale form letter file\n");
}

TEST_F(PenwickStreams, FifoReadByCat) {
    const std::string pipe = folder.file("PIPE.LTR");
    const std::string out = folder.file("OUT.TXT");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_symlink("PIPE.LTR", folder.file("LINK.LTR"));
    for (const std::string& name : {pipe, folder.file("LINK.LTR")}) {
        run_result run =
            run_shell("cat " + quoted(pipe) + " >" + quoted(out) + " & " +
                      penwick_command({old_name(), name}) + "; status=$?; wait; exit $status");
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.output, banner + converted) << name;
        EXPECT_EQ(read_file(out), new_letter) << name;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("LINK.LTR")));
}

TEST_F(PenwickStreams, SocketIsConnectedTo) {
    const std::string path = folder.file("SOCKET");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::string received;
    std::thread reader([&] {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0) return;
        char chunk[512];
        while (true) {
            const ssize_t got = ::read(connection, chunk, sizeof chunk);
            if (got <= 0) break;
            received.append(chunk, std::size_t(got));
        }
        ::close(connection);
    });
    run_result run = run_penwick({old_name(), path});
    if (run.status != 0) ::shutdown(listener, SHUT_RDWR); // the reader waits no longer
    reader.join();
    ::close(listener);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, banner + converted);
    EXPECT_EQ(received, new_letter);
    EXPECT_TRUE(std::filesystem::is_socket(path));
}
} // namespace
