#!/usr/bin/env bash
# Console answers:
# - an answer is read whole up to the limit of an input line, a word past byte 255 too; a
#   longer one is refused, naming the limit, and the question asked again: the run is then
#   the case's own, the refusal added;
# - the input ending within an answer too long is a failed read, the limit named first;
# - an input without line ends (/dev/zero) is read in bounded memory;
# - the bulk-subrange and increments questions read numbers as every number question does,
#   ask again for a word that is no number, and keep "kill", end of input and the empty
#   answer's default;
# - dogmin's maximum variance, asked when the script gives none, asks again for a word that
#   is no whole number and takes a number word of a whole value: the run is then the one
#   with the whole number typed, the question asked again added.
#   bash console_answers.sh <zeltram binary> <e2e folder>
. "$(dirname "$0")/begin.sh" console "<zeltram binary> <e2e folder>" "$@"
e2e=$(cd "$2" && pwd)
refusal="answer too long (at most 32000 bytes): answer again : "

# run <label> <case> <answers>: the case's inputs in $work/<label>, run with the answers
# (backslash escapes read as printf's %b reads them).
# A fourth argument, a sed script, edits the case's script file zt-<its suffix>.txt first.
run() {
    mkdir "$work/$1"
    cp "$e2e/$2"/zt-* "$work/$1"/
    printf '%b' "$3" >"$work/$1/stdin.txt"
    if [ -n "${4:-}" ]; then
        sed -i "$4" "$work/$1/zt-$(awk '$1 == "scriptfile" { print $2 }' "$work/$1/zt-prefs.txt").txt"
    fi
    (cd "$work/$1" && timeout 20 "$binary" <stdin.txt >out.txt 2>&1)
    echo $? >"$work/$1/status"
}

# ends <label> <status> <text>: the run ended with the status, its transcript holding the text.
ends() {
    if [ "$(cat "$work/$1/status")" -ne "$2" ]; then
        echo "--- $1: status $(cat "$work/$1/status"), not $2"
        failures=$((failures + 1))
    elif ! grep -qaF -- "$3" "$work/$1/out.txt"; then
        echo "--- $1: no \"$3\" in the transcript:"
        tail -n 5 "$work/$1/out.txt" | cut -c 1-300 | cat -v
        failures=$((failures + 1))
    fi
}

# sameas <name> <wanted transcript> <what it should be>: the run's transcript is the one
# wanted, but for the date stamp and the elapsed time.
sameas() {
    mask "$2" >"$work/want.masked"
    mask "$work/$1/out.txt" >"$work/got.masked"
    if ! cmp -s "$work/want.masked" "$work/got.masked"; then
        echo "--- $1: $3:"
        diff --text "$work/want.masked" "$work/got.masked" | cut -c 1-200 | cat -v
        failures=$((failures + 1))
    fi
}

# The P-log a case answers "4 4 -0.26 ." and then the log a high: here its "." stands past
# byte 255, and an answer of 40000 bytes comes first.
case=mode3-ploga-words-and-equal-interval
answers=$(awk '{ if (NR == 4) { printf "%40000s\n", "1"; printf "4 4 -0.26%250s.\n", "" } else print }' "$e2e/$case/stdin.txt")
run long $case "$answers\n"
ends long 0 "$refusal"
asked="P low, high , log a low, high : "
sed "s/^$asked/&$refusal/" "$e2e/$case/expected/stdout.txt" >"$work/want"
sameas long "$work/want" "not the case's own run with the refusal added"

run eof-within $case "$(head -n 3 "$e2e/$case/stdin.txt")"$'\n'"$(printf '%40000s' x)"
ends eof-within 1 "-- run bombed in read in prstrings : problems reading"
if ! grep -aB1 -e "-- run bombed in read in prstrings" "$work/eof-within/out.txt" | head -n 1 |
    grep -q "answer too long (at most 32000 bytes)$"; then
    echo "--- eof-within: the limit is not named before the run ends"
    failures=$((failures + 1))
fi

# /dev/zero as the console: no line end ever, so the run waits at its first question. Its
# peak memory once it reads there (4 MB read) and 100 MB later (or after thirty seconds in
# all) must be near each other: the answer is not kept past the limit.
mkdir "$work/zero"
cp "$e2e/$case"/zt-* "$work/zero"/
cd "$work/zero" || exit 1
"$binary" </dev/zero >out.txt 2>&1 &
pid=$!
cd - >/dev/null || exit 1
# figure <field>: the run's figure of that name in /proc, in bytes or kB
figure() { awk -v f="$1:" '$1 == f { print $2 }' /proc/$pid/io /proc/$pid/status 2>/dev/null; }
base='' taken='' peak=''
for _ in $(seq 120); do
    sleep 0.25
    taken=$(figure rchar)
    peak=$(figure VmHWM)
    [ -z "$taken" ] && break
    [ -z "$base" ] && [ "$taken" -ge 4000000 ] && base=$peak basetaken=$taken
    [ -n "$base" ] && [ "$taken" -ge $((basetaken + 100000000)) ] && break
done
kill $pid 2>/dev/null
wait $pid 2>/dev/null
if [ -z "$taken" ] || [ -z "$base" ]; then
    echo "--- /dev/zero: the run ended, or read nothing at the question: $(tail -c 200 "$work/zero/out.txt" | cat -v)"
    failures=$((failures + 1))
elif [ $((peak - base)) -gt 32768 ]; then
    echo "--- /dev/zero: peak memory $base kB after reading $basetaken bytes, $peak kB after $taken"
    failures=$((failures + 1))
fi

# label|answers (\n between)|status|text
while IFS='|' read -r label answers status text; do
    run "$label" mode1-bulk-range-answers "$answers"
    ends "$label" "$status" "$text"
done <<'EOF'
one-bulk|.5\n|0|start and finish proportions across bulk composition range : bulk subrange is one bulk, 0.500, between
whole-range|\n\n|0|using the default, 10 increments
increments-too-large|.2 .6\n40000\n4.0\n|0|(max = 100) : 40000 too large: replace with : 
kill-at-range|kill\n|0|-- run killed --
kill-at-increments|.2 .6\nkill\n|0|-- run killed --
kill-at-replacement|.2 x\nkill\n|0|-- run killed --
eof-at-replacement|e5\n|1|-- run bombed in read in prstrings : problems reading
EOF

# The dogmin point case without its maxvar line and with no dogmin level: the maximum variance
# is asked for.
dogmin() { run "$1" mode1-dogmin-point "$2" 's/^dogmin .*/dogmin yes/; /^maxvar/d'; }
dogmin maxvar-typed '2\n'
dogmin maxvar-words 'x\n\n2.\n'
ends maxvar-typed 0 "in dogmin, max variance of equilibria to be looked at : "
asked="in dogmin, max variance of equilibria to be looked at : "
sed "s/^$asked/&x not an integer: replace with :   : /" "$work/maxvar-typed/out.txt" >"$work/want"
sameas maxvar-words "$work/want" "not the run with 2 typed, the question asked again added"
dogmin maxvar-kill '1e5-\nkill\n'
ends maxvar-kill 0 "$asked""1e5- not an integer: replace with : "
ends maxvar-kill 0 "-- run killed --"
dogmin maxvar-eof '2.5\n'
ends maxvar-eof 1 "$asked""2.5 not an integer: replace with : "
ends maxvar-eof 1 "-- run bombed in read in prstrings : problems reading"

e2e_end "console answers: long answers, input without line ends, the bulk range and max variance questions"
