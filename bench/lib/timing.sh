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

# Paired rounds: `figure NAME SECONDS` keeps one round's figure of NAME; a ratio is taken within
# each round and the median of those is quoted.
declare -A figures=()
figure() { figures[$1]+="$2 "; }
# Times one run of the command and keeps it as a figure; a command that fails ends the script.
measure() { # name command...
    local took
    took=$(seconds_of "${@:2}")
    figure "$1" "$took"
}
median_of() { # name
    # shellcheck disable=SC2086 # the figures are words
    median ${figures[$1]}
}
rounds_of() { # name
    local -a values
    read -r -a values <<<"${figures[$1]}"
    echo "${#values[@]}"
}
paired_ratio() { # name-a name-b: the median of the rounds' a / b
    local -a a b ratios=()
    read -r -a a <<<"${figures[$1]}"
    read -r -a b <<<"${figures[$2]}"
    local k
    for ((k = 0; k < ${#a[@]} && k < ${#b[@]}; k++)); do ratios+=("$(ratio "${a[k]}" "${b[k]}")"); done
    median "${ratios[@]}"
}

# A figure's ratio to another, what that other is, and the target when there is one.
ratio_text() { # name other-name other-label [target]
    printf '%6.2f x %s' "$(paired_ratio "$1" "$2")" "$3"
    [ $# -lt 4 ] || printf '  (target: at most %s)' "$4"
}
# One line of a report: a figure's median, and its ratio to another figure when given.
report() { # label name [other-name other-label [target]]
    printf '  %-46s %8.3f s' "$1" "$(median_of "$2")"
    [ $# -lt 4 ] || printf '  %s' "$(ratio_text "${@:2}")"
    echo
}
# A further ratio of the figure on the line above, under its first.
ratio_line() { # name other-name other-label [target]
    printf '  %-46s %10s  %s\n' "" "" "$(ratio_text "$@")"
}
