/* The least a safe conversion of a tree of databases can do, to measure nvbatch against: for
 * every database of the folders given, each old file is read and its new file written as the
 * programs' safe writer must: an unnamed file in the folder (O_TMPFILE), the bytes written, the
 * file linked under its name. A name that is already taken gets the new file by an exchange
 * (RENAME_EXCHANGE) with a hidden name the file was linked to first; what the name held, now
 * under the hidden name, is removed. The bytes written are those read; nothing is converted.
 * Folders are shared out among JOBS threads, a whole folder to a thread, as nvbatch does.
 * Usage: safe_floor JOBS FOLDER... */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Old files are read into a buffer of this size to start with, grown for a longer one. */
#define FIRST_BUFFER (64 * 1024)
#define NAME_MAX_LENGTH 256
#define FIRST_NAMES 256
#define MAX_JOBS 1024
#define DESCRIPTOR_LINK_LENGTH 64

static char** folders;
static int folder_count;
static atomic_int next_folder;
static atomic_int failed;
/* Linking straight from the descriptor needs a recent kernel or privileges; /proc does it
 * otherwise. */
static atomic_int link_through_proc;

/* What a thread keeps from one file to the next. */
struct worker {
    char* bytes;
    size_t capacity;
    unsigned long hidden_names; /* hidden names made so far */
};

static void fail(const char* what, const char* folder, const char* name) {
    fprintf(stderr, "safe_floor: %s %s/%s: %s\n", what, folder, name, strerror(errno));
    atomic_store(&failed, 1);
}

/* The new file's extension for an old file's, or 0 for a file that gets none (the table
 * itself, whose header is only read, and every file that is not an old file). */
static int new_extension(const char* old, char* made) {
    if (strlen(old) != 3) return 0;
    static const char* const whole[][2] = {{"DRF", "DRN"}, {"BRW", "BNW"}, {"RUL", "RLN"}};
    for (size_t k = 0; k < sizeof whole / sizeof whole[0]; ++k)
        if (strcmp(old, whole[k][0]) == 0) {
            strcpy(made, whole[k][1]);
            return 1;
        }
    /* Forms, labels and reports keep their file letter. */
    static const char* const lettered[][2] = {{"IF", "IN"}, {"LB", "LN"}, {"RP", "RN"}};
    for (size_t k = 0; k < sizeof lettered / sizeof lettered[0]; ++k)
        if (strncmp(old, lettered[k][0], 2) == 0) {
            made[0] = lettered[k][1][0];
            made[1] = lettered[k][1][1];
            made[2] = old[2];
            made[3] = '\0';
            return 1;
        }
    return 0;
}

/* Reads the whole file into the worker's buffer; its length, or -1. */
static ssize_t read_old_file(int folder, const char* name, struct worker* worker) {
    int fd = openat(folder, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    size_t length = 0;
    ssize_t got;
    for (;;) {
        if (length == worker->capacity) {
            char* grown = realloc(worker->bytes, 2 * worker->capacity);
            if (!grown) {
                close(fd);
                return -1;
            }
            worker->bytes = grown;
            worker->capacity *= 2;
        }
        const size_t wanted = worker->capacity - length;
        got = read(fd, worker->bytes + length, wanted);
        if (got <= 0) break;
        length += (size_t)got;
        if ((size_t)got < wanted) break; /* a regular file reads short only at its end */
    }
    close(fd);
    return got < 0 ? -1 : (ssize_t)length;
}

static int link_new_file(int fd, int folder, const char* name) {
    if (!atomic_load(&link_through_proc)) {
        if (linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return 0;
        if (errno != EPERM && errno != ENOENT && errno != EINVAL) return -1;
        atomic_store(&link_through_proc, 1);
    }
    char link[DESCRIPTOR_LINK_LENGTH];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, link, folder, name, AT_SYMLINK_FOLLOW);
}

/* Writes the bytes as the new file `name` of the folder. */
static int write_new_file(int folder, const char* name, const char* bytes, size_t length,
                          struct worker* worker) {
    int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    for (size_t done = 0; done < length;) {
        ssize_t put = write(fd, bytes + done, length - done);
        if (put <= 0) {
            close(fd);
            return -1;
        }
        done += (size_t)put;
    }
    int result = link_new_file(fd, folder, name);
    if (result != 0 && errno == EEXIST) {
        char hidden[NAME_MAX_LENGTH];
        snprintf(hidden, sizeof hidden, ".floor-%lu-%lu", (unsigned long)pthread_self(),
                 worker->hidden_names++);
        result = link_new_file(fd, folder, hidden);
        if (result == 0) {
            result = renameat2(folder, hidden, folder, name, RENAME_EXCHANGE);
            if (result == 0) result = unlinkat(folder, hidden, 0);
        }
    }
    int saved = errno;
    close(fd);
    errno = saved;
    return result;
}

static void convert_folder(const char* path, struct worker* worker) {
    int folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        fail("cannot open", path, "");
        return;
    }
    DIR* listing = fdopendir(dup(folder));
    if (!listing) {
        fail("cannot list", path, "");
        close(folder);
        return;
    }
    /* The names are taken before any new file joins them. */
    char(*names)[NAME_MAX_LENGTH] = NULL;
    size_t count = 0, capacity = 0;
    for (struct dirent* entry; (entry = readdir(listing)) != NULL;) {
        if (entry->d_name[0] == '.') continue;
        if (count == capacity) {
            capacity = capacity ? 2 * capacity : FIRST_NAMES;
            char(*grown)[NAME_MAX_LENGTH] = realloc(names, capacity * sizeof *names);
            if (!grown) {
                fail("out of memory listing", path, "");
                break;
            }
            names = grown;
        }
        snprintf(names[count++], NAME_MAX_LENGTH, "%s", entry->d_name);
    }
    closedir(listing);
    for (size_t k = 0; k < count; ++k) {
        const char* dot = strrchr(names[k], '.');
        if (!dot) continue;
        char extension[4];
        const int gets_new_file = new_extension(dot + 1, extension);
        if (!gets_new_file && strcmp(dot + 1, "DBF") != 0) continue;
        ssize_t length = read_old_file(folder, names[k], worker);
        if (length < 0) {
            fail("cannot read", path, names[k]);
            continue;
        }
        if (!gets_new_file) continue;
        char name[NAME_MAX_LENGTH];
        snprintf(name, sizeof name, "%.*s.%s", (int)(dot - names[k]), names[k], extension);
        if (write_new_file(folder, name, worker->bytes, (size_t)length, worker) != 0)
            fail("cannot write", path, name);
    }
    free(names);
    close(folder);
}

static void* convert_folders(void* unused) {
    (void)unused;
    struct worker worker = {malloc(FIRST_BUFFER), FIRST_BUFFER, 0};
    if (!worker.bytes) {
        fail("out of memory", "", "");
        return NULL;
    }
    for (int k; (k = atomic_fetch_add(&next_folder, 1)) < folder_count;)
        convert_folder(folders[k], &worker);
    free(worker.bytes);
    return NULL;
}

int main(int argc, char** argv) {
    if (argc < 3 || atoi(argv[1]) < 1) {
        fprintf(stderr, "usage: safe_floor JOBS FOLDER...\n");
        return 2;
    }
    int jobs = atoi(argv[1]);
    if (jobs > MAX_JOBS) jobs = MAX_JOBS;
    folders = argv + 2;
    folder_count = argc - 2;
    if (jobs > folder_count) jobs = folder_count;
    pthread_t threads[MAX_JOBS];
    for (int t = 1; t < jobs; ++t)
        if (pthread_create(&threads[t], NULL, convert_folders, NULL) != 0) {
            fprintf(stderr, "safe_floor: cannot start a thread\n");
            return 1;
        }
    convert_folders(NULL);
    for (int t = 1; t < jobs; ++t) pthread_join(threads[t], NULL);
    return atomic_load(&failed) ? 1 : 0;
}
