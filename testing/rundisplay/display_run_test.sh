#!/usr/bin/env bash
# The run command's display path on a private Xvfb, as a user holds a
# registration: waits for the Operator's window, clicks "Регистрация
# (поименно)" and "Старт" (xdotool), waits for the registration's row in
# vote.voting and for Member's ten registrations at the entrance, closes the
# Operator's window as a window manager's close button does, and checks that
# the run ends with 0 in order and leaves no process behind. Run it inside a
# namespace the project made (the test command runs it through CTest, label
# integration).
#
#   testing/rundisplay/display_run_test.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: display_run_test.sh BUILD_DIR}" && pwd)
work=$(mktemp -d /tmp/rudivi-display-test.XXXXXX)
log=$work/run.log
xvfb= meeting=

fail() {
  echo "display_run_test: $*"
  if [ -n "${DISPLAY:-}" ] && import -window root "$work/screen.png" 2>/dev/null; then
    echo "display_run_test: the screen: $work/screen.png"
  fi
  echo "---- the run's output"; cat "$log"
  [ -z "$meeting" ] || { kill -TERM "$meeting" 2>/dev/null; wait "$meeting"; }
  [ -z "$xvfb" ] || kill -TERM "$xvfb" 2>/dev/null
  exit 1
}

# until SECONDS COMMAND...: runs the command every 0.5 s until it succeeds.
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

for tool in Xvfb xdotool Xephyr xdpyinfo; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh)"
done

# The private display: local socket only, 96 dpi, one 1920 x 1200 screen, on
# a number no X server of this machine uses (neither socket nor lock file).
for n in $(seq 60 89); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -nolisten tcp -noreset -dpi 96 -screen 0 1920x1200x24 >"$work/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY=:$n
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

"$root/testing/netns/isolated.sh" "$root/scripts/meeting.sh" "$build" >"$log" 2>&1 &
meeting=$!
# The run's namespace, to find anything it leaves behind.
own=$(readlink /proc/self/ns/net)
entered() { netns=$(readlink "/proc/$meeting/ns/net" 2>/dev/null); [ -n "$netns" ] && [ "$netns" != "$own" ]; }
until_ok 30 entered || fail "the run did not start"

operator_window() { wid=$(xdotool search --onlyvisible --class '^Operator$' 2>/dev/null | head -n 1); [ -n "$wid" ]; }
until_ok 240 grep -q "the meeting is open" "$log" || fail "the meeting did not open"
until_ok 60 operator_window || fail "no Operator window"
sleep 3
grep -q "Rudivi: Boardex on its two screens" "$log" || fail "the board's screens did not open"

# The Operator's right-hand panel is its last 410 pixels (96 dpi): the
# registration button at 208, 445 (186 x 70) there, "Старт" at 11, 720 in the
# layout the window starts with.
eval "$(xdotool getwindowgeometry --shell "$wid")"
panel=$((WIDTH - 410))
xdotool windowraise "$wid"
xdotool mousemove --window "$wid" $((panel + 208 + 93)) $((445 + 35)) click 1
sleep 0.5
xdotool mousemove --window "$wid" $((panel + 11 + 93)) $((720 + 35)) click 1

pgsocket=$(sed -n 's/^Rudivi: private PostgreSQL running (socket \([^,]*\),.*/\1/p' "$log")
pgq() { PGPASSWORD=rudivi psql -X -q -A -t -h "$pgsocket" -p 55432 -U rudivi -d rudivi -c "$1" 2>/dev/null; }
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

# The card reader types its ten cards 1.5 s apart from the Operator's start;
# the clerk's desk is done once the run says Member has registered all ten.
until_ok 60 grep -q "^Rudivi: Member registered 10 deputies at the entrance" "$log" ||
  fail "Member did not register the ten deputies who showed their cards"

"$build/bin/xclose" "$wid" || fail "the Operator's window could not be closed"
for _ in $(seq 1 240); do kill -0 "$meeting" 2>/dev/null || break; sleep 0.5; done
kill -0 "$meeting" 2>/dev/null && fail "the run did not end after the Operator's window closed"
wait "$meeting"
status=$?
meeting=
[ "$status" = 0 ] || fail "the run ended with $status"
grep -q "every program ended in order" "$log" || fail "the programs did not end in order"
grep -q "Rudivi: the results stored in vote.voting" "$log" || fail "the run did not print what it stored"
grep -q "^Rudivi: the clock was set from 127.0.0.1 by: .*Operator" "$log" || fail "no time server answered"
[ "$(grep "^Rudivi: Member registered" "$log" | tail -n 1)" = "Rudivi: Member registered 10 deputies at the entrance" ] ||
  fail "Member's registrations at the entrance were not kept to the end"
for p in /proc/[0-9]*; do
  [ "$(readlink "$p/ns/net" 2>/dev/null)" != "$netns" ] || fail "left running: $(tr '\0' ' ' <"$p/cmdline")"
done
kill -TERM "$xvfb"
wait "$xvfb" 2>/dev/null
sed -n '/the meeting ends/,$p' "$log"
rm -rf "$work"
echo "display_run_test: passed"
