#include "batch/progress_bar.h"

#include <cstdio>

namespace {
constexpr double DELAY_SECONDS = 1.0;  // a shorter run shows no bar
constexpr double REDRAW_SECONDS = 0.2; // the bar is redrawn at most this often
constexpr int PERCENT = 100;
constexpr int SECONDS_PER_MINUTE = 60;
constexpr const char* CLEAR_LINE = "\r\033[K"; // carriage return, erase to the end of the line
} // namespace

progress_bar::progress_bar(bool enabled, int columns, long total)
    : enabled_(enabled && total != 0), columns_(columns), total_(total) {}

std::string progress_bar::text(int done, double seconds) const {
    char line[160];
    const double rate = seconds > 0 ? done / seconds : 0;
    if (total_ < 0) {
        std::snprintf(line, sizeof line, "[%d]  %.0f databases/s", done, rate);
        return cut_to_width(line);
    }
    const long left =
        rate > 0 && done < total_ ? static_cast<long>((total_ - done) / rate + 0.5) : 0;
    char remaining[32];
    if (left >= SECONDS_PER_MINUTE)
        std::snprintf(remaining, sizeof remaining, "%ld min %02ld s", left / SECONDS_PER_MINUTE,
                      left % SECONDS_PER_MINUTE);
    else
        std::snprintf(remaining, sizeof remaining, "%ld s", left);
    // The tree may have changed since it was counted: never more than all.
    const long percent = done < total_ ? static_cast<long>(done) * PERCENT / total_ : PERCENT;
    std::snprintf(line, sizeof line, "[%d/%ld] %ld%%  %.0f databases/s, %s left", done, total_,
                  percent, rate, remaining);
    return cut_to_width(line);
}

std::string progress_bar::cut_to_width(std::string bar) const {
    // The last column stays free: writing there would wrap the line on many terminals.
    if (columns_ > 1 && static_cast<int>(bar.size()) >= columns_) bar.resize(columns_ - 1);
    return bar;
}

void progress_bar::clear() {
    if (!shown_) return;
    std::fputs(CLEAR_LINE, stderr);
    shown_ = false;
}

void progress_bar::update(int done) {
    if (!enabled_) return;
    const clock::time_point now = clock::now();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    if (seconds < DELAY_SECONDS) return;
    if (shown_ && std::chrono::duration<double>(now - drawn_).count() < REDRAW_SECONDS) return;
    std::fprintf(stderr, "%s%s", CLEAR_LINE, text(done, seconds).c_str());
    std::fflush(stderr);
    shown_ = true;
    drawn_ = now;
}
