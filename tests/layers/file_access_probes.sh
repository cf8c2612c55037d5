#!/usr/bin/env bash
# The file-access check catches every way round the run files: each probe below is one
# plausible line that opens, creates, changes, closes or erases a file, or runs another
# program, compiled as the program's own code is in an optimised build, and the calls into
# the C library also as a hardened build makes them (_FORTIFY_SOURCE turns open with flags
# known only at run time into __open_2); the check must fail on each. A source in a new
# folder of the program is built into its object list and caught alike.
#   bash file_access_probes.sh <source tree> <C++ compiler> <the optimised build's flags>
set -u
export LC_ALL=C
usage="usage: file_access_probes.sh <source tree> <C++ compiler> <the optimised build's flags>"
tree=$(cd "${1:?$usage}" && pwd)
cxx=${2:?$usage}
optimised=${3:?$usage}
check="$tree/tests/layers/check_file_access.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/zeltram-probes-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# compiled <label> <flags> <includes> <statement>: compiled as a source of dsfit/, and the
# same object as one of the file layer, where it is allowed
compiled() {
    local label=$1 flags=$2 includes=$3 statement=$4
    local dir="$work/$label/CMakeFiles/zt_dsfit.dir/dsfit"
    mkdir -p "$dir"
    printf '%b\nnamespace zt { int probe(const char* p, int fl) { (void)p; (void)fl; %s; return 0; } }\n' \
        "$includes" "$statement" >"$dir/probe.cpp"
    printf '%s\n' "$statement" >"$work/$label.statement"
    # shellcheck disable=SC2086
    if ! "$cxx" -std=c++17 $flags -c "$dir/probe.cpp" -o "$dir/probe.cpp.o" 2>"$work/$label.err"; then
        echo "--- $label: the probe does not compile: $(head -3 "$work/$label.err")"
        return
    fi
    local layer="$work/$label/CMakeFiles/zt_runtime.dir/runtime"
    mkdir -p "$layer"
    cp "$dir/probe.cpp.o" "$layer/textfile.cpp.o"
}
# The probes compile side by side, as many at a time as there are processors.
found="$work/found"
: >"$found"
running=0
inparallel() {
    "$@" >>"$found" &
    running=$((running + 1))
    if [ $running -ge "$(nproc)" ]; then
        wait -n
        running=$((running - 1))
    fi
}
# probe <label> <includes> <statement>: as the optimised build compiles it
probe() { inparallel compiled "$1" "$optimised" "$2" "$3"; }
# posixprobe <label> <includes> <statement> [more flags]: also as a hardened build does
posixprobe() {
    inparallel compiled "$1" "$optimised ${4:-}" "$2" "$3"
    inparallel compiled "$1-fortified" "$optimised -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 ${4:-}" "$2" "$3"
}

std='#include <cstdio>\n#include <cstdlib>\n#include <fstream>\n#include <filesystem>'
posix='#define _GNU_SOURCE 1\n#include <fcntl.h>\n#include <unistd.h>\n#include <stdio.h>\n#include <stdlib.h>\n#include <dlfcn.h>\n#include <sys/stat.h>\n#include <sys/syscall.h>'
probe stdremove "$std" 'std::remove("x.txt")'
probe cremove "$std" '::remove("x.txt")'
probe rename "$std" 'std::rename("a.txt", "b.txt")'
probe fopen "$std" 'std::fclose(std::fopen("ds-prefs.txt", "r"))'
probe ifstream "$std" 'std::ifstream in("ds-prefs.txt")'
probe ofstream "$std" 'std::ofstream out; out.open("zt-log.txt")'
probe fstream "$std" 'std::fstream io("zt-log.txt", std::ios::in | std::ios::out)'
probe fsremove "$std" 'std::filesystem::remove("ds-o62.txt")'
probe fsremoveall "$std" 'std::filesystem::remove_all("x")'
probe fscopy "$std" 'std::filesystem::copy_file("zt-ds62.txt", "zt-ds62-old.txt")'
probe fsresize "$std" 'std::filesystem::resize_file("zt-log.txt", 0)'
probe fsrename "$std" 'std::filesystem::rename("a.txt", "b.txt")'
probe system "$std" 'return std::system("rm zt-log.txt")'
posixprobe openat "$posix" 'return openat(AT_FDCWD, "ds-prefs.txt", O_RDONLY)'
posixprobe open "$posix" 'return open("ds-prefs.txt", O_WRONLY | O_TRUNC)'
# flags known only at run time: the fortified spellings
posixprobe open-flags "$posix" 'return open(p, fl)'
posixprobe openat-flags "$posix" 'return openat(AT_FDCWD, p, fl)'
posixprobe open64-flags "$posix" 'return open(p, fl)' -D_FILE_OFFSET_BITS=64
posixprobe creat "$posix" 'return creat("zt-log.txt", 0644)'
posixprobe unlink "$posix" 'return unlink("zt-log.txt")'
posixprobe truncate "$posix" 'return truncate("zt-log.txt", 0)'
posixprobe fallocate "$posix" 'return fallocate(fl, 0, 0, 4096)'
posixprobe fchown "$posix" 'return fchown(fl, 0, 0)'
posixprobe futimens "$posix" 'return futimens(fl, nullptr)'
posixprobe chdir "$posix" 'return chdir(p)'
posixprobe write "$posix" 'return static_cast<int>(write(3, "x", 1))'
posixprobe popen "$posix" 'return pclose(popen("cat ds-prefs.txt", "r"))'
posixprobe execlp "$posix" 'return execlp("rm", "rm", "zt-log.txt", nullptr)'
posixprobe execveat "$posix" 'return execveat(AT_FDCWD, p, nullptr, nullptr, 0)'
posixprobe mkstemps "$posix" 'char t[] = "zt-XXXXXX.txt"; return mkstemps(t, 4)'
posixprobe mkostemps64 "$posix" 'char t[] = "zt-XXXXXX.txt"; return mkostemps(t, 4, fl)' -D_FILE_OFFSET_BITS=64
posixprobe open_by_handle_at "$posix" 'return open_by_handle_at(fl, nullptr, O_RDONLY)'
posixprobe syscall "$posix" 'return static_cast<int>(syscall(SYS_unlink, p))'
posixprobe dlsym "$posix" 'auto f = reinterpret_cast<int (*)(const char*)>(dlsym(RTLD_DEFAULT, "unlink")); return f(p)'
# the file layer's own routines: only the run files may close an output without reporting
layer='namespace zt { struct textfile; bool closetextfile(textfile&); void openforwriting(textfile&, const std::string&); }\n'
probe closetextfile "#include <string>\n$layer" 'return zt::closetextfile(*reinterpret_cast<zt::textfile*>(const_cast<char*>(p)))'
probe openforwriting "#include <string>\n$layer" 'zt::openforwriting(*reinterpret_cast<zt::textfile*>(const_cast<char*>(p)), "zt-ds62.txt")'

wait
# One check over all of them: it must name every probe; and over the same objects as the
# file layer's, where it must pass.
find "$work" -path '*/zt_dsfit.dir/dsfit/probe.cpp.o' | sort >"$work/probes.list"
find "$work" -path '*/zt_runtime.dir/runtime/textfile.cpp.o' | sort >"$work/layer.list"
bash "$check" "$work/probes.list" >"$work/probes.out" 2>&1 && echo "--- the check passed the probes" >>"$found"
while read -r object; do
    label=${object#"$work"/}
    label=${label%%/*}
    grep -q "^$object: " "$work/probes.out" ||
        echo "--- $label: not caught: $(cat "$work/$label.statement") (takes $(nm -uP "$object" | awk '{print $1}' | tr '\n' ' '))" >>"$found"
done <"$work/probes.list"
bash "$check" "$work/layer.list" >"$work/layer.out" 2>&1 || echo "--- refused in the file layer: $(head -5 "$work/layer.out")" >>"$found"
if [ -s "$found" ]; then
    cat "$found"
    failures=$((failures + $(wc -l <"$found")))
fi

# A new folder of the program: its objects are in the list the build writes, and caught.
copy="$work/tree"
mkdir -p "$copy"
(cd "$tree" && tar cf - --exclude='./build*' --exclude=./.git --exclude=./tests --exclude=./bench .) | (cd "$copy" && tar xf -)
mkdir -p "$copy/io"
printf '#include <fstream>\n#include <string>\nnamespace zt { std::string firstline() { std::ifstream in("ds-prefs.txt"); std::string s; std::getline(in, s); return s; } }\n' \
    >"$copy/io/reader.cpp"
sed -i 's/^set(ZELTRAM_FOLDERS \(.*\))$/set(ZELTRAM_FOLDERS \1 io)/' "$copy/CMakeLists.txt"
if cmake -S "$copy" -B "$copy/build" -DBUILD_TESTING=OFF -DCMAKE_CXX_COMPILER="$cxx" >"$work/configure.out" 2>&1 &&
    cmake --build "$copy/build" --target zt_io >"$work/build.out" 2>&1; then
    grep '/io/' "$copy/build/program-objects.txt" >"$work/newfolder.list" || true
    if [ ! -s "$work/newfolder.list" ]; then
        echo "--- new folder: its object is not in the program's object list"
        failures=$((failures + 1))
    elif bash "$check" "$work/newfolder.list" >/dev/null 2>&1; then
        echo "--- new folder: io/reader.cpp with std::ifstream not caught"
        failures=$((failures + 1))
    fi
else
    echo "--- new folder: the copy does not build: $(tail -5 "$work/configure.out" "$work/build.out")"
    failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
    echo "FAILED: $failures probe(s)"
    exit 1
fi
echo "passed: every probe caught"
