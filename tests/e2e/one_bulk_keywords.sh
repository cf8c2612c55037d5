#!/usr/bin/env bash
# The keywords that take one bulk or a subrange from a range of two bulk compositions
# (splitbulk, bulksubrange, onebulk) have nothing to act on in a run with one bulk: the
# script's bulk line, its rbi block or a batch's own bulk. Such a run writes what it writes
# without the keyword; with two compositions the one bulk keeps its place on the range:
#   bash one_bulk_keywords.sh <zeltram binary> <e2e folder>
. "$(dirname "$0")/begin.sh" onebulk "<zeltram binary> <e2e folder>" "$@"
e2e=$(cd "$2" && pwd)

. "$(dirname "$0")/variants.sh"

# keyword <case> <script> <line before which the keyword goes> <sed program of the plain run>
# <keyword line> ...: each keyword line added to the plain run changes none of its outputs.
keyword() {
    local case=$1 script=$2 before=$3 plain=$4 n=0 line
    shift 4
    run "$case" "$case" "$script" "$plain"
    for line in "$@"; do
        n=$((n + 1))
        run "$case-$n" "$case" "$script" "$plain; 0,/^$before/s//$line\\n$before/"
        sameoutputs "$case" "$case-$n" "$script"
    done
}

# One bulk line, the mass balance among the unknowns (the point lines and log labels that
# once began or ended with the position).
keyword mode1-pseudosection-results zt-rock.txt autoexit "" \
    "splitbulk yes" "splitbulk 0.5" "bulksubrange 0 1" "onebulk 0.3"
# One bulk line, modes after the solve.
keyword mode1-pseudosection-lowvar zt-lowvar.txt autoexit "" "splitbulk yes"
# An rbi block.
keyword mode1-pseudosection-restart zt-again.txt autoexit "" "onebulk 0.3"
# A batch with a bulk of its own in a script without one, its point and label shown.
keyword mode1-batches zt-bat.txt autoexit "s/^debuglevel .*/debuglevel 1/" "splitbulk 0.5"

# Two compositions, one taken at 0.3 of the way: every point line begins with that place and
# every label ends with it.
run range mode1-zero-mode-bulk-range zt-zero.txt "0,/^autoexit/s//onebulk 0.3\\nautoexit/"
points=$(grep -ac '^[0-9.-]* [0-9.]* [0-9.]* ' "$work/range/zt-zero-ql.txt")
placed=$(grep -ac '^0\.30000 [0-9.]* [0-9.]* ' "$work/range/zt-zero-ql.txt")
labels=$(grep -ac '^% at P = ' "$work/range/zt-log.txt")
labelsplaced=$(grep -ac ', and x = 0\.3000$' "$work/range/zt-log.txt")
if [ "$(cat "$work/range/status")" != 0 ] || [ "$points" -eq 0 ] || [ "$placed" != "$points" ] ||
    [ "$labels" -eq 0 ] || [ "$labelsplaced" != "$labels" ]; then
    echo "--- one bulk of two: $placed of $points point lines and $labelsplaced of $labels labels at 0.3"
    failures=$((failures + 1))
fi

e2e_end "one-bulk keywords with one bulk"
