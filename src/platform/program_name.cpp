#include "platform/program_name.h"

#include <cerrno>

const char* program_name() {
    // The last component of argv[0], as the C library keeps it from the start.
    return program_invocation_short_name;
}
