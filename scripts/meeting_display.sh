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

# The cards of the deputies Member has registered at the entrance, one a
# line, each once, from Member's run log ("name (card) / без комп.").
entrance_cards() {
  grep -aoE "\([0-9]+\) / (без комп\.|комп\. [0-9])" "$memberdir/Log/member.log" 2>/dev/null |
    sed 's/^(\([0-9]*\)).*/\1/' | sort -u
}

# The number of deputies Member has registered.
member_registered() {
  entrance_cards | grep -c . || true
}

# registered_line COUNT: the terminal's line on the entrance's count.
registered_line() {
  local word=deputies
  [ "$1" != 1 ] || word=deputy
  if [ "$1" -ge "${#coming[@]}" ]; then
    echo "Rudivi: Member registered $1 $word at the entrance: every deputy who came"
  else
    echo "Rudivi: Member registered $1 $word at the entrance"
  fi
}

# window_shown CLASS SECONDS: until a window of that class is shown on the
# display (install-deps.sh brings xdotool; without it nothing is awaited).
# window_titled TITLE SECONDS: the same for a window of that title.
window_shown() { window_appears --class "$1" "$2"; }
window_titled() { window_appears --name "$1" "$2"; }
window_appears() {
  command -v xdotool >/dev/null || return 0
  for _ in $(seq 1 $(($3 * 10))); do
    [ "$run_ending" = 0 ] || return 1
    [ -n "$(xdotool search --onlyvisible "$1" "^$2\$" 2>/dev/null)" ] && return 0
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

# private_screens NAME DIR WIDTHxHEIGHT...: a private X server (Xvfb) with
# one screen of each size, the monitors of a program that runs as on a
# computer of its own (the board's two, the Chairman's, the Hall's); the
# run's viewer (boardview) shows each screen in a window of its own on the
# user's display. Xvfb keeps its screens as files in DIR, which the viewer
# reads. Sets screens_display. Its display number is one that no X server
# uses on this machine (neither socket nor lock file): an X server in this
# namespace would not see the abstract socket of one outside it and would
# take that server's socket file over.
private_screens() {
  local name=$1 dir=$2 n size args=()
  shift 2
  for n in $(seq 90 199); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  screens_display=:$n
  mkdir -p "$dir"
  n=0
  for size in "$@"; do
    args+=(-screen "$n" "${size}x24")
    n=$((n + 1))
  done
  start_program "$name" Xvfb "$screens_display" -nolisten tcp -noreset -dpi 96 -fbdir "$dir" "${args[@]}" \
    >"$dir.out" 2>&1
  for _ in $(seq 1 100); do
    DISPLAY=$screens_display xdpyinfo >/dev/null 2>&1 && return 0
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

# press_return_in WINDOW: Return in that window, as a user gives it: a click
# on its corner takes the focus there (a window manager may not activate a
# window on request while the machine is busy), then the key.
press_return_in() {
  xdotool windowactivate "$1" >/dev/null 2>&1
  timeout 10 xdotool mousemove --window "$1" 3 3 click 1 sleep 0.2 key --clearmodifiers Return >/dev/null 2>&1
}

# answer_start_questions PID SECONDS [OUTPUT]: the Server's start dialogs,
# answered for the user as the run's README says: its connection dialog
# ("Выбор сервера", the private PostgreSQL filled in) with "Подключиться",
# then, once its main window is shown, the question "Рабочее заседание?"
# with its default, "Да" (done once OUTPUT, the Server's output, names the
# kind of meeting). A modal window of the Server is answered only at those
# two moments; any later question is the user's. Without xdotool the user
# answers both.
answer_start_questions() {
  command -v xdotool >/dev/null || return 0
  local pid=$1 w answered=0 main pressed=0 pressed_at=-10
  for _ in $(seq 1 $(($2 * 10))); do
    [ "$run_ending" = 0 ] && kill -0 "$pid" 2>/dev/null || return 1
    if [ "$answered" = 0 ]; then
      w=$(xdotool search --onlyvisible --pid "$pid" --name '^Выбор сервера$' 2>/dev/null | head -n 1)
      main=$(xdotool search --onlyvisible --pid "$pid" --name '^Rudivi - сервер' 2>/dev/null | head -n 1)
      if [ -n "$main" ] && [ "$pressed" -gt 0 ]; then
        answered=1
      elif [ -n "$w" ] && [ $((SECONDS - pressed_at)) -ge 3 ]; then
        # Pressed again while the dialog stays for a while: on a loaded
        # computer the key can come before the dialog takes it.
        press_return_in "$w"
        pressed=$((pressed + 1)) pressed_at=$SECONDS
      elif [ -n "$main" ] && [ -z "$w" ]; then
        answered=1
      fi
    else
      # A second Return may have answered the start question already.
      [ -n "${3:-}" ] && grep -q "Рабочее заседание\|Тестовое заседание" "$3" 2>/dev/null && return 0
      main=$(xdotool search --onlyvisible --pid "$pid" --name '^Rudivi - сервер' 2>/dev/null | head -n 1)
      for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        [ -n "$main" ] && [ "$w" != "$main" ] || continue
        xprop -id "$w" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MODAL || continue
        press_return_in "$w"
        # Without the Server's output to tell, one press; with it, pressed
        # again until the answer shows there.
        [ -n "${3:-}" ] || return 0
        sleep 0.5
        break
      done
    fi
    sleep 0.1
  done
  return 1
}

# shown_window PID: the first window of that process on the display.
shown_window() {
  xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1
}

# frame_extents WINDOW: "left right top bottom" of its window manager's frame.
frame_extents() {
  local e
  e=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')
  echo "${e:-0 0 0 0}"
}

# client_at WINDOW: "x y" of its inside's top-left corner on the desktop.
client_at() {
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x, y}'
}

# place_window WINDOW X Y [WIDTH HEIGHT]: its frame's top-left corner at X, Y
# (and its inside WIDTH x HEIGHT). A window manager takes a move for the
# frame's corner, or for the inside's when the window asks for static
# gravity (as a window placed by its own program does).
place_window() {
  local l r t b
  read -r l r t b <<<"$(frame_extents "$1")"
  [ -z "${4:-}" ] || xdotool windowsize --sync "$1" "$4" "$5" >/dev/null 2>&1
  if xprop -id "$1" WM_NORMAL_HINTS 2>/dev/null | grep -qi "window gravity: Static"; then
    xdotool windowmove --sync "$1" $(($2 + l)) $(($3 + t)) >/dev/null 2>&1
  else
    xdotool windowmove --sync "$1" "$2" "$3" >/dev/null 2>&1
  fi
}

# fit_height WINDOW BOTTOM: a window whose frame reaches below BOTTOM by a
# little (a few title bars) is made that much shorter, so that its status bar
# stays in sight.
fit_height() {
  local l r t b x y
  read -r l r t b <<<"$(frame_extents "$1")"
  read -r x y <<<"$(client_at "$1")"
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
  local over=$((y + HEIGHT + b - $2))
  [ "$over" -gt 0 ] && [ "$over" -le $((4 * t)) ] || return 0
  xdotool windowsize --sync "$1" "$WIDTH" $((HEIGHT - over)) >/dev/null 2>&1
}

# arrange_desktop: every window of the meeting in sight on the user's one
# desktop. The Operator at the bottom left; above it, one row each, the
# title bars of Member's, the Server's, the Mixer's, Call's, Agenda's and
# (once its dialog is confirmed) Report's windows, each stacked over the one
# before (their windows reach down under the Operator); at the right,
# beside the Operator, the board's two screens, raised over the others (only
# Member's window is wide enough to reach over them, and it leaves their
# right edge), and under them the Chairman's and the Hall's screens side by
# side. The Operator is raised last.
arrange_desktop() {
  command -v xdotool >/dev/null || return 0
  local x0=0 y0=0 W H l r t b op ow oh row=0 step cw bw bh chw chh name pid w
  # The first desktop's work area: x, y, width, height.
  read -r x0 y0 W H _ < <(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')
  if [ -z "${H:-}" ]; then
    read -r W H < <(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*\)x\([0-9]*\) .*/\1 \2/p')
    x0=0 y0=0
  fi
  op=$(shown_window "$operatorpid")
  [ -n "$op" ] && [ -n "${H:-}" ] || return 0
  read -r l r t b <<<"$(frame_extents "$op")"
  eval "$(xdotool getwindowgeometry --shell "$op" | grep -E '^(WIDTH|HEIGHT)=')"
  ow=$((WIDTH + l + r)) oh=$((HEIGHT + t + b))
  step=$t
  for name in Member Server Mixer Call Agenda; do
    pid=$(program_pid "$name")
    w=${pid:+$(shown_window "$pid")}
    [ -n "$w" ] || continue
    place_window "$w" "$x0" $((y0 + row * step))
    fit_height "$w" $((y0 + H))
    xdotool windowraise "$w" >/dev/null 2>&1
    row=$((row + 1))
  done
  reportrow=$row
  # The column beside the Operator: the board's screens (16:9), then the
  # Chairman's and the Hall's (5:4) side by side in what is left.
  cw=$((W - ow))
  bw=$((cw - l - r)) bh=$(((cw - l - r) * 9 / 16))
  for w in $(xdotool search --onlyvisible --name '^Rudivi: Табло [12]$' 2>/dev/null); do
    case $(xdotool getwindowname "$w") in
      *1) place_window "$w" $((x0 + ow)) "$y0" "$bw" "$bh" ;;
      *2) place_window "$w" $((x0 + ow)) $((y0 + bh + t + b)) "$bw" "$bh" ;;
    esac
    xdotool windowraise "$w" >/dev/null 2>&1
  done
  chw=$((cw / 2 - l - r))
  chh=$((chw * 4 / 5))
  local left=$((H - 2 * (bh + t + b) - t - b))
  if [ "$chh" -gt "$left" ] && [ "$left" -gt 0 ]; then
    chh=$left chw=$((left * 5 / 4))
  fi
  w=$(xdotool search --onlyvisible --name '^Rudivi: Председатель$' 2>/dev/null | head -n 1)
  [ -z "$w" ] || { place_window "$w" $((x0 + ow)) $((y0 + 2 * (bh + t + b))) "$chw" "$chh"; xdotool windowraise "$w"; }
  w=$(xdotool search --onlyvisible --name '^Rudivi: Зал$' 2>/dev/null | head -n 1)
  [ -z "$w" ] || { place_window "$w" $((x0 + ow + chw + l + r)) $((y0 + 2 * (bh + t + b))) "$chw" "$chh"; xdotool windowraise "$w"; }
  place_window "$op" "$x0" $((y0 + H - oh > 0 ? y0 + H - oh : y0))
  xdotool windowactivate --sync "$op" >/dev/null 2>&1 || xdotool windowraise "$op"
  arranged_step=$step arranged_x=$x0 arranged_y=$y0
}

# program_pid NAME: the process of a program the run started.
program_pid() {
  local entry name pid
  for entry in "${started[@]}"; do
    read -r name pid <<<"$entry"
    [ "$name" = "$1" ] && { echo "$pid"; return; }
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
  # on the display, where it asks its own questions. It takes its database
  # from Server.cfg; the run confirms its connection dialog and answers its
  # start question ("Рабочее заседание?") with Да for the user.
  echo "Rudivi: starting the Server (master, with Padmux and Relayon)"
  server=$(program_folder Server)
  for p in Padmux Relayon; do ln "$build/bin/$p" "$server/$p" 2>/dev/null || cp "$build/bin/$p" "$server/$p"; done
  XDG_CONFIG_HOME=$server/config "$build/bin/rudivi-server-cfg" "$server"
  printf "$ntp" >>"$server/Server.cfg"
  XDG_CONFIG_HOME=$server/config start_program Server "$server/Server" >"$server/server.out" 2>&1
  local serverpid=${started[-1]#* } server_status=
  answer_start_questions "$serverpid" 60 "$server/server.out"
  if wait_for_file_line "$server/server.out" "Рабочее заседание\|Тестовое заседание" 60; then
    echo "Rudivi: the Server runs (its main window: log, deputies, hall plan, consoles);"
    echo "        the run answered its start question \"Рабочее заседание?\" with Да"
  else
    echo "Rudivi: the Server did not start:"
    cat "$server/server.out"
  fi

  # The agenda and the meeting's title in the Server's file store, as Agenda
  # sends them, so that the Operator's lists are filled.
  local tab=$'\t' crlf=$'\r\n'
  sample_texts
  "$build/bin/wsclient" --login Agenda \
    "send SAVETEXT text:meeting.txt \"text:$meeting_title${crlf}\"" "expect OK" \
    "send AGENDA \"text:$sample_agenda\" text: text: \"text:$sample_speakers\"" \
    "expect OK" >/dev/null || echo "Rudivi: the agenda was not sent"

  # The hall: 144 consoles on the hall's network (10.77.0.2, Padmux on
  # 10.77.0.1, so that its broadcasts reach them), the 100 deputies' seats
  # the first 100. A deputy sits down (the card into the console) only once
  # Member has registered the deputy at the entrance (the file arrivals,
  # kept from Member's log); then follows the console modes (deputies.h).
  mapfile -t cards < <(pgq -c "select card from vote.deputate where active order by card")
  local hallscript=$server/hall.script
  secretflag=$server/secret-vote
  arrivals=$server/arrivals
  : >"$arrivals"
  {
    for i in "${!cards[@]}"; do echo "set $i card=${cards[$i]}"; done
    # A secret vote is announced by the file secret-vote (the run makes it
    # when the Server starts one); the deputies then vote with the blank
    # cards 900001 onwards, one a seat, and put their own cards back after.
    echo "deputies all 0 courier=90000 secret=$secretflag blank=900001 arrivals=$arrivals"
  } >"$hallscript"
  start_program consolesim "$build/bin/consolesim" --quiet --linger 0 --padmux 10.77.0.1 --local 10.77.0.2 \
    --script "$hallscript" >"$server/consolesim.out" 2>&1
  # The deputies who come: all but a few, in an order of their own.
  mapfile -t coming < <(printf '%s\n' "${cards[@]}" | shuf | head -n $((${#cards[@]} * 24 / 25)))
  echo "Rudivi: the hall's 144 consoles are played; ${#coming[@]} of the ${#cards[@]} deputies come, show their"
  echo "        cards at Member's entrance desk and then take their seats; the sample agenda is on the Server"

  # The public board on its two screens.
  boarddir=$(program_folder Boardex)
  printf "$ntp" >"$boarddir/Boardex.cfg"
  if private_screens boardx "$boarddir/screens" 1920x1080 1920x1080; then
    DISPLAY=$screens_display start_program Boardex "$boarddir/Boardex" >"$boarddir/board.out" 2>&1
    start_program boardview "$build/bin/boardview" --fbdir "$boarddir/screens" --caption "Rudivi: Табло" \
      --scale 0.33 >"$boarddir/boardview.out" 2>&1
    echo "Rudivi: starting Boardex, the public board: its two screens in the windows"
    echo "        \"Rudivi: Табло 1\" (Russian) and \"Rudivi: Табло 2\" (Velmor)"
  else
    echo "Rudivi: the board's screens could not be opened (Xvfb): $(tail -n 1 "$boarddir/screens.out")"
  fi

  # The Chairman's screen (with its clock pictures) and Hall, each on a
  # screen of its own (1280 x 1024, their design) as on a computer of its
  # own, shown in a window each; Hall keeps its single-instance lock apart
  # (the two share the name).
  echo "Rudivi: starting the Chairman's screen, Hall and Call"
  chairdir=$(program_folder Chairman)
  cp -r "$build/bin/clock" "$chairdir/clock"
  printf "$ntp" >"$chairdir/Chairman.cfg"
  if private_screens chairx "$chairdir/screen" 1280x1024; then
    DISPLAY=$screens_display start_program Chairman "$chairdir/Chairman" >"$chairdir/chairman.out" 2>&1
    start_program chairview "$build/bin/boardview" --fbdir "$chairdir/screen" --caption "Rudivi: Председатель" \
      --scale 0.25 >"$chairdir/view.out" 2>&1
  else
    echo "Rudivi: the Chairman's screen could not be opened (Xvfb): $(tail -n 1 "$chairdir/screen.out")"
  fi
  halldir=$(program_folder Hall)
  printf "$ntp" >"$halldir/Hall.cfg"
  mkdir -m 700 "$halldir/run"
  if private_screens hallx "$halldir/screen" 1280x1024; then
    DISPLAY=$screens_display XDG_RUNTIME_DIR=$halldir/run start_program Hall "$halldir/Hall" >"$halldir/hall.out" 2>&1
    start_program hallview "$build/bin/boardview" --fbdir "$halldir/screen" --caption "Rudivi: Зал" \
      --scale 0.25 >"$halldir/view.out" 2>&1
  else
    echo "Rudivi: the Hall's screen could not be opened (Xvfb): $(tail -n 1 "$halldir/screen.out")"
  fi

  # Call with its two tones.
  calldir=$(program_folder Call)
  mkdir -p "$calldir/Data"
  cp "$build/bin/Data/Call.wav" "$build/bin/Data/CallChair.wav" "$calldir/Data/"
  printf "$ntp" >"$calldir/Call.cfg"
  start_program Call "$calldir/Call" >"$calldir/call.out" 2>&1

  # The Mixer with the central unit double (unitsim) as its unit on
  # 127.0.0.1: the first 100 seats' microphones connected; now and then a
  # deputy in the hall asks for the floor.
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
      # A deputy in the hall: one whose card is in a console (seat n holds
      # the n-th card, microphone n + 1).
      mapfile -t seated <"$arrivals"
      if [ "${#seated[@]}" -gt 0 ]; then
        card=${seated[RANDOM % ${#seated[@]}]}
        for i in "${!cards[@]}"; do [ "${cards[$i]}" = "$card" ] && echo "request $((i + 1))"; done
      fi
      pause=$((20 + RANDOM % 30))
    done
  ) >&7 &
  started+=("requests $!")

  # Member at the entrance. Its desk is made ready as the clerk does before a
  # meeting (the new day begun, the deputies and their photos taken from the
  # Server: member-run, offscreen); then Member itself opens with the card
  # reader (a script on a socat pseudo-terminal), which reads the cards of
  # the deputies as they come.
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
  printf '%s\n' "${coming[@]}" >"$memberdir/coming"
  READER_READY=$memberdir/reader.ready READER_LOG=$memberdir/Log/member.log start_program reader socat pty,raw,echo=0,link="$memberdir/cardport" \
    EXEC:"python3 $root/registration/member/run/card_reader.py $memberdir/go 400 @$memberdir/coming"
  # The desk probes its reader once, at its start: the reader must listen by then.
  for _ in $(seq 1 300); do [ -e "$memberdir/reader.ready" ] && break; sleep 0.1; done
  # The clerk's start question ("Начать новый день?") takes its default: the
  # day the desk began stays.
  start_program Member "$memberdir/Member" --unattended >"$memberdir/member.out" 2>&1
  # The entrance: every deputy Member registers takes a seat in the hall.
  (
    trap 'exit 0' TERM
    last=
    while :; do
      now=$(entrance_cards)
      if [ "$now" != "$last" ]; then
        echo "$now" >"$arrivals.new" && mv "$arrivals.new" "$arrivals"
        last=$now
      fi
      sleep 0.3
    done
  ) &
  started+=("entrance $!")

  # Agenda, to prepare and send the agenda.
  agendadir=$(program_folder Agenda)
  printf "$ntp" >"$agendadir/Agenda.cfg"
  start_program Agenda "$agendadir/Agenda" >"$agendadir/agenda.out" 2>&1

  # The Operator over the programs started before it, once their windows are
  # shown (Member's, whose desk starts slowest, last of all); then every
  # window is put in its place on the desktop.
  opdir=$(program_folder Operator)
  mkdir -p "$opdir/Data"
  cp "$build/bin/Data/"{Run,Stop,StopSpeech,Speech-15}.wav "$opdir/Data/"
  printf '[NTP]\r\nServer=127.0.0.1\r\n[Times]\r\nRudivi=10\r\n' >"$opdir/Operator.cfg"
  wait_for_file_line "$memberdir/Log/member.log" "Найден сервер\|Адрес не получен" 60 || true
  touch "$memberdir/go"
  for p in Server boardview Call Mixer Agenda Member; do
    window_shown "$p" 60 || echo "Rudivi: no window of $p is shown"
  done
  for p in "Rudivi: Председатель" "Rudivi: Зал"; do
    window_titled "$p" 60 || echo "Rudivi: no window \"$p\" is shown"
  done
  start_program Operator "$opdir/Operator" >"$opdir/operator.out" 2>&1
  operatorpid=${started[-1]#* }
  window_shown Operator 60 || echo "Rudivi: the Operator's window is not shown"
  arrange_desktop

  # Report last, to print a vote's protocol ("Печать"): its connection dialog
  # stands over the Operator until it is confirmed; it shows the private
  # PostgreSQL (the Server's connection keys; the password protected for the
  # same user), confirmed with OK.
  reportdir=$(program_folder Report)
  mkdir -p "$reportdir/reports"
  cp "$root/docs/report-templates/protocol.report" "$reportdir/reports/"
  sed '/^CloneKey=/d' "$server/Server.cfg" >"$reportdir/Report.cfg"
  XDG_CONFIG_HOME=$server/config start_program Report "$reportdir/Report" >"$reportdir/report.out" 2>&1
  local reportpid=${started[-1]#* } reportplaced=0
  echo "Rudivi: the meeting is open on $DISPLAY: Operator, Chairman, Hall, Call, Mixer, Member, Agenda, Report,"
  echo "        the Server's window and the board's two windows. Close the Operator's window (or press Ctrl-C) to end."

  # The results as they are stored, the entrance's registrations as Member
  # logs them, and any program that ends while the meeting is open.
  local seen=0 rows entered=0 count launches secretlaunch=0 told=0 entry name pid gone=" " st
  while [ "$run_ending" = 0 ] && kill -0 "$operatorpid" 2>/dev/null; do
    # The chairman announces a secret vote when the Server starts one: the
    # hall's deputies take their blank cards (they end the announcement).
    launches=$(grep -ac "Запуск режима" "$server/server.out")
    if [ "$launches" -gt "$secretlaunch" ] && grep -a "Запуск режима" "$server/server.out" | tail -n 1 | grep -q "ТАЙНОЕ"; then
      : >"$secretflag"
      secretlaunch=$launches
    fi
    count=$(member_registered)
    if [ "$count" -gt "$entered" ] && { [ "$count" -ge "${#coming[@]}" ] || [ "$SECONDS" -ge $((told + 5)) ]; }; then
      registered_line "$count"
      entered=$count told=$SECONDS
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
    # Report's main window, once its dialog is confirmed: in its row.
    if [ "$reportplaced" = 0 ] && command -v xdotool >/dev/null; then
      for w in $(xdotool search --onlyvisible --pid "$reportpid" 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" != "Выбор сервера" ] || continue
        place_window "$w" "${arranged_x:-0}" $((${arranged_y:-0} + ${reportrow:-5} * ${arranged_step:-24}))
        reportplaced=1
      done
    fi
    for entry in "${started[@]}"; do
      read -r name pid <<<"$entry"
      [[ "$gone" != *" $name "* ]] && ! kill -0 "$pid" 2>/dev/null || continue
      wait "$pid" 2>/dev/null
      st=$?
      gone+="$name "
      if [ "$name" = Server ]; then
        server_status=$st
        echo "Rudivi: the Server has ended (exit status $st) while the Operator is open; the workstations"
        echo "        have lost it, so the run ends the meeting"
      else
        echo "Rudivi: $name has ended (exit status $st) while the meeting is open"
      fi
    done
    [ -z "$server_status" ] || break
    sleep 0.5
  done
  trap - INT TERM
  echo "Rudivi: the meeting ends"

  # In order: the desks and screens, the hall's doubles, then the Server,
  # which closes Padmux and Relayon.
  exec 7>&-
  for p in Operator Report Agenda Member entrance reader Mixer requests unitsim Call hallview Hall hallx \
    chairview Chairman chairx boardview Boardex boardx consolesim Server; do
    end_program "$p"
  done
  left_running
  local clock=() d
  for d in "$server" "$boarddir" "$chairdir" "$halldir" "$calldir" "$mixdir" "$memberdir" "$agendadir" "$reportdir" "$opdir"; do
    name=$(basename "$d")
    grep -qs "Время получено от 127.0.0.1" "$d"/Log/*.log "$d"/server.out && clock+=("${name^}")
  done
  echo "Rudivi: the clock was set from 127.0.0.1 by: ${clock[*]}"
  if [ -n "$server_status" ]; then
    echo "Rudivi: the Server had ended before the Operator's window was closed (exit status $server_status);"
    echo "        every other program ended$([ "$ended_badly" = 0 ] && echo " in order")"
    [ "$server_status" = 0 ] || ended_badly=1
  else
    echo "Rudivi: every program ended$([ "$ended_badly" = 0 ] && echo " in order")"
  fi
  local protocols=()
  for f in "$server"/Log/server*.log; do
    [ -f "$f" ] || continue
    protocols+=("$f")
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
  if [ ${#protocols[@]} -gt 0 ]; then
    echo "        the Server's log is $server/server.out, its results protocol file ${protocols[*]}"
  else
    echo "        the Server's log is $server/server.out; it wrote no results protocol file (no result of a"
    echo "        working meeting was stored)"
  fi
  return "$ended_badly"
}
