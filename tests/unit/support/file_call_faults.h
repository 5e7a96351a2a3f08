#pragma once
// Faults put into the file-system calls of platform/file_calls.h: one call of the table fails
// at its n-th use with a chosen errno, as the system's would, and the system's own calls are
// back when the scope ends.
#include <cerrno>
#include <type_traits>
#include <utility>

#include "platform/file_calls.h"

// The system's calls come back when it goes.
struct file_calls_restored {
    file_calls_restored() = default;
    file_calls_restored(const file_calls_restored&) = delete;
    file_calls_restored& operator=(const file_calls_restored&) = delete;
    ~file_calls_restored() { host_file_calls = system_file_calls(); }
};

// fault<&file_calls::pwrite>::fail_at(3, ENOSPC): the third pwrite from now fails with ENOSPC;
// every other goes to the call that was in place before (the system's, or a test's own).
// uses() tells how many were made since; fail_at(0) only counts them.
template <auto Member> struct fault {
    using call_type = std::remove_reference_t<decltype(std::declval<file_calls&>().*Member)>;
    static inline call_type underlying = nullptr;
    static inline int failing_use = 0;
    static inline int error = EIO;
    static inline int made = 0;

    template <class R, class... A> static R call(A... arguments) {
        if (++made == failing_use) {
            errno = error;
            if constexpr (std::is_pointer_v<R>)
                return nullptr;
            else
                return R(-1);
        }
        return underlying(arguments...);
    }
    template <class R, class... A> static call_type wrapper_of(R (*)(A...)) {
        return &call<R, A...>;
    }
    static void fail_at(int use, int errno_value = EIO) {
        const call_type wrapper = wrapper_of(call_type{});
        if (host_file_calls.*Member != wrapper) underlying = host_file_calls.*Member;
        host_file_calls.*Member = wrapper;
        failing_use = use;
        error = errno_value;
        made = 0;
    }
    static int uses() { return made; }
};
