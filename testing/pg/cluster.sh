#!/usr/bin/env bash
# A private PostgreSQL 15 cluster for the tests and the run command.
#
#   testing/pg/cluster.sh start DIR   create (if needed) and start a cluster under DIR
#   testing/pg/cluster.sh stop DIR    stop it and remove DIR
#
# The cluster listens on a Unix socket in DIR and on 127.0.0.1 (of whatever
# network namespace it is started in) at $RUDIVI_PG_PORT (default 55432). It
# has a role that owns the project's databases (not a superuser, but allowed
# to create databases so that tests can make scratch copies):
#   role $RUDIVI_PG_USER (default rudivi), password $RUDIVI_PG_PASSWORD
#   (default rudivi), database $RUDIVI_PG_DB (default rudivi).
# `start` prints the environment a client needs as shell assignments.
set -euo pipefail

PGBIN=/usr/lib/postgresql/15/bin
cmd=${1:?usage: cluster.sh start|stop DIR}
dir=${2:?usage: cluster.sh start|stop DIR}
port=${RUDIVI_PG_PORT:-55432}
user=${RUDIVI_PG_USER:-rudivi}
password=${RUDIVI_PG_PASSWORD:-rudivi}
db=${RUDIVI_PG_DB:-rudivi}

as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$cmd" in
start)
  mkdir -p "$dir"
  [ "$(id -u)" -ne 0 ] || chown postgres:postgres "$dir"
  chmod 0700 "$dir"
  if [ ! -f "$dir/data/PG_VERSION" ]; then
    as_postgres "$PGBIN/initdb" -D "$dir/data" -U postgres -A peer -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; exit 1; }
    cat >"$dir/data/pg_hba.conf" <<HBA
local all postgres peer
local all all scram-sha-256
host  all all 127.0.0.1/32 scram-sha-256
HBA
  fi
  as_postgres "$PGBIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-k $dir -p $port -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
    start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  as_postgres "$PGBIN/psql" -h "$dir" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 -q \
    -v user="$user" -v password="$password" -v db="$db" >/dev/null <<'SQL'
SELECT format('CREATE ROLE %I LOGIN CREATEDB PASSWORD %L', :'user', :'password')
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'user') \gexec
SELECT format('CREATE DATABASE %I OWNER %I', :'db', :'user')
 WHERE NOT EXISTS (SELECT 1 FROM pg_database WHERE datname = :'db') \gexec
SQL
  echo "RUDIVI_PG_HOST=$dir"
  echo "RUDIVI_PG_PORT=$port"
  echo "RUDIVI_PG_USER=$user"
  echo "RUDIVI_PG_PASSWORD=$password"
  echo "RUDIVI_PG_DB=$db"
  ;;
stop)
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_postgres "$PGBIN/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: cluster.sh start|stop DIR" >&2; exit 2 ;;
esac
