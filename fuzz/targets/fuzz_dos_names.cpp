// DOS names and wildcards: the input's lines are host names of one directory; the first line is
// also a search pattern. Checks the names given and the path splitting helpers on each line.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fileio/paths.h"
#include "fuzz_support.h"
#include "platform/dos_names.h"

namespace {
constexpr size_t MAX_NAMES = 64;

// A DOS name: base of 1 to 8 and extension of 0 to 3 name bytes.
bool is_dos_name(const std::string& name) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > DOS_NAME_BASE_MAX || ext.size() > DOS_NAME_EXT_MAX)
        return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (char c : base + ext)
        if (!is_dos_name_byte(static_cast<unsigned char>(c))) return false;
    return true;
}

void check_split(const std::string& line) {
    std::string drive, directory, file, name, extension;
    split_path(line.c_str(), drive, directory, file);
    split_file_name(file.c_str(), name, extension);
    split_full_path(line.c_str(), drive, directory, name, extension);
    std::string joined;
    join_path(joined, directory.c_str(), name.c_str(), extension.c_str());
    std::string text = line;
    upper_case(text);
    trim_trailing_blanks(text);
    strip_leading_blanks(text);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    std::set<std::string> distinct;
    for (size_t start = 0; start <= text.size() && lines.size() < MAX_NAMES;) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        check_split(line);
        // Host names hold no slash or zero byte and are never empty, "." or "..".
        if (!line.empty() && line != "." && line != ".." &&
            line.find_first_of(std::string("/\0", 2)) == std::string::npos &&
            distinct.insert(line).second)
            lines.push_back(line);
        start = end + 1;
    }
    if (lines.empty()) return 0;

    std::vector<std::string> given = assign_dos_names(lines);
    if (!given.empty()) {
        if (given.size() != lines.size()) std::abort();
        std::set<std::string> unique(given.begin(), given.end());
        if (unique.size() != given.size()) std::abort();
        for (size_t i = 0; i < given.size(); ++i) {
            if (!is_dos_name(given[i])) std::abort();
            if (keeps_own_name(lines[i]) && given[i] != dos_upper(lines[i]) &&
                unique.count(dos_upper(lines[i])) == 0)
                std::abort();
        }
    }
    // The names of one host base that need aliases share one N; only a name folding to the
    // alias of an earlier name of its base (by byte order) takes another.
    std::map<std::string_view, std::pair<std::set<std::string>, int>> bases;
    std::vector<size_t> by_host(given.size());
    for (size_t i = 0; i < by_host.size(); ++i) by_host[i] = i;
    std::sort(by_host.begin(), by_host.end(),
              [&](size_t a, size_t b) { return lines[a] < lines[b]; });
    for (size_t i : by_host) {
        if (given[i] == dos_upper(lines[i])) continue;
        auto& [extensions, number] = bases[host_base(lines[i])];
        if (!extensions.insert(alias_basis(lines[i]).ext).second) continue;
        const std::string base = given[i].substr(0, given[i].find('.'));
        const int n = std::atoi(base.c_str() + base.rfind('~') + 1);
        if (number != 0 && n != number) std::abort();
        number = n;
    }
    // Names given earlier keep their names when given again.
    std::unordered_map<std::string, std::string> earlier;
    for (size_t i = 0; i < given.size(); ++i) earlier[lines[i]] = given[i];
    if (!given.empty() && assign_dos_names(lines, earlier) != given) std::abort();

    std::string pattern = fcb_form(lines[0]);
    if (pattern.size() != DOS_FCB_NAME_SIZE) std::abort();
    for (size_t i = 0; i < given.size(); ++i) {
        std::string name = fcb_form(given[i]);
        if (name.size() != DOS_FCB_NAME_SIZE) std::abort();
        // A name matches itself, and "*.*" matches every name.
        if (!fcb_matches(name, name) || !fcb_matches(fcb_form("*.*"), name)) std::abort();
        fcb_matches(pattern, name);
        dos_alias_basis basis = alias_basis(lines[i]);
        if (basis.base.empty() || basis.base.size() > DOS_NAME_BASE_MAX ||
            basis.ext.size() > DOS_NAME_EXT_MAX)
            std::abort();
        alias_candidate(basis, 1);
        alias_candidate(basis, DOS_ALIAS_NUMBER_MAX);
    }
    return 0;
}
