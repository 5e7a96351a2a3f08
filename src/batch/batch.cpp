#include "batch/batch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "batch/messages.h"
#include "batch/options.h"
#include "batch/outcome.h"
#include "batch/output_form.h"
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
// How many databases a job may have under way or waiting to be written, ahead of the one to be
// written next.
constexpr size_t DATABASES_AHEAD_PER_JOB = 256;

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

// Starts up to `jobs` threads, thread j running work(j) (`work` must outlive them). Threads are a
// resource like any other: one the system cannot start (a limit on processes or on memory) is done
// without, the work goes to those that started, and that is said once on standard error (nothing is
// on standard output yet). None at all leaves the work to the calling thread.
template <class Work>
void start_workers(std::vector<std::thread>& workers, int jobs, const Work& work) {
    std::string reason;
    try {
        workers.reserve(static_cast<size_t>(jobs));
        for (int j = 0; j < jobs; ++j) workers.emplace_back([&work, j] { work(j); });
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

// Converts the targets one after the other on this thread, handing each outcome to `emit` as
// soon as it is done. A folder is held while its databases come one after the other, and let
// go once the next target lies elsewhere.
template <class Emit>
void convert_one_by_one(target_source& source, const conversion_settings& settings,
                        progress_bar& bar, Emit&& emit) {
    dos_listing_hold hold;
    database_target target;
    for (int done = 0; source.next(target);) {
        const std::string folder = folder_of(target);
        if (!folder.empty() && folder != hold.folder()) hold = dos_listing_hold(folder);
        emit(converted_safely(target, settings));
        bar.update(++done);
    }
}

// What one worker thread has to do: the databases of one folder's run of targets, one after
// the other.
struct job {
    std::deque<std::pair<size_t, database_target>> queue; // with their places in the run
    bool converting = false;
    bool run_over = true; // no more of its folder's run will come
    std::condition_variable wake;
    bool idle() const { return queue.empty() && !converting && run_over; }
};

// Converts the targets on `jobs` threads and hands each outcome to `emit` on this thread, in
// the order of the targets, as soon as it and every one before it are done. This thread takes
// the targets from the source as the run goes on and gives each run of databases of one folder
// to one thread, which holds that folder until the run is over: threads working in one folder
// would read its listing again and again, as every new file changes it. At most
// DATABASES_AHEAD_PER_JOB databases a thread are under way or waiting to be written, so memory
// does not grow with the run however far a slow database holds the others back.
template <class Emit>
void convert_in_order(target_source& source, const conversion_settings& settings, int jobs,
                      progress_bar& bar, Emit&& emit) {
    if (jobs <= 1) {
        convert_one_by_one(source, settings, bar, emit);
        return;
    }
    std::mutex lock;
    std::condition_variable changed; // an outcome came in
    std::map<size_t, database_outcome> done;
    bool stopping = false;
    std::vector<std::unique_ptr<job>> jobs_of_threads;
    for (int j = 0; j < jobs; ++j) jobs_of_threads.push_back(std::make_unique<job>());
    auto work = [&](job& mine) {
        dos_listing_hold hold;
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            mine.wake.wait(guard, [&] {
                return !mine.queue.empty() || stopping || (mine.run_over && hold.held());
            });
            if (mine.queue.empty()) {
                if (!hold.held()) return; // stopping
                guard.unlock();
                hold = dos_listing_hold(); // the run is over: its folder is let go
                guard.lock();
                continue;
            }
            auto [index, target] = std::move(mine.queue.front());
            mine.queue.pop_front();
            mine.converting = true;
            guard.unlock();
            const std::string folder = folder_of(target);
            if (folder != hold.folder()) hold = dos_listing_hold(folder);
            database_outcome outcome = converted_safely(target, settings);
            guard.lock();
            mine.converting = false;
            done.emplace(index, std::move(outcome));
            changed.notify_one();
        }
    };
    std::vector<std::thread> workers;
    const auto work_of_thread = [&](int j) { work(*jobs_of_threads[j]); }; // outlives the threads
    start_workers(workers, jobs, work_of_thread);
    if (workers.empty()) {
        convert_one_by_one(source, settings, bar, emit);
        return;
    }
    // Only the jobs of threads that started are given work.
    const size_t started = workers.size();

    const size_t most_ahead = DATABASES_AHEAD_PER_JOB * started;
    size_t written = 0;
    size_t handed_out = 0;
    job* running = nullptr; // the job of the folder whose run is being handed out
    std::string running_folder;
    std::optional<database_target> next; // taken from the source, not handed out yet
    bool source_over = false;
    auto end_run = [&] {
        if (!running) return;
        running->run_over = true;
        running->wake.notify_one();
        running = nullptr;
    };
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        for (auto ready = done.find(written); ready != done.end(); ready = done.find(written)) {
            database_outcome outcome = std::move(ready->second);
            done.erase(ready);
            guard.unlock();
            emit(std::move(outcome));
            bar.update(static_cast<int>(++written));
            guard.lock();
        }
        if (!next && !source_over && handed_out - written < most_ahead) {
            guard.unlock();
            database_target target;
            if (source.next(target))
                next = std::move(target);
            else
                source_over = true;
            guard.lock();
            if (source_over) end_run();
            continue;
        }
        if (next) {
            const std::string folder = folder_of(*next);
            if (folder.empty()) {
                // No database: nothing to convert, only a message to give in its turn.
                guard.unlock();
                database_outcome outcome = converted_safely(*next, settings);
                guard.lock();
                done.emplace(handed_out++, std::move(outcome));
                next.reset();
                continue;
            }
            if (!running || folder != running_folder) {
                end_run();
                for (size_t j = 0; j < started && !running; ++j)
                    if (jobs_of_threads[j]->idle()) running = jobs_of_threads[j].get();
                if (running) {
                    running->run_over = false;
                    running_folder = folder;
                }
            }
            if (running) {
                running->queue.emplace_back(handed_out++, std::move(*next));
                running->wake.notify_one();
                next.reset();
                continue;
            }
        }
        if (source_over && !next && written == handed_out) break;
        changed.wait_for(guard, BAR_REFRESH);
        bar.update(static_cast<int>(written));
    }
    stopping = true;
    for (const std::unique_ptr<job>& j : jobs_of_threads) j->wake.notify_one();
    guard.unlock();
    for (std::thread& worker : workers) worker.join();
}

// The number of jobs: as asked, or one per processor; no more than the names when they are all
// databases (a folder or a list may hold any number).
int job_count(const batch_options& options, const target_names& names) {
    int jobs = options.jobs;
    if (!jobs) jobs = static_cast<int>(std::thread::hardware_concurrency());
    if (jobs < 1) jobs = 1;
    if (!names.list_file.empty() || static_cast<size_t>(jobs) <= names.names.size()) return jobs;
    for (const std::string& name : names.names) {
        std::error_code error;
        if (std::filesystem::is_directory(name, error)) return jobs;
    }
    return std::max(1, static_cast<int>(names.names.size()));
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
    target_names names;
    names.names = options.databases;
    names.list_file = options.files_from;
    names.null_separated = options.null_separated;

    conversion_settings settings;
    settings.dry_run = options.dry_run;
    settings.skip_converted = options.skip_converted;
    int columns = 0;
    const bool terminal = standard_error_is_terminal(columns);
    const bool with_bar = terminal && !options.quiet;
    // The bar's total is counted beforehand, the targets being found as the run goes on.
    progress_bar bar(with_bar, columns, with_bar ? count_targets(search, names) : 0);
    run_totals totals;
    const output_form& form = chosen_output_form(options);
    target_source source(search, names);
    convert_in_order(source, settings, job_count(options, names), bar,
                     [&](const database_outcome& outcome) {
                         bar.clear();
                         totals.count(outcome);
                         print.err(message_lines(outcome));
                         print.out(form.lines(outcome));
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
