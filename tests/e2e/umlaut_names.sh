#!/usr/bin/env bash
# A name's bytes move no number: each case, run as it is and with the UTF-8 "a umlaut" taken
# out of its inputs, ends alike and writes the same transcript and files, but for the names
# and the blanks that line up the columns after them:
#   bash umlaut_names.sh <zeltram binary> <case folder> ...
. "$(dirname "$0")/begin.sh" umlautnames "<zeltram binary> <case folder> ..." "$1" "$2"
shift
umlaut=$'\xc3\xa4'

# run <folder> <case folder> <sed program>: the case's inputs and answers, edited, run in folder.
run() {
    local f
    mkdir -p "$1"
    for f in "$2"/*; do
        [ -f "$f" ] && sed "$3" "$f" >"$1/${f##*/}"
    done
    local input=/dev/null
    [ -f "$1/stdin.txt" ] && input=stdin.txt
    (cd "$1" && timeout 60 "$binary" <"$input" >stdout.txt 2>&1; echo $? >status)
}

# plain <file>: without the umlaut, the date stamp and the elapsed time, blanks run together.
plain() {
    mask "$1" | sed -E -e "s/$umlaut//g" -e 's/ +/ /g'
}

for case_dir in "$@"; do
    name=$(basename "$case_dir")
    grep -qa "$umlaut" "$case_dir"/* 2>/dev/null || { echo "--- $name: no input holds the umlaut"; failures=$((failures + 1)); }
    rm -rf "$work/named" "$work/plain"
    run "$work/named" "$case_dir" ""
    run "$work/plain" "$case_dir" "s/$umlaut//g"
    if [ "$(cd "$work/named" && ls)" != "$(cd "$work/plain" && ls)" ]; then
        echo "--- $name: the runs wrote other files"
        diff <(cd "$work/named" && ls) <(cd "$work/plain" && ls)
        failures=$((failures + 1))
        continue
    fi
    for f in "$work/plain"/*; do
        if ! diff <(plain "$work/named/${f##*/}") <(plain "$f") >"$work/diff"; then
            echo "--- $name: ${f##*/} differs but for the names (with the umlaut vs without):"
            cat -v "$work/diff"
            failures=$((failures + 1))
        fi
    done
done

e2e_end "names with an umlaut"
