#!/usr/bin/env bash
# Fails when an object file of the program, other than the file layer's, takes from the C
# or C++ libraries a routine that opens, creates, changes or erases a file, or runs
# another program: every file the run reads is then noted as an input before any output
# is checked against it, and no writer goes round the run files. The check reads what
# each object file links to, so it holds however a call is spelt and wherever its source
# lies.
#   bash check_file_access.sh <object list> [archive]
# The object list names every object file of the program, one a line (the build writes
# it); with the archive of the program's library, the list must hold all of its members.
set -euo pipefail
export LC_ALL=C
list=${1:?usage: check_file_access.sh <object list> [archive]}
archive=${2:-}

# The file layer itself: textfile opens, creates and erases files; runfiles alone takes
# the file layer's own routines that open or close a file, so that every output is closed
# by the one routine that reports a failure; the signal handler erases held or empty
# outputs with unlink alone.
allowed() {  # allowed <object> <symbol>
    case "$1" in
        */runtime/textfile.cpp.o) return 0 ;;
        */runtime/runfiles.cpp.o) [[ "$2" == zt::* ]] ;;
        */runtime/interrupts.cpp.o) [ "$2" = unlink ] ;;
        *) return 1 ;;
    esac
}
# Each family with the spellings the C library exports for it: the fortified ones that an
# optimised build with _FORTIFY_SOURCE calls (__open_2, ...), the 64-bit ones, the
# internal ones. Inline assembly takes no symbol and cannot be seen here.
calls='(__)?(open|open64|openat|openat64)(_2|_nocancel)?|openat2|open_by_handle_at|open_tree|creat|creat64'
calls+='|fopen|fopen64|freopen|freopen64|fdopen|popen|system'
calls+='|remove|unlink|unlinkat|rename|renameat|renameat2|link|linkat|symlink|symlinkat|mkdir|mkdirat|rmdir'
calls+='|truncate|truncate64|ftruncate|ftruncate64|fallocate|fallocate64|posix_fallocate|posix_fallocate64'
calls+='|chmod|fchmod|fchmodat|lchmod|chown|fchown|lchown|fchownat'
calls+='|setxattr|lsetxattr|fsetxattr|removexattr|lremovexattr|fremovexattr'
calls+='|mknod|mknodat|__xmknod|__xmknodat|mkfifo|mkfifoat|shm_open|shm_unlink|mq_open|__mq_open_2|mq_unlink'
calls+='|mkstemp|mkstemp64|mkostemp|mkostemp64|mkstemps|mkstemps64|mkostemps|mkostemps64|mkdtemp|(__)?mktemp'
calls+='|tmpfile|tmpfile64|tmpnam|tmpnam_r|tempnam'
calls+='|utime|utimes|utimensat|futimens|futimes|futimesat|lutimes|chdir|fchdir|chroot'
calls+='|(__)?write|(__)?pwrite|pwrite64|writev|pwritev|pwritev2|pwritev64|pwritev64v2'
calls+='|sendfile|sendfile64|copy_file_range|splice|tee|vmsplice|process_vm_writev'
calls+='|(__)?fork|(__)?vfork|(__)?clone|clone3|forkpty|execl|execle|execlp|execv|execve|execveat|execvp|execvpe|fexecve'
calls+='|posix_spawn|posix_spawnp|dlopen|dlmopen|dlsym|dlvsym|syscall'
layer='zt::(closetextfile|openforwriting|holdforwriting|openwholeforwriting|checkwholewritable|checkkeepable|placewholefile|canplacewholefile|keepearlierfile|restoreearlierfile|dropearlierfile|syncfolder|releasefile|dropfile|erasefilenamed|openforreadingunnoted|openreadtext|filebeginswith)\('
# each line that nm gives is "<object>: <symbol> U"; the symbol is matched after the tab
pattern=$'\t'"(${calls})\$|"$'\t'"${layer}|std::(__cxx11::)?(filesystem|experimental::filesystem)::|std::basic_(i|o)?fstream<|std::basic_filebuf<|std::__basic_file<"

count=0
found=""
objects=()
while read -r object; do
    [ -n "$object" ] || continue
    count=$((count + 1))
    if [ -f "$object" ]; then objects+=("$object"); else found+="$object: missing (build the program first)"$'\n'; fi
done <"$list"
# one nm and one c++filt for all of them
if [ ${#objects[@]} -gt 0 ]; then
    while IFS=$'\t' read -r object symbol; do
        allowed "$object" "$symbol" && continue
        found+="$object: $symbol"$'\n'
    done < <(nm -uP -A "${objects[@]}" | sed -E 's/ U *$//; s/^(.*\.o): /\1\t/' | c++filt | grep -E "$pattern" || true)
fi

if [ "$count" -eq 0 ]; then
    echo "file access check failed: no object files listed in $list"
    exit 1
fi
if [ -n "$archive" ]; then
    members=$(ar t "$archive" | wc -l)
    listed=$(grep -c "\.o$" "$list" || true)
    # the list is the library's members and the program's own main
    if [ "$members" -ne $((listed - 1)) ]; then
        echo "file access check failed: $archive has $members members, the list $((listed - 1)) besides main"
        exit 1
    fi
fi
if [ -n "$found" ]; then
    printf '%s' "$found"
    echo "file access check failed: open, create, close and erase files through the run files"
    exit 1
fi
echo "file access check passed: $count object files"
