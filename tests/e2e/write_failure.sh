#!/usr/bin/env bash
# Output files that cannot be written, on the mode-3 example: the run ends with status 2
# and the file's name and reason on standard error, once, as a run under a file-size limit
# (a quota, ulimit -f) too, whose signal the run is not shielded from; no input is changed,
# no side output is left empty and no earlier log stays.
#   bash write_failure.sh <zeltram binary> <examples folder>
. "$(dirname "$0")/begin.sh" writefail "<zeltram binary> <examples folder>" "$@"
examples=$(cd "$2" && pwd)
earlierlog

# limited <label> <file size limit in blocks> <set-up commands> <answers (printf %b)>
# Runs with every file it writes limited in size (the console and standard error are
# pipes, which the limit does not reach), over an earlier run's log.
limited() {
    local label=$1 limit=$2 setup=$3 answers=$4
    local dir="$work/$label"
    mkdir -p "$dir"
    cp "$examples"/zt-prefs.txt "$examples"/zt-alsi.txt "$examples"/zt-ds62ex.txt "$examples"/zt-ex.txt "$dir"/
    (
        cd "$dir" || exit 1
        fail() { echo "--- $label: $1"; exit 1; }
        eval "$setup"
        sums=$(md5sum zt-*.txt)
        cp "$work/first/zt-log.txt" .
        printf '%b' "$answers" | (ulimit -f "$limit"; exec "$binary") 2> >(cat >err.txt) | cat >out.txt
        status=${PIPESTATUS[1]}
        sleep 0.1
        [ "$status" -eq 2 ] || fail "exit status $status"
        [ "$(wc -l <err.txt)" -eq 1 ] && grep -q "^zt-[a-z-]*\.txt: File too large$" err.txt || fail "standard error: $(cat err.txt)"
        grep -q "problem closing" out.txt && fail "also reported as a problem in closing"
        echo "$sums" | md5sum -c --quiet - 2>/dev/null || fail "an input was changed"
        if [ -e zt-log.txt ] && grep -q "the log of an earlier run" zt-log.txt; then fail "the earlier log is left"; fi
        for f in zt-alsi?*; do [ -s "$f" ] || [ "$f" = zt-alsi-o.txt ] || [ ! -e "$f" ] || fail "$f is left empty"; done
    ) || failures=$((failures + 1))
}

limited nothing-written 0 '' ''
limited summary-too-long 1 '' ''
limited held-log 0 'rm zt-prefs.txt; : >ds-prefs.txt' '3\nalsi\n'

e2e_end "every write failure ends the run with status 2 and its reason"
