#include "platform/dos_names.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <span>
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

std::string own_base_key(std::string_view host_name) {
    return dos_upper(host_name.substr(0, host_name.find('.')));
}

bool split_alias_base(std::string_view dos_base, std::string_view& prefix, size_t& kept) {
    const size_t tilde = dos_base.rfind('~');
    if (tilde == std::string_view::npos || tilde + 1 == dos_base.size() ||
        dos_base.size() > DOS_NAME_BASE_MAX)
        return false;
    for (char c : dos_base.substr(tilde + 1))
        if (c < '0' || c > '9') return false;
    prefix = dos_base.substr(0, tilde);
    kept = DOS_NAME_BASE_MAX - (dos_base.size() - tilde);
    return prefix.size() <= kept;
}

bool may_have_dos_base(std::string_view host_name, std::string_view dos_base) {
    if (own_base_key(host_name) == dos_base) return true;
    std::string_view prefix;
    size_t kept = 0;
    if (!split_alias_base(dos_base, prefix, kept)) return false;
    return std::string_view(alias_basis(host_name).base).substr(0, kept) == prefix;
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
    return number <= DOS_ALIAS_NUMBER_MAX ? number : 0;
}

// A name still to be aliased, with its host base.
struct pending_name {
    std::string_view base;
    size_t index;
};

// Above this many names of one host base, the names folding to one alias are found through a
// set rather than by comparing each with the others.
constexpr size_t FEW_NAMES_OF_A_BASE = 16;

static_assert(DOS_NAME_EXT_MAX <= 3, "an alias extension packs into the low 24 bits");

// One name looking for its alias: its basis, where the search of that basis stands (below that
// N every alias of the basis is taken), and the last alias it tried.
struct alias_search {
    size_t index = 0;
    dos_alias_basis basis;
    uint32_t extension = 0; // the basis's extension packed, to tell the names folding to one alias
    int* all_taken_below = nullptr;
    int tried = 0;
    std::string candidate;

    const std::string& alias(int number) {
        if (tried != number) {
            candidate = alias_candidate(basis, number);
            tried = number;
        }
        return candidate;
    }
};

// Alias numbers still free in a directory whose taken names only ever grow, so that the search
// of each basis resumes where it stopped.
class alias_numbers {
  public:
    explicit alias_numbers(std::unordered_set<std::string>& taken) : taken_(taken) {}

    void begin(alias_search& search, size_t index, dos_alias_basis basis) {
        search.index = index;
        int& known = all_taken_below_[basis.base + "." + basis.ext];
        if (known < 1) known = 1;
        search.all_taken_below = &known; // map nodes stay where they are
        search.extension = static_cast<uint32_t>(basis.ext.size()) << 24;
        for (size_t i = 0; i < basis.ext.size(); ++i)
            search.extension |= static_cast<uint32_t>(static_cast<unsigned char>(basis.ext[i]))
                                << (8 * i);
        search.basis = std::move(basis);
        search.tried = 0;
    }

    // The smallest N of at least `from` whose alias is free, or one past the largest.
    int free_from(alias_search& search, int from) {
        int& known = *search.all_taken_below;
        int number = std::max(from, known);
        while (number <= DOS_ALIAS_NUMBER_MAX && taken_.count(search.alias(number))) ++number;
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

    // The names still to be aliased, grouped by host base in byte order (within one base in
    // byte order of the host names), and the N each host base was given earlier.
    std::vector<pending_name> pending;
    std::unordered_map<std::string_view, int> given_numbers;
    for (size_t i : by_host) {
        if (!named[i]) {
            pending.push_back({host_base(host_names[i]), i});
        } else if (!given.empty() && dos[i] != upper[i]) {
            int& number = given_numbers[host_base(host_names[i])];
            if (number == 0) number = alias_number(dos[i]);
        }
    }
    // Byte order of host names is nearly always that of their bases already.
    auto by_base = [](const pending_name& a, const pending_name& b) { return a.base < b.base; };
    if (!std::is_sorted(pending.begin(), pending.end(), by_base))
        std::stable_sort(pending.begin(), pending.end(), by_base);

    alias_numbers numbers(taken);
    auto give_alias = [&](alias_search& search, int number) {
        if (number > DOS_ALIAS_NUMBER_MAX) return;
        search.alias(number);
        give(search.index, std::move(search.candidate));
        search.tried = 0;
        // Every N of the basis up to this one is taken now: the next search starts past it.
        if (*search.all_taken_below == number) ++*search.all_taken_below;
    };
    std::vector<alias_search> firsts(1); // one name for each alias of the base
    std::vector<alias_search> twins;     // names folding to the alias of one before
    size_t first_count = 0;
    std::unordered_set<uint32_t> extensions;
    for (size_t start = 0, end = 0; start < pending.size(); start = end) {
        for (end = start + 1; end < pending.size() && pending[end].base == pending[start].base;)
            ++end;
        auto earlier =
            given_numbers.empty() ? given_numbers.end() : given_numbers.find(pending[start].base);
        const int given_number = earlier == given_numbers.end() ? 0 : earlier->second;
        if (end - start == 1 && given_number == 0) {
            const size_t i = pending[start].index;
            numbers.begin(firsts[0], i, alias_basis(host_names[i]));
            give_alias(firsts[0], numbers.free_from(firsts[0], 1));
            continue;
        }
        first_count = 0;
        twins.clear();
        extensions.clear();
        const bool many = end - start > FEW_NAMES_OF_A_BASE;
        for (size_t p = start; p < end; ++p) {
            const size_t i = pending[p].index;
            if (first_count == firsts.size()) firsts.emplace_back();
            alias_search& search = firsts[first_count];
            numbers.begin(search, i, alias_basis(host_names[i]));
            const bool first = many ? extensions.insert(search.extension).second
                                    : std::none_of(firsts.begin(), firsts.begin() + first_count,
                                                   [&](const alias_search& f) {
                                                       return f.extension == search.extension;
                                                   });
            if (first)
                ++first_count;
            else
                twins.push_back(std::move(search));
        }
        const auto base_firsts = std::span(firsts).first(first_count);
        int number = given_number;
        if (number != 0) {
            // Names that arrived after their base's N was given take it while it is free, and
            // otherwise the next N free for each alone.
            for (alias_search& search : base_firsts)
                give_alias(search, numbers.free_from(search, number));
        } else {
            // The smallest N free for every name of the base: raised until every name, each
            // in turn, has found it free.
            number = 1;
            for (size_t f = 0, agreeing = 0;
                 agreeing < first_count && number <= DOS_ALIAS_NUMBER_MAX;
                 f = (f + 1) % first_count) {
                const int free = numbers.free_from(base_firsts[f], number);
                agreeing = free == number ? agreeing + 1 : 1;
                number = free;
            }
            for (alias_search& search : base_firsts) give_alias(search, number);
        }
        for (alias_search& search : twins)
            give_alias(search, numbers.free_from(search, number + 1));
    }
    return dos;
}

namespace {
// One field of the FCB form: the part padded with blanks to its width, a '*' filling the
// rest of the field with '?'.
void fill_field(std::string& out, std::string_view part, size_t width) {
    size_t used = 0;
    for (char c : part) {
        if (used == width) break;
        if (c == '*') {
            out.append(width - used, '?');
            used = width;
            break;
        }
        out += c;
        ++used;
    }
    out.append(width - used, ' ');
}
} // namespace

std::string fcb_form(std::string_view name) {
    std::string upper = dos_upper(name);
    std::string out;
    if (upper == "." || upper == "..") {
        fill_field(out, upper, DOS_NAME_BASE_MAX);
        fill_field(out, "", DOS_NAME_EXT_MAX);
        return out;
    }
    size_t dot = upper.find('.');
    fill_field(out, std::string_view(upper).substr(0, dot), DOS_NAME_BASE_MAX);
    fill_field(out,
               dot == std::string::npos ? std::string_view()
                                        : std::string_view(upper).substr(dot + 1),
               DOS_NAME_EXT_MAX);
    return out;
}

bool fcb_matches(std::string_view pattern_fcb, std::string_view name_fcb) {
    if (pattern_fcb.size() != DOS_FCB_NAME_SIZE || name_fcb.size() != DOS_FCB_NAME_SIZE)
        return false;
    for (size_t i = 0; i < DOS_FCB_NAME_SIZE; ++i)
        if (pattern_fcb[i] != '?' && pattern_fcb[i] != name_fcb[i]) return false;
    return true;
}
