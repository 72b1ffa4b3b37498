#!/usr/bin/env bash
# The test command: installs what is missing, then builds and runs every suite
# plain (Release), under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# threading suites (with the stress program's short run) under
# ThreadSanitizer; then a short run of each fuzz target when clang is there;
# then the Windows build under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

"$root/scripts/setup.sh"

run_suite() {  # build-dir cmake-args... -- ctest-args...
  local dir=$1; shift
  local cmake_args=() ctest_args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do cmake_args+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  ctest_args=("$@")
  echo "== $dir"
  cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=Release "${cmake_args[@]}" >/dev/null
  cmake --build "$root/$dir" -j "$jobs"
  (cd "$root/$dir" && ctest --output-on-failure -j "$jobs" "${ctest_args[@]}")
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

run_suite build
run_suite build-asan -DQUORVEL_SANITIZE=address,undefined -DQUORVEL_BENCH=OFF
run_suite build-tsan -DQUORVEL_SANITIZE=thread -DQUORVEL_BENCH=OFF -- -L threads
if command -v clang++ >/dev/null; then
  "$root/scripts/fuzz.sh"
else
  echo "== fuzz targets skipped: no clang++"
fi
"$root/scripts/test-windows.sh"
echo "all tests passed"
