#pragma once
// The progress bar of a long run on a terminal: "[ 1200/10000] 12%  310 databases/s, 28 s
// left" on one line of standard error, redrawn in place, cleared at the end. Shown only when
// standard error is a terminal and once the run has gone on for a second. Where the total
// cannot be told beforehand (a list read from a pipe), "[ 1200]  310 databases/s".
#include <chrono>
#include <string>

class progress_bar {
  public:
    // enabled: standard error is a terminal and the bar is wanted; total -1 when unknown.
    progress_bar(bool enabled, int columns, long total);
    // Takes the bar off the line so that other text can be written there.
    void clear();
    // Draws the bar for `done` databases when it is due (after a second, then at most a few
    // times a second).
    void update(int done);
    // The text of the bar (without any control sequence), cut to the terminal width.
    std::string text(int done, double seconds) const;

  private:
    std::string cut_to_width(std::string bar) const;
    using clock = std::chrono::steady_clock;
    bool enabled_;
    int columns_;
    long total_;
    bool shown_ = false;
    clock::time_point start_ = clock::now();
    clock::time_point drawn_{};
};
