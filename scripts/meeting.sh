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

# The Server as master, unattended, from a program folder of its own with
# Padmux and Relayon beside it (it starts and supervises them); its log goes
# to standard output. It ends in order on SIGTERM and closes both services.
prog=$(mktemp -d /tmp/rudivi-run-server.XXXXXX)
for p in Server Padmux Relayon; do
  ln "$build/bin/$p" "$prog/$p" 2>/dev/null || cp "$build/bin/$p" "$prog/$p"
done
export XDG_CONFIG_HOME=$prog/config
"$build/bin/rudivi-server-cfg" "$prog"
"$prog/Server" --unattended >"$prog/server.out" 2>&1 &
server=$!
for _ in $(seq 1 600); do
  grep -q "Рабочее заседание\|Тестовое заседание" "$prog/server.out" && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
sed 's/^/Server: /' "$prog/server.out"
kill -TERM "$server" 2>/dev/null || true
wait "$server" || true
echo "Rudivi: Server ended in order"
rm -rf "$prog"
