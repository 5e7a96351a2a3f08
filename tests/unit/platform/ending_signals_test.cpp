// A program that ends while it writes a new file, by a signal or by exit(), leaves nothing of
// it behind: no hidden temporary file, and no name half replaced. Each case runs in a child
// process that ends as the case says; the folder is looked at afterwards.
#include "platform/ending_signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../support/temp_tree.h"
#include "platform/new_file.h"

namespace {
namespace fs = std::filesystem;
constexpr auto HOLD_TIME = std::chrono::milliseconds(200);
constexpr int EXIT_CODE = 3;

struct EndingSignals : ::testing::Test, temp_tree {
    // The child is forked: it works in this fixture's folder.
    void SetUp() override { make_dir("d"); }
    // Every name in the folder, hidden ones too.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(host("d")))
            found.push_back(e.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    }
    // In the child: a new file begun over "earlier" and written, not yet put in place.
    new_file begun(bool named) const {
        name_new_file_temporaries_at_once(named);
        remove_new_file_temporaries_on_exit();
        new_file file;
        if (new_file_begin(host("d"), "NEW.DRN", file) != 0) std::_Exit(1);
        if (::write(file.fd, "new bytes", 9) != 9) std::_Exit(1);
        return file;
    }
};
} // namespace

TEST_F(EndingSignals, AFileBeingWrittenLeavesNothingBehind) {
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
        write("d/NEW.DRN", "earlier");
        EXPECT_EXIT(
            {
                begun(named);
                raise(SIGTERM);
            },
            ::testing::KilledBySignal(SIGTERM), "");
        EXPECT_EXIT(
            {
                begun(named);
                std::exit(EXIT_CODE);
            },
            ::testing::ExitedWithCode(EXIT_CODE), "");
        EXPECT_EQ(names(), std::vector<std::string>{"NEW.DRN"});
        EXPECT_EQ(read_host("d/NEW.DRN"), "earlier");
    }
}

// A signal that comes while a finished file is being put in place waits until it is; the
// program then ends with that signal.
TEST_F(EndingSignals, PuttingAFileInPlaceIsNeverCutShort) {
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
        write("d/NEW.DRN", "earlier");
        EXPECT_EXIT(
            {
                new_file file = begun(named);
                signals_held held;
                raise(SIGTERM);
                new_file_finish(file);
            },
            ::testing::KilledBySignal(SIGTERM), "");
        EXPECT_EQ(names(), std::vector<std::string>{"NEW.DRN"});
        EXPECT_EQ(read_host("d/NEW.DRN"), "new bytes");
    }
}

// Another thread takes the signal: it waits for the hold of the thread that puts its file in
// place, which would otherwise end half-way.
TEST_F(EndingSignals, ASignalOnAnotherThreadWaitsForTheHold) {
    write("d/NEW.DRN", "earlier");
    EXPECT_EXIT(
        {
            new_file file = begun(false);
            std::atomic<bool> holding{false};
            std::thread writer([&] {
                signals_held held;
                holding = true;
                std::this_thread::sleep_for(HOLD_TIME);
                new_file_finish(file);
            });
            while (!holding) std::this_thread::yield();
            kill(getpid(), SIGTERM);
            writer.join();
            std::_Exit(0); // not reached: the signal ends the program once the hold is over
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(names(), std::vector<std::string>{"NEW.DRN"});
    EXPECT_EQ(read_host("d/NEW.DRN"), "new bytes");
}

// nohup, or a background job: a signal the program was started ignoring stays ignored.
TEST(EndingSignalHandlers, AnIgnoredSignalStaysIgnored) {
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            remove_new_file_temporaries_on_exit();
            raise(SIGHUP);
            std::_Exit(EXIT_CODE);
        },
        ::testing::ExitedWithCode(EXIT_CODE), "");
}

TEST(EndingSignalSet, EveryEndingSignalButKillAndFileSize) {
    const sigset_t& set = ending_signals();
    for (int sig :
         {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGALRM, SIGSEGV, SIGRTMIN, SIGRTMAX})
        EXPECT_EQ(sigismember(&set, sig), 1) << sig;
    for (int sig : {SIGKILL, SIGXFSZ, SIGCHLD, SIGCONT, SIGWINCH, SIGTSTP, SIGSTOP})
        EXPECT_EQ(sigismember(&set, sig), 0) << sig;
}
