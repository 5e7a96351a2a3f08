#!/usr/bin/env bash
# The build's switches as packagers expect them, each seen in a configure of its own:
# BUILD_TESTING on without GoogleTest stops at once and says what to do; the fuzz targets come
# only with NV_FUZZ; and clang is taken only from the PATH: with clang left out of the PATH
# (though it stays installed), the fuzz tests are there and say that they skip, and why.
set -uo pipefail
source_dir=${NV_SOURCE:?NV_SOURCE must name the source directory}
source "$(dirname "$0")/lib/tool_path.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

configure() { # folder, options...: the output in folder.log
    local folder=$work/$1
    shift
    cmake -S "$source_dir" -B "$folder" "$@" >"$folder.log" 2>&1
}
# The names of the tests a configured folder holds, one a line.
tests_of() { (cd "$work/$1" && ctest -N) | sed -n 's/^ *Test *#[0-9]*: //p'; }

if configure no_gtest -DBUILD_TESTING=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON; then
    fail "the tests were configured without GoogleTest"
fi
grep -q "libgtest-dev" "$work/no_gtest.log" && grep -q -- "-DBUILD_TESTING=OFF" "$work/no_gtest.log" ||
    fail "a configure without GoogleTest does not say what to do: $(tail -n 5 "$work/no_gtest.log")"

configure plain || fail "a plain configure failed: $(tail -n 5 "$work/plain.log")"
tests_of plain | grep -q '^e2e_' || fail "a plain configure has no tests"
tests_of plain | grep -q '^fuzz_' && fail "the fuzz tests were configured without NV_FUZZ"
grep -rqs fuzz_targets "$work/plain/Makefile" && fail "the fuzz targets are built without NV_FUZZ"

path_without "$work/bin" '*clang*' || fail "could not make a PATH without clang"
PATH="$work/bin" configure no_clang -DNV_FUZZ=ON || fail "NV_FUZZ without clang failed: $(tail -n 5 "$work/no_clang.log")"
tests_of no_clang | grep -q '^fuzz_form$' || fail "NV_FUZZ has no fuzz tests"
grep -rqs fuzz_targets "$work/no_clang/Makefile" && fail "clang was found outside the PATH"
(cd "$work/no_clang" && PATH="$work/bin" ctest -V -R '^fuzz_form$') >"$work/fuzz_form.out" 2>&1
grep -q "clang++ not found on the PATH" "$work/fuzz_form.out" && grep -q "Skipped" "$work/fuzz_form.out" ||
    fail "a fuzz test without clang does not skip with the reason: $(cat "$work/fuzz_form.out")"

[ $failures -eq 0 ] || exit 1
echo "build options: no GoogleTest told, fuzz targets only with NV_FUZZ, clang only from the PATH"
