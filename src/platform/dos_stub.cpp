// Provisional drive mapping: C: is a host folder, names map one to one. Replaced by the
// full stand-in (8.3 names, aliases, find first and next).
#include "platform/dos.h"

#include <cerrno>
#include <filesystem>

namespace {
std::string root = "/";
std::string current = "\\";

// A drive prefix is dropped, whatever its letter, and a path without a leading backslash is taken
// from current. With root /srv/dos and current \WORK, C:A.TXT becomes \WORK\A.TXT and then
// /srv/dos/WORK/A.TXT.
std::string host_of(std::string_view dos_path) {
    std::string path(dos_path);
    if (path.size() >= 2 && path[1] == ':') path = path.substr(2);
    if (path.empty() || path[0] != '\\') path = current + (current == "\\" ? "" : "\\") + path;
    std::string host = root;
    for (char c : path) host += (c == '\\') ? '/' : c;
    return host;
}
} // namespace

void dos_reset(const std::string& host_root, const std::string& host_cwd) {
    root = host_root;
    // Converted paths bring their own leading slash, so root keeps none at its end; the host's
    // root folder becomes an empty string.
    if (!root.empty() && root.back() == '/') root.pop_back();
    // The prefix is cut by length without being compared, so host_cwd must lie under host_root:
    // /srv/dos/WORK leaves /WORK, stored as \WORK.
    std::string rel = host_cwd.substr(root.size());
    current.clear();
    for (char c : rel) current += (c == '/') ? '\\' : c;
    if (current.empty()) current = "\\";
}

void dos_start() { dos_reset("/", std::filesystem::current_path().string()); }
// Counted from zero, so 2 is C:, while get_directory takes 3 for C: and 0 for the current drive.
int dos_current_drive() { return 2; }
void dos_select_drive(int) {}

int find_first(std::string_view, int, std::string&, std::string&, uint16_t&) {
    return DOS_NO_MORE_FILES;
}
int find_next(std::string&, std::string&, uint16_t&) { return DOS_NO_MORE_FILES; }

int get_directory(int drive, std::string& out) {
    if (drive != 0 && drive != 3) return DOS_INVALID_DRIVE;
    out = "C:\\" + (current == "\\" ? std::string() : current.substr(1));
    return DOS_OK;
}

int change_directory(std::string_view path) {
    std::string host = host_of(path);
    if (!std::filesystem::is_directory(host)) return DOS_PATH_NOT_FOUND;
    std::string p(path);
    if (p.size() >= 2 && p[1] == ':') p = p.substr(2);
    current = p.empty() ? "\\" : p;
    return DOS_OK;
}

int count_drives() { return DOS_REPORTED_DRIVES; }

FILE* dos_fopen(std::string_view dos_path, const char* mode, int& dos_error) {
    FILE* f = std::fopen(host_of(dos_path).c_str(), mode);
    // Only ENOENT counts as not found; any other failure, such as too many open files, is reported
    // as access denied.
    dos_error = f ? DOS_OK : (errno == ENOENT ? DOS_FILE_NOT_FOUND : DOS_ACCESS_DENIED);
    return f;
}

int dos_to_host(std::string_view dos_path, std::string& host_path) {
    host_path = host_of(dos_path);
    return DOS_OK;
}

int host_to_dos(const std::string& host_path, std::string& dos_path) {
    dos_path = "C:";
    for (char c : host_path.substr(root.size())) dos_path += (c == '/') ? '\\' : c;
    return DOS_OK;
}
