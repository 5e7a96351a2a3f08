#pragma once
// Writes to regular files fail past `limit` bytes while it lives: a real EFBIG from the kernel,
// with SIGXFSZ ignored as the programs ignore it.
#include <sys/resource.h>

#include <csignal>

class file_size_limit {
  public:
    explicit file_size_limit(rlim_t limit) {
        previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    void lift() { setrlimit(RLIMIT_FSIZE, &previous_); }
    ~file_size_limit() {
        lift();
        std::signal(SIGXFSZ, previous_signal_);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

  private:
    rlimit previous_{};
    void (*previous_signal_)(int) = nullptr;
};
