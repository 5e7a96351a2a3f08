#pragma once
// DOS names for host file names: which host names keep their own 8.3 name, and the stable
// NAME~N.EXT aliases given to the others, and the FCB form that wildcards are matched in.
// Pure functions of a directory's names.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

constexpr size_t DOS_NAME_BASE_MAX = 8;
constexpr size_t DOS_NAME_EXT_MAX = 3;
// The largest N that still fits "~N" into an 8-character base.
constexpr int DOS_ALIAS_NUMBER_MAX = 9999999;
// A name as wildcards are matched against it: the base and the extension fields, side by side.
constexpr size_t DOS_FCB_NAME_SIZE = DOS_NAME_BASE_MAX + DOS_NAME_EXT_MAX;

// A byte DOS allows in a file name (besides the dot between base and extension).
bool is_dos_name_byte(unsigned char c);
// ASCII upper case; every other byte stays.
std::string dos_upper(std::string_view text);
// ASCII lower case; every other byte stays.
std::string dos_lower(std::string_view text);
// True when the host name is a valid 8.3 name as it stands (its DOS name is its upper case).
bool keeps_own_name(std::string_view host_name);

struct dos_alias_basis {
    std::string base; // 1 to 8 characters
    std::string ext;  // 0 to 3 characters
};
// Upper case, invalid bytes as '_', spaces and leading dots dropped, base before the last dot
// (embedded dots skipped) cut to 8, extension after it cut to 3; an empty base is "_".
dos_alias_basis alias_basis(std::string_view host_name);
// BASE[:8 - len("~N")]~N.EXT
std::string alias_candidate(const dos_alias_basis& basis, int number);
// The host name before its last dot, or the whole name when it has none; dots that start the
// name start no extension (".profile", ".config" of ".config.bak"). A table and its companion
// files share one host base, and so one alias base.
std::string_view host_base(std::string_view host_name);

// The key under which a host name counts for its own DOS base: the upper case of what comes
// before its first dot ("CUST" for "cust.dbf" and for "Cust.Html"). A valid 8.3 name that keeps
// its own name has exactly that base, and new files of that base take their letter case from
// the files of that key.
std::string own_base_key(std::string_view host_name);
// An alias base "PREFIX~N" taken apart: PREFIX, and how many characters of an alias basis the
// base keeps beside "~N" (8 less the length of "~N"). False when dos_base is no such form.
bool split_alias_base(std::string_view dos_base, std::string_view& prefix, size_t& kept);
// Whether a host name may have, or on arriving take, a DOS name of base dos_base ("CUSTOM~1")
// in a folder, whatever else the folder holds: as its own name, or as an alias of its basis.
bool may_have_dos_base(std::string_view host_name, std::string_view dos_base);

// The DOS name of each host name of one directory, in the order given; all distinct. Names in
// `given` (host name to DOS name, given earlier in this process) keep their DOS name while it is
// free; then valid names take their own names (the one already in upper case first, otherwise
// the smallest by byte order); then the host bases take their N in byte order, each the smallest
// N for which none of its names' aliases is taken, so that a table's files keep one N. Where two
// names of one host base fold to one alias, the later in byte order takes the next N free for it
// alone; a host base with a name given earlier keeps that N for its names that arrive later
// while their alias is free. An empty result means no name could be given.
std::vector<std::string>
assign_dos_names(const std::vector<std::string>& host_names,
                 const std::unordered_map<std::string, std::string>& given = {});

// The 11-byte FCB form of a name or a pattern: base and extension padded with blanks, a '*'
// filling the rest of its field with '?'.
std::string fcb_form(std::string_view name);
// '?' in the pattern matches any byte, blank included.
bool fcb_matches(std::string_view pattern_fcb, std::string_view name_fcb);
