#include "batch/batch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/version.h"
#include "run/conversion_run.h"

namespace {
constexpr const char* USAGE = "usage: nvbatch [--quiet] DATABASE...";
constexpr const char* DBF_EXTENSION = ".dbf";
constexpr const char* NO_WORKING_DIRECTORY = "the working directory cannot be read";

bool is_plain_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The letters of the files of one kind, in the order converted.
std::string letters_of(const conversion_context& context, file_kind kind) {
    std::string letters;
    for (const file_report& file : context.files)
        if (file.kind == kind) letters += file.letter;
    return letters;
}

std::string letters_or_dash(const std::string& letters) {
    if (letters.empty()) return "-";
    std::string spaced;
    for (char letter : letters) {
        if (!spaced.empty()) spaced += ' ';
        spaced += letter;
    }
    return spaced;
}

void print_help() {
    std::printf("%s\n\n", USAGE);
    std::printf("Converts the companion files of each Keldra database (a .DBF file, named with or\n"
                "without its extension, in any letter case) to the Norvale formats, as nvconv\n"
                "does, writing the new files beside the old ones.\n\n"
                "  --quiet    print nothing on success\n"
                "  --help     show this help\n"
                "  --version  show the version\n\n"
                "Exit status: 0 when nothing was reported, 1 when a database was missing or a\n"
                "file problem was reported, 2 for a usage error.\n");
}
} // namespace

batch_options parse_batch_arguments(int argc, const char* const argv[]) {
    batch_options options;
    bool only_names = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (!only_names && argument == "--") {
            only_names = true;
        } else if (!only_names && argument == "--quiet") {
            options.quiet = true;
        } else if (!only_names && argument == "--help") {
            options.help = true;
        } else if (!only_names && argument == "--version") {
            options.version = true;
        } else if (!only_names && argument.size() > 1 && argument[0] == '-') {
            options.error = "unknown option " + argument;
        } else {
            options.databases.push_back(argument);
        }
    }
    if (options.error.empty() && !options.help && !options.version && options.databases.empty())
        options.error = "no database named";
    return options;
}

std::string find_database_file(const std::string& argument) {
    std::error_code error;
    std::filesystem::path named = std::filesystem::absolute(argument, error);
    std::string leaf = named.filename().string();
    if (error || leaf.empty() || leaf == "." || leaf == "..") return "";
    // The folder as the system resolves it: ".." after a link goes where the link leads.
    std::filesystem::path folder = std::filesystem::canonical(named.parent_path(), error);
    if (error) return "";
    std::filesystem::path given = folder / leaf;
    bool has_extension =
        leaf.size() > 4 && equal_ignoring_ascii_case(leaf.substr(leaf.size() - 4), DBF_EXTENSION);
    if (has_extension && is_plain_file(given)) return given.string();
    // The usual spellings first, so that naming many databases reads no directory at all.
    for (const char* extension : {".DBF", ".dbf"}) {
        std::filesystem::path candidate = folder / (leaf + extension);
        if (is_plain_file(candidate)) return candidate.string();
    }
    // Then the name in any letter case, with or without its extension. Of case twins the one
    // that sorts first (the upper-case one) wins, as it keeps its own DOS name.
    static std::map<std::string, std::vector<std::string>> folders_read;
    auto [place, is_new] = folders_read.try_emplace(folder.string());
    if (is_new) {
        std::error_code unreadable;
        std::filesystem::directory_iterator it(folder, unreadable), end;
        for (; !unreadable && it != end; it.increment(unreadable))
            place->second.push_back(it->path().filename().string());
        std::sort(place->second.begin(), place->second.end());
    }
    for (const std::string& candidate : place->second) {
        bool matches = equal_ignoring_ascii_case(candidate, leaf + DBF_EXTENSION) ||
                       (has_extension && equal_ignoring_ascii_case(candidate, leaf));
        if (matches && is_plain_file(folder / candidate)) return (folder / candidate).string();
    }
    return "";
}

std::string progress_line(const conversion_context& context) {
    // The rules step did not get its memory, or lost it: no count to give.
    bool rules_converted = false;
    for (const file_report& file : context.files)
        if (file.kind == file_kind::rules)
            rules_converted = file.result != file_result::out_of_memory;
    std::string line = context.database_path;
    line += "  directory done";
    line += "  forms " + letters_or_dash(letters_of(context, file_kind::form));
    line += "  labels " + letters_or_dash(letters_of(context, file_kind::label));
    line += "  reports " + letters_or_dash(letters_of(context, file_kind::report));
    line += "  browse done";
    line += "  rules " + (rules_converted ? std::to_string(context.rules_kept) : std::string("-"));
    return line;
}

namespace {
// nvbatch's view of a run: its progress line once the database is converted.
class progress_lines : public conversion_observer {
  public:
    explicit progress_lines(bool quiet) : quiet_(quiet) {}
    void run_finished(const conversion_context& context) override {
        if (!quiet_) std::printf("%s\n", progress_line(context).c_str());
    }

  private:
    bool quiet_;
};
} // namespace

int run_batch(int argc, const char* const argv[]) {
    batch_options options = parse_batch_arguments(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "nvbatch: %s\n%s\n", options.error.c_str(), USAGE);
        return BATCH_USAGE;
    }
    if (options.help) {
        print_help();
        return BATCH_OK;
    }
    if (options.version) {
        std::printf("nvbatch %s\n", PROGRAM_VERSION);
        return BATCH_OK;
    }
    batch_console prompts;
    progress_lines progress(options.quiet);
    // Without a working directory, databases named by an absolute path are still converted.
    const bool working_directory_read = dos_start() == DOS_OK;
    int status = BATCH_OK;
    for (const std::string& argument : options.databases) {
        if (!working_directory_read && std::filesystem::path(argument).is_relative()) {
            std::fprintf(stderr, "nvbatch: no database %s: %s\n", argument.c_str(),
                         NO_WORKING_DIRECTORY);
            status = BATCH_REPORTED;
            continue;
        }
        std::string host_file = find_database_file(argument);
        std::string dos_file;
        if (host_file.empty() || host_to_dos(host_file, dos_file) != DOS_OK ||
            dos_file.size() < 4) {
            std::fprintf(stderr, "nvbatch: no database %s\n", argument.c_str());
            status = BATCH_REPORTED;
            continue;
        }
        std::string database_path = dos_file.substr(0, dos_file.size() - 4); // less ".DBF"
        int before = prompts.prompts;
        conversion_context context(database_path, &prompts);
        convert_database(context, progress);
        if (prompts.prompts != before) status = BATCH_REPORTED;
    }
    std::fflush(stdout);
    return status;
}
