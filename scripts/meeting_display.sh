# The meeting on the user's X11 display, sourced by meeting.sh once the
# private PostgreSQL holds the demo data (it uses $root, $build and the
# RUDIVI_PG_* variables from there). display_meeting opens the real programs,
# each from a program folder of its own with its settings, Data and Log as an
# installation has them, lets the simulated hall play the deputies, waits
# until the Operator's window is closed (or Ctrl-C), ends every program in
# order and prints what the meeting stored.

# Every program this run starts: "name pid" lines, in the order of starting.
started=()
# Set by Ctrl-C or SIGTERM: the run ends.
run_ending=0

# start_program NAME COMMAND...: starts the command in the background, in a
# session of its own (so Ctrl-C in the terminal reaches this script alone, which
# then ends everything in order), and remembers it.
start_program() {
  local name=$1
  shift
  setsid "$@" &
  started+=("$name $!")
}

# end_program NAME: asks the program to end (SIGTERM, as an orderly close) and
# waits for it; one that is still there after 20 s is killed and said so.
end_program() {
  local entry name pid
  for entry in "${started[@]}"; do
    read -r name pid <<<"$entry"
    [ "$name" = "$1" ] || continue
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 1 200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      if kill -0 "$pid" 2>/dev/null; then
        echo "Rudivi: $name did not end in 20 s and was killed"
        kill -KILL "$pid" 2>/dev/null || true
        ended_badly=1
      fi
    fi
    wait "$pid" 2>/dev/null || true
  done
}

# The deputies Member has registered, one line of its run log each.
member_registered() {
  local n
  n=$(grep -cE "/ (без комп\.|комп\. [0-9])" "$memberdir/Log/member.log" 2>/dev/null) || true
  echo "${n:-0}"
}

# registered_line COUNT: the terminal's line on the entrance's count.
registered_line() {
  local word=deputies
  [ "$1" != 1 ] || word=deputy
  echo "Rudivi: Member registered $1 $word at the entrance"
}

# window_shown CLASS SECONDS: until a window of that class is shown on the
# display (install-deps.sh brings xdotool; without it nothing is awaited).
window_shown() {
  command -v xdotool >/dev/null || return 0
  for _ in $(seq 1 $(($2 * 10))); do
    [ "$run_ending" = 0 ] || return 1
    [ -n "$(xdotool search --onlyvisible --class "^$1\$" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}

# program_folder NAME: a fresh folder with the program in it (a hard link
# where the file system allows, else a copy; never a symbolic link, which
# would lead the program back to the build tree's folder).
program_folder() {
  local dir=$runfolder/${1,,}
  mkdir -p "$dir"
  ln "$build/bin/$1" "$dir/$1" 2>/dev/null || cp "$build/bin/$1" "$dir/$1"
  echo "$dir"
}

# wait_for_file_line FILE TEXT SECONDS: until FILE holds TEXT.
wait_for_file_line() {
  for _ in $(seq 1 $(($3 * 10))); do
    [ "$run_ending" = 0 ] || return 1
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The board's two screens: a private X server (Xvfb) with two 1920 x 1080
# screens, the board's two monitors, on which Boardex runs as on its own
# computer; the run's viewer (boardview) shows each screen, scaled to half size,
# in a window of its own on the user's display. Xvfb keeps its screens as
# files in the board's folder, which the viewer reads. Its display number is
# one that no X server uses on this machine (neither socket nor lock file): an
# X server in this namespace would not see the abstract socket of one outside
# it and would take that server's socket file over.
start_board_screens() {
  local n
  for n in $(seq 90 199); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  boarddisplay=:$n
  boardscreens=$boarddir/screens
  mkdir -p "$boardscreens"
  start_program boardx Xvfb "$boarddisplay" -nolisten tcp -noreset -dpi 96 -fbdir "$boardscreens" \
    -screen 0 1920x1080x24 -screen 1 1920x1080x24 >"$boarddir/xvfb.out" 2>&1
  for _ in $(seq 1 100); do
    DISPLAY=$boarddisplay xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# left_running: any process still in this run's network namespace besides
# this script, the scripts that started it, its own children and the private
# PostgreSQL (which the run stops last) is named and killed.
left_running() {
  local p pid cmdline left=() ancestors=" " up=$$
  while [ -n "$up" ] && [ "$up" != 0 ]; do
    ancestors+="$up "
    up=$(awk '{print $4}' "/proc/$up/stat" 2>/dev/null)
  done
  for p in /proc/[0-9]*; do
    pid=${p#/proc/}
    [[ "$ancestors" != *" $pid "* ]] || continue
    [ "$(readlink "$p/ns/net" 2>/dev/null)" = "$RUDIVI_NETNS" ] || continue
    [ "$(awk '{print $4}' "$p/stat" 2>/dev/null)" != $$ ] || continue
    [ "$(cat "$p/comm" 2>/dev/null)" != postgres ] || continue
    # A process that has ended meanwhile, or is a zombie waiting for its
    # parent, is not left running.
    [[ "$(awk '{print $3}' "$p/stat" 2>/dev/null)" == [RSDTt] ]] || continue
    cmdline=$(tr '\0' ' ' <"$p/cmdline" 2>/dev/null) || continue
    left+=("$pid $cmdline")
  done
  [ ${#left[@]} -gt 0 ] || return 0
  ended_badly=1
  for p in "${left[@]}"; do
    echo "Rudivi: left running, killed: $p"
    kill -KILL "${p%% *}" 2>/dev/null || true
  done
}

display_meeting() {
  # Each step checks what it needs; a failed step or Ctrl-C must not leave
  # the programs already started running.
  set +e +o pipefail
  ended_badly=0
  trap 'run_ending=1' INT TERM
  export QT_QPA_PLATFORM=xcb
  pgq() {
    PGPASSWORD=$RUDIVI_PG_PASSWORD psql -X -q -A -t -h "$RUDIVI_PG_HOST" -p "$RUDIVI_PG_PORT" \
      -U "$RUDIVI_PG_USER" -d "$RUDIVI_PG_DB" "$@"
  }
  local ntp='[NTP]\r\nServer=127.0.0.1\r\n'
  runfolder=$(mktemp -d /tmp/rudivi-run.XXXXXX)
  chmod 755 "$runfolder"
  echo "Rudivi: the programs' folders are in $runfolder"

  # The Server as master with Padmux and Relayon beside it; its main window
  # on the display. It takes its database from Server.cfg and answers its
  # start question ("Рабочее заседание?") with Да.
  echo "Rudivi: starting the Server (master, with Padmux and Relayon)"
  server=$(program_folder Server)
  for p in Padmux Relayon; do ln "$build/bin/$p" "$server/$p" 2>/dev/null || cp "$build/bin/$p" "$server/$p"; done
  XDG_CONFIG_HOME=$server/config "$build/bin/rudivi-server-cfg" "$server"
  printf "$ntp" >>"$server/Server.cfg"
  XDG_CONFIG_HOME=$server/config start_program Server "$server/Server" --unattended >"$server/server.out" 2>&1
  wait_for_file_line "$server/server.out" "Рабочее заседание\|Тестовое заседание" 60 ||
    { echo "Rudivi: the Server did not start:"; cat "$server/server.out"; }
  echo "Rudivi: the Server runs (its main window: log, deputies, hall plan, consoles)"

  # The agenda and the meeting's title in the Server's file store, as Agenda
  # sends them, so that the Operator's lists are filled.
  local tab=$'\t' crlf=$'\r\n'
  sample_texts
  "$build/bin/wsclient" --login Agenda \
    "send SAVETEXT text:meeting.txt \"text:$meeting_title${crlf}\"" "expect OK" \
    "send AGENDA \"text:$sample_agenda\" text: text: \"text:$sample_speakers\"" \
    "expect OK" >/dev/null || echo "Rudivi: the agenda was not sent"

  # The hall: 144 consoles on the hall's network (10.77.0.2, Padmux on
  # 10.77.0.1, so that its broadcasts reach them), the 100 deputies' cards in
  # the first 100; the deputies follow the console modes (deputies.h).
  mapfile -t cards < <(pgq -c "select card from vote.deputate where active order by card")
  local hallscript=$server/hall.script
  secretflag=$server/secret-vote
  {
    for i in "${!cards[@]}"; do echo "set $i card=${cards[$i]}"; done
    # A secret vote is announced by the file secret-vote (the run makes it
    # when the Server starts one); the deputies then vote with the blank
    # cards 900001 onwards, one a seat, and put their own cards back after.
    echo "deputies all 0 courier=90000 secret=$secretflag blank=900001"
  } >"$hallscript"
  start_program consolesim "$build/bin/consolesim" --quiet --linger 0 --padmux 10.77.0.1 --local 10.77.0.2 \
    --script "$hallscript" >"$server/consolesim.out" 2>&1
  echo "Rudivi: the hall's 144 consoles are played, ${#cards[@]} deputies' cards in them; the sample agenda is on the Server"

  # The public board on its two screens.
  boarddir=$(program_folder Boardex)
  printf "$ntp" >"$boarddir/Boardex.cfg"
  if start_board_screens; then
    DISPLAY=$boarddisplay start_program Boardex "$boarddir/Boardex" >"$boarddir/board.out" 2>&1
    start_program boardview "$build/bin/boardview" --fbdir "$boardscreens" --caption "Rudivi: Табло" \
      >"$boarddir/boardview.out" 2>&1
    echo "Rudivi: starting Boardex, the public board: its two screens at half size in the windows"
    echo "        \"Rudivi: Табло 1\" (Russian) and \"Rudivi: Табло 2\" (Velmor)"
  else
    echo "Rudivi: the board's screens could not be opened (Xvfb): $(tail -n 1 "$boarddir/xvfb.out")"
  fi

  # The Chairman's screen (with its clock pictures) and Hall; Hall keeps its
  # single-instance lock apart, as on a computer of its own (the two share
  # the name).
  echo "Rudivi: starting the Chairman's screen, Hall and Call"
  chairdir=$(program_folder Chairman)
  cp -r "$build/bin/clock" "$chairdir/clock"
  printf "$ntp" >"$chairdir/Chairman.cfg"
  start_program Chairman "$chairdir/Chairman" >"$chairdir/chairman.out" 2>&1
  halldir=$(program_folder Hall)
  printf "$ntp" >"$halldir/Hall.cfg"
  mkdir -m 700 "$halldir/run"
  XDG_RUNTIME_DIR=$halldir/run start_program Hall "$halldir/Hall" >"$halldir/hall.out" 2>&1

  # Call with its two tones.
  calldir=$(program_folder Call)
  mkdir -p "$calldir/Data"
  cp "$build/bin/Data/Call.wav" "$build/bin/Data/CallChair.wav" "$calldir/Data/"
  printf "$ntp" >"$calldir/Call.cfg"
  start_program Call "$calldir/Call" >"$calldir/call.out" 2>&1

  # The Mixer with the central unit double (unitsim) as its unit on
  # 127.0.0.1: the first 100 seats' microphones connected; now and then a
  # deputy asks for the floor.
  echo "Rudivi: starting the Mixer with its central unit double (unitsim)"
  mixdir=$(program_folder Mixer)
  printf '[NTP]\r\nServer=127.0.0.1\r\n[Main]\r\nDCN=127.0.0.1\r\nDCN2=127.0.0.2\r\n[Video]\r\nPort=None\r\n' >"$mixdir/Mixer.cfg"
  mkfifo "$mixdir/unit.fifo"
  start_program unitsim "$build/bin/unitsim" --address 127.0.0.1 --script "$mixdir/unit.fifo" >"$mixdir/unit.out" 2>&1
  exec 7>"$mixdir/unit.fifo"
  echo "state connected=$(seq -s, 1 100 | sed 's/\([0-9]*\)/\1:0/g')" >&7
  echo "alive every=2000" >&7
  # As the hall's unit: every switch made on the Mixer's command is told back.
  echo "report on" >&7
  start_program Mixer "$mixdir/Mixer" >"$mixdir/mixer.out" 2>&1
  (
    nap=
    trap 'kill "$nap" 2>/dev/null; wait "$nap" 2>/dev/null; exit 0' TERM
    pause=8
    while :; do
      sleep "$pause" &
      nap=$!
      wait "$nap"
      echo "request $((1 + RANDOM % 100))"
      pause=$((20 + RANDOM % 30))
    done
  ) >&7 &
  started+=("requests $!")

  # Member at the entrance. Its desk is made ready as the clerk does before a
  # meeting (the new day begun, the deputies and their photos taken from the
  # Server: member-run, offscreen); then Member itself opens with the card
  # reader (a script on a socat pseudo-terminal) and registers the first 10
  # deputies who show their cards.
  echo "Rudivi: making Member's entrance desk ready, then starting Member, Agenda, the Operator and Report"
  memberdir=$(program_folder Member)
  mkdir -p "$memberdir/Reports"
  cp "$root/docs/report-templates/entrance.report" "$root/docs/report-templates/absent.report" "$memberdir/Reports/"
  printf '[NTP]\r\nServer=127.0.0.1\r\n[Main]\r\nTablet=0\r\n[CardReader]\r\nSystemPorts=0\r\nPorts=%s\r\n' \
    "$memberdir/cardport" >"$memberdir/Member.cfg"
  QT_QPA_PLATFORM=offscreen "$build/bin/member-run" "$memberdir" "$memberdir" >"$memberdir/prepare.out" 2>&1 &
  local prepare=$!
  wait_for_file_line "$memberdir/prepare.out" "^ready" 120 || echo "Rudivi: Member's desk was not made ready"
  kill -TERM "$prepare" 2>/dev/null || true
  wait "$prepare" 2>/dev/null || true
  # The driver prints the entrance list when it ends (the scripted meeting
  # shows that print); here the clerk prints from Member's own window.
  rm -f "$memberdir/entrance.pdf" "$memberdir"/member-*.png
  READER_READY=$memberdir/reader.ready start_program reader socat pty,raw,echo=0,link="$memberdir/cardport" \
    EXEC:"python3 $root/registration/member/run/card_reader.py $memberdir/go 1500 ${cards[*]:0:10}"
  # The desk probes its reader once, at its start: the reader must listen by then.
  for _ in $(seq 1 300); do [ -e "$memberdir/reader.ready" ] && break; sleep 0.1; done
  # The clerk's start question ("Начать новый день?") takes its default: the
  # day the desk began stays.
  start_program Member "$memberdir/Member" --unattended >"$memberdir/member.out" 2>&1

  # Agenda, to prepare and send the agenda.
  agendadir=$(program_folder Agenda)
  printf "$ntp" >"$agendadir/Agenda.cfg"
  start_program Agenda "$agendadir/Agenda" >"$agendadir/agenda.out" 2>&1

  # The Operator over the programs started before it: a window manager puts
  # a new window on top, so the Operator opens once their windows are shown
  # (Member's, whose desk starts slowest, last of all).
  opdir=$(program_folder Operator)
  mkdir -p "$opdir/Data"
  cp "$build/bin/Data/"{Run,Stop,StopSpeech,Speech-15}.wav "$opdir/Data/"
  printf '[NTP]\r\nServer=127.0.0.1\r\n[Times]\r\nRudivi=10\r\n' >"$opdir/Operator.cfg"
  wait_for_file_line "$memberdir/Log/member.log" "Найден сервер\|Адрес не получен" 60 || true
  touch "$memberdir/go"
  for p in Server boardview Chairman Hall Call Mixer Agenda Member; do
    window_shown "$p" 60 || echo "Rudivi: no window of $p is shown"
  done
  start_program Operator "$opdir/Operator" >"$opdir/operator.out" 2>&1
  local operator=${started[-1]#* }

  # Report last, to print a vote's protocol ("Печать"): its connection dialog
  # stands over the Operator until it is confirmed; it shows the private
  # PostgreSQL (the Server's connection keys; the password protected for the
  # same user), confirmed with OK.
  window_shown Operator 60 || echo "Rudivi: the Operator's window is not shown"
  reportdir=$(program_folder Report)
  mkdir -p "$reportdir/reports"
  cp "$root/docs/report-templates/protocol.report" "$reportdir/reports/"
  sed '/^CloneKey=/d' "$server/Server.cfg" >"$reportdir/Report.cfg"
  XDG_CONFIG_HOME=$server/config start_program Report "$reportdir/Report" >"$reportdir/report.out" 2>&1
  echo "Rudivi: the meeting is open on $DISPLAY: Operator, Chairman, Hall, Call, Mixer, Member, Agenda, Report,"
  echo "        the Server's window and the board's two windows. Close the Operator's window (or press Ctrl-C) to end."

  # The results as they are stored, and the entrance's registrations as Member
  # logs them.
  local seen=0 rows entered=0 count launches secretlaunch=0
  while [ "$run_ending" = 0 ] && kill -0 "$operator" 2>/dev/null; do
    # The chairman announces a secret vote when the Server starts one: the
    # hall's deputies take their blank cards (they end the announcement).
    launches=$(grep -ac "Запуск режима" "$server/server.out")
    if [ "$launches" -gt "$secretlaunch" ] && grep -a "Запуск режима" "$server/server.out" | tail -n 1 | grep -q "ТАЙНОЕ"; then
      : >"$secretflag"
      secretlaunch=$launches
    fi
    count=$(member_registered)
    if [ "$count" -gt "$entered" ]; then
      registered_line "$count"
      entered=$count
    fi
    rows=$(pgq -c "select count(*) from vote.voting where event between 2 and 17" 2>/dev/null || echo "$seen")
    if [ "$rows" -gt "$seen" ] 2>/dev/null; then
      pgq -c "select 'Rudivi: result stored: ' || case when event = 2
          then 'registration, ' || positive || ' registered, ' || negative || ' not registered, quorum '
               || case when success then 'reached' else 'not reached' end
          else 'vote \"' || lower(split_part(description, E'\\n', 1)) || '\", for '
               || positive || ', against ' || negative || ', abstained ' || neutral || ', not voted ' || notvote
               || ', ' || case when success then 'passed' else 'not passed' end end
        from vote.voting where event between 2 and 17 order by voting_id offset $seen"
      seen=$rows
    fi
    sleep 0.5
  done
  trap - INT TERM
  echo "Rudivi: the meeting ends"

  # In order: the desks and screens, the hall's doubles, then the Server,
  # which closes Padmux and Relayon.
  exec 7>&-
  for p in Operator Report Agenda Member reader Mixer requests unitsim Call Hall Chairman boardview Boardex boardx consolesim Server; do
    end_program "$p"
  done
  left_running
  local clock=() d name
  for d in "$server" "$boarddir" "$chairdir" "$halldir" "$calldir" "$mixdir" "$memberdir" "$agendadir" "$reportdir" "$opdir"; do
    name=$(basename "$d")
    grep -qs "Время получено от 127.0.0.1" "$d"/Log/*.log "$d"/server.out && clock+=("${name^}")
  done
  echo "Rudivi: the clock was set from 127.0.0.1 by: ${clock[*]}"
  registered_line "$(member_registered)"
  echo "Rudivi: every program ended$([ "$ended_badly" = 0 ] && echo " in order")"
  for f in "$server"/Log/server*.log; do
    [ -f "$f" ] || continue
    echo "Rudivi: the protocol file $(basename "$f"), its summary lines:"
    tr -d '\r' <"$f" | grep -E "^[0-9]+\.[0-9]+ " | sed 's/^/  /'
  done
  echo "Rudivi: the results stored in vote.voting:"
  pgq -F ' | ' -P footer=off -P tuples_only=off -c "select voting_id, event_date, event_time, session, protocol,
    test, event, total, positive, negative, neutral, notvote, success
    from vote.voting where event between 2 and 17 order by voting_id" | sed 's/^/  /'
  # The program folders stay, with their logs, the Server's protocol file
  # and whatever was printed to a file.
  echo "Rudivi: the programs' folders (each with its settings and Log) are kept in $runfolder;"
  echo "        the Server's log is $server/server.out, its results protocol file is in $server/Log"
  return "$ended_badly"
}
