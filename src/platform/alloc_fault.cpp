#include "platform/alloc_fault.h"

#include <new>

namespace {
// Per thread: a test that lets one conversion run out of memory leaves the others alone.
thread_local int remaining = -1;
thread_local bool failing_for_good = false;
thread_local bool throwing = false;
} // namespace

void fail_allocation_after(int successes, bool keep_failing) {
    remaining = successes;
    failing_for_good = keep_failing && successes >= 0;
    throwing = false;
}

void throw_at_allocation_after(int successes) {
    fail_allocation_after(successes);
    throwing = true;
}

bool allocation_fails() {
    if (remaining < 0) return false;
    if (remaining > 0) {
        --remaining;
        return false;
    }
    if (!failing_for_good) remaining = -1;
    if (throwing) {
        throwing = false;
        throw std::bad_alloc();
    }
    return true;
}
