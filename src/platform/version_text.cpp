#include "platform/version_text.h"

#include "platform/version.h"

namespace {
// The licence of LICENSE, in the words GNU tools use for theirs.
constexpr const char* LICENCE_LINES =
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";
} // namespace

std::string version_text(const std::string& program) {
    return program + " (" + PACKAGE_NAME + ") " + PROGRAM_VERSION + "\nCopyright (C) " +
           PROGRAM_COPYRIGHT + "\n" + LICENCE_LINES;
}
