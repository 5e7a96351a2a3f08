# Timing helpers for the benchmark scripts (sourced, not run). Figures are wall times in seconds
# taken around a shell function; a comparison runs its commands in turn, round after round, and
# quotes the median of each and the median of the rounds' ratios, so that a drift of the
# machine's speed during the run touches both sides alike.

# Nanoseconds since the epoch.
now_ns() { date +%s%N; }

# Runs the command (a function and its arguments) once and prints its wall time in seconds.
seconds_of() {
    local start end
    start=$(now_ns)
    "$@"
    end=$(now_ns)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", (b - a) / 1e9 }'
}

# The median of the numbers given as arguments (the lower middle one of an even count).
median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# Free room of the file system holding a folder: kilobytes and inodes.
free_kb() { df -Pk "$1" | awk 'NR == 2 { print $4 }'; }
free_inodes() { df -Pi "$1" | awk 'NR == 2 { print ($4 == "-" ? 1e12 : $4) }'; }

# True when the folder's file system has room for that many kilobytes and files; otherwise says
# which workload is skipped.
has_room() { # folder kilobytes files workload
    local kb inodes
    kb=$(free_kb "$1")
    inodes=$(free_inodes "$1")
    if [ "$kb" -lt "$2" ] || awk -v i="$inodes" -v n="$3" 'BEGIN { exit !(i < n) }'; then
        echo "$4: SKIP, needs $(($2 / 1024)) MB and $3 files free beside $1"
        return 1
    fi
}
