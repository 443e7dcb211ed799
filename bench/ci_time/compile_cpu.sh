#!/usr/bin/env bash
# The CPU time of each compile of a tree, for comparing build settings on a
# machine that other work shares (where wall times say little).
#   bench/ci_time/compile_cpu.sh build BUILD_DIR LOG [TARGET...]
#       builds TARGETs (default all) of a tree configured with
#       -DCMAKE_CXX_COMPILER_LAUNCHER=ccache, compiling everything afresh
#       (ccache off), and appends "user system object" per compile to LOG
#   bench/ci_time/compile_cpu.sh compare LOG_WITHOUT LOG_WITH
#       sums both logs over the objects they both hold, and the ratio
#   bench/ci_time/compile_cpu.sh total LOG...
#       each log's number of compiles and their CPU time in all, for trees
#       whose objects differ (a unity build has fewer, larger ones); build the
#       same targets in each tree and compare the totals
# Example: two trees of the same sources, one with -DRUDIVI_PCH=OFF, built
# side by side with the same -j, then compared.
set -euo pipefail
case ${1:-} in
  build)
    dir=${2:?BUILD_DIR} log=$(realpath -m "${3:?LOG}")
    shift 3
    wrapper=$(mktemp /tmp/rudivi-cpu.XXXXXX)
    trap 'rm -f "$wrapper"' EXIT
    cat >"$wrapper" <<'WRAP'
#!/bin/sh
out= prev=
for a in "$@"; do [ "$prev" = -o ] && out=$a; prev=$a; done
exec /usr/bin/time -a -o "$RUDIVI_CPU_LOG" -f "%U %S $out" "$@"
WRAP
    chmod +x "$wrapper"
    CCACHE_DISABLE=1 CCACHE_PREFIX=$wrapper RUDIVI_CPU_LOG=$log ninja -C "$dir" "$@"
    ;;
  compare)
    # A compile that was interrupted leaves a "Command terminated" line
    # before its figures; those figures are left out.
    awk 'FNR == 1 { file++ }
         /^Command/ { skip = 1; next }
         NF >= 3 { if (skip) { skip = 0; next } t[file, $3] = $1 + $2; seen[$3] = 1 }
         END { for (o in seen) if ((1, o) in t && (2, o) in t) { n++; a += t[1, o]; b += t[2, o] }
               if (!n) { print "no object in both logs"; exit 1 }
               printf "%d objects in both: %.0f s without, %.0f s with, ratio %.2f\n", n, a, b, b / a }' \
      "${2:?LOG_WITHOUT}" "${3:?LOG_WITH}"
    ;;
  total)
    shift
    for log in "${@:?LOG}"; do
      awk -v name="$log" '
           /^Command/ { skip = 1; next }
           NF >= 3 { if (skip) { skip = 0; failed++; next } n++; s += $1 + $2 }
           END { printf "%s: %d compiles, %.0f s CPU", name, n, s
                 if (failed) printf " (%d interrupted or failed, left out)", failed
                 printf "\n" }' "$log"
    done
    ;;
  *) sed -n '2,15p' "$0" >&2; exit 2 ;;
esac
