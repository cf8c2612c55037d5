#!/usr/bin/env bash
# Each input of a case in turn at a pipe that one writer feeds once, whole (as
# `cat my-script >zt-poly.txt` does), for each calculation of the run: the run ends as the
# case expects from its files, and opens the pipe once in each calculation (the preferences
# once in the run). A run that opened it again would wait there for a writer that never
# comes; one that opened it less often would leave a writer waiting.
#   bash pipe_inputs.sh <zeltram binary> <e2e folder>
. "$(dirname "$0")/begin.sh" pipes "<zeltram binary> <e2e folder>" "$@"
e2e=$(cd "$2" && pwd)

# case:calculations, in every mode and with the preferences' other shapes (a refinement
# without its new dataset's suffix, a folder without zt-prefs.txt, a second calculation)
cases="mode1-pseudosection-results:1 mode2-avp-solution:1 mode3-polymorphs:1 mode9:1 mode9-fit:1
       mode9-no-ztdssuffix:1 fit-folder-without-prefs:1 output-files:2"

# The program as run_case.sh starts it, with the input PIPE_NAME made a pipe there; a writer
# comes for the next opening once the run has closed the last one, so that no two texts join.
wrapper="$work/zeltram"
cat >"$wrapper" <<'EOF'
#!/usr/bin/env bash
cp "$PIPE_NAME" "$PIPE_TEXT" && rm "$PIPE_NAME" && mkfifo "$PIPE_NAME" || exit 99
opened() { find /proc/$1/fd -lname "*/$PIPE_NAME" 2>/dev/null | grep -q .; }
"$ZELTRAM" <&0 &
pid=$!
(
    for ((k = 1; k <= PIPE_FEEDS; k++)); do
        cat "$PIPE_TEXT" >"$PIPE_NAME" &
        echo $! >"$PIPE_COUNT.writer"
        wait $! || exit
        : >"$PIPE_COUNT.writer"
        echo "$k" >"$PIPE_COUNT"
        while [ -d /proc/$pid ] && opened $pid; do sleep 0.05; done
    done
) &
writer=$!
wait $pid
status=$?
# a writer still waiting for its reader goes uncounted (ended only while it is the writer's)
while kill -0 $writer 2>/dev/null; do
    cat=$(cat "$PIPE_COUNT.writer" 2>/dev/null)
    [ -n "$cat" ] && [ "$(cut -d' ' -f4 /proc/$cat/stat 2>/dev/null)" = "$writer" ] && kill $cat 2>/dev/null
    sleep 0.05
done
rm "$PIPE_NAME" && mv "$PIPE_TEXT" "$PIPE_NAME"
exit $status
EOF
chmod +x "$wrapper"
export ZELTRAM="$binary"

for entry in $cases; do
    name=${entry%:*}
    calculations=${entry#*:}
    for input in "$e2e/$name"/*; do
        [ -f "$input" ] || continue
        input=$(basename "$input")
        case "$input" in stdin.txt | seeds) continue ;; esac
        feeds=$calculations
        [ "$input" = zt-prefs.txt ] && feeds=1
        export PIPE_NAME=$input PIPE_FEEDS=$feeds PIPE_TEXT="$work/text" PIPE_COUNT="$work/count"
        rm -f "$PIPE_COUNT.writer"
        echo 0 >"$PIPE_COUNT"
        if ! bash "$(dirname "$0")/run_case.sh" "$wrapper" "$e2e/$name" >"$work/report" 2>&1; then
            echo "--- $name, a pipe at $input:"
            cat "$work/report"
            failures=$((failures + 1))
        elif [ "$(cat "$PIPE_COUNT")" != "$feeds" ]; then
            echo "--- $name: the pipe at $input was opened $(cat "$PIPE_COUNT") time(s), not $feeds"
            failures=$((failures + 1))
        fi
    done
done

e2e_end "every input at a pipe fed once a calculation: the same run as from its file"
