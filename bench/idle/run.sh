#!/usr/bin/env bash
# The idle figures: every workstation logged in to a real master Server
# (Padmux and Relayon under it, the real PostgreSQL, 144 simulated consoles
# each sending its status every 500 ms), offscreen, doing nothing for
# SECONDS; beside them the floor, a scripted client that only pings every
# 100 ms (the workstations' tick), and scripted clients that ping every 500 ms
# up to 20 logins in all. CPU (user + system) and RSS of each process come
# from /proc.
#   bench/idle/run.sh BUILD_DIR [SECONDS] [PROGRAM...]
# PROGRAM: Operator Chairman Boardex Hall Call Mixer Agenda Member (all by
# default). Build the targets Server Padmux Relayon rudivi-demo-db
# rudivi-server-cfg wsclient consolesim unitsim and the programs first.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: bench/idle/run.sh BUILD_DIR [SECONDS] [PROGRAM...]}" && pwd)
seconds=${2:-60}
shift 2 || shift $#
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(Operator Chairman Boardex Hall Call Mixer Agenda Member)

if [ -z "${RUDIVI_ISOLATED:-}" ]; then
  exec env RUDIVI_ISOLATED=1 "$root/testing/netns/isolated.sh" "$0" "$build" "$seconds" "${programs[@]}"
fi

work=$(mktemp -d /tmp/rudivi-bench-idle.XXXXXX)
pgdir=$(mktemp -d /tmp/rudivi-bench-pg.XXXXXX)
pids=()
cleanup() {
  # The unit double ends when its script ends.
  exec 7>&- 2>/dev/null || true
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -n "${server:-}" ] && { kill -TERM "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
  "$root/testing/pg/cluster.sh" stop "$pgdir" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
while IFS= read -r line; do export "${line?}"; done < <("$root/testing/pg/cluster.sh" start "$pgdir")
export QT_QPA_PLATFORM=offscreen

PGPASSWORD=$RUDIVI_PG_PASSWORD "$build/bin/rudivi-demo-db" \
  "host=$RUDIVI_PG_HOST port=$RUDIVI_PG_PORT user=$RUDIVI_PG_USER dbname=$RUDIVI_PG_DB" >/dev/null
prog=$work/server
mkdir -p "$prog"
for p in Server Padmux Relayon; do ln "$build/bin/$p" "$prog/$p" 2>/dev/null || cp "$build/bin/$p" "$prog/$p"; done
XDG_CONFIG_HOME=$prog/config "$build/bin/rudivi-server-cfg" "$prog"
XDG_CONFIG_HOME=$prog/config "$prog/Server" --unattended >"$prog/server.out" 2>&1 &
server=$!
for _ in $(seq 1 600); do
  grep -q "Рабочее заседание\|Тестовое заседание" "$prog/server.out" && break
  kill -0 "$server" 2>/dev/null || { echo "idle: the Server ended"; cat "$prog/server.out"; exit 1; }
  sleep 0.1
done

# The hall: 144 consoles, a status each every 500 ms, for the whole run.
span=$(( (seconds + 120) * 1000 ))
"$build/bin/consolesim" "rate all 500 $span" >/dev/null 2>&1 &
pids+=($!)

# A program in a folder of its own, with a lock folder of its own (Hall
# and the Chairman share their single-instance name).
declare -A pid_of
place() {
  local name=$1
  local dir=$work/$name
  mkdir -p "$dir/run"
  chmod 700 "$dir/run"
  ln "$build/bin/$name" "$dir/$name" 2>/dev/null || cp "$build/bin/$name" "$dir/$name"
  printf '[NTP]\r\nServer=127.0.0.1\r\n' >"$dir/$name.cfg"
  echo "$dir"
}
start() {
  local name=$1 dir=$2
  (cd "$work" && XDG_RUNTIME_DIR=$dir/run exec "$dir/$name" --unattended >"$dir/out" 2>&1) &
  pid_of[$name]=$!
  pids+=($!)
}

for name in "${programs[@]}"; do
  dir=$(place "$name")
  case $name in
    Chairman) cp -r "$build/bin/clock" "$dir/clock" ;;
    Call) mkdir -p "$dir/Data"; cp "$build/bin/Data/Call.wav" "$build/bin/Data/CallChair.wav" "$dir/Data/" 2>/dev/null || true ;;
    Mixer)
      printf '[NTP]\r\nServer=\r\n[Main]\r\nDCN=127.0.0.1\r\nDCN2=127.0.0.2\r\n[Video]\r\nPort=None\r\n' >"$dir/Mixer.cfg"
      mkfifo "$dir/unit.fifo"
      "$build/bin/unitsim" --address 127.0.0.1 --script "$dir/unit.fifo" >"$dir/unit.out" 2>&1 &
      pids+=($!)
      exec 7>"$dir/unit.fifo"
      echo "state connected=1:0,2:0,3:0,4:0,5:0,6:0,7:0,8:0,9:0,10:0" >&7
      ;;
    Member)
      socat pty,raw,echo=0,link="$dir/cardport" EXEC:"sleep $(( seconds + 300 ))" >/dev/null 2>&1 &
      pids+=($!)
      for _ in $(seq 1 100); do [ -e "$dir/cardport" ] && break; sleep 0.1; done
      printf '[NTP]\r\nServer=127.0.0.1\r\n[Main]\r\nTablet=0\r\n[CardReader]\r\nSystemPorts=0\r\nPorts=%s\r\n' \
        "$dir/cardport" >"$dir/Member.cfg"
      ;;
  esac
  start "$name" "$dir"
done

# The floor, a client that pings every 100 ms (the workstations' tick), and
# the other logins, clients that ping every 500 ms (the "pinger" row): 20
# logins in all with the programs.
"$build/bin/wsclient" --login Report "pinging 100" "sleep $span" >/dev/null 2>&1 &
floor=$!
pids+=($floor)
pinger=
for _ in $(seq 1 $(( 20 - 1 - ${#programs[@]} ))); do
  "$build/bin/wsclient" --login Guest "pinging 500" "sleep $span" >/dev/null 2>&1 &
  pids+=($!)
  pinger=${pinger:-$!}
done

# Every program has logged in (the Server logs "Login NAME/address").
for _ in $(seq 1 600); do
  all=1
  # Agenda keeps no lasting link: it logs in only to send.
  for name in "${programs[@]}"; do [ "$name" = Agenda ] || grep -q "Login $name/" "$prog/server.out" || all=0; done
  [ $all = 1 ] && break
  sleep 0.1
done
sleep 5 # the start's own work settles

ticks=$(getconf CLK_TCK)
cpu() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
declare -A c0
# This run's Padmux, the one the Server started beside itself.
padmux=$(pgrep -f "^$prog/Padmux" | head -1 || true)
watched=(Server:$server Padmux:${padmux:-0} floor:$floor pinger:$pinger)
for name in "${programs[@]}"; do watched+=("$name:${pid_of[$name]}"); done
for w in "${watched[@]}"; do c0[$w]=$(cpu "${w#*:}"); done
t0=$(date +%s.%N)
sleep "$seconds"
t1=$(date +%s.%N)

echo "idle: $seconds s, 144 consoles, 20 logins, offscreen ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-10s %12s %18s %10s %s\n' program "CPU ms/s" "beyond the floor" "RSS MiB" state
floor_ms=$(awk -v a="${c0[floor:$floor]}" -v b="$(cpu "$floor")" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
  'BEGIN { printf "%.2f", (b - a) * 1000 / hz / (t1 - t0) }')
for w in "${watched[@]}"; do
  name=${w%%:*} p=${w#*:}
  state=running
  kill -0 "$p" 2>/dev/null || state=ended
  case $name in Server|Padmux|floor|pinger) ;; Agenda) state="$state, no lasting link" ;; *) grep -q "Login $name/" "$prog/server.out" || state="$state, not logged in" ;; esac
  ms=$(awk -v a="${c0[$w]}" -v b="$(cpu "$p")" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
    'BEGIN { printf "%.2f", (b - a) * 1000 / hz / (t1 - t0) }')
  beyond=-
  case $name in Server|Padmux|floor|pinger) ;; *) beyond=$(awk -v m="$ms" -v f="$floor_ms" 'BEGIN { printf "%+.2f", m - f }') ;; esac
  mib=$(awk -v k="$(rss "$p")" 'BEGIN { printf "%.1f", k / 1024 }')
  printf '%-10s %12s %18s %10s %s\n' "$name" "$ms" "$beyond" "$mib" "$state"
done
