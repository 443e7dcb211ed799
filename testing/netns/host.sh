#!/usr/bin/env bash
# Runs a command as a computer of its own on the hall's network: a network
# namespace of its own (with loopback and one interface "eth0" holding the
# given address in 10.78.0.0/24, the system's fixed ports reserved as
# isolated.sh reserves them), a private /dev/shm and XDG_RUNTIME_DIR, so
# that two Servers (master and clone) meet only through the network, as on two
# computers. Each such computer's interface is one end of a veth pair whose
# other end joins the bridge "lan" (10.78.0.254/24) in the calling namespace,
# which the first call makes. Call it only inside a namespace the project made
# (testing/netns/isolated.sh): the bridge is created there.
#
# Prints the process id of the command (it keeps that id: the namespace is
# entered without a fork) on its first output line, then waits for it and ends
# with its exit status; SIGTERM and SIGINT are passed on to it.
#
# Usage: testing/netns/host.sh ADDRESS COMMAND [ARG...]
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  shift
  iface=$1 address=$2
  shift 2
  # The caller moves our end of the veth pair in after we have started.
  for _ in $(seq 1 2000); do
    ip link show "$iface" >/dev/null 2>&1 && break
    sleep 0.01
  done
  echo "$RUDIVI_RESERVED_PORTS" >/proc/sys/net/ipv4/ip_local_reserved_ports
  ip link set lo up
  ip link set "$iface" name eth0
  ip addr add "$address/24" broadcast 10.78.0.255 dev eth0
  ip link set eth0 up
  mount -t tmpfs -o mode=1777 rudivi-shm /dev/shm
  XDG_RUNTIME_DIR=/dev/shm/.runtime
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
  RUDIVI_NETNS=$(readlink /proc/self/ns/net)
  export RUDIVI_NETNS
  exec "$@"
fi

if [ -z "${RUDIVI_NETNS:-}" ]; then
  echo "host.sh: run it inside testing/netns/isolated.sh" >&2
  exit 1
fi
address=$1
shift

if ! ip link show lan >/dev/null 2>&1; then
  ip link add lan type bridge 2>/dev/null || true
  ip addr add 10.78.0.254/24 broadcast 10.78.0.255 dev lan 2>/dev/null || true
  ip link set lan up
fi

tag=$(printf '%s' "$address" | tr -c '0-9' '_' | tail -c 8)
inner="h${tag}c$$"
outer="h${tag}p$$"
unshare --net --mount --propagation private -- "$0" --inside "${inner:0:15}" "$address" "$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null || true' TERM INT
# The child must have entered its namespace before its end can be moved in:
# moved earlier, the interface would stay here.
own=$(readlink /proc/self/ns/net)
for _ in $(seq 1 2000); do
  [ "$(readlink "/proc/$child/ns/net" 2>/dev/null || echo "$own")" != "$own" ] && break
  sleep 0.01
done
ip link add "${outer:0:15}" type veth peer name "${inner:0:15}"
ip link set "${inner:0:15}" netns "$child"
ip link set "${outer:0:15}" master lan
ip link set "${outer:0:15}" up
echo "$child"
status=0
while :; do
  wait "$child" && status=0 || status=$?
  # A trapped signal interrupts wait (status above 128) while the child runs.
  kill -0 "$child" 2>/dev/null || break
done
exit "$status"
