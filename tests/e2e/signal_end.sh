#!/usr/bin/env bash
# A run ended by a signal at a question leaves zt-log.txt as this run's log, or absent, or
# as the user's own file of that name, untouched: never an earlier run's log. It writes
# no input through a link named like the log, and leaves no side output that received
# nothing. So does a run whose console reader stops reading (SIGPIPE at its next line).
#   bash signal_end.sh <zeltram binary> <examples folder>
. "$(dirname "$0")/begin.sh" signal "<zeltram binary> <examples folder>" "$@"
examples=$(cd "$2" && pwd)
# an earlier run's log, and a file of the user's that has the log's name
earlierlog
earlier="$work/first/zt-log.txt"
usersfile="$work/usersfile"
echo "% the user's own notes, named as the log would be" >"$usersfile"

# endedby <pid> <signal> <when>, in a run's subshell (its fail, the shell's standard error
# kept in 4 and the answers' pipe in 3): the run ends within ten seconds, by that signal,
# and leaves no earlier log as zt-log.txt.
endedby() {
    local pid=$1 signal=$2 when=$3 waited=0
    while kill -0 $pid 2>/dev/null && [ $waited -lt 100 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    kill -0 $pid 2>/dev/null && { kill -KILL $pid; exec 2>&4; fail "still running $when"; }
    wait $pid
    local status=$?
    exec 2>&4 4>&-
    exec 3>&-
    [ $status -eq $((128 + $(kill -l "$signal"))) ] || fail "exit status $status"
    if [ -e zt-log.txt ] && grep -q "the log of an earlier run" zt-log.txt; then fail "the earlier log is left as zt-log.txt"; fi
}

# interrupt <label> <signal> <answers (printf %b)> <question> <set-up commands> <check commands>
# Runs the mode-3 example after the set-up (which finds the earlier log in zt-log.txt),
# gives the answers, waits for the question, ends the run by the signal, and then runs
# the checks in its folder.
interrupt() {
    local label=$1 signal=$2 answers=$3 question=$4 setup=$5 check=$6
    local dir="$work/$label-$signal"
    examplefolder "$dir"
    (
        cd "$dir" || exit 1
        fail() { echo "--- $label, SIG$signal: $1"; exit 1; }
        cp "$earlier" zt-log.txt
        eval "$setup"
        mkfifo answers
        "$binary" <answers >out.txt 2>&1 &
        local pid=$!
        exec 3>answers
        printf '%b' "$answers" >&3
        local waited=0
        until grep -qs "$question" out.txt; do
            sleep 0.1
            waited=$((waited + 1))
            [ $waited -lt 200 ] || { kill -KILL $pid; fail "no question \"$question\": $(cat out.txt)"; }
        done
        # the shell's note that the run ended by the signal is not a failure
        exec 4>&2 2>/dev/null
        kill -"$signal" $pid
        endedby $pid "$signal" "after the signal"
        eval "$check"
    ) || failures=$((failures + 1))
}

# readergone <label> <answers (printf %b)> <question> <answer after it> <set-up commands> <check commands>
# As interrupt, but the run's console is read by a reader that stops once the question
# has come; the answer after it makes the run write its next line to no reader.
readergone() {
    local label=$1 answers=$2 question=$3 after=$4 setup=$5 check=$6
    local dir="$work/$label-reader-gone"
    examplefolder "$dir"
    (
        cd "$dir" || exit 1
        fail() { echo "--- $label, reader gone: $1"; exit 1; }
        cp "$earlier" zt-log.txt
        eval "$setup"
        mkfifo answers console
        "$binary" <answers >console 2>err.txt &
        local pid=$!
        cat console >out.txt &
        local reader=$!
        exec 3>answers
        printf '%b' "$answers" >&3
        local waited=0
        until grep -qs "$question" out.txt; do
            sleep 0.1
            waited=$((waited + 1))
            [ $waited -lt 200 ] || { kill -KILL $pid $reader; fail "no question \"$question\": $(cat out.txt)"; }
        done
        kill $reader
        wait $reader 2>/dev/null
        exec 4>&2 2>/dev/null
        printf '%b' "$after" >&3
        endedby $pid PIPE "with no reader"
        eval "$check"
    ) || failures=$((failures + 1))
}

# atpipe <label> <signal> <pipe's name> <set-up commands>
# As interrupt, but with a pipe at the name of one of the run's inputs, which nobody
# writes: the run waits at it, before its log is on the disk or after, and the signal ends
# that wait at once. No file of the user's is changed, and the pipe stays.
atpipe() {
    local label=$1 signal=$2 pipe=$3 setup=$4
    local dir="$work/pipe-$label-$signal"
    examplefolder "$dir"
    (
        cd "$dir" || exit 1
        fail() { echo "--- a pipe at the $label, SIG$signal: $1"; exit 1; }
        eval "$setup"
        rm "$pipe" && mkfifo "$pipe"
        md5sum $(find . -type f) >"$work/sums-$label-$signal"
        cp "$earlier" zt-log.txt
        # a run started as a job of its own, so that it keeps SIGINT
        set -m
        "$binary" </dev/null >/dev/null 2>&1 &
        local pid=$! waited=0
        # until the run waits for the pipe's writer (as the system names that wait), or two seconds
        until [ "$(cat /proc/$pid/wchan 2>/dev/null)" = wait_for_partner ] || [ $waited -ge 20 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        exec 4>&2 2>/dev/null
        kill -"$signal" $pid
        endedby $pid "$signal" "after the signal"
        [ -p "$pipe" ] || fail "the pipe was replaced"
        md5sum -c --quiet "$work/sums-$label-$signal" || fail "a file of the user's was changed"
    ) || failures=$((failures + 1))
}
# ignoredhere <signal>: ignored since this test started (as by a shell that starts it in the
# background, for SIGINT), and so in every run started from here too, which keeps it so
ignoredhere() {
    local mask
    mask=$(awk '/^SigIgn:/ {print $2}' /proc/$$/status)
    (((16#$mask >> ($(kill -l "$1") - 1)) & 1))
}
for signal in TERM INT HUP; do
    ignoredhere $signal && { echo "SIG$signal is ignored here: its runs are left out"; continue; }
    atpipe preferences $signal zt-prefs.txt ''
    atpipe script $signal zt-alsi.txt ''
    atpipe dataset $signal zt-ds62ex.txt ''
done
atpipe refinement-preferences TERM ds-prefs.txt 'rm zt-prefs.txt; : >ds-prefs.txt'
atpipe a-x-file TERM zt-ex.txt ''

noprefs='rm zt-prefs.txt; : >ds-prefs.txt'
users="cp $usersfile zt-log.txt"
kept='cmp -s zt-log.txt '"$usersfile"' || fail "the user'\''s zt-log.txt was changed or removed"'
thisrun='grep -q "calcmode code" zt-log.txt || fail "zt-log.txt does not hold the menu: $(cat zt-log.txt)"'
unrecognised="sed -i '1i wrapit on' zt-prefs.txt"
for signal in TERM HUP; do
    # no zt-prefs.txt: the menu, then the script's question, come before the script is named
    interrupt menu-without-prefs $signal '' 'calcmode code' "$noprefs" ''
    interrupt script-question $signal '3\n' 'suffix to name for script info datafile' "$noprefs" ''
    # the script is named: the log is this run's from the start
    interrupt menu-with-script $signal '' 'calcmode code' 'sed -i /calcmode/d zt-prefs.txt' "$thisrun"
    # a question about the preferences, before the log is opened
    interrupt prefs-question $signal '' 'exit, and delete unrecognised' "$unrecognised" '[ ! -e zt-log.txt ] || fail "zt-log.txt is left"'
done
# the log's name is a link to the script about to be typed: the script is left as it was
interrupt linked-log TERM '' 'calcmode code' "$noprefs; rm zt-log.txt; ln -s zt-alsi.txt zt-log.txt; md5sum zt-alsi.txt >sum" \
    'md5sum -c --quiet sum || fail "zt-alsi.txt was changed"'
# a file of the user's named zt-log.txt is not a log: left as it is, whenever the signal comes
interrupt users-file-prefs-question TERM '' 'exit, and delete unrecognised' "$users; $unrecognised" "$kept"
interrupt users-file-menu-without-prefs TERM '' 'calcmode code' "$users; $noprefs" "$kept"
interrupt users-file-script-question HUP '3\n' 'suffix to name for script info datafile' "$users; $noprefs" "$kept"
# a question once the side outputs exist: those that received nothing are erased, at every
# signal that ends a program
tatp='sed -i "s/^calctatp.*/calctatp ask/" zt-alsi.txt'
noempty='for f in zt-alsi*; do [ -s "$f" ] || [ "$f" = zt-alsi-o.txt ] || fail "$f is left empty"; done; [ -e zt-alsi-o.txt ] || fail "no summary"'
for signal in TERM USR1 XCPU XFSZ; do
    interrupt side-outputs $signal '' 'calculate T at P' "$tatp" "$noempty"
done
interrupt menu-without-prefs ALRM '' 'calcmode code' "$noprefs" ''
# the console's reader stops: the run ends at its next line as at any other signal
# (the next question flushes the console while the side outputs are open)
readergone side-outputs '' 'calculate T at P' '\n' "$tatp; sed -i /autoexit/d zt-alsi.txt" "$noempty"
readergone menu-without-prefs '' 'calcmode code' '3\n' "$noprefs" ''
readergone users-file-menu-without-prefs '' 'calcmode code' '3\n' "$users; $noprefs" "$kept"

e2e_end "no earlier log left as this run's, no user's file touched, no empty side output left"
