// DOS paths through the drive: a small fixed tree (case twins, long names, a hidden name, links
// that dangle or loop), then one operation per input line, chosen by its first byte. Every host
// path the drive gives lies under the folder mapped as C:.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fileio/paths.h"
#include "fuzz_support.h"
#include "platform/dos_drives.h"
#include "platform/dos_find.h"

namespace {
constexpr size_t MAX_OPERATIONS = 32;
constexpr int MAX_FOUND = 256;
constexpr int OPERATIONS = 7;
constexpr const char* DATABASE_DIRECTORY = "C:\\";

// The directories come first because files are then written inside them. The links need an emptied
// folder: create_symlink throws when the name already exists. DLINK gives DATA a second route.
void make_tree(const std::string& root) {
    std::filesystem::create_directories(root + "/DATA/SUB");
    std::filesystem::create_directories(root + "/long directory name");
    for (const char* name : {"CUST.DBF", "cust.dbf", "Long Name File.txt", "lower.dbf", ".hidden",
                             "DATA/ORDERS.DBF", "DATA/SUB/A.B", "long directory name/x.y.z"})
        put_host_file(name, "x");
    std::filesystem::create_symlink("nowhere", root + "/GONE.DBF");
    std::filesystem::create_symlink("LOOP", root + "/LOOP");
    std::filesystem::create_symlink("DATA", root + "/DLINK");
}

// Compares text, with the slash included so that a sibling sharing the prefix fails: for root
// /tmp/a, /tmp/ab is outside and /tmp/a/b inside.
bool under_root(const std::string& root, const std::string& host) {
    return host == root || host.compare(0, root.size() + 1, root + "/") == 0;
}

void run(const std::string& root, char operation, const std::string& path) {
    std::string host, dos, name, ext;
    uint16_t date = 0;
    switch (operation) {
    case 0:
        // A path the drive refuses is no finding; only a successful conversion has a host path to
        // check.
        if (dos_to_host(path, host) == DOS_OK) {
            if (!under_root(root, host)) {
                std::fprintf(stderr, "finding: %s is outside the drive\n", host.c_str());
                std::abort();
            }
            host_to_dos(host, dos);
        }
        break;
    case 1:
        change_directory(path);
        // The length test must come first, as substr(1, 2) throws on an empty string. "C:\" is the
        // shortest text that passes.
        if (get_directory(0, dos) == DOS_OK && (dos.size() < 3 || dos.substr(1, 2) != ":\\"))
            std::abort();
        break;
    case 2:
    case 3: {
        int found = 0;
        // Operations 2 and 3 differ only in the second argument, 0 or 1. The cap ends a search
        // that keeps finding names.
        for (int r = find_first(path, operation == 2 ? 0 : 1, name, ext, date);
             r == DOS_OK && found < MAX_FOUND; r = find_next(name, ext, date))
            ++found;
        break;
    }
    case 4: {
        int error = 0;
        if (FILE* f = dos_fopen(path, "rb", error)) {
            char buffer[16];
            if (std::fread(buffer, 1, sizeof buffer, f) > 0) (void)buffer[0];
            std::fclose(f);
        }
        break;
    }
    case 5: {
        std::string copy = path;
        normalise_directory(&copy, DATABASE_DIRECTORY);
        break;
    }
    // Operation 6 lands here. Opening for writing can change the tree, so later lines of the same
    // input may meet its result.
    default: {
        int error = 0;
        if (FILE* f = dos_fopen(path, "wb", error)) std::fclose(f);
        if (dos_to_host(path, host) == DOS_OK && !under_root(root, host)) std::abort();
        break;
    }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = fresh_drive();
    make_tree(root);
    dos_reset(root, root);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t done = 0;
    // Empty lines run nothing but still count towards MAX_OPERATIONS.
    for (size_t start = 0; start < text.size() && done < MAX_OPERATIONS; ++done) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty())
            run(root, static_cast<char>(static_cast<unsigned char>(line[0]) % OPERATIONS),
                std::string(line.substr(1)));
        start = end + 1;
    }
    return 0;
}
