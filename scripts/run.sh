#!/usr/bin/env bash
# Runs the system's main job on this machine: installs what it needs, builds,
# and holds a meeting inside a private network namespace with a private
# PostgreSQL cluster (see README): on the user's X11 display when DISPLAY
# names one, else as a script offscreen. The meeting runs from a Release tree
# of its own, without the tests' sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${RUDIVI_RELEASE_BUILD_DIR:-$root/build-release}

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${RUDIVI_JOBS:-$(nproc)}"

exec "$root/testing/netns/isolated.sh" "$root/scripts/meeting.sh" "$build" "$@"
