#!/usr/bin/env bash
# Inside the test namespace: starts the private PostgreSQL and the private
# CUPS, runs the fuzz targets for their bounded time, then the main suite, and
# stops both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1 fuzzbuild=$2
shift 2

pgdir=$(mktemp -d /tmp/rudivi-pg.XXXXXX)
cupsdir=$(mktemp -d /tmp/rudivi-cups.XXXXXX)
trap '"$root/testing/cups/cupsd.sh" stop "$cupsdir"; "$root/testing/pg/cluster.sh" stop "$pgdir"' EXIT
while IFS= read -r line; do export "${line?}"; done < <("$root/testing/pg/cluster.sh" start "$pgdir")
while IFS= read -r line; do export "${line?}"; done < <("$root/testing/cups/cupsd.sh" start "$cupsdir")

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:handle_abort=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

jobs=${RUDIVI_JOBS:-$(nproc)}

# ctest starts the tests that took longest first, by the times it keeps from
# the tree's last run. A tree that has not run yet starts from the times of a
# whole run kept here (the tests of 5 s and more), so that the longest tests do
# not start last and hold up the end of the run.
costs=$build/Testing/Temporary/CTestCostData.txt
if [ ! -e "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp "$root/testing/test-costs.txt" "$costs"
fi

status=0
if [ -d "$fuzzbuild" ]; then
  ctest --test-dir "$fuzzbuild" --output-on-failure -j "$jobs" || status=1
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" || status=1

# A failed test's output scrolls by among the others' lines: it is repeated
# last, where a reader of the run's tail sees it.
failed=$build/Testing/Temporary/LastTestsFailed.log
if [ "$status" != 0 ] && [ -s "$failed" ]; then
  while IFS=: read -r _ name; do
    echo "---- the last lines of $name"
    awk -v name="$name" '$0 ~ "^[0-9]+/[0-9]+ Testing: " && $3 == name { on = 1 }
      on && /^<end of output>$/ { exit } on' "$build/Testing/Temporary/LastTest.log" | tail -n 60
  done <"$failed"
fi
exit $status
