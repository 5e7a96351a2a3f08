#pragma once
// A switch that makes allocations fail on purpose, so tests can reach the out-of-memory paths.
// Every place that allocates a record, a text or a buffer the formats describe asks
// allocation_fails() first and treats true as the allocation failing. The switch is per thread.

// The next `successes` allocations succeed, the one after them fails, and so do all later ones
// when `keep_failing` is set. A negative count turns the switch off.
void fail_allocation_after(int successes, bool keep_failing = false);
// The same once, but the failing allocation throws std::bad_alloc, as operator new does where
// nothing asks first.
void throw_at_allocation_after(int successes);
bool allocation_fails();
