/*
 * Turns the command line into a batch_options by way of getopt_long, and holds the usage and help
 * texts. The parser copies the argument pointers, loops over the options, then takes what remains
 * as database names and checks the combination. A usage error comes back as text in the error
 * field and is not printed here, so a caller has to test that field before using the rest. The
 * getopt variables (optind, optarg, opterr, optopt) belong to the whole process, so two parses
 * must not run at once.
 */
#include "batch/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

const char* const BATCH_USAGE_LINE =
    "usage: nvbatch [-qrn0] [-j N] [--json] [--skip-converted] [--strict]\n"
    "               [--files-from FILE] [DATABASE | FOLDER]...";

namespace {
// Starting at 256 puts these values past any unsigned char, so none can be taken for a short
// option letter in the parser's switch.
enum long_only : int {
    OPT_FILES_FROM = 256,
    OPT_JSON,
    OPT_SKIP_CONVERTED,
    OPT_STRICT,
    OPT_HELP,
    OPT_VERSION
};

// With a null flag, getopt_long returns the last field of the row, so --quiet and -q reach the
// same case. The row of nulls ends the table both for getopt_long and for long_options_named.
constexpr option LONG_OPTIONS[] = {
    {"quiet", no_argument, nullptr, 'q'},
    {"jobs", required_argument, nullptr, 'j'},
    {"recursive", no_argument, nullptr, 'r'},
    {"null", no_argument, nullptr, '0'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"files-from", required_argument, nullptr, OPT_FILES_FROM},
    {"json", no_argument, nullptr, OPT_JSON},
    {"skip-converted", no_argument, nullptr, OPT_SKIP_CONVERTED},
    {"strict", no_argument, nullptr, OPT_STRICT},
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

constexpr std::string_view LONG_PREFIX = "--";

// The long options a name given on the command line stands for: the one of that name, or every
// one whose name begins with it.
std::vector<const option*> long_options_named(std::string_view name) {
    std::vector<const option*> found;
    // Every name begins with the empty text, so without this "--=x" would match the whole table.
    if (name.empty()) return found;
    for (const option* o = LONG_OPTIONS; o->name; ++o) {
        const std::string_view full = o->name;
        // An exact name wins outright. Short of that, "st" finds only strict, while "s" finds both
        // skip-converted and strict.
        if (full == name) return {o};
        if (full.starts_with(name)) found.push_back(o);
    }
    return found;
}

// What went wrong with a long option, worded as getopt_long words it: `given` is the argument
// as typed, missing_argument says getopt found no argument where one is needed.
std::string long_option_error(const std::string& given, bool missing_argument) {
    const std::string_view typed = std::string_view(given).substr(LONG_PREFIX.size());
    const size_t equals = typed.find('=');
    // Without an '=' the position is npos and the whole text is looked up; "--json=1" is looked up
    // as "json".
    const std::vector<const option*> found = long_options_named(typed.substr(0, equals));
    if (found.empty()) return "unknown option '" + given + "'";
    if (found.size() > 1) {
        std::string error = "option '" + given + "' is ambiguous; possibilities:";
        for (const option* o : found) error += " '--" + std::string(o->name) + "'";
        return error;
    }
    const std::string name = "--" + std::string(found[0]->name);
    if (missing_argument) return "option '" + name + "' needs an argument";
    if (equals != std::string_view::npos && found[0]->has_arg == no_argument)
        return "option '" + name + "' doesn't allow an argument";
    return "unknown option '" + given + "'";
}

// A job count of 1 to MAX_JOBS, or 0 when the text is none.
int job_count(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long count = std::strtol(text, &end, 10);
    // errno catches overflow, end == text a missing number, and *end trailing characters: "",
    // "8x", "0" and "257" all give 0. The range is checked before the value is narrowed to int.
    if (errno || end == text || *end || count < 1 || count > MAX_JOBS) return 0;
    return static_cast<int>(count);
}
} // namespace

batch_options parse_batch_arguments(int argc, const char* const argv[]) {
    batch_options options;
    // getopt keeps its place between calls; 0 starts it afresh (and lets it permute again).
    optind = 0;
    opterr = 0; // the messages are nvbatch's own
    // getopt puts the names after the options; it does so in a copy.
    std::vector<char*> arguments;
    // The const_cast only satisfies getopt_long's signature: it reorders the pointers and leaves
    // the characters alone. The null added after the loop ends the copy as argv[argc] ends the
    // original.
    for (int i = 0; i < argc; ++i) arguments.push_back(const_cast<char*>(argv[i]));
    arguments.push_back(nullptr);
    for (;;) {
        // The leading colon makes getopt_long return ':' when an argument is missing, instead of
        // the '?' it gives for other errors.
        const int option = getopt_long(argc, arguments.data(), ":qj:rn0", LONG_OPTIONS, nullptr);
        const std::string given = optind > 0 && optind <= argc ? arguments[optind - 1] : "";
        if (option == -1) break;
        switch (option) {
        case 'q':
            options.quiet = true;
            break;
        case 'j':
            options.jobs = job_count(optarg);
            // A jobs value of 0 stands for one per processor only as the default; typed as "-j 0"
            // it is an error.
            if (!options.jobs)
                options.error = "invalid job count '" + std::string(optarg) + "' (1 to " +
                                std::to_string(MAX_JOBS) + ")";
            break;
        case 'r':
            options.recursive = true;
            break;
        case 'n':
            options.dry_run = true;
            break;
        case '0':
            options.null_separated = true;
            break;
        case OPT_FILES_FROM:
            options.files_from = optarg;
            break;
        case OPT_JSON:
            options.json = true;
            break;
        case OPT_SKIP_CONVERTED:
            options.skip_converted = true;
            break;
        case OPT_STRICT:
            options.strict = true;
            break;
        case OPT_HELP:
            options.help = true;
            break;
        case OPT_VERSION:
            options.version = true;
            break;
        case ':':
        default: {
            // getopt leaves a short option in optopt; a long one is judged from what was typed.
            const bool missing_argument = option == ':';
            if (given.starts_with(LONG_PREFIX))
                options.error = long_option_error(given, missing_argument);
            else if (missing_argument)
                options.error = "option '-" + std::string(1, char(optopt)) + "' needs an argument";
            else
                options.error = "unknown option '-" + std::string(1, char(optopt)) + "'";
            break;
        }
        }
        // The first error ends the parse, before any database names are collected.
        if (!options.error.empty()) return options;
    }
    // The names now lie from optind on: with permuting, "CUST -q ORDERS" leaves CUST and ORDERS
    // here in the order typed.
    for (int i = optind; i < argc; ++i) options.databases.push_back(arguments[i]);
    // Help and version need no database, and a list given with --files-from stands in for names.
    if (!options.help && !options.version && options.databases.empty() &&
        options.files_from.empty())
        options.error = "no database named";
    // An earlier error is kept, so "-0" alone reports the missing database name.
    if (options.null_separated && options.files_from.empty() && options.error.empty())
        options.error = "-0/--null goes with --files-from";
    return options;
}

void print_batch_help() {
    // The usage text has no line feed of its own, so it is added here. The help text below is
    // itself the format string, so a percent sign in it would have to be doubled.
    std::printf("%s\n\n", BATCH_USAGE_LINE);
    std::printf(
        "Converts the companion files of each Keldra database (a .DBF file, named with or\n"
        "without its extension, in any letter case) to the Norvale formats, as nvconv does,\n"
        "writing the new files beside the old ones. A FOLDER stands for every database in it.\n"
        "\n"
        "  -q, --quiet            print only what failed\n"
        "  -j, --jobs N           convert N databases at once (default: one per processor)\n"
        "  -r, --recursive        folders: also every folder below (links to folders are\n"
        "                         not followed)\n"
        "      --files-from FILE  read more names from FILE, one a line ('-': standard input)\n"
        "  -0, --null             names in FILE end in a NUL byte, as find -print0 writes them\n"
        "  -n, --dry-run          read the old files and say what would be written; write nothing\n"
        "      --json             one JSON object per database on standard output\n"
        "      --skip-converted   pass over a database whose last conversion is complete\n"
        "      --strict           warnings make the exit status 1\n"
        "      --help             show this help\n"
        "      --version          show the version\n"
        "\n"
        "Exit status: 0 when everything was converted, 1 when a database was not found, a file\n"
        "failed or standard output could not be written (or, with --strict, a warning was\n"
        "given), 2 for a usage error. See nvbatch(1).\n");
}
