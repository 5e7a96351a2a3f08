/*
 * Gives file outcomes their wording and translates guarded access results into them. Old and new
 * files have separate translations because the same failure means unreadable for one and a failed
 * write for the other; an abort stays an abort in both.
 */
#include "fileio/file_result.h"

#include "fileio/guarded.h"

std::string_view result_name(file_result r) {
    switch (r) {
    case file_result::written:
        return "written";
    case file_result::would_write:
        return "would write";
    case file_result::nothing_to_write:
        return "nothing to write";
    case file_result::old_file_missing:
        return "old file missing";
    case file_result::old_file_unreadable:
        return "old file unreadable";
    case file_result::given_up:
        return "given up";
    case file_result::write_failed:
        return "write failed";
    case file_result::out_of_memory:
        return "out of memory";
    case file_result::aborted:
        return "aborted";
    }
    return "unknown";
}

// Reaching the end of the old file counts as success, so ok and end_of_file both give written,
// here meaning that reading raised no objection.
file_result old_file_result(guarded_result guarded) {
    switch (guarded) {
    case guarded_result::ok:
    case guarded_result::end_of_file:
        return file_result::written;
    case guarded_result::aborted:
        return file_result::aborted;
    default:
        return file_result::old_file_unreadable;
    }
}

// end_of_file has no case of its own and becomes write_failed, unlike in old_file_result.
file_result new_file_result(guarded_result guarded) {
    switch (guarded) {
    case guarded_result::ok:
        return file_result::written;
    case guarded_result::aborted:
        return file_result::aborted;
    default:
        return file_result::write_failed;
    }
}
