#!/usr/bin/env bash
# Installs what the project needs, builds it (Debug, AddressSanitizer and
# UndefinedBehaviorSanitizer; a second clang tree for the fuzz targets; a
# Release tree without sanitizers, only compiled, the one the run command
# uses), and runs the whole test suite inside a private network namespace with
# a private PostgreSQL cluster. Extra arguments go to the main ctest run (e.g.
# -R Name).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${RUDIVI_BUILD_DIR:-$root/build}
fuzzbuild=${RUDIVI_FUZZ_BUILD_DIR:-$root/build-fuzz}
releasebuild=${RUDIVI_RELEASE_BUILD_DIR:-$root/build-release}
jobs=${RUDIVI_JOBS:-$(nproc)}

bash "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j "$jobs"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzzbuild" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRUDIVI_FUZZ_BUILD=ON >/dev/null
cmake --build "$fuzzbuild" -j "$jobs" --target rudivi_fuzzers
# A break that shows only without the sanitizers cannot pass.
cmake -S "$root" -B "$releasebuild" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$releasebuild" -j "$jobs"

exec "$root/testing/netns/isolated.sh" "$root/testing/run-suite.sh" "$build" "$fuzzbuild" "$@"
