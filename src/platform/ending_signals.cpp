#include "platform/ending_signals.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {
// Term and Core in signal(7), beside the real-time signals, whose numbers are not constants.
// SIGIOT, SIGPOLL and SIGUNUSED are other names of SIGABRT, SIGIO and SIGSYS.
constexpr int ENDING_SIGNALS[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
constexpr int SIGNAL_SLOTS = NSIG;
constexpr int HOLD_WAIT_MS = 1; // a hold lasts a few system calls

// Lock-free, so that the handlers may use them.
std::atomic<int> holds{0};
std::atomic<bool> ending{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

thread_local int thread_holds = 0; // the holds of this thread, one within the other

void (*cleanup_on_signal)() = nullptr;
struct sigaction previous_actions[SIGNAL_SLOTS];
bool installed = false;

void on_ending_signal(int sig, siginfo_t* info, void*) {
    const int saved_errno = errno;
    ending.store(true);
    while (holds.load() > 0) poll(nullptr, 0, HOLD_WAIT_MS);
    if (cleanup_on_signal) cleanup_on_signal();
    sigaction(sig, &previous_actions[sig], nullptr);
    // A fault raised by the processor happens again as the handler returns and reaches the
    // previous action with its real context; a signal that was sent is sent again. Either way it
    // arrives once this handler has returned, the signal being blocked while it runs.
    const bool fault = (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) &&
                       info != nullptr && info->si_code > 0;
    if (!fault) raise(sig);
    errno = saved_errno;
}
} // namespace

const sigset_t& ending_signals() {
    static const sigset_t set = [] {
        sigset_t s;
        sigemptyset(&s);
        for (int sig : ENDING_SIGNALS) sigaddset(&s, sig);
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&s, sig);
        return s;
    }();
    return set;
}

void end_cleanly_on_signals(void (*cleanup)()) {
    if (installed) return;
    installed = true;
    cleanup_on_signal = cleanup;
    struct sigaction action {};
    action.sa_sigaction = on_ending_signal;
    action.sa_mask = ending_signals(); // one handler at a time on a thread
    action.sa_flags = SA_SIGINFO;
    // One call a signal, as the program starts: the signals wait meanwhile, and one that was to
    // be ignored gets its SIG_IGN back before they may come again (which drops it if it came).
    sigset_t previous_mask;
    pthread_sigmask(SIG_BLOCK, &ending_signals(), &previous_mask);
    for (int sig = 1; sig < SIGNAL_SLOTS; ++sig) {
        if (sigismember(&ending_signals(), sig) != 1) continue;
        struct sigaction previous {};
        if (sigaction(sig, &action, &previous) != 0) continue;
        if (previous.sa_handler == SIG_IGN)
            sigaction(sig, &previous, nullptr);
        else
            previous_actions[sig] = previous;
    }
    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
}

bool process_ending() {
    return ending.load();
}

signals_held::signals_held() {
    pthread_sigmask(SIG_BLOCK, &ending_signals(), &previous_);
    // A hold within a hold of the same thread is part of it: the handler waits for both.
    if (thread_holds++ > 0) return;
    holds.fetch_add(1);
    if (ending.load()) {
        // The handler may already have looked: this hold must not begin. The end is near.
        holds.fetch_sub(1);
        for (;;) pause();
    }
}

signals_held::~signals_held() {
    if (--thread_holds == 0) holds.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
