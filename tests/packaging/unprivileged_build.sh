#!/usr/bin/env bash
# `make` by a user without root, with only the build tools on the PATH (no clang, no package
# manager, none of the test tools): the three programs are built. It builds a copy of the
# project in a folder of its own, so nothing of the checkout or its build trees is touched.
set -uo pipefail
source_dir=${NV_SOURCE:?NV_SOURCE must name the source directory}
version=${NV_VERSION:?NV_VERSION must give the project version}
jobs=${NV_BUILD_JOBS:-2}
time_limit=480 # seconds; the build takes well under a minute on two cores

source "$(dirname "$0")/lib/tool_path.sh"
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/nv-user-build-XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

as_user=() who=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
    who=nobody
    id nobody >/dev/null 2>&1 || skip "running as root and there is no user nobody to build as"
    group=$(id -gn nobody)
    if command -v runuser >/dev/null; then
        as_user=(runuser -u nobody --)
    elif command -v setpriv >/dev/null; then
        as_user=(setpriv --reuid=nobody --regid="$group" --clear-groups)
    else
        skip "running as root and neither runuser nor setpriv can switch to nobody"
    fi
fi

# The project as a clone holds it: no build trees, no repository.
mkdir "$work/project" "$work/home"
tar -C "$source_dir" --exclude=./build --exclude='./build-*' --exclude=./.git -cf - . |
    tar -C "$work/project" -xf - || fail "could not copy the project"

# The PATH: every program of the current PATH but compilers and tools the build must not need.
path_without "$work/bin" '*clang*' 'llvm-*' 'lld*' 'apt*' 'dpkg*' aptitude sudo su tmux 'python*' groff ||
    fail "could not make a PATH without the test tools"

if [ ${#as_user[@]} -gt 0 ]; then
    chown -R nobody:"$group" "$work/project" "$work/home"
    "${as_user[@]}" test -w "$work/project" ||
        skip "nobody cannot reach $work (set TMPDIR to a folder every user can enter)"
fi

unset MAKEFLAGS MFLAGS MAKELEVEL
started=$SECONDS
"${as_user[@]}" env -i HOME="$work/home" PATH="$work/bin" LANG=C.UTF-8 \
    timeout "$time_limit" sh -c 'cd "$1" && make JOBS="$2"' make "$work/project" "$jobs" >"$work/log" 2>&1
status=$?
took=$((SECONDS - started))
if [ $status -ne 0 ]; then
    tail -n 40 "$work/log"
    [ $status -eq 124 ] && fail "make took more than $time_limit seconds"
    fail "make as an unprivileged user ended with status $status"
fi

built="$work/project/build"
for program in nvconv nvbatch; do
    [ -x "$built/$program" ] || fail "$program was not built"
    printed=$("$built/$program" --version | head -n 1)
    [ "$printed" = "$program (nvconv) $version" ] || fail "the built $program --version prints '$printed'"
done
[ -x "$built/penwick" ] || fail "penwick was not built"
printed=$("$built/penwick") # without arguments: the usage line and status 2
[ $? -eq 2 ] && grep -q "^Usage : PENWICK" <<<"$printed" || fail "the built penwick does not run"
! grep -q "Entering directory" "$work/log" || fail "the build announces its directories"
grep -q "Built target nvconv" "$work/log" || fail "the build shows no progress"

echo "make as $who, without clang on the PATH: the programs built in ${took}s"
