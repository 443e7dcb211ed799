#!/usr/bin/env bash
# Runs a command inside a fresh private network namespace, so that no datagram
# or connection can reach this machine's real interface. Namespaces nest: the
# test command runs the whole suite in one, and every test case in one more.
#
# The command also gets a mount namespace with a private /dev/shm (so the
# shared memory blocks "VotingPanels" and "VotingExchange" of parallel tests
# never meet) and a private XDG_RUNTIME_DIR for the single-instance and caption
# lock files.
#
# It is a process namespace of its own as well, with its own /proc: the command
# runs under this script, the namespace's first process, and when the command
# ends (or the script is killed) the kernel ends every process still left in
# the namespace, such as the services of a Server that a test killed. The
# script reaps what the command's children leave behind, so a process that
# ended is never seen alive in /proc.
#
# Inside: the system's fixed ports are left out of the ephemeral range,
# loopback is up, and a veth pair stands in for the hall's network:
#   hall0 10.77.0.1/24  <->  hall1 10.77.0.2/24   (both ends in this namespace)
# Broadcast discovery therefore reaches 10.77.0.255 and loopback only.
# The private PostgreSQL is reached through its Unix socket from any namespace.
#
# Usage: testing/netns/isolated.sh COMMAND [ARG...]
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "isolated.sh: creating a network namespace needs root" >&2
    exit 1
  fi
  # Inside, every test's processes count from 1 again: a test that needs a
  # number no other running test has (a scratch file, an X display) takes
  # this one, its process id in the namespace around it.
  export RUDIVI_TEST_ID=$$
  exec unshare --net --mount --propagation private --pid --fork --kill-child --mount-proc \
    -- "$0" --inside "$@"
fi
shift

mount -t tmpfs -o mode=1777 rudivi-shm /dev/shm
XDG_RUNTIME_DIR=/dev/shm/.runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR

# The system's fixed ports (discovery 32999, the message link's 33000, the
# consoles' 33100-33243) lie inside the kernel's ephemeral range: reserved in
# this namespace (the setting is a namespace's own), no socket whose port is
# left to the kernel takes one of them. host.sh reserves them the same way.
export RUDIVI_RESERVED_PORTS=32999-33000,33100-33243
echo "$RUDIVI_RESERVED_PORTS" >/proc/sys/net/ipv4/ip_local_reserved_ports
ip link set lo up
ip link add hall0 type veth peer name hall1
ip addr add 10.77.0.1/24 broadcast 10.77.0.255 dev hall0
ip addr add 10.77.0.2/24 broadcast 10.77.0.255 dev hall1
ip link set hall0 up
ip link set hall1 up
RUDIVI_NETNS=$(readlink /proc/self/ns/net)
export RUDIVI_NETNS
# Not exec: the namespace's first process ignores the signals it has no
# handler for, and the command must keep the ordinary ones.
"$@"
