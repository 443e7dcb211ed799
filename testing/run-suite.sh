#!/usr/bin/env bash
# Inside the test namespace: starts the private PostgreSQL, runs the fuzz
# targets for their bounded time, then the main suite, and stops the cluster.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1 fuzzbuild=$2
shift 2

pgdir=$(mktemp -d /tmp/rudivi-pg.XXXXXX)
trap '"$root/testing/pg/cluster.sh" stop "$pgdir"' EXIT
while IFS= read -r line; do export "${line?}"; done < <("$root/testing/pg/cluster.sh" start "$pgdir")

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
if [ -d "$fuzzbuild" ]; then
  ctest --test-dir "$fuzzbuild" --output-on-failure -j "${RUDIVI_JOBS:-$(nproc)}" || status=1
fi
ctest --test-dir "$build" --output-on-failure -j "${RUDIVI_JOBS:-$(nproc)}" "$@" || status=1
exit $status
