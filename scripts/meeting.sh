#!/usr/bin/env bash
# Inside the run namespace: starts the private PostgreSQL and runs what the
# system can do so far, then stops everything it started.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift

pgdir=$(mktemp -d /tmp/rudivi-run-pg.XXXXXX)
trap '"$root/testing/pg/cluster.sh" stop "$pgdir"' EXIT
while IFS= read -r line; do export "${line?}"; done < <("$root/testing/pg/cluster.sh" start "$pgdir")
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

echo "Rudivi: private PostgreSQL running (socket $RUDIVI_PG_HOST, role $RUDIVI_PG_USER)"
