#!/usr/bin/env bash
# Runs the system's main job on this machine: installs what it needs, builds,
# and runs the meeting script inside a private network namespace with a
# private PostgreSQL cluster (see README).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${RUDIVI_BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j "$(nproc)"

exec "$root/testing/netns/isolated.sh" "$root/scripts/meeting.sh" "$build" "$@"
