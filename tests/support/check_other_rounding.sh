#!/usr/bin/env bash
# Fails when the program takes from libm a function whose result the other-rounding library
# does not replace, other than those rounded exactly everywhere (sqrt, the roundings to whole
# numbers, the scalings by powers of two, ...): the suite's runs in the other rounding would
# not reach its results. The dynamic linker's own report of the program's bindings decides.
#   bash check_other_rounding.sh <zeltram binary> <other-rounding library>
set -euo pipefail
export LC_ALL=C
usage="usage: check_other_rounding.sh <zeltram binary> <other-rounding library>"
binary=$(readlink -f "${1:?$usage}")
library=$(readlink -f "${2:?$usage}")
exact='sqrt|fabs|copysign|fmin|fmax|fdim|fma|fmod|remainder|remquo|modf|frexp|ldexp|scalbn|scalbln|ilogb|logb'
exact+='|nextafter|nexttoward|floor|ceil|trunc|round|lround|llround|rint|lrint|llrint|nearbyint'
work=$(mktemp -d "${TMPDIR:-/tmp}/zeltram-rounding-XXXXXX")
trap 'rm -rf "$work"' EXIT
# every symbol bound at once; a folder without preferences ends the run at its start
(cd "$work" && LD_DEBUG=bindings LD_BIND_NOW=1 LD_PRELOAD="$library" OTHER_ROUNDING=all "$binary" \
    </dev/null >/dev/null 2>"$work/bindings") || true
bound() {  # bound <file>: the symbols of the program bound to that file
    grep -F "binding file $binary [0] to $1 [0]: normal symbol" "$work/bindings" |
        sed -E "s/.*symbol \`([^']*)'.*/\1/" | sort -u
}
replaced=$(bound "$library")
libm=$(sed -nE "s/.*binding file [^ ]+ \[0\] to ([^ ]*\/libm\.so[^ ]*) \[0\].*/\1/p" "$work/bindings" | head -n 1)
missed=$( ([ -z "$libm" ] || bound "$libm") | grep -Ev "^($exact)[fl]?$" || true)
if [ -z "$replaced" ]; then
    echo "no libm call of the program binds to $library"
    exit 1
fi
if [ -n "$missed" ]; then
    echo "the program takes from libm, unreplaced by the other-rounding library:" $missed
    exit 1
fi
echo "replaced in the program:" $replaced
