/*
 * Parses several command lines, lets each choose its output form, and checks what that form makes
 * of one fixed converted outcome. The text and JSON forms are told apart by how their lines begin,
 * so most of the wording is left unchecked.
 */
#include "batch/output_form.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
database_outcome converted_database() {
    database_outcome outcome;
    outcome.shown = "/data/CUST";
    outcome.dos_path = "C:\\DATA\\CUST";
    outcome.files.push_back(
        {file_kind::directory, 0, "/data/CUST.DRF", "/data/CUST.DRN", file_result::written, 42});
    return outcome;
}

// The form follows the command line, and --json holds whatever else it says: a script that
// asked for JSON lines gets them, also with --quiet.
TEST(OutputForm, IsChosenOnceFromTheCommandLine) {
    struct form_case {
        std::vector<const char*> arguments;
        const char* expected; // "text", "none" or "json"
    };
    const form_case cases[] = {
        {{}, "text"},
        {{"-q"}, "none"},
        {{"--json"}, "json"},
        {{"--json", "-q"}, "json"},
        {{"-q", "--json"}, "json"},
    };
    const database_outcome outcome = converted_database();
    for (const form_case& c : cases) {
        std::vector<const char*> argv{"nvbatch"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        // The table name comes after the options, so the cases differ in their options alone.
        argv.push_back("/data/CUST.DBF");
        const batch_options options =
            parse_batch_arguments(static_cast<int>(argv.size()), argv.data());
        // A rejected command line ends the whole test here, leaving the later cases unrun.
        ASSERT_TRUE(options.error.empty()) << options.error;
        const std::string lines = chosen_output_form(options).lines(outcome);
        const std::string expected = c.expected;
        SCOPED_TRACE(expected);
        if (expected == "none") {
            EXPECT_EQ(lines, "");
        } else if (expected == "text") {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix check.
            EXPECT_EQ(lines.rfind("/data/CUST  directory ok", 0), 0u) << lines;
        } else {
            EXPECT_EQ(lines.rfind("{", 0), 0u) << lines;
            EXPECT_NE(lines.find("\"status\":\"converted\""), std::string::npos) << lines;
        }
        // back() needs a non-empty string, and "none" gives an empty one.
        if (!lines.empty()) {
            EXPECT_EQ(lines.back(), '\n');
        }
    }
}
} // namespace
