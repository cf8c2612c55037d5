#!/usr/bin/env bash
# Every file that a run writes, in every mode, ends the run with status 2 and its name and
# reason on standard error when it cannot be written: once with its writes failing (a full
# disk), once with its closing failing (a network file system that loses the text). A pipe
# named like any of them ends the run the same way, at once, instead of waiting for a
# reader. The files are found by tracing a clean run of each folder shape. A refinement's
# new dataset and converted end-member file, written whole (under a fresh name until they
# are renamed to their own), also fail part way through their writes, and a signal ends the
# run part way: their name keeps the earlier file, and no other file is left.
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
    for traced in $(awk '$1 == "opened" {print $2}' "$dir/written" | sort -u); do
        # a file written whole is known by its own name, which it reaches when renamed
        name=${traced%.new}
        # a file that receives nothing, erased at the end, is not one the run writes
        if grep -qx "wrote $traced" "$dir/written"; then
            echo "$dir $name write" >>"$jobs"
            echo "$dir $name close" >>"$jobs"
            # the refinement's new dataset and converted end-member file, which later runs read
            case $name in zt-ds*.txt | ds-em*-i.txt)
                echo "$dir $name partial" >>"$jobs"
                echo "$dir $name signal" >>"$jobs"
                ;;
            esac
        fi
        # a pipe at each kind of output name: the calculations' and the refinement's
        case $(basename "$dir") in mode3 | mode9-fit) echo "$dir $name pipe" >>"$jobs" ;; esac
    done
done
nshapes=$(ls "$work/shapes" | wc -l)

# one <shape folder> <file name> <write|close|pipe>: one run; prints a line on failure
one() {
    local from=$1 name=$2 how=$3
    local dir="$work/runs/$(basename "$from")-$name-$how" label="$(basename "$from"): $name, $how"
    mkdir -p "$work/runs"
    cp -R "$from/files" "$dir"
    cd "$dir" || return
    local status
    if [ "$how" = pipe ]; then
        rm -f "$name"
        mkfifo "$name"
        timeout 10 "$binary" <"$from/answers" >out.txt 2>err.txt
        status=$?
        [ $status -ne 124 ] || { echo "--- $label: still waiting after 10 s"; cd / && rm -rf "$dir"; return; }
        [ "$(cat err.txt)" = "$name: Not a regular file" ] || echo "--- $label: standard error: $(head -3 err.txt)"
        [ -p "$name" ] || echo "--- $label: the pipe was removed"
    else
        # what a file written whole must leave at its name when it fails part way
        [ "$how" = partial ] || [ "$how" = signal ] && echo "the earlier file" >"$name"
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
        [ "$how" = close ] && reason="Input/output error"
        if [ "$how" = signal ]; then
            [ -s err.txt ] && echo "--- $label: standard error: $(head -3 err.txt)"
        else
            [ "$(grep -cv "^$name: $reason\$" err.txt)" -eq 0 ] && grep -q . err.txt ||
                echo "--- $label: standard error: $(head -3 err.txt)"
        fi
        if [ "$how" = close ] && ! grep -q "^problem closing " out.txt; then echo "--- $label: no \"problem closing\""; fi
        if [ "$how" = partial ] || [ "$how" = signal ]; then
            [ "$(cat "$name")" = "the earlier file" ] || echo "--- $label: $name is not the earlier file"
            ls | grep -q "^$name\." && echo "--- $label: left $(ls | grep "^$name\.")"
            [ "$how" = signal ] && { [ "$status" -eq 143 ] || echo "--- $label: exit status $status"; cd / && rm -rf "$dir"; return; }
        fi
    fi
    [ "$status" -eq 2 ] || echo "--- $label: exit status $status"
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
