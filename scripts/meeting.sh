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

# The hall plan: read the demo plan, print its seats, write it back through the
# programs' own writer and prove the copy is byte for byte the original.
hall=$root/testing/data/hall144
hallcopy=$(mktemp /tmp/rudivi-run-hall.XXXXXX)
"$build/bin/hallplan-dump" "$hall/hall144.plan" "$hallcopy" "$hall/hall144.png"
cmp "$hall/hall144.plan" "$hallcopy"
rm -f "$hallcopy"
echo "Rudivi: hall plan read and written back unchanged"

# The meeting database: the Server's schemas, the demo deputies and the hall.
PGPASSWORD=$RUDIVI_PG_PASSWORD "$build/bin/rudivi-demo-db" "host=$RUDIVI_PG_HOST port=$RUDIVI_PG_PORT user=$RUDIVI_PG_USER dbname=$RUDIVI_PG_DB"
echo "Rudivi: meeting database $RUDIVI_PG_DB loaded with the demo data set"
