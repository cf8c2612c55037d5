# Sourced by the end-to-end shell tests as they begin:
#   . "$(dirname "$0")/begin.sh" <label> "<argument name> ..." "$@"
# It ends with the usage when the arguments are not as many as their names, and sets
# binary (the first argument, as an absolute path), work (a folder of its own, removed
# at exit) and failures; the script reads its other arguments itself.
set -u
export LC_ALL=C

e2e_label=$1
e2e_arguments=$2
shift 2
if [ $# -ne "$(grep -o '<[^>]*>' <<<"$e2e_arguments" | wc -l)" ]; then
    echo "usage: $(basename "$0") $e2e_arguments" >&2
    exit 2
fi
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/zeltram-$e2e_label-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# e2e_end <what passed>: the failures counted, or that line.
e2e_end() {
    if [ "$failures" -ne 0 ]; then
        echo "FAILED: $failures case(s)"
        exit 1
    fi
    echo "passed: $1"
}

# mask <file>: the file without its date stamps and elapsed times, which no two runs share.
mask() {
    sed -E \
        -e 's/[0-9]{1,2}\.[0-9]{2} on (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [0-9]{1,2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec),[0-9]{4}/<datestamp>/g' \
        -e 's/elapsed = [0-9]+ (msecs|secs)/elapsed = <elapsed> \1/g' \
        "$1"
}

# examplefolder <folder>: the mode-3 example's inputs, without what a user's run of the
# example left beside them.
examplefolder() {
    mkdir -p "$1"
    cp "$examples"/zt-* "$1"/
    rm -f "$1"/zt-alsi-* "$1"/zt-alsi.csv "$1"/zt-alsi.svg "$1"/zt-log.txt
}

# earlierlog: an earlier run's log of the example, as the program wrote it, with a last
# line to tell it by, in $work/first/zt-log.txt.
earlierlog() {
    examplefolder "$work/first"
    (cd "$work/first" && "$binary" </dev/null >/dev/null 2>&1 && echo "the log of an earlier run" >>zt-log.txt) ||
        { echo "the example does not run"; exit 1; }
}
