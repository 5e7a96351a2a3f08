#!/usr/bin/env bash
# Checks that what a make target needs is there:   scripts/setup.sh TARGET...
#   build   make, make demo, make install: a C++20 compiler, CMake and make. Only checked:
#           building never installs anything.
#   test    make test: the build's needs, GoogleTest, tmux, python3, groff and the package tools.
#   fuzz    make fuzz: CMake, make and clang with libFuzzer.
#   bench   make bench: the build's needs and Google Benchmark.
#   tsan    make tsan: the build's needs, GoogleTest, python3 and the compiler's ThreadSanitizer.
#   package make package: the build's needs and the tools that make a Debian package.
#   lint    lintian, with which the package test checks the package when it is there.
# For every target but build a missing package is installed with apt when the user is root or
# has sudo without a password prompt; otherwise one line names the packages and the command that
# installs them, and the script fails.
set -euo pipefail

# What each target needs, one Debian package a line, then how to tell that it is there:
#   command NAME   a program NAME on the PATH
#   header NAME    the C++ compiler finds the header NAME
#   compiler       a C++ compiler ($CXX, c++, g++ or clang++)
#   fuzzer         clang++ links a libFuzzer program
#   tsan           the C++ compiler links a ThreadSanitizer program
# A new need is one more line in its target's list: a library the programs use goes into
# build_needs (for example "nlohmann-json3-dev header nlohmann/json.hpp").
build_needs=(
    "g++ compiler"
    "cmake command cmake"
    "make command make"
)
package_needs=(
    "dpkg-dev command dpkg-shlibdeps" # the package's dependencies
    "file command file"               # CPack tells the programs among the files with it
)
test_needs=(
    "libgtest-dev header gtest/gtest.h"
    "tmux command tmux"       # the end-to-end tests drive nvconv in tmux
    "python3 command python3" # tests/e2e/nvbatch_cli.sh writes its tables with it
    "groff-base command groff" # the manual-page check
    "acl command setfacl"      # tests/e2e/hostile_hosts.sh sets an ACL on a new file
    "strace command strace"    # tests/e2e/nvbatch_cli.sh counts the writes of long lines
    "${package_needs[@]}"      # the package test builds the Debian package
)
fuzz_needs=(
    "cmake command cmake"
    "make command make"
    "clang command clang++"
    "libclang-rt-dev fuzzer"
)
bench_needs=(
    "libbenchmark-dev header benchmark/benchmark.h"
    "gcc command cc" # the floors the programs are measured against are plain C
)
lint_needs=(
    "lintian command lintian"
)
tsan_needs=(
    "libgtest-dev header gtest/gtest.h"
    "python3 command python3" # nvbatch's command-line tests run on the ThreadSanitizer build too
    "libtsan2 tsan"
)

usage() {
    echo "usage: scripts/setup.sh build|test|fuzz|bench|tsan|package|lint..." >&2
    exit 2
}

find_compiler() {
    local candidate
    for candidate in ${CXX:-} c++ g++ clang++; do
        command -v "${candidate%% *}" >/dev/null && { echo "$candidate"; return 0; }
    done
    return 1
}

# present KIND [NAME]: whether one need is met.
present() {
    local kind=$1 name=${2:-} cxx
    case $kind in
    command) command -v "$name" >/dev/null ;;
    compiler) find_compiler >/dev/null ;;
    header)
        cxx=$(find_compiler) || return 1
        # shellcheck disable=SC2086 # $CXX may hold a launcher and the compiler
        printf '#include <%s>\n' "$name" | $cxx -std=c++20 -x c++ -E - >/dev/null 2>&1
        ;;
    fuzzer)
        command -v clang++ >/dev/null || return 1
        local probe status
        probe=$(mktemp -d)
        printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' |
            clang++ -fsanitize=fuzzer -x c++ - -o "$probe/probe" >/dev/null 2>&1 && status=0 || status=1
        rm -rf "$probe"
        return $status
        ;;
    tsan)
        cxx=$(find_compiler) || return 1
        local dir status
        dir=$(mktemp -d)
        # shellcheck disable=SC2086
        printf 'int main() { return 0; }\n' |
            $cxx -fsanitize=thread -x c++ - -o "$dir/probe" >/dev/null 2>&1 && status=0 || status=1
        rm -rf "$dir"
        return $status
        ;;
    *) echo "setup: unknown check '$kind'" >&2; return 1 ;;
    esac
}

[ $# -gt 0 ] || usage
needs=() install_allowed=0 wanted=()
for target in "$@"; do
    case $target in
    build) needs+=("${build_needs[@]}"); wanted+=("make") ;;
    test) needs+=("${build_needs[@]}" "${test_needs[@]}"); wanted+=("make test"); install_allowed=1 ;;
    fuzz) needs+=("${fuzz_needs[@]}"); wanted+=("make fuzz"); install_allowed=1 ;;
    bench) needs+=("${build_needs[@]}" "${bench_needs[@]}"); wanted+=("make bench"); install_allowed=1 ;;
    tsan) needs+=("${build_needs[@]}" "${tsan_needs[@]}"); wanted+=("make tsan"); install_allowed=1 ;;
    package) needs+=("${build_needs[@]}" "${package_needs[@]}"); wanted+=("make package"); install_allowed=1 ;;
    lint) needs+=("${lint_needs[@]}"); wanted+=("the package check"); install_allowed=1 ;;
    *) usage ;;
    esac
done

missing_packages() {
    local need package seen=" "
    for need in "${needs[@]}"; do
        read -r package kind name <<<"$need"
        [[ $seen == *" $package "* ]] && continue
        seen+="$package "
        present "$kind" "$name" || echo "$package"
    done
}

mapfile -t missing < <(missing_packages)
[ ${#missing[@]} -eq 0 ] && exit 0

for_what=$(printf '%s, ' "${wanted[@]}")
for_what=${for_what%, }
as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
can_install=0
if [ $install_allowed -eq 1 ] && command -v apt-get >/dev/null; then
    if [ ${#as_root[@]} -eq 0 ] || { command -v sudo >/dev/null && sudo -n true 2>/dev/null; }; then
        can_install=1
    fi
fi

if [ $can_install -eq 0 ]; then
    command="apt-get install ${missing[*]}"
    pronoun=them
    [ ${#missing[@]} -gt 1 ] || pronoun=it
    if ! command -v apt-get >/dev/null; then
        how="install $pronoun with the system's package manager (Debian names)"
    elif [ ${#as_root[@]} -eq 0 ]; then
        how="install $pronoun with: $command"
    elif command -v sudo >/dev/null; then
        how="install $pronoun with: sudo $command"
    else
        how="install $pronoun as root with: $command"
    fi
    list=$(printf '%s, ' "${missing[@]}")
    verb=needs
    [ ${#wanted[@]} -eq 1 ] || verb=need
    echo "setup: $for_what $verb ${list%, }; $how" >&2
    exit 1
fi

echo "setup: installing ${missing[*]} for $for_what"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

mapfile -t missing < <(missing_packages)
if [ ${#missing[@]} -ne 0 ]; then
    echo "setup: ${missing[*]} still missing after the install" >&2
    exit 1
fi
