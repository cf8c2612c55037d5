#!/usr/bin/env bash
# Lines and devices that the reader cannot hold, and the bytes of refused words:
# - a script line of the longest length read (in bytes) is read whole, its last word used
#   (the case's own run); a longer one ends the run naming the file and the line, so that no
#   word of it is lost, and so does one of fewer characters than that but more bytes;
# - a device at an input's name (/dev/zero, /dev/urandom: no line ends, control bytes) ends
#   the run at once, naming the file, rather than reading for ever;
# - a refusal shows a byte order mark or a no-break space in its word as their bytes, and an
#   "a umlaut" as it is.
#   bash input_limits.sh <zeltram binary> <e2e folder>
. "$(dirname "$0")/begin.sh" limits "<zeltram binary> <e2e folder>" "$@"
e2e=$(cd "$2" && pwd)
longest=32000

# folder <name> <case>: a copy of the case's inputs and answers in $work/<name>.
folder() {
    mkdir "$work/$1"
    cp -R "$e2e/$2"/. "$work/$1"/
}

# ends <label> <folder> <status> <text>: runs the program in the folder (with its answers),
# which must end within thirty seconds (it ends at once; the bound leaves room for a loaded
# machine) with the status, its transcript holding the text.
ends() {
    local input=/dev/null
    [ -f "$2/stdin.txt" ] && input=stdin.txt
    (cd "$2" && timeout 30 "$binary" <"$input" >out.txt 2>&1)
    local status=$?
    if [ $status -ne "$3" ]; then
        echo "--- $1: status $status, not $3"
        failures=$((failures + 1))
    elif ! grep -qaF -- "$4" "$2/out.txt"; then
        echo "--- $1: no \"$4\" in the transcript:"
        tail -n 5 "$2/out.txt" | cut -c 1-300 | cat -v
        failures=$((failures + 1))
    fi
}

# withline <folder> <length>: the script's "with" line, padded with blanks before its last
# word to the length.
withline() {
    local pad=$(($2 - 14))
    awk -v pad=$pad '/^with/ { printf "with ky and"; for (i = 0; i < pad; i++) printf " "; print "sil"; next } { print }' \
        "$1/zt-poly.txt" >"$1/script" && mv "$1/script" "$1/zt-poly.txt"
    [ "$(sed -n 3p "$1/zt-poly.txt" | wc -c)" -eq $(($2 + 1)) ] || { echo "--- the line is not $2 long"; exit 1; }
}

folder longest mode3-polymorphs
withline "$work/longest" $longest
bash "$(dirname "$0")/run_case.sh" "$binary" "$work/longest" >"$work/report" 2>&1 ||
    { echo "--- a line of $longest bytes:"; cat "$work/report"; failures=$((failures + 1)); }
for length in $((longest + 1)) 40000; do
    folder long-$length mode3-polymorphs
    withline "$work/long-$length" $length
    ends "a line of $length bytes" "$work/long-$length" 1 \
        "-- run bombed in readfileline : line too long in zt-poly.txt, line 3 (at most $longest bytes)"
done
# a comment line of "% " and 16000 "a umlaut": 16002 characters, 32002 bytes in UTF-8
folder long-umlauts mode3-polymorphs
(cd "$work/long-umlauts" && { printf '%% '; printf '\xc3\xa4%.0s' $(seq 16000); echo; cat zt-poly.txt; } >s && mv s zt-poly.txt)
ends "a line of 16002 characters in 32002 bytes" "$work/long-umlauts" 1 \
    "-- run bombed in readfileline : line too long in zt-poly.txt, line 1 (at most $longest bytes)"

# an input of each kind, in a calculation and in a refinement
for device in zero urandom; do
    for at in mode3-polymorphs:zt-poly.txt mode3-polymorphs:zt-ds62ex.txt mode3-polymorphs:zt-ex.txt \
        mode3-polymorphs:zt-prefs.txt mode9-fit:ds-prefs.txt mode9-fit:ds-xp62.txt; do
        name=${at#*:}
        folder $device-$name ${at%:*}
        ln -sf /dev/$device "$work/$device-$name/$name"
        # /dev/zero gives one endless line, refused for its bytes or its length, naming the
        # file; /dev/urandom's first line can also end before any such byte and hold a word
        # that the file's reader refuses in its own words: either way the run ends at once
        text=" in $name, line "
        [ $device = urandom ] && text="-- run bombed in "
        ends "/dev/$device at $name" "$work/$device-$name" 1 "$text"
    done
done

# a byte order mark at the start of a file of each kind: a keyword of ds-prefs.txt would
# otherwise be skipped unseen as unknown
for at in mode3-polymorphs:zt-poly.txt mode3-polymorphs:zt-prefs.txt mode3-polymorphs:zt-ds62ex.txt \
    mode9-fit:ds-prefs.txt; do
    name=${at#*:}
    folder bom-$name ${at%:*}
    (cd "$work/bom-$name" && { printf '\xef\xbb\xbf'; cat "$name"; } >s && mv s "$name")
    ends "a byte order mark at the start of $name" "$work/bom-$name" 1 \
        "-- run bombed in readfileline : byte order mark <EF><BB><BF> in $name, line 1, in the word <EF><BB><BF>"
done

# refused words as the messages quote them (no answers: each run then ends at its question)
bom=$'\xef\xbb\xbf' nbsp=$'\xc2\xa0' umlaut=$'\xc3\xa4'
while IFS='|' read -r label edit shown; do
    folder "$label" mode3-polymorphs
    (cd "$work/$label" && eval "$edit")
    ends "$label" "$work/$label" 1 "$shown"
done <<EOF
no-break-space|sed -i "s/^with.*/with ky${nbsp}and sil/" zt-poly.txt|unrecognised name : replace "ky<C2><A0>and" with
a-umlaut|sed -i "s/^with.*/with ky and s${umlaut}l/" zt-poly.txt|unrecognised name : replace "s${umlaut}l" with
EOF

e2e_end "long lines, devices at input names and the bytes of refused words"
