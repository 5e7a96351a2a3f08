// Provisional: every directory counts as missing until the drive stand-in resolves paths.
#include "fileio/paths.h"

int normalise_directory(std::string* path) { return path ? 3 : 1; }
