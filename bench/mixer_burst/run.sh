#!/usr/bin/env bash
# Runs mixer_burst inside a private network namespace with a private
# PostgreSQL cluster:  bench/mixer_burst/run.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
shift || true
if [ -z "${RUDIVI_ISOLATED:-}" ]; then
  exec env RUDIVI_ISOLATED=1 "$root/testing/netns/isolated.sh" "$0" "$build" "$@"
fi
pgdir=$(mktemp -d /tmp/rudivi-bench-pg.XXXXXX)
trap '"$root/testing/pg/cluster.sh" stop "$pgdir"' EXIT
while IFS= read -r line; do export "${line?}"; done < <("$root/testing/pg/cluster.sh" start "$pgdir")
export QT_QPA_PLATFORM=offscreen
"$build/bin/mixer_burst" "$@"
