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

#include "platform/ending_signals.h"
#include "platform/video.h"

namespace {
// Sequences on entry: alternate screen, cursor hidden, xterm's metaSendsEscape saved and set
// (without it xterm sends Alt-Q as a Latin-1 letter).
constexpr char ENTER_SEQUENCE[] = "\x1b[?1049h"
                                  "\x1b[?25l"
                                  "\x1b[?1036s"
                                  "\x1b[?1036h";
// And on the way out, in reverse: colours reset, the terminal's default cursor shape
// (DECSCUSR 0), cursor shown, metaSendsEscape restored, normal screen.
constexpr char LEAVE_SEQUENCE[] = "\x1b[0m"
                                  "\x1b[0 q"
                                  "\x1b[?25h"
                                  "\x1b[?1036r"
                                  "\x1b[?1049l";

// The signals that end the process (ending_signals) hand the terminal back, then are raised
// again so the parent sees how the program ended. After SIGKILL, which cannot be caught, the
// terminal stays as it was left.
//
// What each signal did before our handler, to hand it on to afterwards (a sanitizer's report,
// or the default action).
constexpr int SIGNAL_SLOTS = NSIG;
struct sigaction previous_actions[SIGNAL_SLOTS];

int in_fd = -1;
int out_fd = -1;
termios saved_modes{};
termios raw_modes{};
uint8_t erase_character = 0x7F;
// Set from opening until the terminal is handed back for good.
volatile sig_atomic_t opened = 0;
// Set while the terminal is in raw mode; the handlers restore only then.
volatile sig_atomic_t raw_active = 0;
// Set by SIGCONT; the stop handler clears it before stopping, to tell a stop that happened
// from one the kernel discarded.
volatile sig_atomic_t continued = 0;
std::atomic<int> pending_events{0};
// The handlers also write a byte here, so a signal arriving just before poll() still wakes it.
int wake_pipe[2] = {-1, -1};

void wake() {
    if (wake_pipe[1] >= 0) {
        char byte = 0;
        [[maybe_unused]] ssize_t n = ::write(wake_pipe[1], &byte, 1);
    }
}
void drain_wake_pipe() {
    char drained[16];
    while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], drained, sizeof drained) > 0) {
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

void on_fatal_signal(int sig, siginfo_t* info, void*) {
    int saved_errno = errno;
    hand_back_in_handler();
    sigaction(sig, &previous_actions[sig], nullptr);
    // A fault raised by the processor happens again as the handler returns and reaches the
    // previous action with its real context; a signal that was sent (or a trap, which does not
    // repeat) is sent again. Either way it arrives once this handler has returned.
    bool fault = (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) &&
                 info != nullptr && info->si_code > 0;
    if (!fault) raise(sig);
    errno = saved_errno;
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, nullptr);
}

// Raw mode, the alternate screen and a whole redraw again (after a continue, or a stop that
// did not happen).
void take_back_in_handler() {
    if (opened) {
        tcsetattr(in_fd, TCSANOW, &raw_modes);
        write_all(out_fd, ENTER_SEQUENCE, sizeof ENTER_SEQUENCE - 1);
        raw_active = 1;
    }
    pending_events.fetch_or(TERMINAL_CONTINUED);
    wake();
}

void on_stop_signal(int sig) {
    int saved_errno = errno;
    hand_back_in_handler();
    continued = 0;
    // The stop itself is the default action, taken here with the signal unblocked, so the
    // process stops inside raise() and SIGCONT has run by the time it returns.
    signal(sig, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, sig);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(sig);
    install(sig, on_stop_signal, SA_RESTART);
    // In an orphaned process group (nvconv leading its own session, say) the kernel discards
    // the stop: raise() returns at once, no SIGCONT came, and the program goes on as before.
    if (!continued) take_back_in_handler();
    errno = saved_errno;
}

void on_continue(int) {
    int saved_errno = errno;
    continued = 1;
    // Whoever had the terminal while we were stopped may have changed its modes: set ours again.
    take_back_in_handler();
    errno = saved_errno;
}

void on_resize(int) {
    int saved_errno = errno;
    pending_events.fetch_or(TERMINAL_RESIZED);
    wake();
    errno = saved_errno;
}

// Installs the handler unless the parent set the signal to be ignored (nohup, a background
// job): such a signal stays ignored.
void install_unless_ignored(int sig, const struct sigaction& action) {
    if (sig <= 0 || sig >= SIGNAL_SLOTS) return;
    struct sigaction previous {};
    if (sigaction(sig, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
    // A number listed twice would otherwise hand on to this very handler.
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction == action.sa_sigaction) return;
    previous_actions[sig] = previous;
    sigaction(sig, &action, nullptr);
}

void install_handlers() {
    if (handlers_installed) return;
    handlers_installed = true;
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    struct sigaction fatal {};
    fatal.sa_sigaction = on_fatal_signal;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_SIGINFO;
    for (int sig = 1; sig < SIGNAL_SLOTS; ++sig)
        if (sigismember(&ending_signals(), sig) == 1) install_unless_ignored(sig, fatal);
    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    install_unless_ignored(SIGTSTP, stop);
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
    // The wake bytes first: a signal after this leaves its byte for the next read to see.
    drain_wake_pipe();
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
        drain_wake_pipe();
        return TERMINAL_INTERRUPTED;
    }
    ssize_t n = ::read(in_fd, buffer, static_cast<size_t>(size));
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return TERMINAL_INTERRUPTED;
    return TERMINAL_GONE;
}
