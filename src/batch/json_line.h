#pragma once
// nvbatch --json: one JSON object a database, on one line.
#include <string>

#include "batch/outcome.h"

// The object of one outcome, with its line feed. Host paths that are not valid UTF-8 have
// U+FFFD for each byte that is not, and beside them a field of the same name with "_hex"
// added that holds the exact bytes in hexadecimal.
std::string json_line(const database_outcome& outcome);
// "converted", "problems", "not found", "already converted", "unreadable", "no database";
// "would convert" on a dry run.
std::string status_name(const database_outcome& outcome);
