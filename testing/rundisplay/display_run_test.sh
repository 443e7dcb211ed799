#!/usr/bin/env bash
# The run command's display path on a private Xvfb (1920 x 1080) under a
# window manager (openbox), as a user holds a meeting with the mouse: clicks
# "Регистрация (поименно)" and "Старт" in the Operator (xdotool), reads the
# registration's row in vote.voting and its numbers on the board's window
# (OCR, tesseract); fetches the sample agenda in Agenda ("Считать", found by
# OCR) and reads its items there; switches the Operator to V1 and holds a
# secret vote, whose row must carry the hall's votes and whose numbers the
# board must show; double-clicks a requesting seat in the Mixer until its
# microphone is switched on; then closes the Operator's window as a window
# manager's close button does, and checks that the run ends with 0 in order
# and leaves no process behind. Run it inside a namespace the project made
# (the test command runs it through CTest, label integration).
#
#   testing/rundisplay/display_run_test.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: display_run_test.sh BUILD_DIR}" && pwd)
work=$(mktemp -d /tmp/rudivi-display-test.XXXXXX)
log=$work/run.log
xvfb= wm= meeting=

fail() {
  echo "display_run_test: $*"
  if [ -n "${DISPLAY:-}" ] && import -window root "$work/screen.png" 2>/dev/null; then
    echo "display_run_test: the screen: $work/screen.png"
  fi
  echo "---- the run's output"; cat "$log"
  # The run ends in order on TERM, as on Ctrl-C. The signal goes to the
  # run's script itself: the namespace's outer process ignores TERM while it
  # waits, and its first process inside has no handler for it. A run that has
  # not ended within a minute is killed, its namespace with it.
  if [ -n "$meeting" ]; then
    local inner script
    inner=$(pgrep -P "$meeting" | head -n 1)
    script=${inner:+$(pgrep -P "$inner" | head -n 1)}
    kill -TERM "${script:-$meeting}" 2>/dev/null
    for _ in $(seq 1 120); do kill -0 "$meeting" 2>/dev/null || break; sleep 0.5; done
    if kill -0 "$meeting" 2>/dev/null; then
      echo "display_run_test: the run did not end within 60 s of TERM; killed"
      kill -KILL "$meeting" 2>/dev/null
    fi
    wait "$meeting" 2>/dev/null
  fi
  [ -z "$wm" ] || kill -TERM "$wm" 2>/dev/null
  [ -z "$xvfb" ] || kill -TERM "$xvfb" 2>/dev/null
  exit 1
}

# until_ok SECONDS COMMAND...: runs the command every 0.5 s until it succeeds.
until_ok() {
  local limit=$(($1 * 2))
  shift
  for _ in $(seq 1 "$limit"); do
    "$@" && return 0
    kill -0 "$meeting" 2>/dev/null || return 1
    sleep 0.5
  done
  return 1
}

for tool in Xvfb xdotool openbox xdpyinfo import convert tesseract; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh)"
done

# The private display: local socket only, 96 dpi, one 1920 x 1080 screen, on
# a number no X server of this machine uses (neither socket nor lock file),
# with openbox as its window manager.
for n in $(seq 60 89); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -nolisten tcp -noreset -dpi 96 -screen 0 1920x1080x24 >"$work/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY=:$n
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
HOME=$work openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 1 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done

"$root/testing/netns/isolated.sh" "$root/scripts/meeting.sh" "$build" >"$log" 2>&1 &
meeting=$!
# The run's namespace, to find anything it leaves behind.
own=$(readlink /proc/self/ns/net)
entered() { netns=$(readlink "/proc/$meeting/ns/net" 2>/dev/null); [ -n "$netns" ] && [ "$netns" != "$own" ]; }
until_ok 30 entered || fail "the run did not start"

window() { xdotool search --onlyvisible "$@" 2>/dev/null | head -n 1; }
operator_window() { wid=$(window --class '^Operator$'); [ -n "$wid" ]; }
until_ok 240 grep -q "the meeting is open" "$log" || fail "the meeting did not open"
until_ok 60 operator_window || fail "no Operator window"
runfolder=$(sed -n 's/^Rudivi: the programs. folders are in \(.*\)$/\1/p' "$log")
[ -d "$runfolder" ] || fail "the run did not say where its folders are"
board=$(window --name '^Rudivi: Табло 1$')
[ -n "$board" ] || fail "no board window \"Rudivi: Табло 1\""
window --name '^Rudivi: Табло 2$' >/dev/null || fail "no board window \"Rudivi: Табло 2\""
# Its title reaches the window manager in UTF-8.
xprop -id "$board" _NET_WM_NAME | grep -q '"Rudivi: Табло 1"' || fail "the board's title is not in _NET_WM_NAME"

# ocr WINDOW SCALE [OPTION...]: the window raised and read, enlarged SCALE
# times (the desks' small texts), with convert's OPTIONs first (-negate: the
# board's light texts on black); one line per word: the word's centre in
# the window (x y) and the word. One thread: the machine may be busy.
export OMP_THREAD_LIMIT=1
ocr() {
  local window=$1 scale=$2
  shift 2
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowraise "$window"
  sleep 0.3
  import -window "$window" "$work/shot.png" 2>/dev/null || return 1
  # The options before "--" apply before the enlargement, those after it after.
  local before=() after=() past=0 o
  for o in "$@"; do
    if [ "$o" = -- ]; then past=1; elif [ "$past" = 1 ]; then after+=("$o"); else before+=("$o"); fi
  done
  convert "$work/shot.png" "${before[@]}" -resize "$((100 * scale))%" "${after[@]}" "$work/shot2.png" || return 1
  tesseract "$work/shot2.png" - -l rus+eng tsv 2>/dev/null |
    awk -F'\t' -v s="$scale" 'NR > 1 && $12 != "" {print int(($7 + $9 / 2) / s), int(($8 + $10 / 2) / s), $12}'
}
# board_shows NUMBER...: the board's Russian window shows every number. It
# is read at its size and at twice its size: at one of them OCR takes the
# board's serif "11" for a letter.
board_shows() {
  local words n
  words=$( (ocr "$board" 1 -negate; ocr "$board" 2 -negate) | awk '{print $3}')
  for n in "$@"; do grep -qx "$n" <<<"$words" || return 1; done
}
# click_word WINDOW WORD [clicks [scale [OPTION...]]]: clicks the word that
# OCR finds there (the rightmost where it is found more than once), read at
# twice its size (or scale) with convert's OPTIONs; "*PART*" takes any word
# that holds PART (a button's icon read as letters beside it).
click_word() {
  local at
  at=$(ocr "$1" "${4:-2}" "${@:5}" | awk -v w="$2" '
    {hit = w ~ /^\*.*\*$/ ? index($3, substr(w, 2, length(w) - 2)) > 0 : $3 == w}
    hit && (at == "" || $1 > x) {x = $1; at = $1 " " $2} END {print at}')
  [ -n "$at" ] || return 1
  xdotool mousemove --window "$1" $at click --repeat "${3:-1}" --delay 120 1
}
pgsocket=$(sed -n 's/^Rudivi: private PostgreSQL running (socket \([^,]*\),.*/\1/p' "$log")
pgq() { PGPASSWORD=rudivi psql -X -q -A -t -F ' ' -h "$pgsocket" -p 55432 -U rudivi -d rudivi -c "$1" 2>/dev/null; }

# Report's connection dialog stands over the desk: confirmed as the README says.
report_dialog() { dialog=$(window --name '^Выбор сервера$'); [ -n "$dialog" ]; }
until_ok 60 report_dialog || fail "no connection dialog of Report"
# The desktop as the window manager stacks it (bottom to top): each window's
# frame, its title and whether it is kept above the others.
desktop() {
  local w l r t b x y
  for w in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'); do
    read -r l r t b <<<"$(xprop -id "$w" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')"
    read -r x y <<<"$(xwininfo -id "$w" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x, y}')"
    eval "$(xdotool getwindowgeometry --shell "$w" | grep -E '^(WIDTH|HEIGHT)=')"
    printf '%d %d %d %d %d %s\t%s\n' "$((w))" $((x - ${l:-0})) $((y - ${t:-0})) $((WIDTH + ${l:-0} + ${r:-0})) \
      $((HEIGHT + ${t:-0} + ${b:-0})) "$(xprop -id "$w" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE && echo above || echo normal)" \
      "$(xdotool getwindowname "$w")"
  done
}
# Every window the README names is in sight when the meeting opens: each
# shows a part of itself to the mouse, the board's two are not covered at
# all, the Operator is over every other window but Report's dialog, and no
# window but Member's covers the whole desktop.
desktop >"$work/desktop"
python3 - "$work/desktop" "$wid" "$dialog" <<'PYTHON' || fail "the windows at the start: see above ($work/desktop)"
import re, sys
W, H = 1920, 1080
wins = []
for line in open(sys.argv[1], encoding="utf-8"):
    head, title = line.rstrip("\n").split("\t", 1)
    wid, x, y, w, h, layer = head.split()
    wins.append(dict(id=int(wid), x=int(x), y=int(y), w=int(w), h=int(h), above=layer == "above", title=title))
operator, dialog = int(sys.argv[2]), int(sys.argv[3])
def shown(i):
    """The pixels of window i that no window over it covers (8-pixel cells)."""
    me = wins[i]
    cells = 0
    for cy in range(max(0, me["y"]), min(H, me["y"] + me["h"]), 8):
        for cx in range(max(0, me["x"]), min(W, me["x"] + me["w"]), 8):
            if not any(o["x"] <= cx < o["x"] + o["w"] and o["y"] <= cy < o["y"] + o["h"] for o in wins[i + 1:]):
                cells += 1
    return cells * 64
named = ["^Оператор", "^Rudivi - сервер", "^Регистрация депутатов", "^Звукооператор", "^Call ", "^Подготовка повестки дня",
         "^Rudivi: Табло 1$", "^Rudivi: Табло 2$", "^Rudivi: Председатель$", "^Rudivi: Зал$"]
ok = True
for pattern in named:
    found = [i for i, w in enumerate(wins) if re.search(pattern, w["title"])]
    if not found:
        print("no window", pattern); ok = False; continue
    i = found[0]
    seen, area = shown(i), wins[i]["w"] * wins[i]["h"]
    print("%-40s %4dx%-4d at %4d,%-4d %s, %d%% in sight" % (wins[i]["title"], wins[i]["w"], wins[i]["h"], wins[i]["x"],
          wins[i]["y"], "above" if wins[i]["above"] else "normal", 100 * seen // max(1, area)))
    if seen < 2000:
        print("  hidden:", wins[i]["title"]); ok = False
    if "Табло" in pattern and seen < area * 0.95:
        print("  the board's window is covered"); ok = False
    if wins[i]["w"] >= W and wins[i]["h"] >= H and "Регистрация" not in pattern:
        print("  covers the whole desktop"); ok = False
normal = [w["id"] for w in wins if not w["above"] and w["id"] != dialog]
if normal[-1:] != [operator]:
    print("the Operator is not over the other windows"); ok = False
op = [i for i, w in enumerate(wins) if w["id"] == operator][0]
covered = [w["title"] for w in wins[op + 1:] if w["id"] != dialog and not (w["x"] >= wins[op]["x"] + wins[op]["w"] or
           w["x"] + w["w"] <= wins[op]["x"] or w["y"] >= wins[op]["y"] + wins[op]["h"] or w["y"] + w["h"] <= wins[op]["y"])]
if covered:
    print("the Operator is covered by", covered); ok = False
sys.exit(0 if ok else 1)
PYTHON
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
xdotool key Return
report_open() { ! report_dialog; }
until_ok 30 report_open || fail "Report's connection dialog did not close"

# The Server asks its own questions: none was answered for it but its start
# question, which the run answers with Да.
serverlog=$runfolder/server/server.out
grep -q "Без оператора" "$serverlog" && fail "the Server runs unattended"
grep -q "Рабочее заседание$" "$serverlog" || fail "the Server's start question was not answered Да"

# The clerk at the entrance sends the list to the Server ("Посылать на
# сервер"), as the README's steps say; the deputies come in as the desk
# reads their cards, and the terminal says when all who came are in.
memberwin=$(window --name '^Регистрация депутатов')
[ -n "$memberwin" ] || fail "no Member window"
# The glass buttons' white text, read as black on white.
until_ok 60 click_word "$memberwin" "сервер" 1 2 -colorspace gray -threshold 80% ||
  fail "no \"Посылать на сервер\" in Member's window"
sent() { grep -q 'Member/[0-9.]* -> "ENTRANCE' "$serverlog"; }
until_ok 60 sent || fail "Member sent no entrance list to the Server"
until_ok 180 grep -q "^Rudivi: Member registered [0-9]* deputies at the entrance: every deputy who came" "$log" ||
  fail "the deputies did not all come in by the entrance"
entrance=$(sed -n 's/^Rudivi: Member registered \([0-9]*\) deputies at the entrance: every deputy who came$/\1/p' "$log")
echo "display_run_test: $entrance deputies registered at the entrance"

# The Operator's right-hand panel is its last 410 pixels (96 dpi); it starts
# in the layout V2.
eval "$(xdotool getwindowgeometry --shell "$wid")"
panel=$((WIDTH - 410))
press() { xdotool mousemove --window "$wid" $((panel + $1)) "$2" click 1; sleep 0.5; }
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
press $((208 + 93)) $((445 + 35)) # "Регистрация (поименно)"
press $((11 + 93)) $((720 + 35))  # "Старт"

registered() {
  row=$(pgq "select positive || ' ' || negative || ' ' || case when success then 'reached' else 'not reached' end
    from vote.voting where event = 2")
  [ -n "$row" ]
}
until_ok 60 registered || fail "no registration in vote.voting"
read -r yes no quorum <<<"$row"
echo "display_run_test: registration stored: $yes registered, $no not registered, quorum $quorum"
[ "$yes" -ge 67 ] && [ "$yes" -le 100 ] && [ $((yes + no)) -le 100 ] && [ "$quorum" = reached ] ||
  fail "the hall's deputies did not register as expected"
until_ok 120 board_shows "$yes" "$no" || fail "the board's window does not show the registration's $yes and $no"
echo "display_run_test: the board's window shows $yes registered and $no not registered"

# A vote of kind 7 ("Большинство от проголосовавших"), whose base is the
# entrance's count: no figure of it below zero.
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
until_ok 60 click_word "$wid" "проголосовавших" 1 2 -colorspace gray -threshold 80% || fail "no \"Большинство от проголосовавших\" in the Operator's window"
sleep 0.5
press $((11 + 93)) $((720 + 35)) # "Старт"
# stored EVENT COLUMNS: the row of that event in vote.voting, into row.
stored() {
  row=$(pgq "select $2 from vote.voting where event = $1")
  [ -n "$row" ]
}
until_ok 60 stored 7 "positive, negative, neutral, notvote" || fail "no vote of kind 7 in vote.voting"
read -r mfor magainst mabstain mnot <<<"$row"
echo "display_run_test: kind 7 stored: for $mfor, against $magainst, abstained $mabstain, not voted $mnot"
[ "$mnot" -ge 0 ] && [ $((mfor + magainst + mabstain + mnot)) = "$entrance" ] ||
  fail "the vote of kind 7 does not add up to the $entrance deputies registered at the entrance"

# Closing the Server's window with workstations connected: it asks, and
# "Отмена" keeps the meeting going.
serverwin=$(window --name '^Rudivi - сервер')
[ -n "$serverwin" ] || fail "no Server window"
serverpid=$(xprop -id "$serverwin" _NET_WM_PID | sed 's/.*= //')
"$build/bin/xclose" "$serverwin" || fail "the Server's window could not be closed"
asked() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$serverpid" 2>/dev/null); do
    [ "$w" != "$serverwin" ] && xprop -id "$w" _NET_WM_STATE | grep -q _NET_WM_STATE_MODAL && question=$w && return 0
  done
  return 1
}
until_ok 30 asked || fail "closing the Server's window asked nothing"
until_ok 30 click_word "$question" "*тмен*" 1 3 -colorspace gray -- -threshold 60% || fail "no \"Отмена\" in the Server's question"
answered() { ! asked; }
until_ok 30 answered || fail "the Server's question did not close on \"Отмена\""
sleep 2
# The Server's process in the run's namespace (its window names its pid
# as that namespace numbers it).
server_runs() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(cat "$p/comm" 2>/dev/null)" = Server ] && [ "$(readlink "$p/ns/net" 2>/dev/null)" = "$netns" ] && return 0
  done
  return 1
}
server_runs || fail "the Server ended after \"Отмена\""
[ -n "$(window --name '^Rudivi - сервер')" ] || fail "the Server's window closed after \"Отмена\""
grep -q "^Rudivi: the Server has ended" "$log" && fail "the run says the Server ended after \"Отмена\""
echo "display_run_test: closing the Server's window asked; \"Отмена\" kept the meeting going"

# Agenda opens empty; "Считать" fetches the sample agenda from the Server.
agenda=$(window --class '^Agenda$')
[ -n "$agenda" ] || fail "no Agenda window"
until_ok 120 click_word "$agenda" "Считать" || fail "no \"Считать\" in the Agenda's window"
agenda_items() { ocr "$agenda" 2 | awk '{print $3}' | grep -qx "бюджете"; }
until_ok 120 agenda_items || fail "the Agenda's window does not show the sample agenda's items"
echo "display_run_test: Agenda shows the sample agenda"

# A secret vote: V1 shows "тайное"; "Большинство по Конституции" is at 8, 521 there.
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
press $((316 + 39)) $((196 + 15)) # the layout switch: V1
press $((8 + 45)) $((256 + 16))   # "тайное"
press $((8 + 93)) $((521 + 35))   # "Большинство по Конституции"
press $((24 + 80)) $((678 + 30))  # "Старт" in V1
until_ok 60 stored 16 "positive, negative, neutral, success" || fail "no secret vote in vote.voting"
read -r sfor sagainst sabstain spassed <<<"$row"
echo "display_run_test: secret vote stored: for $sfor, against $sagainst, abstained $sabstain, passed $spassed"
# Nine of ten deputies press a key, with their blank cards.
[ $((sfor + sagainst + sabstain)) -ge 75 ] && [ "$sfor" -gt "$sagainst" ] ||
  fail "the secret vote does not carry the hall's votes"
until_ok 120 board_shows "$sfor" "$sagainst" || fail "the board's window does not show the secret vote's $sfor and $sagainst"
echo "display_run_test: the board's window shows $sfor for and $sagainst against"

# The Mixer: a deputy asks for the floor; a double-click on the seat's name
# switches the microphone on (the unit tells it back, the Mixer logs it).
mixer=$(window --class '^Mixer$')
[ -n "$mixer" ] || fail "no Mixer window"
mixlog() { tr -d '\r' <"$runfolder"/mixer/Log/mixer*.log 2>/dev/null; }
requested() { mic=$(mixlog | sed -n 's/.* >> 00000007 params=1 \([0-9]*\)$/\1/p' | tail -n 1); [ -n "$mic" ]; }
until_ok 90 requested || fail "no deputy asked for the floor at the Mixer"
surname=$(pgq "select surname_rus from vote.deputate where active order by card offset $((mic - 1)) limit 1")
switched_on() { mixlog | grep -q " >> 0000000e params=1 $mic$"; }
switch_on() { click_word "$mixer" "$surname" 2; sleep 1; switched_on; }
until_ok 120 switch_on || fail "a double-click on $surname (microphone $mic) at the Mixer did not switch it on"
echo "display_run_test: the Mixer switched on microphone $mic ($surname) on a double-click"

"$build/bin/xclose" "$wid" || fail "the Operator's window could not be closed"
for _ in $(seq 1 240); do kill -0 "$meeting" 2>/dev/null || break; sleep 0.5; done
kill -0 "$meeting" 2>/dev/null && fail "the run did not end after the Operator's window closed"
wait "$meeting"
status=$?
meeting=
[ "$status" = 0 ] || fail "the run ended with $status"
grep -q "every program ended in order" "$log" || fail "the programs did not end in order"
grep -q "^  voting_id | event_date" "$log" || fail "the run did not print what it stored with the column names"
grep -q "^Rudivi: the clock was set from 127.0.0.1 by: .*Operator" "$log" || fail "no time server answered"
# The terminal's lines in the order things happen: the entrance's count
# before the meeting's end, none after it.
sed -n '/the meeting ends/,$p' "$log" | grep -q "Member registered" && fail "the entrance's count comes after the meeting's end"
# Every stored result is one a meeting could show: no figure below zero,
# no more deputies counted than came in by the entrance.
bad=$(pgq "select voting_id, event, positive, negative, neutral, notvote from vote.voting where event between 2 and 17
  and (positive < 0 or negative < 0 or (event > 2 and (neutral < 0 or notvote < 0))
       or positive + negative + case when event > 2 then neutral else 0 end > $entrance)")
[ -z "$bad" ] || fail "stored results a meeting could not show (id, event, for, against, abstained, not voted): $bad"
protocol=$(ls "$runfolder"/server/Log/server*.log 2>/dev/null | head -n 1)
[ -n "$protocol" ] || fail "the Server's protocol file was not kept"
grep -q "its results protocol file $protocol" "$log" || fail "the run did not name the protocol file"
grep -q "Запуск режима" "$runfolder/server/server.out" || fail "the Server's log was not kept"
grep -q "^Rudivi: the programs' folders .* are kept in $runfolder" "$log" || fail "the run did not say where its folders are kept"
grep -q "the Server's log is $runfolder/server/server.out" "$log" || fail "the run did not say where the Server's log is"
# Nothing was printed in this meeting: the run keeps no print of its own.
prints=$(find "$runfolder" -name '*.pdf')
[ -z "$prints" ] || fail "the run kept prints of its own: $prints"
for p in /proc/[0-9]*; do
  [ "$(readlink "$p/ns/net" 2>/dev/null)" != "$netns" ] || fail "left running: $(tr '\0' ' ' <"$p/cmdline")"
done
kill -TERM "$wm" "$xvfb"
wait "$wm" "$xvfb" 2>/dev/null
sed -n '/the meeting ends/,$p' "$log"
rm -rf "$work" "$runfolder"
echo "display_run_test: passed"
