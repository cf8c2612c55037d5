#!/usr/bin/env bash
# Every row of a grid is calculated and shown at its own P and T:
#   bash grid_rows.sh <zeltram binary> <e2e folder>
# For ranges whose step does not divide them evenly (or whose steps add up to a little
# more than the top), the rows' P and T in the details file and the csv file are the
# range's values in decimals, the top appended, and each row's details block and csv row
# are those that a run at that point alone writes.
. "$(dirname "$0")/begin.sh" gridrows "<zeltram binary> <e2e folder>" "$@"
e2e=$(cd "$2" && pwd)
fail() {
    echo "--- $1"
    failures=$((failures + 1))
}

# values <decimals> <low> [<high> <step>]: the range's values, counted in hundredths so
# that no rounding of the test's own arithmetic decides the count.
values() {
    awk -v f="%.$1f\n" -v lo="$2" -v hi="${3:-$2}" -v s="${4:-1}" 'BEGIN {
        l = int(lo * 100 + 0.5); h = int(hi * 100 + 0.5); d = int(s * 100 + 0.5)
        for (v = l; v <= h; v += d) { printf f, v / 100; last = v }
        if (last < h) printf f, h / 100
    }'
}

# runin <folder> <case> <script> <calcP values> <calcT values>: the case's inputs with the
# script's calcP and calcT lines replaced, run in folder.
runin() {
    local dir=$1 case=$2 script=$3
    mkdir -p "$dir"
    cp "$e2e/$case"/zt-* "$dir"/
    awk -v p="$4" -v t="$5" '$1 == "calcP" { print "calcP " p; next } $1 == "calcT" { print "calcT " t; next } { print }' \
        "$e2e/$case/zt-$script.txt" >"$dir/zt-$script.txt"
    (cd "$dir" && timeout 60 "$binary" </dev/null >stdout.txt 2>&1) || fail "$case, calcP $4, calcT $5: the run failed"
}

# block <details file> <n>: the nth point's block of a details file, to its last text.
block() {
    awk -v n="$2" '/^=+$/ { ++k; next }
        k == n { b[++m] = $0; if ($0 != "") e = m }
        END { for (i = 1; i <= e; ++i) print b[i] }' "$1"
}

# grid <case> <script> <calcP> <calcT> <listed> [<P values> <T values>]: the grid's rows
# against the range's values (P, or P and T when listed is PT), or against the values given
# where the step is not the range's own, and against runs at each point alone.
grid() {
    local case=$1 script=$2 p=$3 t=$4 listed=$5 name="$1: calcP $3, calcT $4"
    local dir="$work/grid" i=0
    rm -rf "$dir"
    runin "$dir" "$case" "$script" "$p" "$t"
    # shellcheck disable=SC2086
    local want=${6:-$(values 4 $p)} twant=${7:-$(values 3 $t)} rowp rowt
    # shellcheck disable=SC2086
    [ "$listed" = PT ] && want=$(for v in $want; do for w in $twant; do echo "$v $w"; done; done)
    local got=$(sed -n 's/.*{\([-0-9.]*\), \([-0-9.]*\)}  kbar\/C$/\1 \2/p' "$dir/zt-$script-ic.txt")
    [ "$listed" = PT ] || got=$(cut -d' ' -f1 <<<"$got")
    [ "$got" = "$want" ] || fail "$name: rows at
$got
   not at the range's values
$want"
    local csv=$(awk -F, -v pt="$listed" '{ gsub(/ /, ""); print pt == "PT" ? $1 " " $2 : $1 }' "$dir/zt-$script-2.csv")
    local csvwant=$(awk -v pt="$listed" '{ printf pt == "PT" ? "%.3f %.2f\n" : "%.3f\n", $1, $2 }' <<<"$want")
    [ "$csv" = "$csvwant" ] || fail "$name: csv rows at
$csv"
    while read -r rowp rowt; do
        i=$((i + 1))
        [ "$listed" = PT ] || rowt=$t
        rm -rf "$work/point"
        runin "$work/point" "$case" "$script" "$rowp" "$rowt"
        if ! diff <(block "$dir/zt-$script-ic.txt" "$i") <(block "$work/point/zt-$script-ic.txt" 1) >"$work/diff"; then
            fail "$name: row $i differs from a run at calcP $rowp, calcT $rowt alone:"
            cat "$work/diff"
        fi
        [ "$(sed -n "${i}p" "$dir/zt-$script-2.csv")" = "$(cat "$work/point/zt-$script-2.csv")" ] ||
            fail "$name: csv row $i differs from a run at calcP $rowp, calcT $rowt alone"
    done <<<"$got"
}

grid mode1-grid-one-bulk grid "9.2 10.2 0.1" "600" PT
grid mode1-grid-one-bulk grid "8 12 1.5" "550 700 60" PT
grid mode1-grid-one-bulk grid "10" "600.1 601.1 0.1" PT
grid mode1-univariant-line line "2.3 3.3 0.1" "" P
# a step equal to its range: the two ends, whichever side of the step high - low falls in binary
grid mode1-grid-one-bulk grid "9.1 9.2 0.1" "600" PT
grid mode1-grid-one-bulk grid "10" "600.1 600.2 0.1" PT
# a step one unit larger than its range at its 17th or 15th significant digit is larger: the
# script halves it (0.05 of 514 to 514.1 C, 0.01 of 10 to 10.02 kbar)
grid mode1-grid-one-bulk grid "8" "514 514.1 0.10000000000000001" PT "8.0000" "514.000 514.050 514.100"
grid mode1-grid-one-bulk grid "10 10.02 0.0200000000000001" "600" PT "10.0000 10.0100 10.0200" "600.000"

e2e_end "grid rows"
