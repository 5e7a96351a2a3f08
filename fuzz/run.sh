#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of seconds, all at
# once, one process each. Fails when any target finds something (or does not build).
#   fuzz/run.sh [seconds] [target...]    build tree: $NV_FUZZ_BUILD (build/fuzz)
set -uo pipefail
seconds=${1:-60}
shift || true
top=$(cd "$(dirname "$0")/.." && pwd)
build=${NV_FUZZ_BUILD:-$top/build/fuzz}
cxx=${NV_FUZZ_CXX:-clang++}
command -v "$cxx" >/dev/null || { echo "fuzz: $cxx not found (scripts/setup.sh fuzz installs it)"; exit 1; }

cmake -S "$top/fuzz" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DNV_WERROR=ON >/dev/null || exit 1
cmake --build "$build" -j "${JOBS:-$(nproc)}" >/dev/null || { cmake --build "$build"; exit 1; }

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in "$top"/fuzz/targets/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

declare -A pids
for t in "${targets[@]}"; do
    mkdir -p "$build/corpus/$t" "$build/artifacts/$t" "$build/logs"
    # The log goes through a pipe: a target may limit the size of the files it writes.
    (
        "$build/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -close_fd_mask=3 \
            -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" \
            "$build/corpus/$t" "$top/fuzz/corpus/$t" 2>&1 | cat >"$build/logs/$t.log"
        exit "${PIPESTATUS[0]}"
    ) &
    pids[$t]=$!
done

failed=0
for t in "${targets[@]}"; do
    if wait "${pids[$t]}"; then status=ok; else status=FAILED; failed=1; fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log" | tail -1)
    printf '%-22s %-6s %12s runs   log %s\n' "$t" "$status" "${runs:-?}" "$build/logs/$t.log"
    [ "$status" = ok ] || grep -m3 -E 'ERROR|finding|SUMMARY|Test unit written' "$build/logs/$t.log"
done
exit $failed
