#include "platform/dos_names.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

bool is_dos_name_byte(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("$%'-_@~`!(){}^#&").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

std::string dos_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool keeps_own_name(std::string_view host_name) {
    if (host_name.empty() || host_name[0] == '.') return false;
    size_t dot = host_name.find('.');
    std::string_view base = host_name.substr(0, dot);
    std::string_view ext;
    if (dot != std::string_view::npos) {
        ext = host_name.substr(dot + 1);
        if (ext.empty() || ext.size() > DOS_NAME_EXT_MAX) return false;
    }
    if (base.empty() || base.size() > DOS_NAME_BASE_MAX) return false;
    for (char c : base)
        if (!is_dos_name_byte(static_cast<unsigned char>(c))) return false;
    for (char c : ext)
        if (!is_dos_name_byte(static_cast<unsigned char>(c))) return false; // a second dot too
    return true;
}

namespace {
// Upper case with invalid bytes as '_' and spaces dropped, at most `limit` characters.
std::string basis_part(std::string_view part, size_t limit, bool skip_dots) {
    std::string out;
    for (char c : part) {
        if (out.size() == limit) break;
        if (c == ' ' || (skip_dots && c == '.')) continue;
        unsigned char u = static_cast<unsigned char>(c);
        out += is_dos_name_byte(u) ? dos_upper(std::string_view(&c, 1))[0] : '_';
    }
    return out;
}
} // namespace

dos_alias_basis alias_basis(std::string_view host_name) {
    size_t start = host_name.find_first_not_of('.');
    std::string_view name =
        start == std::string_view::npos ? std::string_view() : host_name.substr(start);
    size_t dot = name.rfind('.');
    dos_alias_basis basis;
    if (dot == std::string_view::npos) {
        basis.base = basis_part(name, DOS_NAME_BASE_MAX, true);
    } else {
        basis.base = basis_part(name.substr(0, dot), DOS_NAME_BASE_MAX, true);
        basis.ext = basis_part(name.substr(dot + 1), DOS_NAME_EXT_MAX, true);
    }
    if (basis.base.empty()) basis.base.assign(1, '_');
    return basis;
}

std::string alias_candidate(const dos_alias_basis& basis, int number) {
    std::string digits = std::to_string(number);
    size_t tail = digits.size() + 1;
    size_t keep = tail >= DOS_NAME_BASE_MAX ? 0 : DOS_NAME_BASE_MAX - tail;
    std::string name = basis.base.substr(0, keep);
    name.append(1, '~').append(digits);
    if (!basis.ext.empty()) name.append(1, '.').append(basis.ext);
    return name;
}

std::vector<std::string>
assign_dos_names(const std::vector<std::string>& host_names,
                 const std::unordered_map<std::string, std::string>& given) {
    const size_t count = host_names.size();
    std::vector<std::string> dos(count);
    std::vector<bool> named(count, false);
    std::unordered_set<std::string> taken;
    taken.reserve(count * 2);

    // Upper case once per name: the twins' order and the own names below compare these.
    std::vector<std::string> upper(count);
    for (size_t i = 0; i < count; ++i) upper[i] = dos_upper(host_names[i]);

    std::vector<size_t> by_host(count);
    std::iota(by_host.begin(), by_host.end(), size_t{0});
    std::sort(by_host.begin(), by_host.end(),
              [&](size_t a, size_t b) { return host_names[a] < host_names[b]; });

    auto give = [&](size_t i, std::string name) {
        taken.insert(name);
        dos[i] = std::move(name);
        named[i] = true;
    };

    // Names given earlier in this process stay with their host names.
    if (!given.empty()) {
        for (size_t i : by_host) {
            auto it = given.find(host_names[i]);
            if (it != given.end() && !it->second.empty() && !taken.count(it->second))
                give(i, it->second);
        }
    }

    // Own names: among case twins the one already in upper case wins, else the smallest.
    std::vector<size_t> own;
    std::vector<size_t> own_not_upper;
    for (size_t i : by_host) {
        if (named[i] || !keeps_own_name(host_names[i])) continue;
        (upper[i] == host_names[i] ? own : own_not_upper).push_back(i);
    }
    own.insert(own.end(), own_not_upper.begin(), own_not_upper.end());
    for (size_t i : own)
        if (!taken.count(upper[i])) give(i, upper[i]);

    // Aliases in byte order of host names. Names are only ever added to `taken`, so the
    // smallest free N of a basis never goes down: each basis resumes where it stopped.
    std::unordered_map<std::string, int> next_number;
    for (size_t i : by_host) {
        if (named[i]) continue;
        dos_alias_basis basis = alias_basis(host_names[i]);
        int& number = next_number[basis.base + "." + basis.ext];
        if (number == 0) number = 1;
        for (; number <= DOS_ALIAS_NUMBER_MAX; ++number) {
            std::string candidate = alias_candidate(basis, number);
            if (!taken.count(candidate)) {
                give(i, std::move(candidate));
                ++number;
                break;
            }
        }
    }
    return dos;
}
