#include "platform/terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/video.h"

namespace {
// Sequences on entry: alternate screen, cursor hidden, xterm's metaSendsEscape saved and set
// (without it xterm sends Alt-Q as a Latin-1 letter).
constexpr char ENTER_SEQUENCE[] = "\x1b[?1049h"
                                  "\x1b[?25l"
                                  "\x1b[?1036s"
                                  "\x1b[?1036h";
// And on the way out, in reverse: colours reset, cursor shown, metaSendsEscape restored,
// normal screen.
constexpr char LEAVE_SEQUENCE[] = "\x1b[0m"
                                  "\x1b[?25h"
                                  "\x1b[?1036r"
                                  "\x1b[?1049l";

// Signals after which the process ends: the terminal is handed back, then the signal is
// raised again so the parent sees how the program ended.
constexpr int FATAL_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                 SIGABRT, SIGBUS, SIGFPE, SIGILL};

int in_fd = -1;
int out_fd = -1;
termios saved_modes{};
termios raw_modes{};
uint8_t erase_character = 0x7F;
// Set from opening until the terminal is handed back for good.
volatile sig_atomic_t opened = 0;
// Set while the terminal is in raw mode; the handlers restore only then.
volatile sig_atomic_t raw_active = 0;
std::atomic<int> pending_events{0};
// The handlers also write a byte here, so a signal arriving just before poll() still wakes it.
int wake_pipe[2] = {-1, -1};

void wake() {
    if (wake_pipe[1] >= 0) {
        char byte = 0;
        [[maybe_unused]] ssize_t n = ::write(wake_pipe[1], &byte, 1);
    }
}
bool handlers_installed = false;

void write_all(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        length -= static_cast<size_t>(n);
    }
}

// Async-signal-safe: only write() and tcsetattr().
void hand_back_in_handler() {
    if (!raw_active) return;
    raw_active = 0;
    write_all(out_fd, LEAVE_SEQUENCE, sizeof LEAVE_SEQUENCE - 1);
    tcsetattr(in_fd, TCSANOW, &saved_modes);
}

void on_fatal_signal(int sig) {
    int saved_errno = errno;
    hand_back_in_handler();
    signal(sig, SIG_DFL);
    raise(sig); // delivered as the handler returns, with the default action
    errno = saved_errno;
}

void on_stop_signal(int sig) {
    int saved_errno = errno;
    hand_back_in_handler();
    signal(sig, SIG_DFL);
    raise(sig); // stops the process as the handler returns
    errno = saved_errno;
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, nullptr);
}

void on_continue(int) {
    int saved_errno = errno;
    install(SIGTSTP, on_stop_signal, SA_RESTART);
    // Whoever had the terminal while we were stopped may have changed its modes: set ours again.
    if (opened) {
        tcsetattr(in_fd, TCSANOW, &raw_modes);
        write_all(out_fd, ENTER_SEQUENCE, sizeof ENTER_SEQUENCE - 1);
        raw_active = 1;
    }
    pending_events.fetch_or(TERMINAL_CONTINUED);
    wake();
    errno = saved_errno;
}

void on_resize(int) {
    int saved_errno = errno;
    pending_events.fetch_or(TERMINAL_RESIZED);
    wake();
    errno = saved_errno;
}

void install_handlers() {
    if (handlers_installed) return;
    handlers_installed = true;
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    for (int sig : FATAL_SIGNALS) install(sig, on_fatal_signal, 0);
    install(SIGTSTP, on_stop_signal, SA_RESTART);
    install(SIGCONT, on_continue, SA_RESTART);
    install(SIGWINCH, on_resize, SA_RESTART);
    std::atexit(terminal_restore);
}

termios make_raw(const termios& modes) {
    termios raw = modes;
    // Ctrl-C arrives as byte 3 (the DOS break), Ctrl-S and Ctrl-Q as keys, Enter as CR.
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}
} // namespace

std::string terminal_enter_sequence() {
    return ENTER_SEQUENCE;
}
std::string terminal_leave_sequence() {
    return LEAVE_SEQUENCE;
}

bool terminal_open(std::string& error) {
    if (raw_active) return true;
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        in_fd = STDIN_FILENO;
        out_fd = STDOUT_FILENO;
    } else {
        int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error = "needs a terminal (standard input and output, or /dev/tty)";
            return false;
        }
        in_fd = out_fd = fd;
    }
    if (tcgetattr(in_fd, &saved_modes) != 0) {
        error = std::string("cannot read the terminal settings: ") + std::strerror(errno);
        return false;
    }
    erase_character = saved_modes.c_cc[VERASE];
    raw_modes = make_raw(saved_modes);
    install_handlers();
    // Handlers first, then raw mode: a signal from here on finds the modes to hand back.
    if (tcsetattr(in_fd, TCSAFLUSH, &raw_modes) != 0) {
        error = std::string("cannot set the terminal to raw mode: ") + std::strerror(errno);
        return false;
    }
    opened = 1;
    raw_active = 1;
    write_all(out_fd, ENTER_SEQUENCE, sizeof ENTER_SEQUENCE - 1);
    return true;
}

bool terminal_is_open() {
    return opened != 0;
}

void terminal_restore() {
    if (!opened) return;
    // Block the handlers so a signal cannot hand the terminal back a second time midway.
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    opened = 0;
    if (raw_active) {
        raw_active = 0;
        write_all(out_fd, LEAVE_SEQUENCE, sizeof LEAVE_SEQUENCE - 1);
        tcsetattr(in_fd, TCSADRAIN, &saved_modes);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

uint8_t terminal_erase_character() {
    return erase_character;
}

terminal_size terminal_get_size() {
    winsize size{};
    if (out_fd >= 0 && ioctl(out_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
        return {size.ws_col, size.ws_row};
    return {VIDEO_COLUMNS, VIDEO_ROWS};
}

int terminal_take_events() {
    return pending_events.exchange(0);
}

void terminal_write(std::string_view bytes) {
    if (out_fd < 0 || bytes.empty()) return;
    write_all(out_fd, bytes.data(), bytes.size());
}

int terminal_read(char* buffer, int size, int timeout_ms) {
    pollfd p[2] = {{in_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int ready = poll(p, wake_pipe[0] >= 0 ? 2 : 1, timeout_ms);
    if (ready < 0) return errno == EINTR ? TERMINAL_INTERRUPTED : TERMINAL_GONE;
    if (ready == 0) return TERMINAL_TIMEOUT;
    if (p[1].revents & POLLIN) {
        char drained[16];
        while (::read(wake_pipe[0], drained, sizeof drained) > 0) {
        }
        return TERMINAL_INTERRUPTED;
    }
    ssize_t n = ::read(in_fd, buffer, static_cast<size_t>(size));
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return TERMINAL_INTERRUPTED;
    return TERMINAL_GONE;
}
