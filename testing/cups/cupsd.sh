#!/usr/bin/env bash
# A private CUPS for the tests: one cupsd with its own configuration, spool,
# logs and socket under DIR, and a cups-pdf queue "rudivi-pdf" as its default
# printer, writing the PDF of every job into DIR/pdf.
#
#   testing/cups/cupsd.sh start DIR   start it (DIR is made when missing)
#   testing/cups/cupsd.sh stop DIR    stop it and remove DIR
#
# The server listens on the Unix socket DIR/cups.sock only: no TCP port.
# `start` prints the environment a client needs as shell assignments
# (CUPS_SERVER; RUDIVI_CUPS_PDF_DIR, where the queue's files appear, named
# after their job; RUDIVI_CUPS_SPOOL_DIR, where each job's document stays as
# the program sent it, d<job>-001).
#
# cups-pdf reads its settings from /etc/cups only (cups-pdf.conf, or
# cups-pdf-QUEUE.conf), so `start` needs a private mount namespace (the
# tests' one, testing/netns/isolated.sh) and binds its own settings over
# /etc/cups/cups-pdf.conf there; the machine's file is never changed.
set -euo pipefail

cmd=${1:?usage: cupsd.sh start|stop DIR}
dir=${2:?usage: cupsd.sh start|stop DIR}
queue=rudivi-pdf
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd

case "$cmd" in
start)
  if [ "$(id -u)" -ne 0 ] || [ -z "${RUDIVI_NETNS:-}" ]; then
    echo "cupsd.sh: runs as root inside the tests' namespace (testing/netns/isolated.sh)" >&2
    exit 1
  fi
  mkdir -p "$dir"/{etc/ppd,spool/tmp,cache,state,log,pdf,pdf-spool}
  chmod 0755 "$dir" "$dir"/etc "$dir"/etc/ppd
  # cupsd runs its filters as lp; cups-pdf writes as the job's user.
  chown root:lp "$dir"/spool "$dir"/spool/tmp "$dir"/cache "$dir"/state
  chmod 0710 "$dir"/spool; chmod 1770 "$dir"/spool/tmp; chmod 0770 "$dir"/cache "$dir"/state
  chmod 1777 "$dir"/pdf "$dir"/pdf-spool
  cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
User lp
Group lp
SystemGroup root
Sandboxing Relaxed
Printcap $dir/printcap
CONF
  cat >"$dir/etc/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
PreserveJobFiles Yes
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  : >"$dir/etc/printers.conf"
  cat >"$dir/etc/cups-pdf.conf" <<CONF
Out $dir/pdf
AnonDirName $dir/pdf
Spool $dir/pdf-spool
UserUMask 0000
Grp root
Label 1
TitlePref 0
Log $dir/log
LogType 3
CONF
  mount --bind "$dir/etc/cups-pdf.conf" /etc/cups/cups-pdf.conf
  /usr/sbin/cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" >>"$dir/log/cupsd.out" 2>&1 &
  echo $! >"$dir/cupsd.pid"
  export CUPS_SERVER=$dir/cups.sock
  for _ in $(seq 1 500); do
    [ -S "$CUPS_SERVER" ] && lpstat -r >/dev/null 2>&1 && break
    kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null || { cat "$dir"/log/* >&2; exit 1; }
    sleep 0.02
  done
  # The jobs come as PDF and reach cups-pdf as PostScript; made by pdftocairo
  # it keeps the text as text (ghostscript's turns the letters into shapes
  # without their characters, which pdftotext cannot read back).
  lpadmin -p "$queue" -E -v cups-pdf:/ -P "$ppd" -o printer-error-policy=abort-job \
    -o pdftops-renderer-default=pdftocairo 2>>"$dir/log/lpadmin.out" \
    || { cat "$dir"/log/* >&2; exit 1; }
  lpadmin -d "$queue"
  echo "CUPS_SERVER=$CUPS_SERVER"
  echo "RUDIVI_CUPS_PDF_DIR=$dir/pdf"
  echo "RUDIVI_CUPS_SPOOL_DIR=$dir/spool"
  ;;
stop)
  if [ -f "$dir/cupsd.pid" ]; then
    pid=$(cat "$dir/cupsd.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 250); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
  fi
  if mountpoint -q /etc/cups/cups-pdf.conf 2>/dev/null || grep -q " /etc/cups/cups-pdf.conf " /proc/self/mountinfo; then
    umount /etc/cups/cups-pdf.conf || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: cupsd.sh start|stop DIR" >&2; exit 2 ;;
esac
