#!/usr/bin/env bash
# make install and make uninstall into a temporary DESTDIR with another PREFIX: the programs are
# installed stripped, with their manual pages, and the list of installed files is exact;
# uninstall removes those files and nothing else, and refuses a PREFIX it did not install to.
set -uo pipefail
bin=${NV_BIN:?NV_BIN must name the build directory}
source_dir=${NV_SOURCE:?NV_SOURCE must name the source directory}
version=${NV_VERSION:?NV_VERSION must give the project version}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset MAKEFLAGS MFLAGS MAKELEVEL
stage="$work/stage" prefix=/opt/nv
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The Makefile's own recipes on this build tree; -o all: the programs are built already.
make_() { (cd "$source_dir" && make -o all BUILD="$bin" DESTDIR="$stage" "$@") >"$work/out" 2>&1; }

make_ install PREFIX="$prefix" || { cat "$work/out"; echo "FAIL: make install"; exit 1; }
root="$stage$prefix"
for program in nvconv nvbatch penwick; do
    [ -x "$root/bin/$program" ] || { fail "$program not installed in $prefix/bin"; continue; }
    [ -e "$root/share/man/man1/$program.1" ] || fail "$program.1 not installed"
    readelf -S "$bin/$program" | grep -q '\.debug_info' || fail "the built $program has no debug information to strip"
    readelf -S "$root/bin/$program" | grep -q '\.debug_' && fail "$program is installed with debug information"
done
[ "$("$root/bin/nvbatch" --version | head -n 1)" = "nvbatch (nvconv) $version" ] ||
    fail "the installed nvbatch does not run"
grep -q "^\.TH NVCONV 1 .*$version" "$root/share/man/man1/nvconv.1" ||
    fail "nvconv.1 is installed without its version"
diff <(find "$stage" -type f -o -type l | sort) <(sed "s|^|$stage|" "$bin/install_manifest.txt" | sort) \
    >"$work/diff" ||
    fail "install_manifest.txt does not list exactly the installed files: $(cat "$work/diff")"

# A file of someone else's in the same folder.
echo other >"$root/bin/other"

# Another PREFIX than the install's: refused, nothing removed.
if make_ uninstall PREFIX=/usr/local; then fail "uninstall with another PREFIX was accepted"; fi
grep -q "not under" "$work/out" || fail "no reason given for refusing: $(cat "$work/out")"
[ -x "$root/bin/nvconv" ] || fail "a refused uninstall removed files"

make_ uninstall PREFIX="$prefix" || fail "make uninstall: $(cat "$work/out")"
left=$(find "$stage" -type f -o -type l)
[ "$left" = "$root/bin/other" ] || fail "after uninstall the stage holds: ${left:-nothing}"

# A PREFIX the user may not write to, for a user without root: one line tells how to install
# under the home folder or as root, and nothing is installed.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    if id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null; then
        as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
    fi
fi
if [ "$(id -u)" -ne 0 ] || [ ${#as_user[@]} -gt 0 ]; then
    # The script alone, where any user can reach it.
    cp "$source_dir/scripts/install.sh" "$work/install.sh"
    mkdir "$work/locked"
    chmod 755 "$work" "$work/install.sh"
    chmod 555 "$work/locked"
    "${as_user[@]}" env HOME=/home/al bash "$work/install.sh" "$bin" "$work/locked/usr" >"$work/out" 2>&1 &&
        fail "an install into a folder the user may not write to succeeded"
    [ "$(wc -l <"$work/out")" -eq 1 ] && grep -qF "make install PREFIX=/home/al/.local" "$work/out" &&
        grep -qF "sudo make install" "$work/out" ||
        fail "a PREFIX the user may not write to is not told in one line with the ways out: $(cat "$work/out")"
    [ -z "$(ls -A "$work/locked")" ] || fail "something was installed into a folder the user may not write to"
else
    echo "install_uninstall: SKIP a PREFIX the user may not write to: running as root, and nobody cannot be had"
fi

[ $failures -eq 0 ] || exit 1
echo "install and uninstall: $(wc -l <"$bin/install_manifest.txt") files in $prefix, all removed"
