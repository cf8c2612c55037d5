# Sourced after begin.sh by the end-to-end tests that run a case again with its script
# edited and compare what the runs wrote; needs e2e, the folder of the cases.

# run <name> <case> <script> <sed program>: the case's inputs, its script edited, run in
# $work/<name>; an edit that changes nothing is a fault of this test.
run() {
    local dir="$work/$1" f
    mkdir "$dir"
    for f in "$e2e/$2"/zt-*; do cp "$f" "$dir/"; done
    sed -i "$4" "$dir/$3"
    if [ -n "$4" ] && cmp -s "$e2e/$2/$3" "$dir/$3"; then
        echo "--- $1: the edit '$4' changed nothing in $3"
        failures=$((failures + 1))
    fi
    (cd "$dir" && timeout 60 "$binary" </dev/null >stdout.txt 2>&1; echo $? >status)
}

# sameoutputs <name> <name> <script>: the two runs wrote the same files alike, but for the
# script and the date stamp and elapsed time.
sameoutputs() {
    local a="$work/$1" b="$work/$2" f name
    if [ "$(cd "$a" && ls)" != "$(cd "$b" && ls)" ]; then
        echo "--- $1 and $2 wrote other files:"
        diff <(cd "$a" && ls) <(cd "$b" && ls)
        failures=$((failures + 1))
        return
    fi
    for f in "$a"/*; do
        name=${f##*/}
        [ "$name" = "$3" ] && continue
        if ! diff <(mask "$f") <(mask "$b/$name") >"$work/diff"; then
            echo "--- $name differs ($1 vs $2):"
            cat -v "$work/diff"
            failures=$((failures + 1))
        fi
    done
}
