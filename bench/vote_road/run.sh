#!/usr/bin/env bash
# Runs vote_road_bench with a namespace and a PostgreSQL cluster of its own:
#   bench/vote_road/run.sh [BUILD_DIR] [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
shift || true
exec "$here/../with_pg.sh" "$build" vote_road_bench "$@"
