#!/usr/bin/env bash
# Runs verbs_bench with a namespace and a PostgreSQL cluster of its own:
#   bench/verbs/run.sh [BUILD_DIR] [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
shift || true
exec "$here/../with_pg.sh" "$build" verbs_bench "$@"
