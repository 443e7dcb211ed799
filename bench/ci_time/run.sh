#!/usr/bin/env bash
# The CI's time on a machine of N cores: a clean clone of this repository (at
# COMMIT, HEAD by default) in a scratch folder, its .ci/run pinned to N cores
# with taskset (so that nproc says N), and the time of each phase from its log.
#   bench/ci_time/run.sh CORES [COMMIT]
# Environment:
#   CI_TIME_CPUS   the cores to pin to (taskset -c list; default 0..CORES-1)
#   CI_TIME_CACHE  warm: the machine's compiler cache, as on a machine that has
#                  built the project before (default);
#                  cold: an empty cache of the run's own, as on a fresh machine
#   CI_TIME_KEEP   1: keep the clone and its trees (they take some GB)
# The log stays as /tmp/rudivi-ci-time.*/ci.log; the summary goes to stdout.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cores=${1:?usage: bench/ci_time/run.sh CORES [COMMIT]}
commit=${2:-HEAD}
cpus=${CI_TIME_CPUS:-0-$((cores - 1))}
cache=${CI_TIME_CACHE:-warm}

work=$(mktemp -d /tmp/rudivi-ci-time.XXXXXX)
clone=$work/rudivi
log=$work/ci.log
git clone -q --no-local "$root" "$clone"
git -C "$clone" checkout -q "$(git -C "$root" rev-parse "$commit")"

env_args=(-u RUDIVI_BUILD_DIR -u RUDIVI_FUZZ_BUILD_DIR -u RUDIVI_RELEASE_BUILD_DIR -u RUDIVI_JOBS)
case $cache in
  warm) ;;
  cold) env_args+=(CCACHE_DIR="$work/ccache") ;;
  *) echo "CI_TIME_CACHE: warm or cold" >&2; exit 2 ;;
esac

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start=$SECONDS
status=0
env "${env_args[@]}" taskset -c "$cpus" "$clone/.ci/run" >"$log" 2>&1 || status=$?
total=$((SECONDS - start))
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

minutes() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }
echo "ci_time: $(git -C "$clone" log -1 --format='%h %s' | cut -c1-72)"
echo "ci_time: $cores cores (taskset -c $cpus, nproc $(taskset -c "$cpus" nproc)), compiler cache $cache," \
     "load average $load_before before, $load_after after"
grep -o 'test.sh: .* took [0-9]* s' "$log" | while read -r line; do
  phase=${line#test.sh: } s=${line##* took }
  printf '  %-28s %s\n' "${phase% took *}" "$(minutes "${s% s}")"
done
# ctest's own figures: the fuzz tree's run first, then the suite's.
mapfile -t runs < <(grep -o 'Total Test time (real) = *[0-9.]*' "$log" | grep -o '[0-9.]*$')
[ ${#runs[@]} -ge 1 ] && printf '  %-28s %s\n' "the fuzz targets' runs" "$(minutes "${runs[0]%.*}")"
[ ${#runs[@]} -ge 2 ] && printf '  %-28s %s\n' "the suite" "$(minutes "${runs[1]%.*}")"
grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 | sed 's/^/  /'
printf '  %-28s %s (exit status %s)\n' "all of .ci/run" "$(minutes "$total")" "$status"
echo "ci_time: log $log"

if [ "${CI_TIME_KEEP:-0}" != 1 ]; then
  rm -rf "$clone" "$work/ccache"
fi
exit $status
