#!/usr/bin/env bash
# A filter's variable given by its name ("P", "T", a compositional variable of the batch)
# acts as its code does in every batch run, and a word that names no variable of its batch
# is refused naming the word, the file and the line, with Monte Carlo entries or without:
#   bash filter_names.sh <zeltram binary> <e2e folder>
. "$(dirname "$0")/begin.sh" filternames "<zeltram binary> <e2e folder>" "$@"
e2e=$(cd "$2" && pwd)

. "$(dirname "$0")/variants.sh"

# Every filter of the batches case by name: the codes 1, 2 and 3 (x(w), the first
# compositional variable of batch 3) as P, T and x(w).
bynames='s/^filter 1  2 150 170/filter 1  T 150 170/; s/^filter 1  1 8 10/filter 1  P 8 10/;
         s/^filter 1  3 0.4 0.5/filter 1  x(w) 0.4 0.5/; s/^filter 2  1 3 3.2  2 200 210/filter 2  P 3 3.2  T 200 210/'
run codes mode1-batches zt-bat.txt ""
run names mode1-batches zt-bat.txt "$bynames"
sameoutputs codes names zt-bat.txt
# A request for batch 3 accepts the run only when its point lies inside the filter by x(w).
run codes-requested mode1-batches zt-bat.txt 's/^batchreq 2$/batchreq 3/'
run names-requested mode1-batches zt-bat.txt "$bynames; s/^batchreq 2\$/batchreq 3/"
sameoutputs codes-requested names-requested zt-bat.txt
[ -f "$work/names-requested/zt-bat.csv" ] || { echo "--- the run requesting batch 3 was not accepted"; failures=$((failures + 1)); }

# The filter distance of the results list, recomputed from the batch values of the csv
# table: over every condition of every found point, 2 (v - (low + high)/2)/(high - low),
# the one of largest magnitude. A column is "<batch>-<name>", or "<batch>.<point>-<name>"
# after a batch's first point; T is in degrees C on both sides.
want=$(awk -F, '
    FNR == 1 { file++ }
    file == 1 && $1 ~ /^batch / { b++; p = 0 }
    file == 1 && $1 ~ /^filter / {
        p++
        split($0, w, " +")
        for (k = 0; k < w[2]; ++k) { n++; col[n] = b (p > 1 ? "." p : "") "-" w[3 + 3 * k]; lo[n] = w[4 + 3 * k]; hi[n] = w[5 + 3 * k] }
    }
    file == 2 && FNR == 1 { for (i = 1; i <= NF; ++i) { gsub(/ /, "", $i); at[$i] = i } }
    file == 2 && FNR == 2 {
        for (k = 1; k <= n; ++k) {
            c = col[k]; sub(/-[^-]*$/, "-P", c)
            if (!(col[k] in at) || $(at[c]) + 0 == 0) continue
            d = 2 * ($(at[col[k]]) - (lo[k] + hi[k]) / 2) / (hi[k] - lo[k])
            if (d * d > best * best) best = d
        }
        printf "%.3f\n", best
    }' "$work/names/zt-bat.txt" "$work/names/zt-bat.csv")
got=$(grep -a '^ {{ (\* ' "$work/names/zt-bat-ql.txt" | tail -1 | sed -E 's/.*\}, +(-?[0-9.]+)\}+;?,?$/\1/')
if [ -z "$want" ] || [ "$want" != "$got" ]; then
    echo "--- the filter distance of the results list is '$got', recomputed from the csv table '$want'"
    failures=$((failures + 1))
fi

# refused <name> <file> <line> <word> [<end>]: the run ended naming the word's place, then
# why (by default an unknown name), before any result.
refused() {
    local dir="$work/$1" end=${5:-"setupbatch : unrecognised variable name"}
    if [ "$(cat "$dir/status")" != 1 ] ||
        ! awk -v place="the word \"$4\" in $2, line $3" -v end="-- run bombed in $end" '
            prev == place && $0 == end { ok = 1 }
            { prev = $0 }
            END { exit !ok }' "$dir/stdout.txt"; then
        echo "--- $1: not refused naming \"$4\" at $2, line $3 (status $(cat "$dir/status")):"
        tail -4 "$dir/stdout.txt"
        failures=$((failures + 1))
    fi
    if cat "$dir"/*-ql.txt 2>/dev/null | grep -qa "results = {"; then
        echo "--- $1: results written"
        failures=$((failures + 1))
    fi
}

# Words that name no variable of batch 1 (w, ky: x(w) alone), in place of its T filter
# (line 17); x(w) for batch 2, whose phases have no x(w) (line 21); a code below 1.
n=0
for word in 'x(W)' foo e5 nan inf . 'x(zz)' 'x(ky)' 0; do
    n=$((n + 1))
    run "bad$n" mode1-batches zt-bat.txt "s/^filter 1  2 150 170/filter 1  $word 150 170/"
    refused "bad$n" zt-bat.txt 17 "$word"
done
run bad-batch2 mode1-batches zt-bat.txt 's/^filter 1  1 8 10/filter 1  x(w) 8 10/'
refused bad-batch2 zt-bat.txt 21 'x(w)'
# A code past the variables of batch 1's point (P, T and x(w): the -ql file's equil list)
# would test a value of 0; the code of x(w) acts as its name.
for code in 4 40; do
    run "past$code" mode1-batches zt-bat.txt "s/^filter 1  2 150 170/filter 1  $code 0.4 0.5/"
    refused "past$code" zt-bat.txt 17 "$code" "accumulatemc : filter variable $code is not a variable of its point (max = 3)"
done
run code3 mode1-batches zt-bat.txt 's/^filter 1  2 150 170/filter 1  3 0.4 0.5/'
run name3 mode1-batches zt-bat.txt 's/^filter 1  2 150 170/filter 1  x(w) 0.4 0.5/'
sameoutputs code3 name3 zt-bat.txt
# The same with Monte Carlo entries.
run bad-mc mode1-montecarlo zt-mc.txt 's/^filter 2  T 350 380  x(w)/filter 2  T 350 380  x(W)/'
refused bad-mc zt-mc.txt 16 'x(W)'

e2e_end "filter variables by name"
