#!/usr/bin/env bash
# penwick on a generated 500 MB form letter against its scan floor (scan_floor: the blocks read,
# every byte at which the rules may change something found, the blocks copied and written), tr
# doing the bracket swap alone on the same file, and dd bs=1M copying it. Each round runs the four
# in turn. Every one writes into a fresh name: its new file of the round before is removed just
# before it runs, untimed. (A tool that replaced its earlier file would hold both while writing,
# and on this kind of machine pages that were given back are dearer to take again than pages
# just freed: a yardstick truncating its output first would be measured on cheaper memory.)
# Figures are the medians of the rounds (NV_BENCH_ROUNDS, 5), ratios the medians of each round's
# ratio.
set -euo pipefail
build=${1:-build/bench}
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/bench/lib/timing.sh"
program="$(cd "$build" && pwd)/penwick"
scan_floor="$(cd "$build" && pwd)/scan_floor"
[ -x "$program" ] || { echo "penwick bench: $program not built"; exit 0; }
[ -x "$scan_floor" ] || { echo "penwick bench: $scan_floor not built"; exit 0; }
rounds=${NV_BENCH_ROUNDS:-5}
letter_bytes=$((500 * 1024 * 1024))
# The letter, a copy of it while it is made, and four new letters.
has_room "$build" $((letter_bytes / 1024 * 6 + 65536)) 100 "penwick bench" || exit 0
work=$(mktemp -d "$(cd "$build" && pwd)/penwick-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
letter="$work/LETTER.TXT"

# A page of varied lines, nearly all with markers or codes, CR LF ended; doubled, then cut.
awk 'BEGIN {
    for (i = 0; i < 2000; i++) {
        k = i % 10
        if (k == 0) printf "Dear <TITLE> <NAME>, your account <ACCT%d> is now due.\r\n", i
        else if (k == 1) printf "<.IF AMOUNT > %d>Please pay <AMOUNT> by !DATE.<.ENDIF>\r\n", i
        else if (k == 2) printf "<.ELSE>We thank you for your payment of <?AMOUNT> on !Date.\r\n"
        else if (k == 3) printf "Page !PAGE of <PAGES>, printed !time by <@USER>\r\n"
        else if (k == 4) printf "<{TOTAL>100}>Totals above one hundred are shown here.\r\n"
        else if (k == 5) printf "Ordinary text with a < b and c > d, but no markers here at all.\r\n"
        else if (k == 6) printf "<CITY>, <STATE> <ZIP> !D12 !P <STREET> <.ENDIF>\r\n"
        else if (k == 7) printf "Reference %06d: <REF> dated !DATE and !TIME, see <NOTE>.\r\n", i
        else if (k == 8) printf "\r\n"
        else printf "Yours sincerely, <SENDER> <.IF X > 1>(and <OTHERS>)<.ENDIF>\r\n"
    }
}' >"$work/pages"
while [ "$(stat -c %s "$work/pages")" -lt "$letter_bytes" ]; do
    cat "$work/pages" "$work/pages" >"$work/twice" && mv "$work/twice" "$work/pages"
done
head -c "$letter_bytes" "$work/pages" >"$letter"
rm "$work/pages"

run_penwick() { "$program" "$letter" "$work/NEW.PEN" >/dev/null; }
run_floor() { "$scan_floor" "$letter" "$work/NEW.FLR" >/dev/null; }
run_tr() { tr '<>' '[]' <"$letter" >"$work/NEW.TR"; }
run_dd() { dd if="$letter" of="$work/NEW.DD" bs=1M status=none; }
# The wall time of a run into a fresh name.
fresh_run() { # new-file run-function
    rm -f "$1"
    seconds_of "$2"
}

penwick_times=() floor_times=() tr_times=() dd_times=()
floor_ratios=() tr_ratios=() dd_ratios=()
for ((r = 0; r < rounds; r++)); do
    took_penwick=$(fresh_run "$work/NEW.PEN" run_penwick)
    took_floor=$(fresh_run "$work/NEW.FLR" run_floor)
    took_tr=$(fresh_run "$work/NEW.TR" run_tr)
    took_dd=$(fresh_run "$work/NEW.DD" run_dd)
    penwick_times+=("$took_penwick") floor_times+=("$took_floor")
    tr_times+=("$took_tr") dd_times+=("$took_dd")
    floor_ratios+=("$(ratio "$took_penwick" "$took_floor")")
    tr_ratios+=("$(ratio "$took_penwick" "$took_tr")")
    dd_ratios+=("$(ratio "$took_penwick" "$took_dd")")
done

rate() { awk -v b="$letter_bytes" -v t="$1" 'BEGIN { printf "%.0f", b / 1048576 / t }'; }
echo "penwick: letter of $((letter_bytes / 1048576)) MB, median of $rounds rounds"
for name in penwick floor tr dd; do
    declare -n times="${name}_times"
    took=$(median "${times[@]}")
    printf '  %-11s %7.3f s %6s MB/s\n' "${name/floor/scan floor}" "$took" "$(rate "$took")"
done
echo "  penwick / scan floor  $(median "${floor_ratios[@]}") (target: at most 1.2)"
echo "  penwick / tr          $(median "${tr_ratios[@]}") (target: at most 0.60)"
echo "  penwick / dd          $(median "${dd_ratios[@]}")"
