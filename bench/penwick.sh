#!/usr/bin/env bash
# Times penwick on a large generated form letter beside tr and sed doing the bracket swap alone
# on the same file (best of three runs each), and prints throughput and the ratios of the times.
set -euo pipefail
dir=${1:-build/bench}
program="$dir/penwick"
[ -x "$program" ] || { echo "penwick.sh: no $program" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/penwick-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
letter="$work/LETTER.TXT"
target_bytes=$((50 * 1024 * 1024))

# A page of varied lines, nearly all with markers or codes, CR LF ended; then doubled.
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
}' >"$work/page"
cp "$work/page" "$letter"
while [ "$(stat -c %s "$letter")" -lt "$target_bytes" ]; do
    cat "$letter" "$letter" >"$work/twice" && mv "$work/twice" "$letter"
done
bytes=$(stat -c %s "$letter")

best_of_three() { # prints the best wall time in nanoseconds of the given command
    local best=0 start end took
    for _ in 1 2 3; do
        start=$(date +%s%N)
        "$@"
        end=$(date +%s%N)
        took=$((end - start))
        if [ "$best" -eq 0 ] || [ "$took" -lt "$best" ]; then best=$took; fi
    done
    echo "$best"
}
run_penwick() { "$program" "$letter" "$work/OUT.TXT" >/dev/null; }
run_tr() { tr '<>' '[]' <"$letter" >"$work/OUT.TXT"; }
run_sed() { sed 's/</[/g; s/>/]/g' <"$letter" >"$work/OUT.TXT"; }

penwick_ns=$(best_of_three run_penwick)
tr_ns=$(best_of_three run_tr)
sed_ns=$(best_of_three run_sed)

rate() { awk -v b="$bytes" -v ns="$1" 'BEGIN { printf "%.0f", b / 1048576 / (ns / 1e9) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "penwick: letter of $((bytes / 1048576)) MB, best of 3"
printf '  %-8s %6s MB/s\n' penwick "$(rate "$penwick_ns")" tr "$(rate "$tr_ns")" sed "$(rate "$sed_ns")"
echo "  penwick/tr  time ratio $(ratio "$penwick_ns" "$tr_ns") (target at most 1.50)"
echo "  penwick/sed time ratio $(ratio "$penwick_ns" "$sed_ns") (target below 1.00)"
