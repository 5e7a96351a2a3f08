#pragma once
// nvbatch's texts for people: the messages of a database on standard error, its progress line
// on standard output, and the closing summary.
#include <string>
#include <string_view>

#include "batch/outcome.h"

// A text as it may go to a terminal or a log: every control character (C0, DEL, and C1 whether
// UTF-8 or a lone byte) and every byte that is no part of a valid UTF-8 character as \xHH, so
// that no name can move the cursor, clear the screen or set a title, and a name that is not
// UTF-8 shows each of its bytes. Characters of valid UTF-8 stay as they are.
std::string printable(std::string_view text);

// "nvbatch: HOSTPATH: cannot create: Permission denied" for each error, then
// "nvbatch: HOSTPATH: warning: ..." for each warning; every line ends in a line feed.
std::string message_lines(const database_outcome& outcome);

// "/data/CUST  directory ok  forms A B  labels A!  reports -  browse ok  rules 3": the path as
// shown, then per kind what was written ("ok", the file letters, the rules kept), with "!"
// after the letter of a file that failed, "failed" for a directory, browse or rules file that
// did, and "-" for a kind with no file; "already converted" for a database passed over. A dry run
// adds its file list, one "OLD -> NEW" line a file. Empty for a target that is no database.
std::string progress_lines(const database_outcome& outcome);

struct run_totals {
    int databases = 0; // databases named or found, including those not found
    int converted = 0;
    int with_problems = 0;
    int not_found = 0;
    int skipped = 0;
    int warnings = 0;
    int unreadable = 0; // folders and lists that could not be read
    void count(const database_outcome& outcome);
};

// "N databases: X converted, Y with problems, Z not found (W warnings), in T s".
std::string summary_line(const run_totals& totals, double seconds, bool dry_run);
