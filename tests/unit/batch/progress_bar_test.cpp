#include "batch/progress_bar.h"

#include <gtest/gtest.h>

// The total is counted before the run, which may then find more (the tree grew) or cannot be
// counted at all (names read from a pipe): the bar never says more than all, nor a time left
// below nothing.
TEST(ProgressBar, TextForTotalsCountedOrNot) {
    struct {
        long total;
        int done;
        double seconds;
        const char* text;
    } cases[] = {
        {1000, 250, 10, "[250/1000] 25%  25 databases/s, 30 s left"},
        {1000, 1200, 10, "[1200/1000] 100%  120 databases/s, 0 s left"},
        {-1, 1200, 10, "[1200]  120 databases/s"},
    };
    for (const auto& c : cases) {
        progress_bar bar(false, 80, c.total);
        EXPECT_EQ(bar.text(c.done, c.seconds), c.text) << c.total;
    }
}
