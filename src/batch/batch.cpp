#include "batch/batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "batch/json_line.h"
#include "batch/messages.h"
#include "batch/options.h"
#include "batch/outcome.h"
#include "batch/progress_bar.h"
#include "batch/targets.h"
#include "platform/dos_drives.h"
#include "platform/host_files.h"
#include "platform/version_text.h"

namespace {
constexpr auto BAR_REFRESH = std::chrono::milliseconds(200);

// Standard output, flushed before anything goes to standard error so that a log of both
// keeps them in order; the first failure to write it is kept. Each database's lines (on each of
// the two outputs) go out in one write, however long, so that runs sharing one output file
// (xargs -P, parallel) do not cut into each other's lines; a pipe keeps a write whole against
// other writers only up to its atomic size (PIPE_BUF), which the manual page says.
constexpr size_t OUTPUT_BUFFER = size_t(64) * 1024;

struct output {
    int write_error = 0;

    output() { std::setvbuf(stdout, nullptr, _IOFBF, OUTPUT_BUFFER); }
    void out(const std::string& text) {
        if (text.empty()) return;
        flush();
        if (int error = write_whole(fileno(stdout), text)) failed(error);
    }
    void err(const std::string& text) {
        if (text.empty()) return;
        flush();
        (void)write_whole(fileno(stderr), text);
    }
    // What stdio holds (the help, the version) goes first.
    void flush() {
        if (std::fflush(stdout) != 0) failed(errno);
    }
    void failed(int error) {
        if (!write_error) write_error = error ? error : EIO;
    }
    // Flushes what is left; BATCH_REPORTED, with the message, when standard output lost text.
    int finish(int status) {
        flush();
        if (std::ferror(stdout)) failed(errno);
        if (!write_error) return status;
        std::fprintf(stderr, "nvbatch: write error: %s\n", std::strerror(write_error));
        return BATCH_REPORTED;
    }
};

database_outcome converted_safely(const database_target& target,
                                  const conversion_settings& settings) {
    try {
        return convert_target(target, settings);
    } catch (const std::bad_alloc&) {
        database_outcome outcome;
        outcome.shown = target.shown;
        outcome.status = database_status::problems;
        outcome.errors.push_back({target.shown, "convert", std::strerror(ENOMEM)});
        return outcome;
    }
}

// Starts up to `jobs` threads that run `work`. Threads are a resource like any other: one the
// system cannot start (a limit on processes or on memory) is done without, the work goes to
// those that started, and that is said once on standard error (nothing is on standard output
// yet). None at all leaves the work to the calling thread.
template <class Work>
void start_workers(std::vector<std::thread>& workers, int jobs, const Work& work) {
    std::string reason;
    try {
        workers.reserve(static_cast<size_t>(jobs));
        for (int j = 0; j < jobs; ++j) workers.emplace_back(work);
    } catch (const std::system_error& e) {
        reason = std::strerror(e.code().value());
    } catch (const std::bad_alloc&) {
        reason = std::strerror(ENOMEM);
    }
    if (reason.empty()) return;
    const int started = static_cast<int>(workers.size());
    std::fprintf(stderr,
                 "nvbatch: %d jobs asked for, %d threads could be started (%s): going on with %d\n",
                 jobs, started, reason.c_str(), std::max(started, 1));
}

// Converts the targets on `jobs` threads and hands each outcome to `emit` on this thread, in
// the order of the targets, as soon as it and every one before it are done.
template <class Emit>
void convert_in_order(const std::vector<database_target>& targets,
                      const conversion_settings& settings, int jobs, progress_bar& bar,
                      Emit&& emit) {
    auto one_by_one = [&] {
        for (size_t i = 0; i < targets.size(); ++i) {
            emit(converted_safely(targets[i], settings));
            bar.update(static_cast<int>(i + 1));
        }
    };
    if (jobs <= 1) return one_by_one();
    // The databases of one folder go to one thread, one after the other: every new file changes
    // the folder's listing, which threads working in the same folder would read again and again.
    std::vector<std::vector<size_t>> folders;
    std::map<std::string, size_t> folder_of;
    for (size_t i = 0; i < targets.size(); ++i) {
        const std::string& table = targets[i].table;
        const std::string folder = table.substr(0, table.rfind('/') + 1);
        auto [place, is_new] = folder_of.try_emplace(folder, folders.size());
        if (is_new) folders.emplace_back();
        folders[place->second].push_back(i);
    }
    std::vector<std::optional<database_outcome>> done(targets.size());
    std::mutex lock;
    std::condition_variable finished;
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    jobs = std::min<int>(jobs, static_cast<int>(folders.size()));
    start_workers(workers, jobs, [&] {
        for (size_t f; (f = next++) < folders.size();) {
            for (size_t i : folders[f]) {
                database_outcome outcome = converted_safely(targets[i], settings);
                {
                    std::lock_guard<std::mutex> guard(lock);
                    done[i] = std::move(outcome);
                }
                finished.notify_one();
            }
        }
    });
    if (workers.empty()) return one_by_one();
    for (size_t i = 0; i < targets.size(); ++i) {
        std::optional<database_outcome> outcome;
        {
            std::unique_lock<std::mutex> guard(lock);
            while (!done[i]) {
                finished.wait_for(guard, BAR_REFRESH);
                bar.update(static_cast<int>(i));
            }
            outcome.swap(done[i]);
        }
        emit(std::move(*outcome));
        bar.update(static_cast<int>(i + 1));
    }
    for (std::thread& worker : workers) worker.join();
}

int job_count(const batch_options& options, size_t targets) {
    int jobs = options.jobs;
    if (!jobs) jobs = static_cast<int>(std::thread::hardware_concurrency());
    if (jobs < 1) jobs = 1;
    if (static_cast<size_t>(jobs) > targets) jobs = static_cast<int>(targets);
    return jobs;
}
} // namespace

int run_batch(int argc, const char* const argv[]) {
    const auto start = std::chrono::steady_clock::now();
    batch_options options = parse_batch_arguments(argc, argv);
    output print;
    if (!options.error.empty()) {
        std::fprintf(stderr, "nvbatch: %s\n%s\nTry 'nvbatch --help' for more.\n",
                     printable(options.error).c_str(), BATCH_USAGE_LINE);
        return BATCH_USAGE;
    }
    if (options.help) {
        print_batch_help();
        return print.finish(BATCH_OK);
    }
    if (options.version) {
        std::fputs(version_text("nvbatch").c_str(), stdout);
        return print.finish(BATCH_OK);
    }
    // Without a working directory, databases named by an absolute path are still converted.
    target_search search;
    search.recursive = options.recursive;
    search.working_directory_read = dos_start() == DOS_OK;
    target_list list(search);
    for (const std::string& name : options.databases) list.add(name);
    if (!options.files_from.empty()) {
        std::vector<std::string> names;
        const int error = read_name_list(options.files_from, options.null_separated, names);
        for (const std::string& name : names) list.add(name);
        if (error) {
            database_target unreadable;
            unreadable.kind = target_kind::unreadable;
            unreadable.shown = options.files_from == "-" ? "standard input" : options.files_from;
            unreadable.error = error;
            list.targets.push_back(std::move(unreadable));
        }
    }

    conversion_settings settings;
    settings.dry_run = options.dry_run;
    settings.skip_converted = options.skip_converted;
    int columns = 0;
    const bool terminal = standard_error_is_terminal(columns);
    progress_bar bar(terminal && !options.quiet, columns, static_cast<int>(list.targets.size()));
    run_totals totals;
    convert_in_order(list.targets, settings, job_count(options, list.targets.size()), bar,
                     [&](const database_outcome& outcome) {
                         bar.clear();
                         totals.count(outcome);
                         print.err(message_lines(outcome));
                         if (options.json)
                             print.out(json_line(outcome));
                         else if (!options.quiet)
                             print.out(progress_lines(outcome));
                     });
    bar.clear();
    if (!options.quiet && totals.databases > 1) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        print.err(summary_line(totals, seconds, options.dry_run));
    }
    const bool reported = totals.with_problems || totals.not_found || totals.unreadable ||
                          (options.strict && totals.warnings);
    return print.finish(reported ? BATCH_REPORTED : BATCH_OK);
}
