#include "platform/dos_names.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "platform/ascii.h"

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

std::string dos_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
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

std::string_view host_base(std::string_view host_name) {
    const size_t start = host_name.find_first_not_of('.');
    const size_t dot = host_name.rfind('.');
    if (start == std::string_view::npos || dot == std::string_view::npos || dot < start)
        return host_name;
    return host_name.substr(0, dot);
}

namespace {
// The N of an alias given earlier ("CUSTOM~12.DBF" gives 12), or 0.
int alias_number(std::string_view dos_name) {
    std::string_view base = dos_name.substr(0, dos_name.find('.'));
    const size_t tilde = base.rfind('~');
    if (tilde == std::string_view::npos || tilde + 1 == base.size()) return 0;
    int number = 0;
    for (char c : base.substr(tilde + 1)) {
        if (c < '0' || c > '9' || number > DOS_ALIAS_NUMBER_MAX) return 0;
        number = number * 10 + (c - '0');
    }
    return number;
}

// The names of one host base still to be aliased, in byte order of their host names.
struct base_group {
    std::string_view base;
    std::vector<size_t> names;
    int given_number = 0; // the N a name of this base was given earlier in this process
};

// Alias numbers still free in a directory whose taken names only ever grow: below the N
// remembered for a basis every alias of that basis is taken, so each search resumes there.
class alias_numbers {
  public:
    explicit alias_numbers(std::unordered_set<std::string>& taken) : taken_(taken) {}

    // The smallest N of at least `from` whose alias of `basis` is free, or one past the largest.
    int free_from(const dos_alias_basis& basis, int from) {
        int& known = all_taken_below_[basis.base + "." + basis.ext];
        if (known < 1) known = 1;
        int number = std::max(from, known);
        while (number <= DOS_ALIAS_NUMBER_MAX && taken_.count(alias_candidate(basis, number)))
            ++number;
        if (from <= known) known = number;
        return number;
    }

  private:
    std::unordered_set<std::string>& taken_;
    std::unordered_map<std::string, int> all_taken_below_;
};
} // namespace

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

    // The host bases that still need aliases, and the N each was given earlier.
    std::vector<base_group> groups;
    std::unordered_map<std::string_view, size_t> group_of;
    for (size_t i : by_host) {
        const bool earlier_alias = named[i] && dos[i] != upper[i];
        if (named[i] && !earlier_alias) continue;
        auto [it, added] = group_of.try_emplace(host_base(host_names[i]), groups.size());
        if (added) groups.push_back({it->first, {}, 0});
        base_group& group = groups[it->second];
        if (!named[i])
            group.names.push_back(i);
        else if (group.given_number == 0)
            group.given_number = alias_number(dos[i]);
    }
    std::sort(groups.begin(), groups.end(),
              [](const base_group& a, const base_group& b) { return a.base < b.base; });

    alias_numbers numbers(taken);
    std::unordered_set<std::string> extensions;
    std::vector<std::pair<size_t, dos_alias_basis>> firsts; // one name for each alias
    std::vector<std::pair<size_t, dos_alias_basis>> twins;  // names folding to an alias before
    for (const base_group& group : groups) {
        if (group.names.empty()) continue;
        extensions.clear();
        firsts.clear();
        twins.clear();
        for (size_t i : group.names) {
            dos_alias_basis basis = alias_basis(host_names[i]);
            const bool first = extensions.insert(basis.ext).second;
            (first ? firsts : twins).emplace_back(i, std::move(basis));
        }
        int number = group.given_number;
        if (number == 0) {
            // The smallest N free for every name of the base: raised until no name objects.
            number = 1;
            for (bool raised = true; raised && number <= DOS_ALIAS_NUMBER_MAX;) {
                raised = false;
                for (const auto& [i, basis] : firsts) {
                    const int free = numbers.free_from(basis, number);
                    if (free != number) {
                        number = free;
                        raised = true;
                    }
                }
            }
        }
        for (const auto& [i, basis] : firsts) {
            // Only a name that arrived after its base's N was given may find it taken: it takes
            // the next N free for it alone.
            const int free = numbers.free_from(basis, number);
            if (free <= DOS_ALIAS_NUMBER_MAX) give(i, alias_candidate(basis, free));
        }
        for (const auto& [i, basis] : twins) {
            const int free = numbers.free_from(basis, number + 1);
            if (free <= DOS_ALIAS_NUMBER_MAX) give(i, alias_candidate(basis, free));
        }
    }
    return dos;
}
