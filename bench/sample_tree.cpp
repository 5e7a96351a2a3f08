// Makes a tree of copies of the sample database for the memory and busy-folder workloads:
// FOLDERS folders F0000, F0001 ... of PER_FOLDER databases DB00000, DB00001 ... each. Every
// table is a file of its own (nvbatch converts a file reached twice once); the old companion
// files are hard links of one copy each, so that a tree of 100,000 databases costs little room
// and little time to make.
//
// sample_tree SAMPLE_FOLDER DESTINATION FOLDERS PER_FOLDER
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
constexpr const char* SAMPLE_BASE = "CUSTOMER.";
constexpr const char* TABLE_EXTENSION = "DBF";
constexpr const char* SEED_FOLDER = ".seed"; // hidden: nvbatch -r passes it over
// Below every file system's limit of links to one file (ext4 allows 65,000).
constexpr int LINKS_PER_SEED = 60000;

struct companion {
    std::string extension;
    std::string bytes;
    int seeds = 0;    // copies made so far in the seed folder
    int links = 0;    // links to the current copy
    std::string seed; // path of the current copy
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "sample_tree: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

void write_file(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) fail(path);
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) fail(path);
    close(fd);
}

void new_seed(companion& c, const std::string& seeds) {
    c.seed = seeds + "/S" + std::to_string(c.seeds++) + "." + c.extension;
    write_file(c.seed, c.bytes);
    c.links = 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: sample_tree SAMPLE_FOLDER DESTINATION FOLDERS PER_FOLDER\n");
        return 2;
    }
    const std::string sample = argv[1];
    const std::string destination = argv[2];
    const int folders = std::atoi(argv[3]);
    const int per_folder = std::atoi(argv[4]);
    std::string table;
    std::vector<companion> companions;
    for (const auto& entry : std::filesystem::directory_iterator(sample)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(SAMPLE_BASE, 0) != 0) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string extension = name.substr(std::strlen(SAMPLE_BASE));
        if (extension == TABLE_EXTENSION)
            table = bytes;
        else if (extension != "TXT")
            companions.push_back({extension, bytes, 0, 0, ""});
    }
    if (table.empty()) {
        std::fprintf(stderr, "sample_tree: no %s%s in %s\n", SAMPLE_BASE, TABLE_EXTENSION,
                     sample.c_str());
        return 1;
    }
    const std::string seeds = destination + "/" + SEED_FOLDER;
    std::filesystem::create_directories(seeds);
    for (companion& c : companions) new_seed(c, seeds);
    char name[32];
    for (int f = 0; f < folders; ++f) {
        std::snprintf(name, sizeof name, "/F%04d", f);
        const std::string folder = destination + name;
        if (mkdir(folder.c_str(), 0755) != 0) fail(folder);
        for (int d = 0; d < per_folder; ++d) {
            std::snprintf(name, sizeof name, "/DB%05d.", d);
            const std::string base = folder + name;
            write_file(base + TABLE_EXTENSION, table);
            for (companion& c : companions) {
                if (c.links == LINKS_PER_SEED) new_seed(c, seeds);
                if (link(c.seed.c_str(), (base + c.extension).c_str()) != 0) fail(base);
                ++c.links;
            }
        }
    }
    return 0;
}
