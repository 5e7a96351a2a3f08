#include "platform/alloc_fault.h"

namespace {
int remaining = -1;
bool failing_for_good = false;
} // namespace

void fail_allocation_after(int successes, bool keep_failing) {
    remaining = successes;
    failing_for_good = keep_failing && successes >= 0;
}

bool allocation_fails() {
    if (remaining < 0) return false;
    if (remaining > 0) {
        --remaining;
        return false;
    }
    if (!failing_for_good) remaining = -1;
    return true;
}
