#!/usr/bin/env bash
# Each example folder holds every file it needs: a copy of it anywhere (cp -r, as a user
# starts their own work) runs to its normal end and writes its summary.
#   bash examples_copied.sh <zeltram binary> <examples folder>
. "$(dirname "$0")/begin.sh" examples "<zeltram binary> <examples folder>" "$@"
examples=$(cd "$2" && pwd)
for folder in "$examples" "$examples"/*/; do
    folder=${folder%/}
    label=$(basename "$folder")
    links=$(find "$folder" -maxdepth 1 -type l)
    if [ -n "$links" ]; then
        echo "--- $label: links, which a copy leaves dangling: $links"
        failures=$((failures + 1))
    fi
    copy="$work/$label-copy"
    cp -r "$folder" "$copy"
    (cd "$copy" && timeout 120 "$binary" </dev/null >out.txt 2>&1)
    status=$?
    if [ $status -ne 0 ] || ! ls "$copy"/zt-*-o.txt >/dev/null 2>&1; then
        echo "--- $label: the copy ends with status $status: $(grep -a -m1 -i 'bombed\|cannot' "$copy/out.txt")"
        failures=$((failures + 1))
    fi
done
e2e_end "every example folder runs from a copy"
