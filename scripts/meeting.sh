#!/usr/bin/env bash
# Inside the run namespace: starts the private PostgreSQL with the demo data
# and a time server, then holds the meeting: on the user's X11 display when
# DISPLAY names one this namespace reaches (scripts/meeting_display.sh), else
# as a script with every window offscreen; then stops everything it started.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift

# The sample meeting's texts in both languages, as Agenda sends them: the
# meeting's title, the agenda's main items and the speakers (bilingual lines:
# Russian, a TAB, Velmor; CR LF between lines).
sample_texts() {
  local tab=$'\t' crlf=$'\r\n'
  meeting_title="Очередное заседание${tab}Redna sejma"
  sample_agenda="1. О бюджете области на 2027 год${tab}1. Ob oblastnem budžetu za 2027 lėto${crlf}2. О ремонте дорог${tab}2. Ob obnovi cestav${crlf}3. Разное${tab}3. Razno${crlf}"
  sample_speakers="Иванов Иван Иванович${tab}Ivanov Ivan Ivanovič${crlf}"
}

pgdir=$(mktemp -d /tmp/rudivi-run-pg.XXXXXX)
sntp=
trap '[ -z "$sntp" ] || { kill -TERM "$sntp"; wait "$sntp"; } 2>/dev/null; "$root/testing/pg/cluster.sh" stop "$pgdir"' EXIT
while IFS= read -r line; do export "${line?}"; done < <("$root/testing/pg/cluster.sh" start "$pgdir")
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

echo "Rudivi: private PostgreSQL running (socket $RUDIVI_PG_HOST, role $RUDIVI_PG_USER)"

# The hall plan: read the demo plan, print its seats, write it back through the
# programs' own writer and prove the copy is byte for byte the original.
hall=$root/testing/data/hall144
hallcopy=$(mktemp /tmp/rudivi-run-hall.XXXXXX)
"$build/bin/hallplan-dump" "$hall/hall144.plan" "$hallcopy" "$hall/hall144.png" >"$hallcopy.out" 2>&1 ||
  { cat "$hallcopy.out"; exit 1; }
rm -f "$hallcopy.out"
cmp "$hall/hall144.plan" "$hallcopy"
rm -f "$hallcopy"
echo "Rudivi: hall plan read and written back unchanged"

# The meeting database: the Server's schemas, the demo deputies and the hall.
PGPASSWORD=$RUDIVI_PG_PASSWORD "$build/bin/rudivi-demo-db" "host=$RUDIVI_PG_HOST port=$RUDIVI_PG_PORT user=$RUDIVI_PG_USER dbname=$RUDIVI_PG_DB"
echo "Rudivi: meeting database $RUDIVI_PG_DB loaded with the demo data set"

# The time server of the namespace: every program's [NTP] Server is 127.0.0.1.
"$build/bin/sntp-answer" >/dev/null 2>&1 &
sntp=$!

if [ -n "${DISPLAY:-}" ]; then
  if xdpyinfo >/dev/null 2>&1; then
    source "$root/scripts/meeting_display.sh"
    display_meeting
    exit
  fi
  echo "Rudivi: the display $DISPLAY cannot be reached from the run's network namespace (an X11 display"
  echo "        over TCP cannot be; a local one can: see README); the scripted meeting runs instead"
  unset DISPLAY
fi

# The Server as master, unattended, from a program folder of its own with
# Padmux and Relayon beside it (it starts and supervises them); its log goes
# to standard output. It ends in order on SIGTERM and closes both services.
runfolder=$(mktemp -d /tmp/rudivi-run.XXXXXX)
chmod 755 "$runfolder"
prog=$runfolder/server
mkdir "$prog"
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

# Member at the entrance: every deputy registered by card on the way into the
# hall, before the registration (the consoles hold the cards of those who came).
source "$root/scripts/member_entrance.sh"
member_start

# Hall and Call, offscreen, logged in as themselves for the whole meeting
# (Hall with a lock folder of its own, as on a computer of its own: it shares
# the Chairman's single-instance name); their run logs speak at the end.
for p in Hall Call; do
  ln "$build/bin/$p" "$prog/$p" 2>/dev/null || cp "$build/bin/$p" "$prog/$p"
  printf '[NTP]\r\nServer=127.0.0.1\r\n' >"$prog/$p.cfg"
done
mkdir -p "$prog/Data" "$prog/hall-locks"
cp "$build/bin/Data/Call.wav" "$build/bin/Data/CallChair.wav" "$prog/Data/"
XDG_RUNTIME_DIR=$prog/hall-locks "$prog/Hall" --unattended >"$prog/hall.out" 2>&1 &
hallview=$!
"$prog/Call" --unattended >"$prog/call.out" 2>&1 &
courier=$!

# The Chairman's screen, offscreen, from a folder of its own (with its clock
# pictures and its own lock folder: Hall shares its single-instance name). At
# the end it saves a picture of its window and says what it shows.
chair=$runfolder/chairman
mkdir "$chair"
windows=$build/run-pictures
mkdir -p "$windows"
ln "$build/bin/Chairman" "$chair/Chairman" 2>/dev/null || cp "$build/bin/Chairman" "$chair/Chairman"
cp -r "$build/bin/clock" "$chair/clock"
mkdir -m 700 "$chair/run"
printf '[NTP]\r\nServer=127.0.0.1\r\n' >"$chair/Chairman.cfg"
XDG_RUNTIME_DIR=$chair/run "$chair/Chairman" --unattended --grab "$windows/chairman.png" >"$chair/chairman.out" 2>&1 &
chairman=$!

# The meeting: the console simulator plays the demo hall's 144 consoles (the
# deputies' cards in the first of them, every console sending its status every
# 300 ms), the Operator's own window (offscreen, its controls pressed by the
# test tool opdrive) runs a registration and an open roll-call vote of 10 s
# each, and the public board Boardex shows them.
pgq() {
  PGPASSWORD=$RUDIVI_PG_PASSWORD psql -X -q -A -t -h "$RUDIVI_PG_HOST" -p "$RUDIVI_PG_PORT" \
    -U "$RUDIVI_PG_USER" -d "$RUDIVI_PG_DB" "$@"
}
mapfile -t cards < <(pgq -c "select card from vote.deputate where active order by card")
{
  for i in "${!cards[@]}"; do echo "set $i card=${cards[$i]} vote=0"; done
  echo "rate all 300 5000"
  echo "set 0-89 vote=1"                                          # 90 register
  echo "rate all 300 14000"
  echo "set 0-59 vote=1"; echo "set 60-79 vote=2"; echo "set 80-89 vote=3" # for, against, abstain
  echo "set 5 lamp=64"                                            # a courier call from seat 5
  echo "rate all 300 18000"
} >"$prog/hall.script"

# The agenda and the meeting's title in the Server's file store, as Agenda
# sends them, so that the Operator's lists fill.
crlf=$'\r\n'
sample_texts
"$build/bin/wsclient" --login Agenda \
  "send SAVETEXT text:meeting.txt \"text:$meeting_title${crlf}\"" "expect OK" \
  "send AGENDA \"text:$sample_agenda\" text: text: \"text:$sample_speakers\"" \
  "expect OK" >/dev/null

# The Operator's program folder: its settings (the clock asked on loopback
# only, 10 s for a vote) beside it.
opdir=$prog/operator
mkdir -p "$opdir"
printf '[NTP]\r\nServer=127.0.0.1\r\n[Times]\r\nRudivi=10\r\n' >"$opdir/Operator.cfg"
pictures=$build/run-pictures
mkdir -p "$pictures"

"$build/bin/consolesim" --linger 0 --script "$prog/hall.script" >/dev/null &
sim=$!
# Boardex from a folder of its own (its Boardex.cfg names the clock server on
# loopback): on the user's display when there is one, else offscreen on two
# 1920 x 1080 screens. After each result it saves its windows as PNG with the
# other windows' pictures.
board=$runfolder/boardex
mkdir "$board"
ln "$build/bin/Boardex" "$board/Boardex" 2>/dev/null || cp "$build/bin/Boardex" "$board/Boardex"
printf '[NTP]\r\nServer=127.0.0.1\r\n' >"$board/Boardex.cfg"
board_qpa="offscreen:configfile=$root/testing/display/two_screens.json"
[ -n "${DISPLAY:-}" ] && board_qpa=xcb
QT_QPA_PLATFORM=$board_qpa "$board/Boardex" --unattended --grab-after-result "$windows" >"$board/board.out" 2>&1 &
boardpid=$!
for _ in $(seq 1 150); do
  grep -q "Время" "$board/Log/boardex.log" 2>/dev/null && break
  kill -0 "$boardpid" 2>/dev/null || break
  sleep 0.1
done
echo "Rudivi: ${#cards[@]} deputies' cards in the consoles; the Operator's desk runs a registration, then an open vote (10 s each)"
"$build/bin/opdrive" --dir "$opdir" --unattended "items" "choose 0" "sleep 4000" \
  "click Button19" "click BtnStart" "started" "idle 30" "sleep 3000" \
  "click ToggleSwitch1" "click Button7" "click BtnStart" "started" "idle 30" \
  "grab $pictures/operator.png" || echo "Rudivi: the Operator's desk stopped early"
for _ in $(seq 1 600); do
  [ "$(grep -c '^grab main' "$board/board.out")" -ge 2 ] && break
  kill -0 "$boardpid" 2>/dev/null || break
  sleep 0.1
done
kill -TERM "$boardpid" 2>/dev/null || true
wait "$boardpid" || echo "Rudivi: Boardex ended with an error"
[ "$(grep -c '^grab main' "$board/board.out")" -ge 2 ] || echo "Rudivi: the board did not show both results"
tr -d '\r' <"$board/Log/boardex.log" | sed 's/^/Boardex: /' || true
grep -E "^drawn main" "$board/board.out" | sed 's/^/Boardex: /' || true
echo "Rudivi: the board's windows after each result (PNG):"
ls "$windows"/boardex-*.png 2>/dev/null | sed 's/^/  /' || true
"$build/bin/wsclient" --login Mixer "send SENDLIST text:on \"text:Абрамов Александр\" bytes:00000000" "expect OK" \
  >/dev/null 2>&1 || echo "Rudivi: the Mixer's speakers list was not taken"
wait "$sim" || true
sleep 1
kill -TERM "$hallview" "$courier" 2>/dev/null || true
wait "$hallview" || true
wait "$courier" || true
for p in hall call; do
  log=$prog/Log/$p.log
  if grep -q "Найден сервер по адресу" "$log" 2>/dev/null && ! grep -q "Загрузка модуля невозможна" "$log"; then
    echo "${p^}: logged in as ${p^}; pushes it took: $(tr -d '\r' <"$log" | grep -oE '  (SENDLIST|SESSION|CHAPTER|CLEAR|MICSTATES?) [0-9]+$' | sort | uniq -c | awk '{printf "%s%s x%s", sep, $2, $1; sep=", "}')"
  else
    echo "${p^}: did not log in ($(tail -n 1 "$prog/$p.out" 2>/dev/null))"
  fi
done
kill -TERM "$chairman" 2>/dev/null || true
wait "$chairman" || echo "Rudivi: the Chairman ended with an error"
grep -E "^Председатель: " "$chair/chairman.out" | sed 's/^/Chairman: /' || echo "Rudivi: the Chairman showed nothing"
tr -d '\r' <"$chair/Log/chairman.log" 2>/dev/null | grep -E "Найден сервер|^.{22}[A-Z&]+ [0-9]+$" | sed 's/^/Chairman log: /' || true
echo "Rudivi: the Chairman's window saved as $windows/chairman.png"
echo "Rudivi: the results stored in vote.voting:"
pgq -F ' | ' -P footer=off -P tuples_only=off -c "select voting_id, event_date, event_time, session, protocol, test,
  event, total, positive, negative, neutral, notvote, success from vote.voting where event between 2 and 17
  order by voting_id" | sed 's/^/  /'
# Report: the vote's protocol, printed to PDF through Report's own logic (the
# meeting's list, the protocol's row, "Печать") with the sample template.
read -r pyear psession pprotocol < <(pgq -F ' ' -c "select extract(year from event_date)::int, session, protocol
  from vote.voting where not test and event between 3 and 17 order by voting_id desc limit 1") || true
reports=$runfolder/report
mkdir "$reports"
cp "$root/docs/report-templates/protocol.report" "$reports/"
if [ -n "${pprotocol:-}" ] && PGPASSWORD=$RUDIVI_PG_PASSWORD "$build/bin/report-protocol-pdf" \
     "host=$RUDIVI_PG_HOST port=$RUDIVI_PG_PORT user=$RUDIVI_PG_USER dbname=$RUDIVI_PG_DB" \
     "$pyear" "$psession" "$pprotocol" "$reports" "$reports/protocol.pdf"; then
  echo "Rudivi: Report printed protocol № $pprotocol of meeting № $psession to PDF ($(pdfinfo "$reports/protocol.pdf" | grep -E '^Pages:' | tr -s ' ')); its text:"
  pdftotext -layout -enc UTF-8 "$reports/protocol.pdf" - | sed '/^\s*$/d; s/^/  /'
else
  echo "Rudivi: Report printed no protocol"
fi
for f in "$prog"/Log/server*.log; do
  [ -f "$f" ] || continue
  echo "Rudivi: the protocol file $(basename "$f"), its summary lines:"
  tr -d '\r' <"$f" | grep -E "^[0-9]+\.[0-9]+ " | sed 's/^/  /'
done

member_stop
# The Mixer: the sound operator's program joins the meeting with the central
# unit double (unitsim) as its unit on 127.0.0.1; three microphones switched
# on and one request reach a scripted Chairman as "SENDLIST".
mixdir=$runfolder/mixer
mkdir "$mixdir"
cp "$build/bin/Mixer" "$mixdir/Mixer"
printf '[NTP]\r\nServer=\r\n[Main]\r\nDCN=127.0.0.1\r\nDCN2=127.0.0.2\r\n[Video]\r\nPort=None\r\n' >"$mixdir/Mixer.cfg"
mkfifo "$mixdir/unit.fifo"
"$build/bin/unitsim" --address 127.0.0.1 --script "$mixdir/unit.fifo" >"$mixdir/unit.out" 2>&1 &
unitsim=$!
exec 7>"$mixdir/unit.fifo"
echo "state connected=1:0,2:0,3:0,4:0,5:0,6:0,7:0,8:0,9:0,10:0" >&7
echo "alive every=2000" >&7
"$build/bin/wsclient" --login Chairman "pinging 300" "sleep 20000" >"$mixdir/chairman.out" 2>&1 &
mixchair=$!
"$mixdir/Mixer" --unattended >"$mixdir/mixer.out" 2>&1 &
mixer=$!
for _ in $(seq 1 300); do
  cat "$mixdir"/Log/mixer*.log 2>/dev/null | grep -q "Подключено микрофонов" && break
  kill -0 "$mixer" 2>/dev/null || break
  sleep 0.1
done
for body in 0300 0500 0700; do echo "event 14 body=$body" >&7; done
echo "event 7 body=0000000009000000" >&7
wait "$mixchair" || true
exec 7>&-
# One line per push: the list's lines (CR LF inside its text) joined by blanks.
tr -d '\r' <"$mixdir/chairman.out" | awk '/^push SENDLIST/ {p = 1; line = ""} p {line = line $0 " "} p && / bytes:/ {print line; p = 0}' >"$mixdir/lists"
{ grep -E "^push SENDLIST text:on " "$mixdir/lists" || true; } | tail -n 1 | sed 's/^/Chairman: /'
{ grep -E "^push SENDLIST text:request" "$mixdir/lists" || true; } | tail -n 1 | sed 's/^/Chairman: /'
echo "Rudivi: the Mixer sent $(grep -c '^push SENDLIST' "$mixdir/chairman.out" || true) lists to the Chairman for microphones 3, 5, 7 switched on and 9 requesting"
kill -TERM "$mixer" 2>/dev/null || true
wait "$mixer" || true
kill -TERM "$unitsim" 2>/dev/null || true
wait "$unitsim" 2>/dev/null || true

sed 's/^/Server: /' "$prog/server.out"
kill -TERM "$server" 2>/dev/null || true
wait "$server" || true
echo "Rudivi: Server ended in order"
echo "Rudivi: the programs' folders (settings, Data, Log; the Server's protocol file in server/Log) are kept in $runfolder"
