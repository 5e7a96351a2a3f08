// Another process at work in a folder: every INTERVAL microseconds it creates one file there or
// removes the one it created before, until it is stopped (SIGTERM or SIGINT), when it removes
// what it left.
//
// folder_churn FOLDER INTERVAL_MICROSECONDS
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {
constexpr long NANOSECONDS_PER_SECOND = 1000000000L;
constexpr long NANOSECONDS_PER_MICROSECOND = 1000L;

volatile std::sig_atomic_t stopping = 0;

void stop(int) {
    stopping = 1;
}

void advance(timespec& when, long nanoseconds) {
    when.tv_nsec += nanoseconds;
    while (when.tv_nsec >= NANOSECONDS_PER_SECOND) {
        when.tv_nsec -= NANOSECONDS_PER_SECOND;
        ++when.tv_sec;
    }
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: folder_churn FOLDER INTERVAL_MICROSECONDS\n");
        return 2;
    }
    const std::string folder = argv[1];
    const long interval = std::atol(argv[2]) * NANOSECONDS_PER_MICROSECOND;
    std::signal(SIGTERM, stop);
    std::signal(SIGINT, stop);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    std::string last;
    for (unsigned long n = 0; !stopping; ++n) {
        if (last.empty()) {
            // A long name, so that it takes an alias as it joins the folder.
            last = folder + "/another program's file " + std::to_string(n) + ".tmp";
            int fd = open(last.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) close(fd);
        } else {
            unlink(last.c_str());
            last.clear();
        }
        advance(next, interval);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    if (!last.empty()) unlink(last.c_str());
    return 0;
}
