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

# Each phase's time goes to the log.
timed() {
  local what=$1 start=$SECONDS
  shift
  "$@"
  echo "test.sh: $what took $((SECONDS - start)) s"
}

bash "$root/scripts/install-deps.sh"

# With the compiler cache, a tree already built once (here or in a clone in
# another folder: paths below the clone's root are hashed relative to it)
# rebuilds only what changed. The precompiled headers are cached too, so that
# a new tree gets the same header back and the files that use it still hit.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" >/dev/null
timed "the Debug tree" cmake --build "$build" -j "$jobs"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzzbuild" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRUDIVI_FUZZ_BUILD=ON \
  "${launcher[@]}" >/dev/null
timed "the fuzz tree" cmake --build "$fuzzbuild" -j "$jobs" --target rudivi_fuzzers
# A break that shows only without the sanitizers cannot pass. The Release
# tree's tests are not run, so its test binaries are not built.
cmake -S "$root" -B "$releasebuild" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUDIVI_TESTS=OFF "${launcher[@]}" >/dev/null
timed "the Release tree" cmake --build "$releasebuild" -j "$jobs"

exec "$root/testing/netns/isolated.sh" "$root/testing/run-suite.sh" "$build" "$fuzzbuild" "$@"
