#!/usr/bin/env bash
# The packager's way: a configure with the tests off and GoogleTest out of reach, then
# `make package`. The .deb holds the three programs stripped, the manual pages compressed, the
# copyright file and a changelog; its fields name a maintainer, a description and the packages of
# the libraries the programs link, in versions this system has; lintian finds no error in it
# when lintian is installed. As root it is installed with dpkg into a throwaway root, nvbatch
# runs from there, and it is removed again without a trace.
set -uo pipefail
source_dir=${NV_SOURCE:?NV_SOURCE must name the source directory}
version=${NV_VERSION:?NV_VERSION must give the project version}
jobs=${NV_BUILD_JOBS:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset MAKEFLAGS MFLAGS MAKELEVEL
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
stop() { [ -e "${2:-}" ] && tail -n 40 "$2"; echo "FAIL: $1"; exit 1; }
programs=(nvconv nvbatch penwick)

for tool in dpkg-deb dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null || {
        echo "SKIP: $tool not found (scripts/setup.sh package installs dpkg-dev and file)"
        exit 77
    }
done

build="$work/build"
cmake -S "$source_dir" -B "$build" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    >"$work/configure.log" 2>&1 || stop "the configure with the tests off needs GoogleTest" "$work/configure.log"
(cd "$source_dir" && make package BUILD="$build" JOBS="$jobs") >"$work/package.log" 2>&1 ||
    stop "make package" "$work/package.log"
for made in unit_tests letter_tests fuzz; do
    [ -e "$build/$made" ] && fail "the build with the tests off made $made"
done

deb="$build/nvconv_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || stop "no $deb: $(ls "$build"/*.deb 2>/dev/null)"
grep -qF "$deb generated" "$work/package.log" || fail "make package does not say where the package is"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = nvconv ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ "$(field Description | wc -l)" -ge 3 ] || fail "Description without an extended text: $(field Description)"
depends=$(field Depends)
for library in libc6 libstdc++6; do
    [[ ",$depends" == *", $library "* || ",$depends" == *",$library "* ]] ||
        fail "Depends does not name $library: $depends"
done

unpacked="$work/unpacked"
dpkg-deb -x "$deb" "$unpacked" || stop "dpkg-deb -x"
for program in "${programs[@]}"; do
    file="$unpacked/usr/bin/$program"
    [ -x "$file" ] || { fail "no usr/bin/$program"; continue; }
    readelf -S "$file" | grep -qE '\.symtab|\.debug_' && fail "$program is not stripped"
    page="$unpacked/usr/share/man/man1/$program.1"
    gzip -t "$page.gz" 2>/dev/null || fail "no compressed manual page $program.1.gz"
    [ -e "$page" ] && fail "$program.1 is packed uncompressed"
done
"$unpacked/usr/bin/nvbatch" --version | head -n 1 | grep -qxF "nvbatch (nvconv) $version" ||
    fail "the packed nvbatch does not run"
copyright="$unpacked/usr/share/doc/nvconv/copyright"
holder=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
grep -qxF "Copyright: $holder" "$copyright" || fail "the copyright file does not name $holder"
grep -q '^Files: third_party/nlohmann/\*$' "$copyright" || fail "the copyright file leaves out the JSON library"
grep -qxF " Permission is hereby granted, free of charge, to any person obtaining a copy" "$copyright" ||
    fail "the copyright file does not hold the licence"
zcat "$unpacked/usr/share/doc/nvconv/changelog.gz" 2>/dev/null | head -n 1 |
    grep -qxF "nvconv ($version) unstable; urgency=medium" || fail "no changelog for version $version"

if command -v lintian >/dev/null; then
    # lintian warns when it runs as root; that is no finding about the package. Its scratch
    # files go to the test's folder: it leaves some behind.
    mkdir "$work/lintian-scratch"
    TMPDIR="$work/lintian-scratch" lintian --fail-on error "$deb" 2>&1 |
        grep -vF "running with root privileges" >"$work/lintian"
    [ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian finds errors:"$'\n'"$(cat "$work/lintian")"
    checked="lintian finds no error"
else
    checked="lintian is not installed (scripts/setup.sh lint installs it)"
fi

if [ "$(id -u)" -eq 0 ]; then
    # A throwaway root with an empty package database, which knows of the packages the package
    # depends on as this system has them, so that dpkg checks the dependencies for real.
    root="$work/root"
    # dpkg looks for ldconfig and start-stop-daemon, which a PATH without sbin folders lacks.
    PATH="$PATH:/usr/local/sbin:/usr/sbin:/sbin"
    admin="$root/var/lib/dpkg"
    mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
    touch "$admin/available"
    for package in $(echo "$depends" | sed 's/([^)]*)//g; s/[|,]/ /g'); do
        dpkg-query --status "$package" 2>/dev/null && echo
    done >"$admin/status"
    dpkg --root="$root" --install "$deb" >"$work/dpkg.log" 2>&1 || stop "dpkg --install" "$work/dpkg.log"
    "$root/usr/bin/nvbatch" --version | head -n 1 | grep -qxF "nvbatch (nvconv) $version" ||
        fail "the installed nvbatch does not run"
    dpkg --root="$root" --remove nvconv >"$work/dpkg.log" 2>&1 || stop "dpkg --remove" "$work/dpkg.log"
    left=$(find "$root" -mindepth 1 -not -type d -not -path "$admin/*")
    [ -z "$left" ] || fail "dpkg --remove left: $left"
    installed="installed and removed with dpkg"
else
    echo "debian_package: SKIP install and removal: dpkg --install needs root"
    installed="not installed (needs root)"
fi

[ $failures -eq 0 ] || exit 1
echo "debian package: $(basename "$deb") from a build without GoogleTest; $checked; $installed"
