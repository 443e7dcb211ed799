#!/usr/bin/env bash
# Installs what the project needs, builds it (Debug, AddressSanitizer and
# UndefinedBehaviorSanitizer; a second clang tree for the fuzz targets), and
# runs the whole test suite inside a private network namespace with a private
# PostgreSQL cluster. Extra arguments go to the main ctest run (e.g. -R Name).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${RUDIVI_BUILD_DIR:-$root/build}
fuzzbuild=${RUDIVI_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${RUDIVI_JOBS:-$(nproc)}

bash "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j "$jobs"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzzbuild" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRUDIVI_FUZZ_BUILD=ON >/dev/null
cmake --build "$fuzzbuild" -j "$jobs" --target rudivi_fuzzers

exec "$root/testing/netns/isolated.sh" "$root/testing/run-suite.sh" "$build" "$fuzzbuild" "$@"
