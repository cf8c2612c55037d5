#!/usr/bin/env bash
# Every file that a run writes, in every mode, ends the run with status 2 and its name and
# reason on standard error when it cannot be written: once with its writes failing (a full
# disk), once with its closing failing (a network file system that loses the text). A pipe
# named like any of them ends the run the same way, at once, instead of waiting for a
# reader. The files are found by tracing a clean run of each folder shape. A refinement's
# new dataset and converted end-member file, written whole (under a fresh name until both
# are renamed to their own), also fail part way through their writes and when they are
# synced to the disk, renamed, and a signal ends the run part way: after every failure of
# either both names keep the earlier files, and no other file is left. A signal at any call
# of their placing leaves what the same run without it leaves, and the same report. Where
# every fresh name of one is taken the run says so, naming them, before the fit's first
# question.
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
    # (in the order they are placed)
    awk '$1 == "opened" {print $2}' "$dir/written" | sed -n 's/\.new$//p' | awk '!seen[$0]++' >"$dir/whole"
    for traced in $(awk '$1 == "opened" {print $2}' "$dir/written" | sort -u); do
        # a file written whole is known by its own name, which it reaches when renamed
        name=${traced%.new}
        # a file that receives nothing, erased at the end, is not one the run writes
        if grep -qx "wrote $traced" "$dir/written"; then
            echo "$dir $name write" >>"$jobs"
            echo "$dir $name close" >>"$jobs"
            if grep -qx "$name" "$dir/whole"; then
                for how in partial sync signal rename taken; do echo "$dir $name $how" >>"$jobs"; done
                # the one placed first keeps the earlier file under a name of its own meanwhile
                [ "$name" = "$(head -1 "$dir/whole")" ] && echo "$dir $name kepttaken" >>"$jobs"
            fi
        fi
        # a pipe at each kind of output name: the calculations' and the refinement's
        case $(basename "$dir") in mode3 | mode9-fit) echo "$dir $name pipe" >>"$jobs" ;; esac
    done
done
nshapes=$(ls "$work/shapes" | wc -l)

# one <shape folder> <file name> <write|close|partial|sync|signal|rename|taken|kepttaken|pipe>:
# one run; prints a line on failure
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
    if [ "$how" = taken ] || [ "$how" = kepttaken ]; then
        local ending=new
        [ "$how" = kepttaken ] && ending=old
        for k in "" 2 3 4 5 6 7 8 9; do echo "a user's file" >"$name.$ending$k"; done
        timeout 60 "$binary" <"$from/answers" >out.txt 2>err.txt
        status=$?
        local taken="$name.$ending and $name.${ending}2 to $name.${ending}9"
        local says="its fresh names $taken are all taken"
        [ "$how" = kepttaken ] && says="the names to keep its earlier file under, $taken, are all taken"
        [ "$(cat err.txt)" = "$name: $says" ] ||
            echo "--- $label: standard error: $(head -3 err.txt)"
        # found before the fit's questions, for each file written whole
        grep -q "use QR ?\|number of iterations" out.txt && echo "--- $label: a fit question was asked"
        [ "$(cat "$name".$ending* | grep -c "^a user's file$")" -eq 9 ] || echo "--- $label: a name was changed"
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
        local renaming=
        [ "$how" = rename ] && renaming="*.new*:$name"
        { ZT_WRITTEN="$dir/events" ZT_FAIL="$name" ZT_HOW="$how" ZT_AFTER=100 ZT_RENAME="$renaming" \
            LD_PRELOAD="$work/failfile.so" timeout 60 "$binary" <"$from/answers" >out.txt 2>err.txt; } 2>/dev/null
        status=$?
        if ! grep -q "^failed " events; then
            echo "--- $label: the failure never came (status $status)"
            cd / && rm -rf "$dir"
            return
        fi
        local reason="No space left on device"
        [ "$how" = close ] || [ "$how" = sync ] || [ "$how" = rename ] && reason="Input/output error"
        if [ "$how" = signal ]; then
            [ -s err.txt ] && echo "--- $label: standard error: $(head -3 err.txt)"
        elif [ "$how" = rename ]; then
            # and what the names hold
            local held="is as it was"
            [ "$(echo "$whole" | wc -l)" -gt 1 ] && held="are as they were"
            [ "$(cat err.txt)" = "$name: $reason"$'\n'"$(echo $whole | sed 's/ / and /g') $held before this run: no new file placed" ] ||
                echo "--- $label: standard error: $(head -3 err.txt)"
        else
            [ "$(grep -cv "^$name: $reason\$" err.txt)" -eq 0 ] && grep -q . err.txt ||
                echo "--- $label: standard error: $(head -3 err.txt)"
        fi
        if [ "$how" = close ] || [ "$how" = sync ] || [ "$how" = rename ] && ! grep -q "^problem closing " out.txt; then
            echo "--- $label: no \"problem closing\""
        fi
    fi
    local w left
    for w in $whole; do
        [ "$(cat "$w")" = "the earlier file" ] || echo "--- $label: $w is not the earlier file"
        left=$(ls | grep "^$w\.")
        [ "$how" = taken ] && left=$(echo "$left" | grep -vx "$name\.new[2-9]*")
        [ "$how" = kepttaken ] && left=$(echo "$left" | grep -vx "$name\.old[2-9]*")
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

# A fit's two renamings, each refused in turn as a system may refuse it, and the putting
# back of the earlier dataset refused too: the names hold the earlier files or the new ones,
# never one of each but where the putting back was refused, which the report then says; no
# fresh file is left, nor the earlier dataset's second name but where it is the only copy.
fit=$work/shapes/mode9-fit
ds=zt-ds62.txt em=ds-em62-i.txt
undone="$ds and $em are as they were before this run: no new file placed"
notundone="the placing could not be undone: $ds holds"
# placing <label> <earlier files: yes|no|taken> <status> <dataset holds> <end-member file holds>
#         <names left (ls)> <standard error (printf %b)> <failfile settings ...>
# "earlier", "new" or "none": what the name holds; "taken": no earlier files, but a user's
# file at each name that an earlier dataset would be kept under
placing() {
    local label=$1 earlier=$2 want=$3 wantds=$4 wantem=$5 wantleft=$6 wanterr=$7
    shift 7
    local dir="$work/placing/$label" status f
    mkdir -p "$work/placing"
    cp -R "$fit/files" "$dir"
    (
        cd "$dir" || exit 1
        ulimit -c 0
        fail() { echo "--- placing, $label: $1"; exit 1; }
        [ "$earlier" = yes ] && { echo "the earlier dataset" >$ds; echo "the earlier end-member file" >$em; }
        if [ "$earlier" = taken ]; then for f in "" 2 3 4 5 6 7 8 9; do echo "a user's file" >$ds.old$f; done; fi
        { env "$@" LD_PRELOAD="$work/failfile.so" timeout 60 "$binary" <"$fit/answers" >out.txt 2>err.txt; } 2>/dev/null
        status=$?
        [ $status -eq "$want" ] || fail "exit status $status"
        holds() {  # holds <name>: earlier, new or none
            if [ ! -e "$1" ]; then echo none
            elif grep -q "^the earlier " "$1"; then echo earlier
            else echo new; fi
        }
        [ "$(holds $ds)" = "$wantds" ] || fail "$ds holds $(holds $ds)"
        [ "$(holds $em)" = "$wantem" ] || fail "$em holds $(holds $em)"
        [ "$wantds" != new ] || head -1 $ds | grep -q "^6 " || fail "$ds is not the new dataset"
        [ "$(ls | grep "^\($ds\|$em\)." | tr '\n' ' ')" = "$wantleft" ] || fail "left $(ls | grep "^\($ds\|$em\).")"
        local kept="the earlier dataset"
        [ "$earlier" = taken ] && kept="a user's file"
        for f in $wantleft; do
            [[ $f != *.old* ]] || [ "$(cat "$f")" = "$kept" ] || fail "$f is not $kept"
        done
        [ "$(cat err.txt)" = "$(printf '%b' "$wanterr")" ] || fail "standard error: $(cat err.txt)"
    ) || failures=$((failures + 1))
}
eio="Input/output error" eperm="Operation not permitted" enospc="No space left on device"
nolinks='ZT_LINK=*:*'
placing "the dataset's renaming refused" yes 2 earlier earlier "" "$ds: $eio\n$undone" "ZT_RENAME=*.new*:$ds"
placing "the end-member file's refused" yes 2 earlier earlier "" "$em: Invalid cross-device link\n$undone" \
    "ZT_RENAME=*.new*:$em" ZT_ERRNO=EXDEV
placing "the end-member file's refused, no earlier files" no 2 none none "" "$em: No space left on device\n$undone" \
    "ZT_RENAME=*.new*:$em" ZT_ERRNO=ENOSPC
# a file system that gives no file a second name: the earlier dataset is moved aside
placing "no second names" yes 0 new new "" "" "$nolinks" ZT_ERRNO=EPERM
placing "no second names, the dataset's renaming refused" yes 2 earlier earlier "" "$ds: $eperm\n$undone" \
    "$nolinks" "ZT_RENAME=*.new*:$ds" ZT_ERRNO=EPERM
placing "no second names, the end-member file's refused" yes 2 earlier earlier "" "$em: $eperm\n$undone" \
    "$nolinks" "ZT_RENAME=*.new*:$em" ZT_ERRNO=EPERM
placing "the earlier dataset neither linked nor moved" yes 2 earlier earlier "" "$ds: $eperm\n$undone" \
    "$nolinks" "ZT_RENAME=$ds:*" ZT_ERRNO=EPERM
# the putting back refused: the earlier dataset stays at its second name
placing "the putting back refused" yes 2 new earlier "$ds.old " \
    "$em: $eio\n$ds: $eio\n$notundone this run's new file, its earlier file kept as $ds.old; $em is as it was before this run" \
    "ZT_RENAME=*.new*:$em,*.old*:$ds"
placing "the putting back refused, no earlier files" no 2 new none "" \
    "$em: $eio\n$ds: $eio\n$notundone this run's new file, which was free before this run; $em is as it was before this run" \
    "ZT_RENAME=*.new*:$em" "ZT_UNLINK=$ds"
placing "no second names, the putting back refused" yes 2 none earlier "$ds.old " \
    "$ds: $eperm\n$ds: $eperm\n$notundone nothing, its earlier file kept as $ds.old; $em is as it was before this run" \
    "$nolinks" "ZT_RENAME=*.new*:$ds,*.old*:$ds" ZT_ERRNO=EPERM
# the system refuses to remove a fresh file or the second name: it stays, and is named
placing "the end-member file's refused, its fresh file not removed" yes 2 earlier earlier "$em.new " \
    "$em: $eio\n$undone\n$em.new: $eio" "ZT_RENAME=*.new*:$em" "ZT_UNLINK=$em.new"
placing "placed, the second name not removed" yes 0 new new "$ds.old " "$ds.old: $eio" "ZT_UNLINK=$ds.old"
# nothing to keep: the names an earlier dataset would be kept under are not looked at
placing "no earlier files, every name to keep one under taken" taken 0 new new \
    "$ds.old $ds.old2 $ds.old3 $ds.old4 $ds.old5 $ds.old6 $ds.old7 $ds.old8 $ds.old9 " ""
# both placed but their folder not synced: the earlier dataset stays at its second name
# (where there is none, its only name), and the report says what each name holds
unsynced="the folder could not be synced, so the new names may not outlast a power cut: $ds holds this run's new file"
placing "the folder's sync refused" yes 2 new new "$ds.old " \
    "$ds: $eio\n$em: $eio\n$unsynced, its earlier file kept as $ds.old; $em holds this run's new file" ZT_FOLDERSYNC=1
placing "no second names, the folder's sync refused" yes 2 new new "$ds.old " \
    "$ds: $eio\n$em: $eio\n$unsynced, its earlier file kept as $ds.old; $em holds this run's new file" \
    "$nolinks" ZT_ERRNO=EPERM ZT_FOLDERSYNC=1
placing "the folder's sync refused, no earlier files" no 2 new new "" \
    "$ds: $eio\n$em: $eio\n$unsynced, which was free before this run; $em holds this run's new file" ZT_FOLDERSYNC=1
# a folder that cannot be synced at all, or may not be listed: nothing to sync
placing "the folder's sync not supported" yes 0 new new "" "" ZT_FOLDERSYNC=EINVAL
placing "the folder not listable" yes 0 new new "" "" ZT_FOLDERSYNC=EACCES

# A signal that comes at a call of the placing, failing or not, waits until both names hold
# the new files or what they held, and until standard error has said what the failure left:
# the same names, the same report, and the signal's status. It is sent by another program,
# so that a fault signal (TRAP, ABRT: those a sanitizer leaves to the program) is one that
# need not end the run at once.
# signalled <signal> <placing's arguments, its status left out ...>
signalled() {
    local signal=$1 label=$2 earlier=$3
    shift 3
    placing "$label, SIG$signal meanwhile" "$earlier" $((128 + $(kill -l "$signal"))) "$@" "ZT_SIGNAL=$(kill -l "$signal")"
}
signalled QUIT "the earlier dataset neither linked nor moved" yes earlier earlier "" "$ds: $eperm\n$undone" \
    "$nolinks" "ZT_RENAME=$ds:*" ZT_ERRNO=EPERM
signalled TERM "the dataset's renaming refused" yes earlier earlier "" "$ds: $eio\n$undone" "ZT_RENAME=*.new*:$ds"
signalled INT "the end-member file's refused" yes earlier earlier "" "$em: Invalid cross-device link\n$undone" \
    "ZT_RENAME=*.new*:$em" ZT_ERRNO=EXDEV
signalled HUP "the putting back refused" yes new earlier "$ds.old " \
    "$em: $eio\n$ds: $eio\n$notundone this run's new file, its earlier file kept as $ds.old; $em is as it was before this run" \
    "ZT_RENAME=*.new*:$em,*.old*:$ds"
signalled USR1 "the end-member file's refused, its fresh file not removed" yes earlier earlier "$em.new " \
    "$em: $eio\n$undone\n$em.new: $eio" "ZT_RENAME=*.new*:$em" "ZT_UNLINK=$em.new"
signalled TERM "the folder's sync refused" yes new new "$ds.old " \
    "$ds: $eio\n$em: $eio\n$unsynced, its earlier file kept as $ds.old; $em holds this run's new file" ZT_FOLDERSYNC=EIO
signalled ABRT "the folder's sync refused, no earlier files" no new new "" \
    "$ds: $enospc\n$em: $enospc\n$unsynced, which was free before this run; $em holds this run's new file" ZT_FOLDERSYNC=ENOSPC
signalled PIPE "placed, the second name not removed" yes new new "$ds.old " "$ds.old: $eperm" "ZT_UNLINK=$ds.old" \
    ZT_ERRNO=EPERM
# between the two renamings, and at the folder's sync, neither failing
signalled TRAP "placed" yes new new "" "" "ZT_RENAME=*.new*:$ds" ZT_ERRNO=none
signalled RTMIN+6 "placed" yes new new "" "" ZT_FOLDERSYNC=none

# The same on the system itself: in a shared folder with its sticky bit set (as /tmp) no
# user may replace another user's file. Run as user nobody, with the earlier dataset or
# end-member file of another user (root), the fit is refused before its questions; where
# either changes hands while the run waits at its question, once the fit is done.
# Both names keep their earlier files, and no other file is left.
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
    echo "(the shared-folder cases need root, to make the files of two users, and setpriv: not run)"
else
    chmod 711 "$work"
    mkdir -m 755 "$work/bin"
    cp "$binary" "$work/bin/zeltram"
    # shared <label> <the other user's file> <when: start|question> <standard error (printf %b)>
    shared() {
        local label=$1 theirs=$2 when=$3 wanterr=$4
        local dir="$work/shared-$label"
        cp -R "$fit/files" "$dir"
        (
            cd "$dir" || exit 1
            fail() { echo "--- shared folder, $label: $1"; exit 1; }
            chmod 1777 .
            echo "the earlier dataset" >$ds
            echo "the earlier end-member file" >$em
            chown -R nobody: .
            chown root: .
            chmod 666 $ds $em
            [ "$when" = start ] && chown root "$theirs"
            mkfifo answers
            setpriv --reuid=65534 --regid=65534 --clear-groups timeout 60 "$work/bin/zeltram" <answers >out.txt 2>err.txt &
            local pid=$! waited=0
            # a run refused before its questions reads no answer
            trap '' PIPE
            exec 3>answers
            printf 'n\n' >&3
            until grep -q "number of iterations" out.txt || ! kill -0 $pid 2>/dev/null; do
                sleep 0.1
                waited=$((waited + 1))
                [ $waited -lt 300 ] || { kill $pid; fail "no question: $(tail -3 out.txt)"; }
            done
            [ "$when" = question ] && chown root "$theirs"
            printf '2\n' >&3 2>/dev/null
            exec 3>&-
            wait $pid
            local status=$?
            [ $status -eq 2 ] || fail "exit status $status"
            [ "$when" = question ] || ! grep -q "use QR ?" out.txt || fail "a fit question was asked"
            [ "$(cat $ds)" = "the earlier dataset" ] || fail "$ds is not the earlier dataset"
            [ "$(cat $em)" = "the earlier end-member file" ] || fail "$em is not the earlier end-member file"
            [ -z "$(ls | grep "^\($ds\|$em\)\.")" ] || fail "left $(ls | grep "^\($ds\|$em\)\.")"
            [ "$(cat err.txt)" = "$(printf '%b' "$wanterr")" ] || fail "standard error: $(cat err.txt)"
        ) || failures=$((failures + 1))
    }
    shared end-member-file $em start "$em: $eperm"
    shared dataset $ds start "$ds: $eperm"
    shared end-member-file-meanwhile $em question "$em: $eperm"
    shared dataset-meanwhile $ds question "$ds: $eperm"
fi

e2e_end "every output that cannot be written ends the run with status 2 and its name"
