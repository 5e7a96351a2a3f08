#pragma once
// Signals that end the process, and the few steps that a signal must not cut in two.
//
// While a thread holds them (a signals_held in scope), such a signal waits. Once the handlers
// are installed, one that arrives on another thread meanwhile lets no further hold begin, waits
// for those under way to end, runs the cleanup it was given, and then ends the process with the
// signal, as it would have ended without the handler (or hands it to the handler found there
// before, a sanitizer's say). Without the handlers a signal that waited takes its course as
// soon as the hold ends.
#include <csignal>

// Every signal whose default action ends the process (real-time ones included), but SIGKILL,
// which cannot be caught, and SIGXFSZ, which the programs ignore so that an over-limit write
// fails with EFBIG and is reported.
const sigset_t& ending_signals();

// Installs the handlers, once: later calls change nothing. A signal set to be ignored (nohup, a
// background job) stays ignored. cleanup may only make calls that are safe in a signal handler.
void end_cleanly_on_signals(void (*cleanup)());

// True once one of the handlers has begun ending the process.
bool process_ending();

// Holds the ending signals on this thread for its lifetime. A thread that would begin a hold
// while the process is ending waits for the end instead.
class signals_held {
  public:
    signals_held();
    ~signals_held();
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

  private:
    sigset_t previous_;
};
