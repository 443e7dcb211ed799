# Member at the entrance, sourced by meeting.sh once the Server runs (it uses
# $root, $build and the RUDIVI_PG_* variables from there). member_start runs the desk offscreen
# (member-run: Member's own windows and logic) with a card reader played on a
# socat pseudo-terminal and a scripted Mixer, registers every active deputy
# by card as they come in (the hall's consoles then hold their cards), with
# sending on, and prints the Mixer's "ENTRANCE" list. member_stop ends
# the desk, keeps its window pictures and prints its registration list.
member_start() {
  memberdir=$(mktemp -d /tmp/rudivi-run-member.XXXXXX)
  mkdir -p "$memberdir/Reports"
  cp "$root/docs/report-templates/entrance.report" "$root/docs/report-templates/absent.report" "$memberdir/Reports/"
  printf '[NTP]\r\nServer=127.0.0.1\r\n[Main]\r\nTablet=0\r\n[CardReader]\r\nSystemPorts=0\r\nPorts=%s\r\n' \
    "$memberdir/cardport" >"$memberdir/Member.cfg"
  mapfile -t membercards < <(PGPASSWORD=$RUDIVI_PG_PASSWORD psql -X -q -A -t -h "$RUDIVI_PG_HOST" \
    -p "$RUDIVI_PG_PORT" -U "$RUDIVI_PG_USER" -d "$RUDIVI_PG_DB" \
    -c "select card from vote.deputate where active order by card")
  printf '%s\n' "${membercards[@]}" >"$memberdir/coming"
  # The desk probes its reader once, at its start: it starts once the reader listens.
  READER_READY=$memberdir/reader.ready READER_LOG=$memberdir/member.out socat pty,raw,echo=0,link="$memberdir/cardport" \
    EXEC:"python3 $root/registration/member/run/card_reader.py $memberdir/go 150 @$memberdir/coming" &
  memberreader=$!
  for _ in $(seq 1 100); do [ -e "$memberdir/cardport" ] && [ -e "$memberdir/reader.ready" ] && break; sleep 0.1; done
  "$build/bin/wsclient" --login Mixer "pinging 300" "sleep 600000" >"$memberdir/mixer.out" 2>&1 &
  membermixer=$!
  # Offscreen, the desk gets two 1920 x 1080 monitors: the clerk's and the deputies'.
  local platform=$QT_QPA_PLATFORM
  [ "$platform" = offscreen ] && platform="offscreen:configfile=$root/testing/display/two_screens.json"
  QT_QPA_PLATFORM=$platform "$build/bin/member-run" "$memberdir" "$memberdir" >"$memberdir/member.out" 2>&1 &
  memberpid=$!
  for _ in $(seq 1 1200); do
    grep -q "^ready" "$memberdir/member.out" && break
    kill -0 "$memberpid" 2>/dev/null || break
    sleep 0.1
  done
  echo "Rudivi: Member joined offscreen (sending on); ${#membercards[@]} deputies show their cards at the entrance"
  touch "$memberdir/go"
  # Each card is 4 bytes: 8 hexadecimal digits.
  for _ in $(seq 1 600); do
    grep -qE "^push ENTRANCE bytes:[0-9a-f]{$((8 * ${#membercards[@]}))}$" "$memberdir/mixer.out" && break
    sleep 0.1
  done
  # The desk says its count after the list it sent: wait for the last one.
  for _ in $(seq 1 100); do
    [ "$(grep -E "^registered" "$memberdir/member.out" | tail -n 1)" = "registered ${#membercards[@]}" ] && break
    sleep 0.1
  done
  # The first registrations as Member logs them, and how many followed.
  local lines
  lines=$(grep -E "^Member: (.*без комп\.|.*комп\. [0-9])" "$memberdir/member.out" || true)
  grep -E "^Member: Найден сервер" "$memberdir/member.out" | sed 's/^/  /' || true
  head -n 5 <<<"$lines" | sed 's/^/  /'
  [ "$(grep -c . <<<"$lines")" -le 5 ] || echo "  ... and $(( $(grep -c . <<<"$lines") - 5 )) more"
  echo "Rudivi: $(grep -E "^registered" "$memberdir/member.out" | tail -n 1 || true) at the entrance"
  local list
  list=$(grep -E "^push ENTRANCE bytes:" "$memberdir/mixer.out" | tail -n 1 | sed 's/^push ENTRANCE bytes://' || true)
  echo "Rudivi: the Mixer's last \"ENTRANCE\" list ($(( ${#list} / 8 )) cards):"
  python3 -c 'import sys, struct; b = bytes.fromhex(sys.argv[1]); print(" ".join(str(c) for c in struct.unpack("<%di" % (len(b) // 4), b)))' \
    "$list" | sed 's/^/  /'
}

member_stop() {
  kill -TERM "$memberpid" 2>/dev/null || true
  wait "$memberpid" || true
  kill "$membermixer" "$memberreader" 2>/dev/null || true
  wait "$membermixer" "$memberreader" 2>/dev/null || true
  if [ -f "$memberdir/entrance.pdf" ]; then
    echo "Rudivi: Member's registration list printed to PDF; its first lines:"
    pdftotext -layout -enc UTF-8 "$memberdir/entrance.pdf" - | sed '/^\s*$/d' | head -n 8 | sed 's/^/  /' || true
  fi
  # Beside the other windows' pictures when the meeting keeps a folder for them.
  memberpictures=${windows:-$(mktemp -d /tmp/rudivi-run-member-windows.XXXXXX)}
  cp "$memberdir"/member-*.png "$memberpictures/" 2>/dev/null || true
  echo "Rudivi: Member's windows saved in $memberpictures (member-main.png, member-photo.png)"
  rm -rf "$memberdir"
}
