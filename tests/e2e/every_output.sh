#!/usr/bin/env bash
# Every file that a run writes, in every mode, ends the run with status 2 and its name and
# reason on standard error when it cannot be written: once with its writes failing (a full
# disk), once with its closing failing (a network file system that loses the text). A pipe
# named like any of them ends the run the same way, at once, instead of waiting for a
# reader. The files are found by tracing a clean run of each folder shape. A refinement's
# new dataset and converted end-member file, written whole (under a fresh name until both
# are renamed to their own), also fail part way through their writes and when they are
# synced to the disk, and a signal ends the run part way: after every failure of either
# both names keep the earlier files, and no other file is left. Where every fresh name of
# one is taken the run says so, naming them, before the fit.
#   bash every_output.sh <zeltram binary> <source tree> <C++ compiler>
. "$(dirname "$0")/begin.sh" every-output "<zeltram binary> <source tree> <C++ compiler>" "$@"
tree=$(cd "$2" && pwd)
cxx=$3

if ! "$cxx" -O2 -shared -fPIC -o "$work/failfile.so" "$tree/tests/e2e/failfile.cpp" -ldl 2>"$work/compile.txt"; then
    echo "the failure library does not compile: $(head -5 "$work/compile.txt")"
    exit 1
fi
# a build with the sanitizers accepts a library loaded before its own run-time
export ASAN_OPTIONS=verify_asan_link_order=0

# shape <label> <folder> <answers (printf %b)> <set-up commands>
shape() {
    local dir="$work/shapes/$1"
    mkdir -p "$dir/files"
    find -L "$2" -maxdepth 1 -type f ! -name stdin.txt ! -name seeds -exec cp {} "$dir/files"/ \;
    (cd "$dir/files" && rm -f zt-log.txt && eval "$4") || { echo "--- shape $1: set-up failed"; failures=$((failures + 1)); }
    printf '%b' "$3" >"$dir/answers"
}
cases=$tree/tests/e2e
shape mode3 "$tree/examples" '' 'rm -f zt-alsi-o.txt'
shape mode3-no-prefs "$tree/examples" '3\nalsi\n' 'rm -f zt-alsi-o.txt zt-prefs.txt; : >ds-prefs.txt; mv zt-ds62ex.txt zt-ds.txt'
shape mode1 "$tree/examples/mode1" '' 'rm -f zt-rock-*'
shape mode1-batches "$cases/mode1-batches" "$(cat "$cases/mode1-batches/stdin.txt" 2>/dev/null)" ''
shape mode1-montecarlo "$cases/mode1-montecarlo" '' ''
shape mode2 "$cases/mode2-avp-isr" '' ''
shape mode9-fit "$cases/mode9-fit" "$(cat "$cases/mode9-fit/stdin.txt")" ''
shape mode9-conversion "$cases/mode9" "$(cat "$cases/mode9/stdin.txt")" ''
shape mode9-no-ztdssuffix "$cases/mode9-no-ztdssuffix" "$(cat "$cases/mode9-no-ztdssuffix/stdin.txt")\n" ''

# A traced clean run of each shape: its status and the files it opens for writing.
jobs="$work/jobs"
: >"$jobs"
for dir in "$work"/shapes/*/; do
    dir=${dir%/}
    cp -R "$dir/files" "$dir/clean"
    (cd "$dir/clean" && ZT_WRITTEN="$dir/written" LD_PRELOAD="$work/failfile.so" timeout 60 "$binary" <"$dir/answers" >/dev/null 2>&1)
    echo $? >"$dir/status"
    if [ ! -s "$dir/written" ]; then
        echo "--- $(basename "$dir"): the traced run wrote nothing"
        failures=$((failures + 1))
        continue
    fi
    # the refinement's new dataset and converted end-member file, which later runs read
    awk '$1 == "opened" {print $2}' "$dir/written" | sed -n 's/\.new$//p' | sort -u >"$dir/whole"
    for traced in $(awk '$1 == "opened" {print $2}' "$dir/written" | sort -u); do
        # a file written whole is known by its own name, which it reaches when renamed
        name=${traced%.new}
        # a file that receives nothing, erased at the end, is not one the run writes
        if grep -qx "wrote $traced" "$dir/written"; then
            echo "$dir $name write" >>"$jobs"
            echo "$dir $name close" >>"$jobs"
            if grep -qx "$name" "$dir/whole"; then
                for how in partial sync signal taken; do echo "$dir $name $how" >>"$jobs"; done
            fi
        fi
        # a pipe at each kind of output name: the calculations' and the refinement's
        case $(basename "$dir") in mode3 | mode9-fit) echo "$dir $name pipe" >>"$jobs" ;; esac
    done
done
nshapes=$(ls "$work/shapes" | wc -l)

# one <shape folder> <file name> <write|close|partial|sync|signal|taken|pipe>: one run;
# prints a line on failure
one() {
    local from=$1 name=$2 how=$3
    local dir="$work/runs/$(basename "$from")-$name-$how" label="$(basename "$from"): $name, $how"
    mkdir -p "$work/runs"
    cp -R "$from/files" "$dir"
    cd "$dir" || return
    local status whole=
    # what the files written whole must leave at their names when one of them fails
    [ "$how" != pipe ] && grep -qx "$name" "$from/whole" && whole=$(cat "$from/whole")
    for w in $whole; do echo "the earlier file" >"$w"; done
    if [ "$how" = taken ]; then
        for k in "" 2 3 4 5 6 7 8 9; do echo "a user's file" >"$name.new$k"; done
        timeout 60 "$binary" <"$from/answers" >out.txt 2>err.txt
        status=$?
        [ "$(cat err.txt)" = "$name: its fresh names $name.new and $name.new2 to $name.new9 are all taken" ] ||
            echo "--- $label: standard error: $(head -3 err.txt)"
        grep -q "^dsmode = " out.txt && echo "--- $label: the fit was done"
        [ "$(cat "$name".new* | grep -c "^a user's file$")" -eq 9 ] || echo "--- $label: a fresh name was changed"
    elif [ "$how" = pipe ]; then
        rm -f "$name"
        mkfifo "$name"
        timeout 10 "$binary" <"$from/answers" >out.txt 2>err.txt
        status=$?
        [ $status -ne 124 ] || { echo "--- $label: still waiting after 10 s"; cd / && rm -rf "$dir"; return; }
        [ "$(cat err.txt)" = "$name: Not a regular file" ] || echo "--- $label: standard error: $(head -3 err.txt)"
        [ -p "$name" ] || echo "--- $label: the pipe was removed"
    else
        # (the shell's note of a run ended by the signal is not a failure)
        { ZT_WRITTEN="$dir/events" ZT_FAIL="$name" ZT_HOW="$how" ZT_AFTER=100 LD_PRELOAD="$work/failfile.so" \
            timeout 60 "$binary" <"$from/answers" >out.txt 2>err.txt; } 2>/dev/null
        status=$?
        if ! grep -q "^failed " events; then
            echo "--- $label: the failure never came (status $status)"
            cd / && rm -rf "$dir"
            return
        fi
        local reason="No space left on device"
        [ "$how" = close ] || [ "$how" = sync ] && reason="Input/output error"
        if [ "$how" = signal ]; then
            [ -s err.txt ] && echo "--- $label: standard error: $(head -3 err.txt)"
        else
            [ "$(grep -cv "^$name: $reason\$" err.txt)" -eq 0 ] && grep -q . err.txt ||
                echo "--- $label: standard error: $(head -3 err.txt)"
        fi
        if [ "$how" = close ] || [ "$how" = sync ] && ! grep -q "^problem closing " out.txt; then
            echo "--- $label: no \"problem closing\""
        fi
    fi
    local w left
    for w in $whole; do
        [ "$(cat "$w")" = "the earlier file" ] || echo "--- $label: $w is not the earlier file"
        left=$(ls | grep "^$w\.")
        [ "$how" = taken ] && left=$(echo "$left" | grep -vx "$name\.new[2-9]*")
        [ -z "$left" ] || echo "--- $label: left $left"
    done
    if [ "$how" = signal ]; then
        [ "$status" -eq 143 ] || echo "--- $label: exit status $status"
    else
        [ "$status" -eq 2 ] || echo "--- $label: exit status $status"
    fi
    cd / && rm -rf "$dir"
}
export -f one
export binary work
found=$(xargs -P "$(nproc)" -L 1 bash -c 'one "$@"' _ <"$jobs")
if [ -n "$found" ]; then
    echo "$found"
    failures=$((failures + $(echo "$found" | wc -l)))
fi
echo "$(wc -l <"$jobs") runs over $nshapes folder shapes"

e2e_end "every output that cannot be written ends the run with status 2 and its name"
