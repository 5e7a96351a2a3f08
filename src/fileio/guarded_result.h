#pragma once
// What every guarded file operation (fileio/guarded.h) gives back; a file_result is made of it.
#include <cstdint>

// The result of every guarded operation (the signed codes of the DOS program beside each).
enum class [[nodiscard]] guarded_result : int16_t{
    ok = 0,
    continued = 1, // failed and the user chose Continue; open: no such file (without a prompt)
    end_of_file = 2,
    escaped = -1, // Esc at the prompt
    aborted = -2, // the abort key at the prompt
};

// True when the operation went through: neither a failure nor the end of the file.
constexpr bool succeeded(guarded_result r) {
    return r == guarded_result::ok;
}
