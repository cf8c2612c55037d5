#!/usr/bin/env bash
# Every end of a run before its log reaches the disk (a preferences file missing, a slip in
# a mandatory line of zt-prefs.txt, "kill" or another answer at the questions about it, a
# refusal of an output named like an input, before the log or while it is held back until
# the script is named, every answer and end of input at the questions before that) leaves
# at zt-log.txt no earlier run's log: it removes a log of this program, and leaves any
# other file of that name byte for byte as it was, the user's notes, a script kept under
# that name, a file that begins like a log, or a dataset reached through a link alike.
#   bash earlier_log.sh <zeltram binary> <examples folder>
. "$(dirname "$0")/begin.sh" earlier-log "<zeltram binary> <examples folder>" "$@"
examples=$(cd "$2" && pwd)
cases=$(cd "$(dirname "$0")" && pwd)
earlierlog

# end <label> <exit status> <answers (printf %b)> <set-up commands>
# The mode-3 example after the set-up, once over each kind of file at zt-log.txt.
end() {
    local label=$1 want=$2 answers=$3 setup=$4
    local kind
    for kind in earlier-log users-notes users-script begins-like-log linked-dataset; do
        local dir="$work/$label-$kind"
        examplefolder "$dir"
        (
            cd "$dir" || exit 1
            fail() { echo "--- $label, $kind at zt-log.txt: $1"; exit 1; }
            case $kind in
                earlier-log) cp "$work/first/zt-log.txt" . ;;
                users-notes) echo "% the user's own notes, named as the log would be" >zt-log.txt ;;
                users-script) cp zt-alsi.txt zt-log.txt ;;
                begins-like-log) { head -1 "$work/first/zt-log.txt"; echo "% the user's notes"; } >zt-log.txt ;;
                linked-dataset) mv zt-ds62ex.txt zt-log.txt && ln -s zt-log.txt zt-ds62ex.txt ;;
            esac
            eval "$setup"
            cp zt-log.txt "$work/before-$label-$kind"
            printf '%b' "$answers" | timeout 60 "$binary" >out.txt 2>&1
            local status=$?
            # an output that is another name of the dataset is refused first
            [ $status -eq "$want" ] || [ $kind = linked-dataset ] ||
                fail "exit status $status, expected $want: $(grep -a -m1 'run bombed' out.txt)"
            if [ $kind = earlier-log ]; then
                if [ -e zt-log.txt ] && grep -q "the log of an earlier run" zt-log.txt; then fail "the earlier log is left"; fi
            else
                cmp -s zt-log.txt "$work/before-$label-$kind" || fail "the file was changed or removed"
            fi
        ) || failures=$((failures + 1))
    done
}

slip() { echo "sed -i 's/^$1 /$2 /' zt-prefs.txt"; }
unrecognised="sed -i '1i wrapit on' zt-prefs.txt"
end no-preferences-files 1 '' 'rm zt-prefs.txt'
end refinement-without-ds-prefs 1 '' "sed -i 's/^calcmode.*/calcmode 9/' zt-prefs.txt"
end no-dsfile 1 '' 'sed -i /^dsfile/d zt-prefs.txt'
end no-scriptfile 1 '' 'sed -i /^scriptfile/d zt-prefs.txt'
end dsfile-misspelt-no 1 'no\n' "$(slip dsfile dsfle)"
end dsfile-misspelt-yes 0 'yes\n' "$(slip dsfile dsfle)"
end scriptfile-misspelt-kill 0 'kill\n' "$(slip scriptfile scriptfle)"
end scriptfile-misspelt-no-input 1 '' "$(slip scriptfile scriptfle)"
end unrecognised-yes 0 'yes\n' "$unrecognised"
end unrecognised-no-then-yes 0 'no\nyes\n' "$unrecognised"
end unrecognised-no-then-kill 0 'no\nkill\n' "$unrecognised"
# an output named like an input: refused before the log opens
end refused-before-the-log 1 '' "sed -i 's/^axfile.*/axfile alsi-ic/' zt-alsi.txt; mv zt-ex.txt zt-alsi-ic.txt"
# no zt-prefs.txt: the log is held until the script is typed; the script's outputs are
# other names of inputs, refused, and the held log is never written
noprefs='rm zt-prefs.txt; : >ds-prefs.txt; [ -L zt-ds62ex.txt ] && { rm zt-ds62ex.txt; ln -s zt-log.txt zt-ds.txt; } || mv zt-ds62ex.txt zt-ds.txt'
end refused-while-held-symbolic 1 '3\nalsi\n' "$noprefs; ln -s zt-ex.txt zt-alsi-o.txt"
end refused-while-held-hard 1 '3\nalsi\n' "$noprefs; ln zt-ex.txt zt-alsi.csv"
# every other end while the log is held: each question answered wrongly or not at all
end held-menu-end-of-input 1 '' "$noprefs"
end held-menu-not-a-number 1 'x\n' "$noprefs"
end held-menu-out-of-range 1 '7\n' "$noprefs"
end held-mode-0 1 '0\n' "$noprefs"
end held-menu-kill 0 'kill\n' "$noprefs"
end held-script-end-of-input 1 '3\n' "$noprefs"
end held-script-missing 1 '3\nnone\n' "$noprefs"
end held-script-kill 0 '3\nkill\n' "$noprefs"
# a refinement without its dataset suffix holds the log until its script is named
mode9="rm zt-prefs.txt zt-alsi.txt zt-ex.txt; cp $cases/mode9-no-ztdssuffix/*.txt ."
end held-refinement-script-end-of-input 1 '' "$mode9"
end held-refinement-script-missing 1 'none\n' "$mode9"

e2e_end "no earlier log left, and no other file at zt-log.txt touched"
